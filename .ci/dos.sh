#!/usr/bin/env bash
# CI for MS-DOS: VERLIX.COM built from a fresh build folder with the DOS
# toolchain, warnings as errors, then its test in DOSBox. Prints a few lines
# when green, the whole log when not.
set -euo pipefail
cd "$(dirname "$0")/.."

log=$(mktemp)
trap 'rm -f "$log"' EXIT

source .ci/lib.sh
install_packages --no-install-recommends cmake g++ g++-multilib dosbox dosfstools

# The Linux build's output is compared too, where CI has built it.
linux=()
[[ -x build/verlix ]] && linux=(-DVERLIX_LINUX_PROGRAM="$PWD/build/verlix")
rm -rf build-dos
if ! { cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-com.cmake -DVERLIX_WERROR=ON \
         "${linux[@]}" && cmake --build build-dos -j 4 &&
       ctest --test-dir build-dos --output-on-failure -V; } >"$log" 2>&1; then
  cat "$log"
  echo "MS-DOS build or test failed"
  exit 1
fi
# The zip as a DOS user expects it: names of eight and three letters, and
# texts with CR LF line ends.
zip_holds build-dos/verlix-*-dos.zip VERLIX.COM README.TXT LICENSE.TXT
versions=$(bash tests/artifact_versions_test.sh . build-dos/verlix-*-dos.zip 2>&1) ||
  { echo "$versions"; echo "the MS-DOS zip's version"; exit 1; }
echo "VERLIX.COM: $(stat -c %s build-dos/VERLIX.COM) bytes;" \
  "$(cd build-dos && cmake -E tar tf verlix-*-dos.zip | tr '\n' ' ')in" \
  "$(basename build-dos/verlix-*-dos.zip)"
grep -E '^[0-9]+: [0-9]+ cases' "$log" | sed 's/^[0-9]*: //'
grep -E 'tests passed' "$log"
