"""The install routes: cmake --install into a prefix, pip into a venv and into
the user site, and a wheel. Each puts the package where the interpreter that
ran the tests (the one CMake built the module for) finds it."""
import os
import pathlib
import shutil
import site
import subprocess
import sys

import pytest

SOURCE = pathlib.Path(os.environ.get("TESK_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))

# A quick run whose output pins the results bit for bit: where the package was
# imported from, then the results line and the raw bits of the measures.
PROBE = """
import numpy as np, tesk
x = np.sin(np.arange(300, dtype=np.float32) * np.float32(0.3))
r = tesk.rqa(x, m=3, e=0.2)
print(tesk.__file__)
print(r.results_line(), end="")
print(np.array([getattr(r, name) for _, name in tesk.RESULTS_COLUMNS], dtype=np.float32).tobytes().hex())
"""


def probe(python, **environment):
    """The probe's lines, run by `python` from a neutral folder."""
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONUSERBASE")}
    env.update(environment)
    done = subprocess.run([str(python), "-c", PROBE], env=env, cwd="/", capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


def run(command, **kwargs):
    done = subprocess.run([str(c) for c in command], capture_output=True, text=True, timeout=900, **kwargs)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    return done


@pytest.fixture(scope="module")
def build_tree_lines():
    """What the module of the build tree (on PYTHONPATH) gives."""
    return probe(sys.executable, PYTHONPATH=os.environ.get("PYTHONPATH", ""))


def test_cmake_install_puts_the_package_where_the_interpreter_looks(tmp_path, build_tree_lines):
    build = os.environ.get("TESK_BUILD_DIR")
    if not build:
        pytest.skip("TESK_BUILD_DIR names the build tree")
    cmake = os.environ.get("CMAKE_COMMAND", "cmake")

    # Another prefix: the folder of this interpreter's version among those it searches there.
    prefix = tmp_path / "prefix"
    run([cmake, "--install", build, "--prefix", prefix])
    folders = [p for p in site.getsitepackages([str(prefix)]) if (pathlib.Path(p) / "tesk" / "__init__.py").exists()]
    assert len(folders) == 1
    lines = probe(sys.executable, PYTHONPATH=folders[0])
    assert lines[0] == str(pathlib.Path(folders[0]) / "tesk" / "__init__.py") and lines[1:] == build_tree_lines[1:]

    # The user base: found with no PYTHONPATH at all.
    user = tmp_path / "user"
    run([cmake, "--install", build, "--prefix", user], env=dict(os.environ, PYTHONUSERBASE=str(user)))
    lines = probe(sys.executable, PYTHONUSERBASE=str(user))
    assert lines[0].startswith(str(user) + "/lib/") and lines[1:] == build_tree_lines[1:]


def test_pip_installs_into_a_venv_and_the_user_site_and_builds_a_wheel(tmp_path, build_tree_lines):
    for module in ("venv", "pip", "setuptools", "wheel"):
        if subprocess.run([sys.executable, "-c", "import " + module], capture_output=True).returncode != 0:
            pytest.skip("%s lacks %s (Debian: python3-venv python3-pip python3-setuptools python3-wheel)"
                        % (sys.executable, module))
    # A copy of the sources, so that the build leaves the checkout as it was.
    source = tmp_path / "source"
    shutil.copytree(SOURCE, source, ignore=shutil.ignore_patterns(".git", "build*", "__pycache__", "dist"))
    environment = dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL=os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2"))
    environment.pop("PYTHONPATH", None)

    venv = tmp_path / "venv"
    run([sys.executable, "-m", "venv", "--system-site-packages", venv])
    run([venv / "bin" / "python", "-m", "pip", "install", "--no-build-isolation", "--no-index", source],
        cwd=source, env=environment)
    lines = probe(venv / "bin" / "python")
    assert lines[0].startswith(str(venv / "lib")) and lines[1:] == build_tree_lines[1:]

    # The wheel, as the README makes it; it reuses the build folder that pip left in the copy.
    run([venv / "bin" / "pip", "wheel", "--no-build-isolation", "--no-deps", "--no-index", "-w", tmp_path / "dist",
         source], cwd=source, env=environment)
    wheels = list((tmp_path / "dist").glob("tesk-*.whl"))
    assert len(wheels) == 1

    # Debian marks its interpreter as managed by apt; a user site under a
    # temporary base harms nothing, so the marker is overridden here.
    managed = pathlib.Path(sys.base_prefix, "lib", "python%d.%d" % sys.version_info[:2], "EXTERNALLY-MANAGED")
    user = tmp_path / "user"
    run([sys.executable, "-m", "pip", "install", "--user", "--no-index", "--no-deps", wheels[0]]
        + (["--break-system-packages"] if managed.exists() else []),
        env=dict(environment, PYTHONUSERBASE=str(user)))
    lines = probe(sys.executable, PYTHONUSERBASE=str(user))
    assert lines[0].startswith(str(user) + "/lib/") and lines[1:] == build_tree_lines[1:]


def test_setup_names_every_package_the_interpreter_lacks():
    # Without its site folders the interpreter has neither numpy nor setuptools nor wheel.
    done = subprocess.run([sys.executable, "-I", "-S", str(SOURCE / "setup.py"), "--version"], cwd="/",
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 1
    assert "tesk's build needs numpy, setuptools and wheel, which %s lacks" % sys.executable in done.stderr
    assert "pip install numpy setuptools wheel" in done.stderr
    assert "apt-get install python3-numpy python3-setuptools python3-wheel" in done.stderr


@pytest.mark.parametrize("testing, named", [("ON", "libcli11-dev nlohmann-json3-dev libpng-dev libgtest-dev"),
                                            ("OFF", "libcli11-dev nlohmann-json3-dev libpng-dev")])
def test_configure_names_the_debian_packages_missing(tmp_path, testing, named):
    cmake = os.environ.get("CMAKE_COMMAND", "cmake")
    hidden = ["-DCMAKE_DISABLE_FIND_PACKAGE_%s=ON" % p for p in ("CLI11", "nlohmann_json", "PNG", "GTest")]
    done = subprocess.run([cmake, "-S", str(SOURCE), "-B", str(tmp_path / "build"), "-DTESK_PYTHON=OFF",
                           "-DBUILD_TESTING=" + testing] + hidden, capture_output=True, text=True, timeout=300)
    assert done.returncode != 0
    message = " ".join(done.stderr.split())
    assert "Missing Debian packages: %s. Install them with sudo apt-get install %s" % (named, named) in message
    assert ("-DBUILD_TESTING=OFF" in message) == (testing == "ON")


def test_the_readmes_apt_line_installs_the_list_that_ci_installs():
    listed = " ".join(line.split("#")[0] for line in (SOURCE / "packaging" / "debian-packages.txt").open()).split()
    lines = [line.strip() for line in (SOURCE / "README.md").open() if "apt-get install" in line]
    assert lines[0] == "sudo apt-get install --no-install-recommends " + " ".join(listed)
    ci = (SOURCE / ".ci" / "run").read_text()
    assert "packaging/debian-packages.txt" in ci and "python3-numpy" not in ci
