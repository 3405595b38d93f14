#!/usr/bin/env bash
# What a build makes, read as its users receive it, states the release's
# number, the project's VERSION in CMakeLists.txt. versions_test.sh checks
# the sources; this checks what is built from them, where a file name, a
# package's field or a generated file could still say another number.
#
#   artifact_versions_test.sh SOURCE_DIR ARTIFACT...
#       each ARTIFACT by its kind: an installed prefix (a folder: verlix.pc,
#       the CMake package's version file, libverlix.so.VERSION, the manual
#       pages' headers), a .deb (its name, its Version, libverlix-dev's
#       dependency on libverlix1, the changelog's latest entry, the manual
#       pages), a .zip (its name, its readme's title), a .whl (its name,
#       its metadata) or a .tgz (its name, its package.json)
#   artifact_versions_test.sh --install BUILD_DIR SOURCE_DIR
#       the build installed into a folder of its own, then checked as above
set -uo pipefail

fail=0
bad() {
  echo "$1"
  fail=1
}
# same WHAT GOT: GOT is the version, or says which artifact does not.
same() {
  if [[ $2 == "$version" ]]; then
    echo "  $1: $2"
  else
    bad "$1: '$2', not $version"
  fi
}

# The manual pages' headers, gzipped or not, under FOLDER/.../man.
man_pages() {
  local folder=$1 page header
  while IFS= read -r page; do
    if [[ $page == *.gz ]]; then header=$(zcat "$page" | head -n 1); else header=$(head -n 1 "$page"); fi
    same "${page#"$folder"/}" "$(sed -nE 's/^\.TH \S+ [0-9] \S+ "verlix ([^"]*)".*/\1/p' <<<"$header")"
  done < <(find "$folder" -path '*/man/man*' -type f | sort)
  [[ -n $(find "$folder" -path '*/man/man*' -type f) ]] || bad "$folder: no manual page"
}

prefix() {
  local folder=$1 pc config library
  pc=$(find "$folder" -name verlix.pc)
  if [[ -n $pc ]]; then same "$(basename "$pc")" "$(sed -n 's/^Version: //p' "$pc")"
  else bad "$folder: no verlix.pc"; fi
  config=$(find "$folder" -name verlixConfigVersion.cmake)
  if [[ -n $config ]]; then
    same "$(basename "$config")" "$(sed -nE 's/^set\(PACKAGE_VERSION "([^"]*)"\)$/\1/p' "$config")"
  else bad "$folder: no verlixConfigVersion.cmake"; fi
  # The shared library's file is named by its version (ELF systems).
  library=$(find "$folder" -name 'libverlix.so.*.*.*' -type f)
  if [[ -n $library ]]; then
    same "$(basename "$library")" "${library##*/libverlix.so.}"
  elif [[ -n $(find "$folder" -name 'libverlix.so*') ]]; then
    bad "$folder: a libverlix.so without its full version in its name"
  fi
  man_pages "$folder"
}

deb() {
  local file=$1 name unpacked
  name=$(basename "$file")
  same "$name, by its name" "$(sed -nE 's/^[a-z0-9-]+_([^_]+)_[a-z0-9]+\.deb$/\1/p' <<<"$name")"
  same "$name, Version" "$(dpkg-deb -f "$file" Version)"
  if [[ $(dpkg-deb -f "$file" Package) == libverlix-dev ]]; then
    same "$name, Depends on libverlix1 =" \
      "$(dpkg-deb -f "$file" Depends | sed -nE 's/.*libverlix1 \(= ([^)]*)\).*/\1/p')"
  fi
  unpacked=$(mktemp -d)
  dpkg-deb -x "$file" "$unpacked"
  local changelog
  changelog=$(find "$unpacked" -name changelog.gz | head -n 1)
  if [[ -n $changelog ]]; then
    same "$name, changelog" "$(zcat "$changelog" | sed -nE '1s/^verlix \(([^)]*)\).*/\1/p')"
  else bad "$name: no changelog.gz"; fi
  [[ -z $(find "$unpacked" -path '*/man/man*' -type f) ]] || man_pages "$unpacked"
  rm -rf "$unpacked"
}

# ARCHIVE (a zip) unpacked into a new folder, whose name is printed.
unpack() {
  local folder
  folder=$(mktemp -d)
  (cd "$folder" && cmake -E tar xf "$1") || echo "$1: cannot be unpacked" >&2
  echo "$folder"
}

zip_archive() {
  local file=$1 name unpacked readme
  name=$(basename "$file" .zip)
  same "$name.zip, by its name" "$(sed -nE 's/^(lib)?verlix-([0-9][^-]*)-[a-z0-9]+$/\2/p' <<<"$name")"
  # The readme's title, its first line: "verlix 1.2.0 for Windows", ...
  unpacked=$(unpack "$(realpath "$file")")
  readme=$(find "$unpacked" -iname readme.txt | head -n 1)
  if [[ -n $readme ]]; then
    same "$name.zip, its readme's title" \
      "$(head -n 1 "$readme" | tr -d '\r' | sed -nE 's/^(VERLIX|verlix)( library)? ([0-9][^ ]*) for .*/\3/p')"
  else
    bad "$name.zip: no README.txt"
  fi
  rm -rf "$unpacked"
}

wheel() {
  local file=$1 name unpacked
  name=$(basename "$file")
  same "$name, by its name" "$(sed -nE 's/^verlix-([^-]+)-.*\.whl$/\1/p' <<<"$name")"
  unpacked=$(unpack "$(realpath "$file")")
  same "$name, METADATA" "$(cat "$unpacked"/verlix-*.dist-info/METADATA | sed -n 's/^Version: //p')"
  rm -rf "$unpacked"
}

tarball() {
  local file=$1 name
  name=$(basename "$file")
  same "$name, by its name" "$(sed -nE 's/^verlix-(.*)\.tgz$/\1/p' <<<"$name")"
  same "$name, package.json" "$(tar -xzOf "$file" package/package.json |
    sed -nE 's/^  "version": "([^"]*)",?$/\1/p')"
}

if [[ ${1:-} == --install ]]; then
  build=$2
  shift 2
  installed=$(mktemp -d)
  trap 'rm -rf "$installed"' EXIT
  cmake --install "$build" --prefix "$installed" >/dev/null || { echo "cmake --install $build failed"; exit 1; }
  set -- "$1" "$installed"
fi
source_dir=$1
shift
version=$(sed -nE 's/^project\(verlix VERSION ([0-9.]+).*/\1/p' "$source_dir/CMakeLists.txt")
[[ -n $version ]] || { echo "$source_dir/CMakeLists.txt: no project(verlix VERSION ...)"; exit 1; }
echo "CMakeLists.txt: version $version"
(($#)) || { echo "no artifact given"; exit 1; }
for artifact in "$@"; do
  if [[ -d $artifact ]]; then prefix "$artifact"
  elif [[ ! -f $artifact ]]; then bad "$artifact: no such file"
  else
    case $artifact in
      *.deb) deb "$artifact" ;;
      *.zip) zip_archive "$artifact" ;;
      *.whl) wheel "$artifact" ;;
      *.tgz) tarball "$artifact" ;;
      *) bad "$artifact: not an artifact this knows" ;;
    esac
  fi
done
exit $fail
