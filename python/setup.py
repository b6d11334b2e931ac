"""Builds the extension module dtmf._dtmf with the project's CMake build, for the interpreter
that runs pip, and packages it with the pure-Python parts.

The sources are the repository's (engine/, detector/, audio/, decoding/, capture/ and
python/src), so the build runs in the checkout: DTMF_SOURCE_ROOT names another checkout,
DTMF_CMAKE_BUILD_DIR the folder CMake builds in (default: under setuptools' build folder).
"""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.environ.get("DTMF_SOURCE_ROOT") or os.path.join(HERE, os.pardir))


def project_version() -> str:
    """The one version of the project: `project(... VERSION X.Y.Z.W ...)` of the top CMakeLists.txt."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as lists:
        found = re.search(r"project\s*\([^)]*\bVERSION\s+([0-9][0-9.]*)", lists.read())
    if not found:
        sys.exit("setup.py: no project VERSION in %s" % os.path.join(ROOT, "CMakeLists.txt"))
    return found.group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        build_dir = os.path.abspath(os.environ.get("DTMF_CMAKE_BUILD_DIR") or os.path.join(self.build_temp, "cmake"))
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(len(os.sched_getaffinity(0)))
        subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                        "-DBUILD_TESTING=OFF", "-DDTMF_BUILD_BENCHMARKS=OFF", "-DDTMF_BUILD_PYTHON=ON",
                        "-DPython3_EXECUTABLE=" + sys.executable], check=True)
        subprocess.run(["cmake", "--build", build_dir, "--target", "dtmf_python", "-j", jobs], check=True)
        built = os.path.join(build_dir, "python", "package", "dtmf", os.path.basename(self.get_ext_filename(ext.name)))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=project_version(),
    packages=["dtmf", "dtmf.batch"],
    package_data={"dtmf": ["py.typed", "_dtmf.pyi"]},
    ext_modules=[Extension("dtmf._dtmf", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
