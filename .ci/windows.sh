#!/usr/bin/env bash
# CI for Windows: cross-builds verlix.exe with mingw-w64, runs its tests
# under wine (the library, the translation paths, the Windows layer, and the
# program end to end), checks that it needs only the system's DLLs, packs
# the ZIPs and runs the program from its own, compares its output with the
# Linux build's, and builds a C program on the library's zip with mingw, and
# one for the MSVC target with lld-link on its verlix.lib, and runs them.
# Quiet when green; a failing step shows its log.
set -euo pipefail
cd "$(dirname "$0")/.."

# With the recommended packages: the set this script was tested with.
source .ci/lib.sh
install_packages cmake g++ googletest g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
  binutils-mingw-w64-x86-64 llvm clang lld wine wine64 tmux

export WINEDEBUG=-all
work=$(mktemp -d)
session=verlix-windows-$$
# tmux on a socket of its own: its terminal then has this script's
# environment (the wine prefix), not that of a tmux already running.
tmx() { tmux -L "$session" "$@"; }
trap 'tmx kill-server 2>/dev/null; rm -rf "$work"' EXIT

# The prefix is made once, so that its set-up does not run into the time
# that test discovery allows.
quiet "windows: wine prefix" wineboot -i

quiet "windows: configure" cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
quiet "windows: build" cmake --build build-windows -j "$jobs"
# In about one run of this suite in 25, a test process under wine ends as
# it starts, with status 1 and no output (once with wine's own "recvmsg:
# Connection reset by peer"): a different test each time. A failed test is
# run once more: the tests are deterministic, so a fault of the program's
# fails the second run too. Each test run again is listed.
quiet "windows: ctest under wine" \
  ctest --test-dir build-windows -j 4 --output-on-failure --repeat until-pass:2
show "windows: ctest under wine" "tests passed|Total Test time"
grep -E '\*\*\*(Failed|Exception|Timeout)' "$(log_of "windows: ctest under wine")" |
  sed 's/^/      run again after: /' || true

# The DLLs that a program or library needs, sorted, each followed by a space.
imports_of() { x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ {print $3}' | sort | tr '\n' ' '; }
exe=build-windows/verlix.exe
dlls=$(imports_of "$exe")
[[ $dlls == "KERNEL32.dll msvcrt.dll " ]] || { echo "verlix.exe imports: $dlls"; exit 1; }
echo "verlix.exe imports only: ${dlls% }"

zip_package() (cd build-windows && rm -f ./*.zip && cpack -G ZIP)
quiet "windows: cpack -G ZIP" zip_package
zip=$(ls build-windows/verlix-*-win64.zip)
(cd "$work" && cmake -E tar xf "$OLDPWD/$zip")
packed=$(ls "$work"/verlix-*-win64/verlix.exe)
# The program, a readme for Windows users and the licence, as texts with CR LF.
folder=$(basename "$zip" .zip)
zip_holds "$zip" "$folder/verlix.exe" "$folder/README.txt" "$folder/LICENSE.txt"
# Both zips' names and readmes state the project's version.
quiet "windows: the zips' version" bash tests/artifact_versions_test.sh . build-windows/*.zip

# The same bytes as the Linux build, from files and through pipes.
quiet "windows: the Linux program" native_build make_corpus
./build/bench/make_corpus 24 7 >"$work/corpus.txt"
perl -e 'for $n (1..4) { print map { chr } 0..255 } print "end\x1a after"' >"$work/bytes.bin"
perl -e 'print map { chr } grep { $_ != 26 } (0..255) x 64' >"$work/bytes-no-ctrl-z.bin"
for seed in 1 2 3; do
  perl -e 'srand(shift); my @c = (split(//, "ndklrtshgRLNDT e\n.,"), "\r", "\0", "\x1a", "\x80", "\xe9", "\xff");
           print map { $c[int rand @c] } 1..(200000 * $ARGV[0])' "$seed" "$seed" >"$work/random-$seed.bin"
done
compared=0
for input in "$work"/*.txt "$work"/*.bin samples/sample.txt; do
  ./build/verlix <"$input" >"$work/linux.out" 2>"$work/linux.err"
  wine "$exe" <"$input" >"$work/windows.out" 2>"$work/windows.err"
  # (the program stops reading at a Ctrl-Z, and cat may then die of SIGPIPE)
  { cat "$input" || true; } | wine "$packed" 2>/dev/null | cat >"$work/packed.out"
  for out in windows.out packed.out; do
    cmp -s "$work/linux.out" "$work/$out" || { echo "$out differs from Linux on $input"; exit 1; }
  done
  cmp -s "$work/linux.err" "$work/windows.err" || { echo "standard error differs on $input"; exit 1; }
  compared=$((compared + 1))
done
echo "verlix.exe (built and from $(basename "$zip")) matches the Linux build on $compared inputs"

# The library's zip, for Windows developers' programs: the DLL (needing
# only the system's DLLs, exporting the C interface alone), its import
# library, the header, and a readme whose program, built as the readme says
# with mingw's gcc against the unzipped files, runs under wine with the
# bytes of the same program on the Linux library.
lib_zip=$(ls build-windows/libverlix-*-win64.zip)
lib_folder=$(basename "$lib_zip" .zip)
zip_holds "$lib_zip" "$lib_folder/verlix.dll" "$lib_folder/libverlix.dll.a" \
  "$lib_folder/verlix.lib" "$lib_folder/verlix.def" \
  "$lib_folder/verlix.h" "$lib_folder/README.txt" "$lib_folder/LICENSE.txt"
(cd "$work" && cmake -E tar xf "$OLDPWD/$lib_zip")
lib_dir=$work/$lib_folder
cmp -s include/verlix.h "$lib_dir/verlix.h" || { echo "$lib_folder/verlix.h is not include/verlix.h"; exit 1; }
dll_imports=$(imports_of "$lib_dir/verlix.dll")
[[ $dll_imports == "KERNEL32.dll msvcrt.dll " ]] || { echo "verlix.dll imports: $dll_imports"; exit 1; }
dll_exports=$(x86_64-w64-mingw32-objdump -p "$lib_dir/verlix.dll" |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^\t\[/ {print $NF}' | tr '\n' ' ')
[[ $dll_exports == "verlix_implementation verlix_init verlix_translate verlix_version " ]] ||
  { echo "verlix.dll exports: $dll_exports"; exit 1; }
# The readme's program and its build command, as a reader copies them.
tr -d '\r' <"$lib_dir/README.txt" | sed -n '/^  #include/,/^  }/s/^  //p' >"$lib_dir/translate.c"
readme_build=$(tr -d '\r' <"$lib_dir/README.txt" | sed -n 's/^  \(x86_64-w64-mingw32-gcc .*\)/\1/p')
[[ -s $lib_dir/translate.c && -n $readme_build ]] ||
  { echo "no program or no build command in $lib_folder/README.txt"; exit 1; }
(cd "$lib_dir" && eval "$readme_build -Wall -Wextra -Werror")
# The same program on Linux (examples/translate.c) on the Linux library.
cc -Wall -Wextra -Werror -Iinclude -o "$work/translate-linux" examples/translate.c \
  build/src/translate/libverlix.a
# Bytes as they are: LF alone, CR LF, a Ctrl-Z (not an end here), no last newline.
printf 'the world\nand the band\r\nhand\032 end' >"$work/library-input"
printf 'the wolrdee\nandee the bandee\r\nhandee\032 end' >"$work/library-expected"
wine "$lib_dir/translate.exe" <"$work/library-input" >"$work/library-windows.out"
cmp -s "$work/library-expected" "$work/library-windows.out" ||
  { echo "translate.exe on verlix.dll printed:"; od -c "$work/library-windows.out"; exit 1; }
compared=0
for input in "$work"/*.txt "$work"/*.bin samples/sample.txt; do
  "$work/translate-linux" <"$input" >"$work/library-linux.out"
  wine "$lib_dir/translate.exe" <"$input" >"$work/library-windows.out"
  cmp -s "$work/library-linux.out" "$work/library-windows.out" ||
    { echo "translate.exe on verlix.dll differs from Linux on $input"; exit 1; }
  compared=$((compared + 1))
done
# The two other functions, through the import library too.
printf '%s\n' '#include <stdio.h>' '#include "verlix.h"' \
  'int main(void) { return printf("%s %s", verlix_version(), verlix_implementation()) < 0; }' \
  >"$lib_dir/version.c"
(cd "$lib_dir" && x86_64-w64-mingw32-gcc -Wall -Wextra -Werror -o version.exe version.c -I. -L. -lverlix)
version=$(wine "$lib_dir/version.exe")
header_version=$(sed -n 's/^#define VERLIX_VERSION "\(.*\)"$/\1/p' include/verlix.h)
[[ $version =~ ^${header_version//./\\.}\ (avx512|avx2|sse2|reference)$ ]] ||
  { echo "version.exe on verlix.dll printed: $version"; exit 1; }
echo "$lib_folder.zip: verlix.dll exports ${dll_exports% }, imports ${dll_imports% };" \
  "the readme's program on it matches Linux on $compared inputs; verlix_version, verlix_implementation: $version"

# verlix.lib, as MSVC's linker reads it: a program compiled for the MSVC
# target and linked by lld-link, with no C runtime (Microsoft's is not
# here), against the zip's verlix.lib and an import library of the few
# kernel32.dll functions it calls.
msvc=$work/msvc
mkdir "$msvc"
printf 'LIBRARY kernel32.dll\nEXPORTS\n  %s\n' GetStdHandle ReadFile WriteFile ExitProcess \
  >"$msvc/kernel32.def"
msvc_link() {
  llvm-dlltool -m i386:x86-64 -d "$msvc/kernel32.def" -l "$msvc/kernel32.lib" &&
    clang --target=x86_64-pc-windows-msvc -O2 -fno-builtin -Wall -Wextra -Werror -I"$lib_dir" \
      -c -o "$msvc/msvc_translate.obj" tests/windows/msvc_translate.c &&
    lld-link /nologo /entry:start /subsystem:console /nodefaultlib \
      /out:"$lib_dir/msvc_translate.exe" "$msvc/msvc_translate.obj" "$lib_dir/verlix.lib" \
      "$msvc/kernel32.lib"
}
quiet "windows: clang for the MSVC target, lld-link with verlix.lib" msvc_link
msvc_imports=$(imports_of "$lib_dir/msvc_translate.exe")
[[ $msvc_imports == "kernel32.dll verlix.dll " ]] ||
  { echo "msvc_translate.exe imports: $msvc_imports"; exit 1; }
compared=0
for input in "$work/library-input" "$work"/*.txt "$work"/*.bin samples/sample.txt; do
  "$work/translate-linux" <"$input" >"$work/library-linux.out"
  wine "$lib_dir/msvc_translate.exe" <"$input" >"$work/library-msvc.out" 2>"$work/library-msvc.err"
  cmp -s "$work/library-linux.out" "$work/library-msvc.out" ||
    { echo "msvc_translate.exe on verlix.lib differs from Linux on $input"; exit 1; }
  [[ $(cat "$work/library-msvc.err") == "$version" ]] ||
    { echo "msvc_translate.exe: verlix_version, verlix_implementation: $(cat "$work/library-msvc.err")"; exit 1; }
  compared=$((compared + 1))
done
echo "verlix.lib: a program linked by lld-link for the MSVC target, no C runtime, imports" \
  "${msvc_imports% }; matches Linux on $compared inputs under wine"

# A reader that leaves early ends the program quietly, with status 1.
set +o pipefail
taken=$( (wine "$exe" <"$work/corpus.txt" 2>"$work/head.err"; echo $? >"$work/status") | head -c 100 | wc -c)
set -o pipefail
./build/verlix </dev/null 2>"$work/banner" >/dev/null
[[ $taken == 100 && $(cat "$work/status") == 1 ]] && cmp -s "$work/head.err" "$work/banner" ||
  { echo "verlix.exe | head: status $(cat "$work/status"), standard error:"; cat "$work/head.err"; exit 1; }
echo "verlix.exe | head: quiet, status 1"


# Typed lines at wine's console, in a terminal that tmux runs: each comes
# back as soon as Enter is pressed, and Ctrl-Z then Enter ends the run with
# status 0. (The terminal's own suspend key would stop wine: it is off.)
typed="$work/typed"
tmx new-session -d -s "$session" -x 100 -y 30 \
  "stty susp undef; wine '$exe' 2>'$typed.err' >'$typed.out'; echo \$? >'$typed.status'; sleep 60"
pane_tty=$(tmx display -p -t "$session" '#{pane_tty}')
wait_until() {  # a test, then at most 30 s
  for _ in $(seq 300); do eval "$1" && return 0; sleep 0.1; done
  echo "typed input: timed out waiting for: $1"; cat -A "$typed.out" 2>/dev/null; exit 1
}
wait_until '[[ -s $typed.err ]]'
# Keys typed before wine's console takes the terminal out of line mode go
# through the terminal's own line editing, and wine then hands that line
# over only at the next Enter: type once wine holds the terminal.
wait_until 'stty -F "$pane_tty" -a | grep -q -- -icanon'
tmx send-keys -t "$session" "the world and the band" Enter
wait_until '[[ $(cat "$typed.out") == *bandee* ]]'
tmx send-keys -t "$session" "Pull the rock" Enter
wait_until '[[ $(cat "$typed.out") == *lockee* ]]'
tmx send-keys -t "$session" C-z Enter
wait_until '[[ -s $typed.status ]]'
[[ $(cat "$typed.status") == 0 && $(cat "$typed.out") == $'the wolrdee andee the bandee\r\nPurree the lockee\r' ]] ||
  { echo "typed input: status $(cat "$typed.status"), output:"; cat -A "$typed.out"; exit 1; }
echo "typed input at the console: each line at Enter, Ctrl-Z then Enter ends with status 0"
