#!/usr/bin/env bash
# Builds both WebAssembly modules into dist/: with the SIMD kernel and
# without. Needs emscripten (Debian's package will do). Prints nothing
# unless a build fails.
set -euo pipefail
web=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$web")
# Debian's emscripten finds its JavaScript modules (acorn) only here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for build in simd128 plain; do
  simd=ON; [[ $build == plain ]] && simd=OFF
  if ! { emcmake cmake -S "$root" -B "$root/build-wasm-$build" -DVERLIX_WASM_SIMD=$simd \
           -DVERLIX_WERROR=ON && cmake --build "$root/build-wasm-$build" -j 4; } >"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
done
