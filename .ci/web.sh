#!/usr/bin/env bash
# CI for the web: the library built as WebAssembly (with and without the
# SIMD kernel, warnings as errors), the npm package packed and its tests
# run against the unpacked tarball, the tarball installed and used in a
# fresh project of each module kind (its command against the native
# program's bytes), with this Node and with the oldest that the package's
# engines allow, its typings checked, and the page tested in headless
# Chromium against the native program's bytes. Quiet when green: a line
# per step; the full log of a step that fails (.ci/lib.sh).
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

# The oldest Node that the package's engines allow (">=18"), where the
# Node in use is newer: Debian's, unpacked into the work folder (installed,
# it would take the newer one's place), with the script packages it loads
# from /usr/share/nodejs installed.
oldest=$(sed -n 's/^ *"node": ">=\([0-9]*\)".*/\1/p' web/package.json)
oldest_node=
if [[ $(node -p 'process.versions.node.split(".")[0]') != "$oldest" ]]; then
  version() { apt-cache madison nodejs | awk -v major="$oldest" 'index($3, major ".") == 1 { print $3; exit }'; }
  [[ -n $(version) ]] || quiet "web: apt-get update" apt_get update -qq
  v=$(version)
  [[ -n $v ]] || { echo "web: Debian has no Node $oldest"; exit 1; }
  install_packages --no-install-recommends node-cjs-module-lexer node-undici
  # Debian's node is a small program on the library package it depends on.
  lib=$(apt-cache show "nodejs=$v" | sed -n 's/^Depends:.*\(libnode[0-9]*\).*/\1/p' | head -1)
  unpacked=$work/node$oldest
  mkdir "$unpacked"
  node_from_debian() (
    cd "$unpacked" && apt_get download "nodejs=$v" "$lib=$v" &&
      for d in *.deb; do dpkg -x "$d" root; done
  )
  quiet "web: Node $oldest from Debian" node_from_debian
  oldest_node=$unpacked/node
  printf '#!/bin/sh\nLD_LIBRARY_PATH=%s exec %s "$@"\n' \
    "$(dirname "$(find "$unpacked/root" -name 'libnode.so.*' | head -1)")" "$unpacked/root/usr/bin/node" >"$oldest_node"
  chmod +x "$oldest_node"
  quiet "web: Node $oldest" "$oldest_node" -e 0
fi

# The native program, whose bytes the page must give under the DOS rules.
quiet "web: native build" native_build

cd web
quiet "web: npm ci" npm ci --no-audit --no-fund
# esbuild's install script is denied in package.json's allowScripts (it
# only checks the platform's binary, which esbuild finds without it): npm
# warns of any dependency's script that is neither allowed nor denied.
if grep -q 'install-scripts' "$(log_of "web: npm ci")"; then
  echo "web: npm ci warns of install scripts:"; cat "$(log_of "web: npm ci")"; exit 1
fi
# Packing builds both WebAssembly modules first (the prepack script).
quiet "web: npm pack" npm pack --pack-destination "$work"
tar -xzf "$work"/verlix-*.tgz -C "$work"
echo "      $(tar -tzf "$work"/verlix-*.tgz | wc -l) files in $(basename "$work"/verlix-*.tgz)," \
  "$(du -k "$work"/verlix-*.tgz | cut -f1) KiB"
quiet "web: the tarball's version" bash ../tests/artifact_versions_test.sh .. "$work"/verlix-*.tgz
quiet "web: npm pack --dry-run" npm pack --dry-run
grep -q ' LICENSE$' "$(log_of "web: npm pack --dry-run")" ||
  { echo "web: npm pack --dry-run lists no LICENSE:"; cat "$(log_of "web: npm pack --dry-run")"; exit 1; }

# The counts that node --test ends its report with.
summary() { echo "      $(grep -E '^# (tests|pass|fail|skipped) ' "$(log_of "$1")" | tr -d '#' | tr '\n' ' ')"; }
# The package's tests, which the tarball does not ship, against what it
# does: beside the unpacked files, where they import them.
cp -r test "$work/package/test"
package_tests() (cd "$work/package" && "$1" --test test/)
quiet "web: package tests (node --test)" package_tests node
summary "web: package tests (node --test)"
if [[ -n $oldest_node ]]; then
  quiet "web: package tests in Node $oldest" package_tests "$oldest_node"
  summary "web: package tests in Node $oldest"
fi
quiet "web: the tarball in fresh projects (node --test package-test/)" \
  env VERLIX_TARBALL="$(echo "$work"/verlix-*.tgz)" VERLIX_PROGRAM="$root/build/verlix" \
  VERLIX_OLDEST_NODE="$oldest_node" node --test package-test/
summary "web: the tarball in fresh projects (node --test package-test/)"
quiet "web: the command at a terminal (node --test cli-test/)" node --test cli-test/
summary "web: the command at a terminal (node --test cli-test/)"
quiet "web: typings" npx tsc -p types-test
# The folder to deploy, as a user makes it: browser-test/site.test.js
# serves what make-site.js writes there, alone.
quiet "web: npm run site" npm run site
echo "      web/site: $(cd site && find . -type f | sort | tr '\n' ' ')"
quiet "web: browser tests (node --test browser-test/)" \
  env VERLIX_PROGRAM="$root/build/verlix" node --test browser-test/
summary "web: browser tests (node --test browser-test/)"
echo "web: done in $((SECONDS - start)) s"
