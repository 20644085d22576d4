"""Builds the compiled part of the package with the project's CMake, so that it
gets the library's flags (single precision as written, no fused multiply-add)
and gives the command line's results bit for bit."""
import importlib.util
import os
import pathlib
import re
import shutil
import subprocess
import sys

# What the build takes from the interpreter that runs it, with the packages
# that bring it; checked first, as pip's own message for a missing wheel
# ("invalid command 'bdist_wheel'") names none of them.
REQUIRED = [("numpy", "numpy", "python3-numpy"), ("setuptools", "setuptools", "python3-setuptools"),
            ("wheel", "wheel", "python3-wheel")]
missing = [(pip, debian) for module, pip, debian in REQUIRED if importlib.util.find_spec(module) is None]
if missing:
    names = [pip for pip, _ in missing]
    listed = names[0] if len(names) == 1 else ", ".join(names[:-1]) + " and " + names[-1]
    sys.exit("tesk's build needs %s, which %s lacks; install %s with\n"
             "  %s -m pip install %s\n"
             "or, for Debian's /usr/bin/python3, with sudo apt-get install %s (a venv made by\n"
             "/usr/bin/python3 -m venv --system-site-packages env sees them); then run pip again with "
             "--no-build-isolation" % (listed, sys.executable, "them" if len(names) > 1 else "it",
                                       sys.executable, " ".join(names), " ".join(d for _, d in missing)))

from setuptools import Extension, setup  # noqa: E402
from setuptools.command.build_ext import build_ext

SOURCE = pathlib.Path(__file__).resolve().parent


def version():
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(tesk VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    """Configures the project for this interpreter and builds only the module."""

    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DTESK_PYTHON=ON", "-DBUILD_TESTING=OFF", "-DPython_EXECUTABLE=" + sys.executable]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "--target", "tesk_python", "-j", jobs], check=True)
        built = build / "python" / "module" / "tesk" / pathlib.Path(self.get_ext_filename(ext.name)).name
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=version(),
    packages=["tesk"],
    package_dir={"": "python"},
    package_data={"tesk": ["*.pyi", "py.typed"]},
    ext_modules=[Extension("tesk._tesk", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
