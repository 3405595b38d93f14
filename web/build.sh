#!/usr/bin/env bash
# Builds both WebAssembly modules into dist/: with the SIMD kernel and
# without. Needs emscripten (Debian's package will do).
set -euo pipefail
web=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$web")
# Debian's emscripten finds its JavaScript modules (acorn) only here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
for build in simd128 plain; do
  simd=ON; [[ $build == plain ]] && simd=OFF
  emcmake cmake -S "$root" -B "$root/build-wasm-$build" -DVERLIX_WASM_SIMD=$simd \
    -DVERLIX_WERROR=ON >/dev/null
  cmake --build "$root/build-wasm-$build" -j 4 >/dev/null
done
ls "$web"/dist/verlix_simd128.js "$web"/dist/verlix_plain.js >/dev/null
