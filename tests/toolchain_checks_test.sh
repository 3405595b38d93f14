#!/usr/bin/env bash
# Each toolchain file, configured on a machine that lacks one of the
# packages it needs, stops with one line naming that package. A package is
# made missing by what the configure may see: PATH is a folder holding only
# the programs the case keeps (links to the real ones, or stand-ins where
# only their presence counts), and CMAKE_IGNORE_PATH hides the system's own
# program folders and the case's header folders from CMake's searches.
#
#   toolchain_checks_test.sh CMAKE GENERATOR MAKE_PROGRAM SOURCE_DIR
set -uo pipefail
cmake=$1 generator=$2 make_program=$3 source=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

multiarch=$(gcc -print-multiarch 2>/dev/null)
system_bins="/usr/local/sbin;/usr/local/bin;/usr/sbin;/usr/bin;/sbin;/bin"
failures=0 ran=0

# check NAME TOOLCHAIN "KEPT PROGRAMS" "HIDDEN FOLDERS" "EXPECTED LINE" [CMAKE ARGS...]
# A kept program is NAME (the real one from PATH) or NAME=stand-in.
check() {
  local name=$1 toolchain=$2 kept=$3 hidden=$4 expected=$5
  shift 5
  local bin=$work/$name/bin program real
  mkdir -p "$bin"
  for program in $kept; do
    if [[ $program == *=stand-in ]]; then
      ln -s "$(type -P true)" "$bin/${program%=stand-in}"
    else
      real=$(type -P "$program") || { echo "skipped $name: no $program here"; return; }
      ln -s "$real" "$bin/$program"
    fi
  done
  env PATH="$bin" "$cmake" -S "$source" -B "$work/$name/build" -G "$generator" \
    -DCMAKE_MAKE_PROGRAM="$make_program" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/$toolchain" \
    "-DCMAKE_IGNORE_PATH=$system_bins;$hidden" "$@" >"$work/$name/log" 2>&1
  local status=$?
  ran=$((ran + 1))
  # The configure's first error is the line (which CMake indents by two
  # spaces, after the one it starts with).
  local first_error
  first_error=$(grep -A1 -m1 '^CMake Error' "$work/$name/log" | sed -n 2p)
  if ((status != 0)) && [[ $first_error == "   $expected" ]]; then
    echo "ok $name: $expected"
  else
    echo "FAILED $name (configure status $status): expected the line"
    echo "   $expected"
    sed 's/^/  | /' "$work/$name/log"
    failures=$((failures + 1))
  fi
}

check dos-without-g++ dos-com.cmake "" "" \
  "g++ not found: apt-get install g++"
check dos-without-multilib dos-com.cmake "gcc g++" "/usr/include/$multiarch" \
  "gnu/stubs-32.h not found in /usr/include/$multiarch: apt-get install g++-multilib"

mingw_tools="x86_64-w64-mingw32-gcc-posix=stand-in x86_64-w64-mingw32-g++-posix=stand-in
  x86_64-w64-mingw32-windres=stand-in"
check windows-without-mingw mingw-w64-x86_64.cmake "" "" \
  "x86_64-w64-mingw32-gcc-posix not found: apt-get install g++-mingw-w64-x86-64-posix"
check windows-without-windres mingw-w64-x86_64.cmake "${mingw_tools% *}" "" \
  "x86_64-w64-mingw32-windres not found: apt-get install g++-mingw-w64-x86-64-posix"
check windows-tests-without-wine mingw-w64-x86_64.cmake "$mingw_tools" "" \
  "wine not found: apt-get install wine wine64 (or configure with -DBUILD_TESTING=OFF)"
check windows-without-llvm-dlltool mingw-w64-x86_64.cmake "$mingw_tools wine=stand-in" "" \
  "llvm-dlltool not found: apt-get install llvm (or configure with -DVERLIX_SHARED=OFF)"

# The files on linux-cross.cmake: each the same checks, with its own names.
# cross_checks TOOLCHAIN TRIPLE DEBIAN-ARCH
cross_checks() {
  local toolchain=$1 triple=$2 arch=$3 root=/usr/$2 name=${2%%-*}
  local tools="clang=stand-in clang++=stand-in $triple-ld=stand-in qemu-$name-static=stand-in"
  check "$name-without-binutils" "$toolchain" "clang=stand-in clang++=stand-in" "" \
    "$triple-ld not found: apt-get install binutils-$triple"
  check "$name-tests-without-qemu" "$toolchain" "${tools% *}" "" \
    "qemu-$name-static not found: apt-get install qemu-user-static (or configure with -DBUILD_TESTING=OFF)"
  check "$name-without-cross-libc" "$toolchain" "$tools" "$root/include" \
    "stdio.h not found in $root/include: apt-get install libc6-dev-$arch-cross"
  # The C++ headers are looked for once the C library's are found.
  if [[ -f $root/include/stdio.h ]]; then
    check "$name-without-cross-libstdc++" "$toolchain" "$tools" \
      "$(printf '%s;' "$root"/include/c++/*)" \
      "cstddef not found in $root/include/c++/*: apt-get install libstdc++-12-dev-$arch-cross"
  else
    echo "skipped $name-without-cross-libstdc++: $root/include/stdio.h is not here"
  fi
}
check aarch64-without-clang aarch64-linux-gnu.cmake "" "" \
  "clang not found: apt-get install clang"
check aarch64-gcc-without-cross-g++ aarch64-linux-gnu.cmake "" "" \
  "aarch64-linux-gnu-gcc not found: apt-get install g++-aarch64-linux-gnu" -DVERLIX_CROSS_GCC=ON
cross_checks aarch64-linux-gnu.cmake aarch64-linux-gnu arm64
cross_checks s390x-linux-gnu.cmake s390x-linux-gnu s390x

check i686-without-gcc i686-linux-gnu.cmake "" "" \
  "gcc not found: apt-get install g++"
check i686-without-multilib i686-linux-gnu.cmake "gcc g++" "/usr/include/$multiarch" \
  "gnu/stubs-32.h not found in /usr/include/$multiarch: apt-get install g++-multilib"
check i686-without-32-bit-libstdc++ i686-linux-gnu.cmake "gcc g++" \
  "$(printf '%s;' /usr/lib/gcc/"$multiarch"/*/32)" \
  "libstdc++.so not found in /usr/lib/gcc/$multiarch/*/32: apt-get install g++-multilib"

echo "$ran cases, $failures failed"
((failures == 0 && ran > 0))
