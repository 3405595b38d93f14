# Toolchain for MS-DOS: VERLIX.COM, built with this machine's own g++ in
# its 16-bit mode (Debian's g++-multilib provides the 32-bit headers that
# mode uses). The code is 386 code with size prefixes, for real mode.
#   cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-com.cmake
#   cmake --build build-dos            # build-dos/VERLIX.COM and the zip
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(VERLIX_PLATFORM dos)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# What the build needs of this machine, checked now (toolchain-needs.cmake).
# In its 16-bit mode g++ reads the C library's headers for 32 bits, of
# which gnu/stubs-32.h alone is not shared with the 64-bit ones.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-needs.cmake)
verlix_needs_program(g++ g++)
execute_process(COMMAND g++ -print-multiarch OUTPUT_VARIABLE multiarch
  OUTPUT_STRIP_TRAILING_WHITESPACE)
verlix_needs_file(gnu/stubs-32.h /usr/include/${multiarch} g++-multilib)
# -march=i386: no instruction a 386 lacks (DOSBox's processor has no CMOV).
# No C library, no exceptions, no run-time type information, no unwind
# tables, no thread-safe statics: nothing the program does needs them.
set(verlix_dos_flags "-m16 -march=i386 -ffreestanding -nostdlib -fno-exceptions -fno-pic \
-fno-stack-protector -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_INIT "${verlix_dos_flags}")
set(CMAKE_CXX_FLAGS_INIT "${verlix_dos_flags} -fno-rtti -fno-threadsafe-statics")
# Small code: the segment is shared with the data.
set(CMAKE_C_FLAGS_RELEASE_INIT "-Os")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Os")

# Linked by ld itself with the .COM layout (src/platform/dos/com.ld), which
# also checks that everything fits in one segment.
set(verlix_dos_linker_script "${CMAKE_CURRENT_LIST_DIR}/../src/platform/dos/com.ld")
set(CMAKE_CXX_LINK_EXECUTABLE
  "<CMAKE_LINKER> -m elf_i386 --gc-sections -T ${verlix_dos_linker_script} -Map <TARGET>.map <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
set(CMAKE_EXECUTABLE_SUFFIX .COM)
# The compiler checks cannot link a program without a C library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
