#!/usr/bin/env bash
# CI step: the library, the program and the translation and library tests
# built for s390x, a big-endian 64-bit machine, and run under qemu's
# user-mode emulator, and the s390x program's output checked byte for byte
# against this machine's own build on generated prose. The s390x build runs
# the plain path, so the comparison shows that no byte order is assumed.
#
# The compiler is clang for the s390x target on Debian's cross libraries
# (cmake/s390x-linux-gnu.cmake): Debian's gcc-s390x-linux-gnu cannot be
# installed beside gcc-multilib, which other steps need. GoogleTest is
# built for the target from the sources that googletest ships.
#
# Quiet when green; the full log of a step that fails (.ci/lib.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh

install_packages --no-install-recommends cmake clang qemu-user-static binutils-s390x-linux-gnu \
  libc6-dev-s390x-cross libstdc++-12-dev-s390x-cross libgcc-12-dev-s390x-cross googletest

root=/usr/s390x-linux-gnu
build=build-s390x
# The suites that need no program started from a test (no binfmt_misc
# here): the translation, every path, the library from C++ and from C.
s390x_build() {
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/s390x-linux-gnu.cmake" \
    -DVERLIX_WERROR=ON && cmake --build "$build" -j "$jobs" --target verlix unit_tests library_c_test
}
quiet "s390x: the s390x build" s390x_build
under_qemu() { timeout 600 qemu-s390x-static -L "$root" "$@"; }
quiet "s390x: unit tests under qemu" under_qemu "$build/tests/unit_tests"
show "s390x: unit tests under qemu" '^\[  PASSED  \]|FAILED'
quiet "s390x: the library from C under qemu" under_qemu "$build/tests/library_c_test"
show "s390x: the library from C under qemu" 'all checks passed'

same_output_as_host s390x qemu-s390x-static -L "$root" "$build/verlix"
