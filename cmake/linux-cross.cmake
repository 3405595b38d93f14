# Cross-compiling for Linux on another processor, shared by the toolchain
# files that name it (aarch64-linux-gnu.cmake, s390x-linux-gnu.cmake). The
# compiler is clang with the target's triple, on Debian's cross libraries
# (libc6-dev-ARCH-cross, libstdc++-12-dev-ARCH-cross) and
# binutils-TRIPLE; g++ for the target (g++-TRIPLE) serves as well, where
# installed, with -DVERLIX_CROSS_GCC=ON. Programs and tests run under
# qemu's user-mode emulator (qemu-user-static), with the target's C
# library from the cross root. More folders to search for packages
# (GoogleTest built for the target) go in VERLIX_TARGET_PREFIX.
#
# The toolchain file sets CMAKE_SYSTEM_PROCESSOR, verlix_cross_triple (the
# GNU triple), verlix_cross_arch (Debian's name for the architecture) and
# verlix_cross_qemu (the emulator), then includes this file.
set(CMAKE_SYSTEM_NAME Linux)
set(target_root /usr/${verlix_cross_triple})
if(VERLIX_CROSS_GCC)
  set(CMAKE_C_COMPILER ${verlix_cross_triple}-gcc)
  set(CMAKE_CXX_COMPILER ${verlix_cross_triple}-g++)
else()
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_C_COMPILER_TARGET ${verlix_cross_triple})
  set(CMAKE_CXX_COMPILER_TARGET ${verlix_cross_triple})
endif()

# What the build needs of this machine, checked now (toolchain-needs.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-needs.cmake)
if(VERLIX_CROSS_GCC)
  foreach(program IN LISTS CMAKE_C_COMPILER CMAKE_CXX_COMPILER)
    verlix_needs_program(${program} g++-${verlix_cross_triple})
  endforeach()
else()
  foreach(program IN LISTS CMAKE_C_COMPILER CMAKE_CXX_COMPILER)
    verlix_needs_program(${program} clang)
  endforeach()
  verlix_needs_program(${verlix_cross_triple}-ld binutils-${verlix_cross_triple})
endif()
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  verlix_needs_program(${verlix_cross_qemu} "qemu-user-static (or configure with -DBUILD_TESTING=OFF)")
endif()
verlix_needs_file(stdio.h ${target_root}/include libc6-dev-${verlix_cross_arch}-cross)
verlix_needs_file(cstddef ${target_root}/include/c++/* libstdc++-12-dev-${verlix_cross_arch}-cross)

set(CMAKE_FIND_ROOT_PATH ${target_root} ${VERLIX_TARGET_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${verlix_cross_qemu} -L ${target_root})
# Try-compiles see the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VERLIX_CROSS_GCC VERLIX_TARGET_PREFIX)
