#!/usr/bin/env bash
# CI step: the library, the program and the whole test suite built for
# 32-bit x86 Linux (cmake/i686-linux-gnu.cmake: this machine's g++ with
# -m32, on g++-multilib) and run here as 32-bit programs, and the 32-bit
# program's output checked byte for byte against this machine's own build.
# With 32 bits to size_t the size macros stop fitting at half the range,
# where they must give SIZE_MAX (Library.SizesAreExactOrSizeMaxWhereTheyDoNotFit),
# and the SSE2 and AVX2 kernels are chosen at run time as on x86-64 (the
# AVX-512 kernel is not built): on a processor without SSE2 (qemu's
# Pentium III) the library takes the plain path, with the same bytes.
#
# Quiet when green; the full log of a step that fails (.ci/lib.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh

# googletest: GoogleTest's sources, built for 32 bits with the suites.
install_packages --no-install-recommends cmake g++ g++-multilib googletest libsimde-dev file \
  qemu-user-static

build=build-i686
i686_build() {
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/i686-linux-gnu.cmake" \
    -DVERLIX_WERROR=ON && cmake --build "$build" -j "$jobs"
}
quiet "i686: the 32-bit build" i686_build
file -b "$build/verlix" | grep -q '^ELF 32-bit LSB .* Intel 80386' ||
  { echo "$build/verlix is not a 32-bit x86 program: $(file -b "$build/verlix")"; exit 1; }
quiet "i686: ctest" ctest --test-dir "$build" -j 4 --output-on-failure
show "i686: ctest" "tests passed|Skipped|Not Run"
log=$(log_of "i686: ctest")
grep -qE 'Test +#[0-9]+: Library\.SizesAreExactOrSizeMaxWhereTheyDoNotFit .* Passed' "$log" ||
  { echo "the test of the size macros did not run"; exit 1; }
echo "      i686: the size macros saturate at 32 bits; $("$build/tests/library_c_test")"

same_output_as_host i686 "$build/verlix"
without_sse2=(timeout 300 qemu-i386-static -cpu pentium3)
quiet "i686: the library on a processor without SSE2" "${without_sse2[@]}" "$build/tests/library_c_test"
show "i686: the library on a processor without SSE2" 'all checks passed'
same_output_as_host "i686 without SSE2" "${without_sse2[@]}" "$build/verlix"
