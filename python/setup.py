"""Builds the verlix extension modules on the libraries built from this tree.

CMake builds the library as the product has it (libverlix.a, the static
library made of position-independent objects, with every kernel and the
processor check); setuptools compiles the module and the program's input
rules (src/filter/input_rules.cpp) and links them with it. The version is
the project's, read from its CMakeLists.txt, as every other artifact's.

python -m verlix runs the program itself: CMake builds its driver and the
platform layer it chooses for this system (src/filter, src/platform) as
position-independent static libraries, with the program's own flags, and
the small module verlix._program is linked with them and the library.
Only POSIX systems are built for: on Windows the program is the mingw
build (doc/windows.md).
"""
import importlib
import os
import re
import subprocess
import sys
from pathlib import Path

import setuptools
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

here = Path(__file__).resolve().parent
root = here.parent


def project_version():
    project = (root / "CMakeLists.txt").read_text()
    return re.search(r"^project\(verlix VERSION ([0-9.]+)", project, re.M).group(1)


def can_make_wheels():
    """Whether this setuptools can make a wheel: its own bdist_wheel (from
    setuptools 70.1 on), or the wheel package's."""
    for name in ("setuptools.command.bdist_wheel", "wheel.bdist_wheel"):
        try:
            importlib.import_module(name)
            return True
        except ImportError:
            pass
    return False


# pip asks for a wheel (bdist_wheel), and for its metadata first (dist_info,
# which needs bdist_wheel too). Where they cannot be made, setuptools would
# stop with "invalid command 'bdist_wheel'", which says neither what is
# missing nor what to do: this says both.
if {"bdist_wheel", "dist_info"} & set(sys.argv[1:]) and not can_make_wheels():
    raise SystemExit(
        f"verlix: cannot build a wheel with {sys.executable}: its setuptools "
        f"({setuptools.__version__}) has no bdist_wheel command of its own (setuptools 70.1 and "
        "later have one) and the wheel package is not installed there.\n"
        "Either let pip build in isolation, with the setuptools and wheel it fetches from a package "
        "index: pip install ./python (without --no-build-isolation);\n"
        f"or install wheel where the build runs: {sys.executable} -m pip install wheel (offline on "
        "Debian: apt-get install python3-wheel, and build with /usr/bin/python3 or in a venv made by "
        "/usr/bin/python3 -m venv --system-site-packages).")


class build_ext_with_library(build_ext):
    """Builds the libraries with CMake first, then the modules on them."""

    def run(self):
        if os.name != "posix":
            raise SystemExit("verlix: the Python package builds on POSIX systems only (its "
                             "python -m verlix is the program on the POSIX layer); on "
                             "Windows, use the program built with mingw")
        build = Path(self.build_temp).resolve() / "libverlix"
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        subprocess.run(["cmake", "-S", str(root), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DBUILD_TESTING=OFF", "-DVERLIX_SHARED=OFF",
                        "-DCMAKE_POSITION_INDEPENDENT_CODE=ON"], check=True)
        subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "verlix_lib",
                        "verlix_program", "verlix_platform"], check=True)
        library = build / "src" / "translate" / "libverlix.a"
        program = [build / "src" / "filter" / "libverlix_program.a",
                   build / "src" / "platform" / "libverlix_platform.a"]
        for extension in self.extensions:
            # In the order they are linked: each library after those that call it.
            wanted = program + [library] if extension is driver else [library]
            extension.extra_objects.extend(str(name) for name in wanted)
            extension.depends.extend(str(name) for name in wanted)  # relinked when they change
        super().run()


module = Extension(
    "verlix._verlix",
    sources=["src/verlix_module.cpp", str(root / "src" / "filter" / "input_rules.cpp")]
    + ["src/translation.cpp", "src/text.cpp", "src/wide_text.cpp", "src/file_translation.cpp"],
    include_dirs=[str(root / "include"), str(root / "src" / "filter")],
    language="c++",
    extra_compile_args=["-std=c++20", "-fno-exceptions", "-Wall", "-Wextra", "-Wpedantic"],
    # The C++ runtime is not called: leave it out. Only the module's entry
    # is exported.
    extra_link_args=["-Wl,--as-needed", f"-Wl,--version-script={here / 'src' / 'module.map'}"],
    depends=[str(here / "src" / "module.map")]
    + [str(header) for header in (here / "src").glob("*.h")],
)

# The program's driver: run_filter() on the process's standard streams.
driver = Extension(
    "verlix._program",
    sources=["src/program_module.cpp"],
    include_dirs=[str(root / "src" / "filter")],
    language="c++",
    extra_compile_args=["-std=c++20", "-fno-exceptions", "-Wall", "-Wextra", "-Wpedantic"],
    extra_link_args=["-pthread", "-Wl,--as-needed",
                     f"-Wl,--version-script={here / 'src' / 'program_module.map'}"],
    depends=[str(here / "src" / "program_module.map")],
)

setup(
    name="verlix",
    version=project_version(),
    description="The verlix text translation: English rewritten in one comic style, at gigabytes a second",
    long_description=(here / "README.md").read_text(),
    long_description_content_type="text/markdown",
    author="the verlix authors",
    license="MIT",
    license_files=["LICENSE"],
    python_requires=">=3.11",  # the Python this is built and tested with
    classifiers=[
        "License :: OSI Approved :: MIT License",
        "Programming Language :: C++",
        "Programming Language :: Python :: 3",
        "Programming Language :: Python :: 3 :: Only",
        "Programming Language :: Python :: 3.11",
        "Programming Language :: Python :: Implementation :: CPython",
        "Operating System :: POSIX :: Linux",
        "Topic :: Text Processing :: Filters",
    ],
    packages=["verlix"],
    package_data={"verlix": ["py.typed", "*.pyi"]},
    ext_modules=[module, driver],
    cmdclass={"build_ext": build_ext_with_library},
    zip_safe=False,
)
