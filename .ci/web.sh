#!/usr/bin/env bash
# CI for the web: the library built as WebAssembly (with and without the
# SIMD kernel, warnings as errors), the npm package packed and its shipped
# tests run from the unpacked tarball, the tarball installed and used in a
# fresh project (its command against the native program's bytes), its
# typings checked, and the page tested in headless Chromium against the
# native program's bytes. Quiet when green: a line per step; the full log
# of a step that fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
log=$(mktemp)
work=$(mktemp -d)
trap 'rm -rf "$log" "$work"' EXIT
start=$SECONDS

run() {  # run WHAT COMMAND...: the command's output goes to the log
  local what=$1; shift
  if ! "$@" >"$log" 2>&1; then
    echo "web: $what failed:"; cat "$log"; exit 1
  fi
}

# python3: the page's serve command, which the browser tests run.
packages=(emscripten chromium cmake g++ python3)
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || command -v "$p" >/dev/null || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  run "apt-get update" apt-get update -qq
  run "installing ${missing[*]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
# Debian's emscripten finds its JavaScript modules (acorn) only there.
export NODE_PATH=/usr/share/nodejs

# The native program, whose bytes the page must give under the DOS rules.
if [[ ! -x build/verlix ]]; then
  run "native build" bash -c 'cmake -S . -B build && cmake --build build -j 4 --target verlix'
fi

cd web
run "npm ci" npm ci --no-audit --no-fund
# Packing builds both WebAssembly modules first (the prepack script).
run "npm pack" npm pack --pack-destination "$work"
tar -xzf "$work"/verlix-*.tgz -C "$work"
echo "web: $(tar -tzf "$work"/verlix-*.tgz | wc -l) files in $(basename "$work"/verlix-*.tgz)," \
  "$(du -k "$work"/verlix-*.tgz | cut -f1) KiB"
run "npm pack --dry-run" npm pack --dry-run
grep -q ' LICENSE$' "$log" || { echo "web: npm pack --dry-run lists no LICENSE:"; cat "$log"; exit 1; }

summary() { grep -E '^# (tests|pass|fail|skipped) ' "$log" | tr -d '#' | tr '\n' ' '; }
(cd "$work/package" && run "package tests (node --test)" node --test test/ && echo "web: package tests:$(summary)")
run "the tarball in a fresh project (node --test package-test/)" \
  env VERLIX_TARBALL="$(echo "$work"/verlix-*.tgz)" VERLIX_PROGRAM="$root/build/verlix" node --test package-test/
echo "web: the tarball in a fresh project:$(summary)"
run "typings" npx tsc -p types-test
echo "web: typings check"
run "browser tests (node --test browser-test/)" env VERLIX_PROGRAM="$root/build/verlix" node --test browser-test/
echo "web: browser tests:$(summary)"
echo "web: done in $((SECONDS - start)) s"
