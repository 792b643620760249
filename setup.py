"""pip's build of the Python package: the extension module lossy_gray._core is the project's CMake target
_core (on the library's C interface), built into the place setuptools packs it from. The package's version
is the library's, read from its C header."""
import hashlib
import os
import re
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
HEADER = os.path.join(ROOT, "include", "lossy_gray", "lossy_gray.h")


def library_version(header_text):
    """'MAJOR.MINOR.PATCH' from the header's LG_VERSION_MAJOR, _MINOR and _PATCH macros."""
    numbers = []
    for part in ("MAJOR", "MINOR", "PATCH"):
        found = re.search(rf"^\s*#\s*define\s+LG_VERSION_{part}\s+(\d+)\b", header_text, re.M)
        if not found:
            raise RuntimeError(f"{HEADER} defines no LG_VERSION_{part}: the package takes its version from there")
        numbers.append(found.group(1))
    return ".".join(numbers)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        out_dir = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        # One CMake tree per base interpreter: the virtual environments made from one interpreter share its
        # headers and so its objects, while another interpreter of the same version never takes them.
        base = hashlib.sha1(f"{sys.base_prefix}|{sys.version}".encode()).hexdigest()[:10]
        build_dir = os.path.abspath(os.path.join(self.build_temp, f"cmake-{base}"))
        args = [f"-DLG_PYTHON_OUTPUT_DIR={out_dir}", f"-DPython3_EXECUTABLE={sys.executable}", "-DLG_BUILD_PYTHON=ON",
                "-DLG_PYTHON_REQUIRED=ON", "-DLG_BUILD_TESTS=OFF", "-DLG_BUILD_PROGRAMS=OFF", "-DLG_BUILD_BENCH=OFF",
                "-DBUILD_SHARED_LIBS=OFF", "-DCMAKE_BUILD_TYPE=Release"]
        try:
            import pybind11
            args.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass  # CMake looks for it itself (Debian's pybind11-dev, for instance)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, *args], check=True)
        subprocess.run(["cmake", "--build", build_dir, "--target", "_core", "-j", jobs], check=True)


with open(HEADER, encoding="utf-8") as header:
    VERSION = library_version(header.read())

setup(version=VERSION, ext_modules=[Extension("lossy_gray._core", sources=[])], cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": "build-python"}})
