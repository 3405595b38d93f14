# Cross-compiling for 64-bit ARM Linux. The compiler is clang with an
# aarch64 target, on Debian's cross libraries (libc6-dev-arm64-cross,
# libstdc++-12-dev-arm64-cross) and binutils-aarch64-linux-gnu; g++ for the
# target (g++-aarch64-linux-gnu) serves as well, where installed, with
# -DVERLIX_CROSS_GCC=ON. Programs and tests run under qemu's user-mode
# emulator (qemu-user-static), with the target's C library from the cross
# root. More folders to search for packages (GoogleTest built for the
# target) go in VERLIX_TARGET_PREFIX.
#
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(target_root /usr/aarch64-linux-gnu)
if(VERLIX_CROSS_GCC)
  set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
  set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
else()
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
  set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
endif()

# What the build needs of this machine, checked now (toolchain-needs.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-needs.cmake)
if(VERLIX_CROSS_GCC)
  foreach(program IN LISTS CMAKE_C_COMPILER CMAKE_CXX_COMPILER)
    verlix_needs_program(${program} g++-aarch64-linux-gnu)
  endforeach()
else()
  foreach(program IN LISTS CMAKE_C_COMPILER CMAKE_CXX_COMPILER)
    verlix_needs_program(${program} clang)
  endforeach()
  verlix_needs_program(aarch64-linux-gnu-ld binutils-aarch64-linux-gnu)
endif()
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  verlix_needs_program(qemu-aarch64-static "qemu-user-static (or configure with -DBUILD_TESTING=OFF)")
endif()
verlix_needs_file(stdio.h ${target_root}/include libc6-dev-arm64-cross)
verlix_needs_file(cstddef ${target_root}/include/c++/* libstdc++-12-dev-arm64-cross)

set(CMAKE_FIND_ROOT_PATH ${target_root} ${VERLIX_TARGET_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L ${target_root})
# Try-compiles see the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VERLIX_CROSS_GCC VERLIX_TARGET_PREFIX)
