"""The frostbloom package's native part, frostbloom._frostbloom, built by the project's own CMake.

setuptools builds the wheel because Debian 12 has it (python3-setuptools) and no CMake-aware
backend; this file only adds the version and a build_ext that configures the model and the
module, without the windows, the tests or the benchmarks, and builds that one target.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version() -> str:
    """The VERSION of the project() call in CMakeLists.txt."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"^project\(\s*\w+\s+VERSION\s+([0-9]+(?:\.[0-9]+)*)\b", text, re.MULTILINE)
    if found is None:
        raise RuntimeError(f"{ROOT / 'CMakeLists.txt'}: no project(... VERSION ...)")
    return found.group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build), "--no-warn-unused-cli",
            "-DCMAKE_BUILD_TYPE=Release",
            f"-DPython_EXECUTABLE={sys.executable}",
            "-DFROSTBLOOM_BUILD_PYTHON=ON",
            "-DFROSTBLOOM_BUILD_GUI=OFF",
            "-DFROSTBLOOM_BUILD_TESTS=OFF",
            "-DFROSTBLOOM_BUILD_BENCHMARKS=OFF",
            "-DFROSTBLOOM_BUILD_FUZZERS=OFF",
            # The module needs none of Qt; a Qt found by accident must not reach it.
            "-DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON",
        ]
        if shutil.which("ninja") and "CMAKE_GENERATOR" not in os.environ:
            configure += ["-G", "Ninja"]
        try:
            import pybind11  # pip's pybind11, or Debian's python3-pybind11
        except ImportError:
            pass  # pybind11-dev's CMake files, where CMake looks by itself
        else:
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        # The module, and its type stubs written from its models.
        compile_ = ["cmake", "--build", str(build), "--target", "frostbloom_python_stubs"]
        if "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
            compile_ += ["--parallel", str(os.cpu_count() or 1)]
        subprocess.run(configure, check=True)
        subprocess.run(compile_, check=True)
        target = Path(self.get_ext_fullpath(ext.name))
        built = build / "python" / "frostbloom" / target.name
        if not built.is_file():
            raise RuntimeError(f"{built}: CMake built no module of the name this Python loads")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(built, target)
        # State files go through HDF5 and meshes through the Open Asset Import Library in plugins
        # of their own, which the module looks for beside itself once the build is gone.
        for plugin in ("libfrostbloom_hdf5.so", "libfrostbloom_meshes.so"):
            shutil.copy(build / "run" / plugin, target.parent)
        for stub in ("__init__.pyi", "_frostbloom.pyi"):
            shutil.copy(built.parent / stub, target.parent)


setup(
    version=project_version(),
    ext_modules=[Extension("frostbloom._frostbloom", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
