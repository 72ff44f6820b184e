"""Builds trellin._trellin with the repository's CMake build (the library's
sources are the repository's; pybind11 from Debian's pybind11-dev), with no
network: pip install --no-build-isolation ./python"""
import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent.parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("TRELLIN_BUILD_JOBS", str(min(6, os.cpu_count() or 1)))
        subprocess.check_call([
            "cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
            "-DTRELLIN_PYTHON=ON", "-DBUILD_TESTING=OFF",
            "-DPython_EXECUTABLE=" + sys.executable, "-DPYTHON_EXECUTABLE=" + sys.executable])
        subprocess.check_call(["cmake", "--build", str(build), "--target", "_trellin",
                               "-j", jobs])
        built = next((build / "python").glob("_trellin*.so"))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(ext_modules=[Extension("trellin._trellin", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
