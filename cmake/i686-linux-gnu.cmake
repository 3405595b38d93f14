# Building for 32-bit x86 Linux with this machine's own gcc and g++ in
# their -m32 mode, on Debian's g++-multilib (the 32-bit C and C++
# libraries). An x86-64 machine runs the programs and tests as they are.
#
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)

# What the build needs of this machine, checked now (toolchain-needs.cmake):
# the 32-bit C library's headers (gnu/stubs-32.h alone is not shared with
# the 64-bit ones) and the 32-bit C++ library.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-needs.cmake)
foreach(program IN LISTS CMAKE_C_COMPILER CMAKE_CXX_COMPILER)
  verlix_needs_program(${program} g++)
endforeach()
execute_process(COMMAND gcc -print-multiarch OUTPUT_VARIABLE multiarch
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
verlix_needs_file(gnu/stubs-32.h /usr/include/${multiarch} g++-multilib)
verlix_needs_file(libstdc++.so /usr/lib/gcc/${multiarch}/*/32 g++-multilib)
