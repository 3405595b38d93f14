#!/usr/bin/env bash
# CI for MS-DOS: VERLIX.COM built from a fresh build folder with the DOS
# toolchain, warnings as errors, then its test in DOSBox, its output
# compared with the native program's. Quiet when green: a line per step;
# the full log of a step that fails (.ci/lib.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh

install_packages --no-install-recommends cmake g++ g++-multilib dosbox dosfstools

quiet "dos: native build" native_build
rm -rf build-dos
quiet "dos: configure" cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-com.cmake \
  -DVERLIX_WERROR=ON -DVERLIX_LINUX_PROGRAM="$PWD/build/verlix"
quiet "dos: build" cmake --build build-dos -j "$jobs"
quiet "dos: ctest in DOSBox" ctest --test-dir build-dos --output-on-failure -V
# The zip as a DOS user expects it: names of eight and three letters, and
# texts with CR LF line ends.
zip_holds build-dos/verlix-*-dos.zip VERLIX.COM README.TXT LICENSE.TXT
quiet "dos: the zip's version" bash tests/artifact_versions_test.sh . build-dos/verlix-*-dos.zip
echo "      VERLIX.COM: $(stat -c %s build-dos/VERLIX.COM) bytes;" \
  "$(cd build-dos && cmake -E tar tf verlix-*-dos.zip | tr '\n' ' ')in" \
  "$(basename build-dos/verlix-*-dos.zip)"
grep -E '^[0-9]+: [0-9]+ cases' "$(log_of "dos: ctest in DOSBox")" | sed 's/^[0-9]*: /      /'
show "dos: ctest in DOSBox" 'tests passed'
