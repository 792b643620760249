"""pip's build of the Python package: the extension module lossy_gray._core is the project's CMake target
_core (on the library's C interface), built into the place setuptools packs it from."""
import os
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        out_dir = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        build_dir = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        args = [f"-DLG_PYTHON_OUTPUT_DIR={out_dir}", f"-DPython3_EXECUTABLE={sys.executable}", "-DLG_TESTS=OFF",
                "-DLG_PYTHON_REQUIRED=ON", "-DCMAKE_BUILD_TYPE=Release"]
        try:
            import pybind11
            args.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass  # CMake looks for it itself
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, *args], check=True)
        subprocess.run(["cmake", "--build", build_dir, "--target", "_core", "-j", jobs], check=True)


setup(ext_modules=[Extension("lossy_gray._core", sources=[])], cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": "build-python"}})
