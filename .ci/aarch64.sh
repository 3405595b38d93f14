#!/usr/bin/env bash
# CI step: the whole test suite built for 64-bit ARM Linux (aarch64) and run
# under qemu's user-mode emulator, and the ARM build's output checked
# byte for byte against this machine's own on a generated text.
#
# The compiler is clang for the aarch64 target on Debian's cross libraries
# (Debian's g++-aarch64-linux-gnu conflicts with gcc-multilib, which other
# steps install). GoogleTest is built for the target from the sources that
# libgtest-dev ships; no arm64 package of the host's architecture list is
# installed. The end-to-end tests start the ARM program, which the kernel
# hands to qemu through binfmt_misc, registered with the F flag only (the
# emulator opened once, now; not O, which would hand a program started
# with standard input closed its own file as that input).
#
# Quiet when green; the full log of a step that fails (.ci/lib.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh

install_packages --no-install-recommends cmake clang qemu-user-static binutils-aarch64-linux-gnu \
  libc6-dev-arm64-cross libstdc++-12-dev-arm64-cross libgcc-12-dev-arm64-cross googletest libsimde-dev

root=/usr/aarch64-linux-gnu
export QEMU_LD_PREFIX=$root  # the target's loader and libraries, for programs run through binfmt
toolchain=$PWD/cmake/aarch64-linux-gnu.cmake
gtest=$PWD/build-aarch64-gtest
googletest() {
  cmake -S /usr/src/googletest -B "$gtest/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest" &&
    cmake --build "$gtest/build" -j "$jobs" && cmake --install "$gtest/build"
}
[[ -f $gtest/lib/libgtest.a ]] || quiet "aarch64: GoogleTest built for aarch64" googletest

binfmt=/proc/sys/fs/binfmt_misc
[[ -f $binfmt/register ]] || mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
if [[ ! -e $binfmt/qemu-aarch64 && -w $binfmt/register ]]; then
  magic='\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
  mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf '%s' ":qemu-aarch64:M::$magic:$mask:$(command -v qemu-aarch64-static):F" \
    >"$binfmt/register" 2>/dev/null || true
fi
skip=()
if [[ -e $binfmt/qemu-aarch64 ]] && grep -q enabled "$binfmt/qemu-aarch64"; then
  echo "aarch64: binfmt for qemu-aarch64, $(grep flags "$binfmt/qemu-aarch64")"
else
  # Without it the ARM program cannot be started from a test.
  echo "aarch64: no binfmt_misc here: the end-to-end tests are left out"
  skip=(-E '^(Program|ProgramErrors|Keyboard|Signals/KeyboardSignal|Faults|Huge|Kinds/InjectedFaults)\.')
fi

build=build-aarch64
arm_build() {
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVERLIX_WERROR=ON \
    -DVERLIX_TARGET_PREFIX="$gtest" && cmake --build "$build" -j "$jobs"
}
quiet "aarch64: the aarch64 build" arm_build
quiet "aarch64: ctest under qemu" ctest --test-dir "$build" -j 4 --output-on-failure "${skip[@]}"
show "aarch64: ctest under qemu" "tests passed|Skipped|Not Run"
# The x86 AVX-512 kernel's source on SIMDe's emulation (libsimde-dev).
echo "      aarch64: emulated AVX-512 kernel: $(grep -cE ': Emulated\..* Passed' "$(log_of "aarch64: ctest under qemu")") tests passed"
show "aarch64: ctest under qemu" 'all checks passed \([a-z0-9]*\)'

# The same bytes as this machine's build, on generated prose.
same_output_as_host aarch64 qemu-aarch64-static -L "$root" "$build/verlix"
