#!/usr/bin/env bash
# CI for the web: the library built as WebAssembly (with and without the
# SIMD kernel, warnings as errors), the npm package packed and its shipped
# tests run from the unpacked tarball, the tarball installed and used in a
# fresh project of each module kind (its command against the native
# program's bytes), with this Node and with the oldest that the package's
# engines allow, its typings checked, and the page tested in headless
# Chromium against the native program's bytes. Quiet when green: a line
# per step; the full log of a step that fails.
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

# The oldest Node that the package's engines allow (">=18"), where the
# Node in use is newer: Debian's, unpacked into the work folder (installed,
# it would take the newer one's place), with the script packages it loads
# from /usr/share/nodejs installed.
oldest=$(sed -n 's/^ *"node": ">=\([0-9]*\)".*/\1/p' web/package.json)
oldest_node=
if [[ $(node -p 'process.versions.node.split(".")[0]') != "$oldest" ]]; then
  version() { apt-cache madison nodejs | awk -v major="$oldest" 'index($3, major ".") == 1 { print $3; exit }'; }
  [[ -n $(version) ]] || run "apt-get update" apt-get update -qq
  v=$(version)
  [[ -n $v ]] || { echo "web: Debian has no Node $oldest"; exit 1; }
  for p in node-cjs-module-lexer node-undici; do
    dpkg -s "$p" >/dev/null 2>&1 || run "installing $p" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq --no-install-recommends "$p" </dev/null
  done
  # Debian's node is a small program on the library package it depends on.
  lib=$(apt-cache show "nodejs=$v" | sed -n 's/^Depends:.*\(libnode[0-9]*\).*/\1/p' | head -1)
  unpacked=$work/node$oldest
  mkdir "$unpacked"
  run "Node $oldest from Debian" bash -c "cd '$unpacked' && apt-get download nodejs=$v $lib=$v \
    && for d in *.deb; do dpkg -x \"\$d\" root; done"
  oldest_node=$unpacked/node
  printf '#!/bin/sh\nLD_LIBRARY_PATH=%s exec %s "$@"\n' \
    "$(dirname "$(find "$unpacked/root" -name 'libnode.so.*' | head -1)")" "$unpacked/root/usr/bin/node" >"$oldest_node"
  chmod +x "$oldest_node"
  run "Node $oldest" "$oldest_node" -e 0
fi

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
if [[ -n $oldest_node ]]; then
  (cd "$work/package" && run "package tests in Node $oldest" "$oldest_node" --test test/ &&
    echo "web: package tests in Node $oldest:$(summary)")
fi
run "the tarball in fresh projects (node --test package-test/)" \
  env VERLIX_TARBALL="$(echo "$work"/verlix-*.tgz)" VERLIX_PROGRAM="$root/build/verlix" \
  VERLIX_OLDEST_NODE="$oldest_node" node --test package-test/
echo "web: the tarball in fresh projects:$(summary)"
run "typings" npx tsc -p types-test
echo "web: typings check"
run "browser tests (node --test browser-test/)" env VERLIX_PROGRAM="$root/build/verlix" node --test browser-test/
echo "web: browser tests:$(summary)"
echo "web: done in $((SECONDS - start)) s"
