"""pip's build of the Python package: the extension module lossy_gray._core is the project's CMake target
_core (on the library's C interface), built into the place setuptools packs it from. The version is the C
header's."""
import os
import re
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def header_version():
    with open(os.path.join(ROOT, "include", "lossy_gray", "lossy_gray.h"), encoding="utf-8") as header:
        text = header.read()
    parts = [re.search(rf"^#define LG_VERSION_{part} ([0-9]+)$", text, re.M) for part in ("MAJOR", "MINOR", "PATCH")]
    if not all(parts):
        raise RuntimeError("lossy_gray.h: LG_VERSION_MAJOR, _MINOR or _PATCH not found")
    return ".".join(part.group(1) for part in parts)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        out_dir = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        build_dir = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        args = [f"-DLG_PYTHON_OUTPUT_DIR={out_dir}", f"-DPython3_EXECUTABLE={sys.executable}", "-DLG_BUILD_PYTHON=ON",
                "-DLG_PYTHON_REQUIRED=ON", "-DLG_BUILD_TESTS=OFF", "-DLG_BUILD_PROGRAMS=OFF", "-DLG_BUILD_BENCH=OFF",
                "-DBUILD_SHARED_LIBS=OFF", "-DCMAKE_BUILD_TYPE=Release"]
        try:
            import pybind11
            args.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass  # CMake looks for it itself
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, *args], check=True)
        subprocess.run(["cmake", "--build", build_dir, "--target", "_core", "-j", jobs], check=True)


setup(version=header_version(), ext_modules=[Extension("lossy_gray._core", sources=[])], cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": "build-python"}})
