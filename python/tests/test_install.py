"""cmake --install puts an importable module into the prefix's site-packages."""
import os
import subprocess
import sys

import pytest


def test_module_imports_from_an_installed_prefix(tmp_path):
    build, folder = os.environ.get("TESK_BUILD_DIR"), os.environ.get("TESK_PYTHON_INSTALL_DIR")
    if not build or not folder:
        pytest.skip("TESK_BUILD_DIR and TESK_PYTHON_INSTALL_DIR name the build and the install folder")
    subprocess.run([os.environ.get("CMAKE_COMMAND", "cmake"), "--install", build, "--prefix", str(tmp_path)],
                   check=True, capture_output=True, timeout=120)
    environment = dict(os.environ, PYTHONPATH=str(tmp_path / folder))
    done = subprocess.run([sys.executable, "-c", "import tesk; print(tesk.__file__); print(tesk.rqa([0.0, 0.5]).Nemb)"],
                          env=environment, cwd=tmp_path, capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith(str(tmp_path / folder)) and done.stdout.endswith("\n2\n")
