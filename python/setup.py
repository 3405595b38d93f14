"""Builds the verlix extension module on the library built from this tree.

CMake builds the library as the product has it (libverlix.a, the static
library made of position-independent objects, with every kernel and the
processor check); setuptools compiles the module and the program's input
rules (src/filter/input_rules.cpp) and links them with it. The version is
the library's, read from include/verlix.h.
"""
import os
import re
import subprocess
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

here = Path(__file__).resolve().parent
root = here.parent


def library_version():
    header = (root / "include" / "verlix.h").read_text()
    return re.search(r'^#define VERLIX_VERSION "([0-9.]+)"', header, re.M).group(1)


class build_ext_with_library(build_ext):
    """Builds libverlix.a with CMake first, then the module on it."""

    def run(self):
        build = Path(self.build_temp).resolve() / "libverlix"
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        subprocess.run(["cmake", "-S", str(root), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DBUILD_TESTING=OFF", "-DVERLIX_SHARED=OFF"], check=True)
        subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "verlix_lib"],
                       check=True)
        library = build / "src" / "translate" / "libverlix.a"
        for extension in self.extensions:
            extension.extra_objects.append(str(library))
            extension.depends.append(str(library))  # relinked when the library changes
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

setup(
    name="verlix",
    version=library_version(),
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
    ext_modules=[module],
    cmdclass={"build_ext": build_ext_with_library},
    zip_safe=False,
)
