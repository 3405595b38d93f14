# Cross-compiling for 64-bit IBM Z Linux (s390x), a big-endian machine,
# with clang on Debian's cross libraries (libc6-dev-s390x-cross,
# libstdc++-12-dev-s390x-cross, libgcc-12-dev-s390x-cross) and
# binutils-s390x-linux-gnu; run under qemu-s390x-static
# (linux-cross.cmake).
#
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(verlix_cross_triple s390x-linux-gnu)
set(verlix_cross_arch s390x)
set(verlix_cross_qemu qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
