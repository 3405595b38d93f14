#!/usr/bin/env bash
# The release's number is the project's VERSION in CMakeLists.txt. What is
# built takes it from there (the shared library, the Debian packages, the
# zips, verlix.pc, the CMake package); the files below state it as text, for
# readers and tools that see no build, and must say the same.
#
#   versions_test.sh SOURCE_DIR
#       each place that states the version (or the release's date, that of
#       the latest release in NEWS.md) agrees with CMakeLists.txt
#   versions_test.sh --python PYTHON SOURCE_DIR
#       the Python package's metadata too, as setup.py computes it
#       (status 77, skipped, where PYTHON has no setuptools)
#   versions_test.sh --plant SOURCE_DIR
#       the check itself: on a copy with one place changed, the check fails
#       and names that place, for every place in turn
set -uo pipefail

# Prints FILE:LINE:KIND:TEXT for each place: TEXT is what the line says,
# KIND is version, major, minor, patch, date (YYYY-MM-DD) or changelog_date
# (as a Debian changelog writes it). Places that must exist and are missing
# are printed as FILE:0:missing:PATTERN.
places() {
  local dir=$1
  # place FILE KIND {first|every|any} PATTERN: the lines of FILE that match
  # PATTERN (a Perl regular expression whose first group is the text): only
  # the first, every one (at least one), or any number.
  place() {
    local file=$1 kind=$2 which=$3 pattern=$4
    PATTERN=$pattern FILE=$file KIND=$kind WHICH=$which perl -ne '
      BEGIN { $found = 0 }
      while (/$ENV{PATTERN}/g) {
        print "$ENV{FILE}:$.:$ENV{KIND}:$1\n";
        $found++;
        exit 0 if $ENV{WHICH} eq "first";
      }
      END { print "$ENV{FILE}:0:missing:$ENV{PATTERN}\n" if !$found && $ENV{WHICH} ne "any" }
    ' "$dir/$file"
  }
  local header=include/verlix.h
  place $header version every '^#define VERLIX_VERSION "([^"]*)"'
  place $header major every '^#define VERLIX_VERSION_MAJOR (\S+)'
  place $header minor every '^#define VERLIX_VERSION_MINOR (\S+)'
  place $header patch every '^#define VERLIX_VERSION_PATCH (\S+)'
  local page
  for page in doc/verlix.1 doc/verlix_translate.3; do
    place $page version every '^\.TH \S+ \d \S+ "verlix ([^"]*)"'
    place $page date every '^\.TH \S+ \d (\S+)'
  done
  page=doc/verlix_translate.3
  place $page version every '^\.BR "#define VERLIX_VERSION " \\\(dq([^\\]*)\\\(dq'
  place $page major every '^\.BR "#define VERLIX_VERSION_MAJOR " (\S+)'
  place $page minor every '^\.BR "#define VERLIX_VERSION_MINOR " (\S+)'
  place $page patch every '^\.BR "#define VERLIX_VERSION_PATCH " (\S+)'
  place packaging/debian/changelog version first '^verlix \(([^)]*)\)'
  place packaging/debian/changelog changelog_date first '^ -- .*>  (.*)$'
  place NEWS.md version first '^## (\d+\.\d+\.\d+) \('
  # npm's package and its lock file (the package's own entry, under "").
  place web/package.json version first '^  "version": "([^"]*)"'
  place web/package-lock.json version first '^  "version": "([^"]*)"'
  place web/package-lock.json version first '^      "version": "([^"]*)"'
  # The file names and outputs the documentation shows: verlix-1.2.0.tgz,
  # libverlix-1.2.0-win64.zip, verlix_1.2.0_amd64.deb, "1.2.0 now", and
  # the comments that show __version__'s value.
  local doc
  for doc in README.md doc/*.md web/README.md web/DEVELOPING.md python/README.md; do
    [[ -e $dir/$doc ]] || continue
    place "$doc" version any '\b(?:lib)?verlix[-_](\d+\.\d+\.\d+)'
    place "$doc" version any '\((\d+\.\d+\.\d+) now\b'
    place "$doc" version any '__version__.*#.*?\b(\d+\.\d+\.\d+)'
  done
}

# What TEXT of KIND should be, for the project's VERSION and DATE.
expected() {
  local kind=$1 version=$2 date=$3
  case $kind in
    version) echo "$version" ;;
    major) echo "${version%%.*}" ;;
    minor) local rest=${version#*.}; echo "${rest%%.*}" ;;
    patch) echo "${version##*.}" ;;
    date) echo "$date" ;;
    changelog_date) echo "$date" ;;
  esac
}

# As expected() compares it: a changelog's date as YYYY-MM-DD.
normal() {
  local kind=$1 text=$2
  if [[ $kind == changelog_date ]]; then
    date -u -d "$text" +%F 2>/dev/null || echo "not a date: $text"
  else
    echo "$text"
  fi
}

# Checks every place in DIR; prints each and says which disagree.
check() {
  local dir=$1 version date line file number kind text want got bad=0
  version=$(sed -nE 's/^project\(verlix VERSION ([0-9.]+).*/\1/p' "$dir/CMakeLists.txt")
  [[ -n $version ]] || { echo "CMakeLists.txt: no project(verlix VERSION ...)"; return 1; }
  date=$(sed -nE "s/^## ${version//./\\.} \(([0-9]{4}-[0-9]{2}-[0-9]{2})\)\$/\1/p" "$dir/NEWS.md")
  [[ -n $date ]] || { echo "NEWS.md: no section '## $version (YYYY-MM-DD)'"; bad=1; }
  echo "CMakeLists.txt: version $version; NEWS.md: released ${date:-?}"
  while IFS= read -r line; do
    IFS=: read -r file number kind text <<<"$line"
    if [[ $kind == missing ]]; then
      echo "$file: no line matches $text"
      bad=1
      continue
    fi
    want=$(expected "$kind" "$version" "$date")
    got=$(normal "$kind" "$text")
    if [[ $got == "$want" ]]; then
      echo "  $file:$number: $kind $text"
    else
      echo "$file:$number: $kind $text, not $want"
      bad=1
    fi
  done < <(places "$dir")
  return $bad
}

# Checks the check: every place changed in turn on a copy.
plant() {
  local source=$1 copy line file number kind text other output failures=0 count=0
  copy=$(mktemp -d)
  trap 'rm -rf "$copy"' RETURN
  check "$source" >/dev/null || { echo "the sources disagree already:"; check "$source"; return 1; }
  local files
  mapfile -t files < <(places "$source" | cut -d: -f1 | sort -u)  # NEWS.md among them
  while IFS= read -r line; do
    IFS=: read -r file number kind text <<<"$line"
    case $kind in
      version) other=9.9.9 ;;
      major | minor | patch) other=99 ;;
      date) other=1999-09-09 ;;
      changelog_date) other="Thu, 09 Sep 1999 09:00:00 +0000" ;;
    esac
    rm -rf "${copy:?}"/*
    (cd "$source" && cp --parents CMakeLists.txt "${files[@]}" "$copy")
    # The text on that line only, its first occurrence there.
    TEXT=$text OTHER=$other perl -i -pe \
      "s/\\Q\$ENV{TEXT}\\E/\$ENV{OTHER}/ if \$. == $number" "$copy/$file"
    count=$((count + 1))
    if output=$(check "$copy"); then
      echo "not caught: $file:$number ($kind $text changed to $other)"
      failures=$((failures + 1))
    elif ! grep -q "^$file:$number: $kind " <<<"$output"; then
      echo "caught, but not named: $file:$number ($kind $text changed to $other):"
      echo "$output"
      failures=$((failures + 1))
    fi
  done < <(places "$source")
  echo "$count places changed one at a time: $((count - failures)) caught and named"
  ((failures == 0 && count > 0))
}

case ${1:-} in
  --plant) plant "$2" ;;
  --python)
    python=$2 dir=$3
    "$python" -c 'import setuptools' 2>/dev/null ||
      { echo "skipped: $python has no setuptools"; exit 77; }
    version=$(sed -nE 's/^project\(verlix VERSION ([0-9.]+).*/\1/p' "$dir/CMakeLists.txt")
    metadata=$(cd "$dir/python" && "$python" setup.py --version 2>/dev/null | tail -n 1)
    echo "python/setup.py: version $metadata; CMakeLists.txt: $version"
    [[ -n $version && $metadata == "$version" ]]
    ;;
  *) check "$1" ;;
esac
