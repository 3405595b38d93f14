# Cross-compiling for 64-bit ARM Linux, with clang on Debian's cross
# libraries (libc6-dev-arm64-cross, libstdc++-12-dev-arm64-cross) and
# binutils-aarch64-linux-gnu, or with g++-aarch64-linux-gnu and
# -DVERLIX_CROSS_GCC=ON; run under qemu-aarch64-static (linux-cross.cmake).
#
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(verlix_cross_triple aarch64-linux-gnu)
set(verlix_cross_arch arm64)
set(verlix_cross_qemu qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
