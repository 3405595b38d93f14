# Cross-builds verlix.exe for 64-bit Windows with Debian's mingw-w64:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Tests built this way run under wine, found here as the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The compilers of the POSIX thread model: those of the Win32 model have no
# std::thread, which the tests use (the program itself uses Win32 threads).
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# What the build needs of this machine, checked now (toolchain-needs.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-needs.cmake)
foreach(program IN LISTS CMAKE_C_COMPILER CMAKE_CXX_COMPILER CMAKE_RC_COMPILER)
  verlix_needs_program(${program} g++-mingw-w64-x86-64-posix)
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program linked whole (the tests too), so that each runs with the
# system's own DLLs only, under wine as on a bare Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  # The tests are listed, at build time, by running them.
  verlix_needs_program(wine "wine wine64 (or configure with -DBUILD_TESTING=OFF)")
endif()
if(VERLIX_SHARED OR NOT DEFINED VERLIX_SHARED)
  # The DLL's import library for Microsoft's linker, verlix.lib.
  verlix_needs_program(llvm-dlltool "llvm (or configure with -DVERLIX_SHARED=OFF)")
endif()
find_program(VERLIX_WINE NAMES wine wine64)
if(VERLIX_WINE)
  # Quiet: wine's own diagnostics would mix with what the tests print.
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all ${VERLIX_WINE})
endif()
