#!/usr/bin/env bash
# CI for the web: the library built as WebAssembly (with and without the
# SIMD kernel, warnings as errors), the npm package packed and its shipped
# tests run from the unpacked tarball, the tarball installed and used in a
# fresh project (its command against the native program's bytes), its
# typings checked, and the page tested in headless Chromium against the
# native program's bytes. Quiet when green: a line per step; the full log
# of a step that fails (.ci/lib.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh
root=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start=$SECONDS

# python3: the page's serve command, which the browser tests run. Node and
# npm from elsewhere than Debian's packages do as well.
packages=(emscripten chromium cmake g++ python3)
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
install_packages --no-install-recommends "${packages[@]}"
# Debian's emscripten finds its JavaScript modules (acorn) only there.
export NODE_PATH=/usr/share/nodejs

# The native program, whose bytes the page must give under the DOS rules.
native() { cmake -S . -B build && cmake --build build -j 4 --target verlix; }
[[ -x build/verlix ]] || quiet "web: native build" native

cd web
quiet "web: npm ci" npm ci --no-audit --no-fund
# Packing builds both WebAssembly modules first (the prepack script).
quiet "web: npm pack" npm pack --pack-destination "$work"
tar -xzf "$work"/verlix-*.tgz -C "$work"
echo "      $(tar -tzf "$work"/verlix-*.tgz | wc -l) files in $(basename "$work"/verlix-*.tgz)," \
  "$(du -k "$work"/verlix-*.tgz | cut -f1) KiB"
quiet "web: npm pack --dry-run" npm pack --dry-run
grep -q ' LICENSE$' "$(log_of "web: npm pack --dry-run")" ||
  { echo "web: npm pack --dry-run lists no LICENSE:"; cat "$(log_of "web: npm pack --dry-run")"; exit 1; }

# The counts that node --test ends its report with.
summary() { show "$1" '^# (tests|pass|fail|skipped) '; }
package_tests() (cd "$work/package" && node --test test/)
quiet "web: package tests (node --test)" package_tests
summary "web: package tests (node --test)"
quiet "web: the tarball in a fresh project (node --test package-test/)" \
  env VERLIX_TARBALL="$(echo "$work"/verlix-*.tgz)" VERLIX_PROGRAM="$root/build/verlix" node --test package-test/
summary "web: the tarball in a fresh project (node --test package-test/)"
quiet "web: typings" npx tsc -p types-test
quiet "web: browser tests (node --test browser-test/)" \
  env VERLIX_PROGRAM="$root/build/verlix" node --test browser-test/
summary "web: browser tests (node --test browser-test/)"
echo "web: done in $((SECONDS - start)) s"
