#!/usr/bin/env bash
# Builds both WebAssembly modules into dist/, with the SIMD kernel and
# without, each with its two loaders; then Node's module, dist/verlix.cjs.
# Needs emscripten (Debian's package will do) and the dev dependencies
# (npm ci). Prints nothing unless a build fails.
set -euo pipefail
web=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$web")
# Debian's emscripten finds its JavaScript modules (acorn) only here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
if [[ ! -x $web/node_modules/.bin/esbuild ]]; then
  echo "build.sh: esbuild, a dev dependency, is missing: run npm ci in $web first"
  exit 1
fi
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
# Node's module, for require and import alike: lib/node.js with what it
# imports in one CommonJS file, and its typings under the name TypeScript
# gives a CommonJS module's.
if ! "$web/node_modules/.bin/esbuild" "$web/lib/node.js" --bundle --platform=node --format=cjs \
       --target=node18 --log-level=warning --outfile="$web/dist/verlix.cjs" >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
cp "$web/verlix.d.ts" "$web/dist/verlix.d.cts"
