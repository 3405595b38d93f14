# Helpers for the CI scripts; source it: . "$(dirname "$0")/lib.sh"
#
#   step TITLE             prints a step's heading
#   quiet NAME CMD ARG...  runs CMD with all its output in a log file; prints
#                          one line ("ok NAME, N s") when it succeeds, and
#                          when it fails the whole log and exits with CMD's
#                          status. CMD may be a shell function.
#   show NAME PATTERN      prints the lines of NAME's log matching PATTERN
#                          (an extended regular expression), for a summary
#   log_of NAME            prints the path of NAME's log
#   $jobs                  the jobs of a build: the processors, at most 4
#   native_build [TARGET...]  builds the program (and these targets) for
#                          this machine in build/, configuring it there
#                          where it is not yet: the one native build that
#                          every step compares with
#   apt_get ARG...         apt-get, never asking, and waiting up to 5 minutes
#                          for a lock that another apt-get or dpkg holds
#   have_packages PKG...   true when every package is installed for this
#                          machine's architecture (or for all)
#   install_packages [--APT-OPTION...] PKG...  installs those that are missing, quietly
#   zip_holds ZIP NAME...  true when the zip holds these files and no other,
#                          each text file (*.txt, *.TXT) with CR LF line ends only
#   same_output_as_host NAME CMD...  checks that CMD (a build of the program
#                          for another machine, with what runs it) succeeds
#                          within 5 minutes and writes the same bytes as
#                          this machine's own build (native_build's) on
#                          4 MiB of generated prose
#
# Logs go to $CI_LOGS (default: a new folder under /tmp). $jobs is the
# number of build jobs: the processors, four at most.
CI_LOGS=${CI_LOGS:-$(mktemp -d /tmp/ci-logs.XXXXXX)}
export CI_LOGS
jobs=$(nproc)
jobs=$((jobs > 4 ? 4 : jobs))

step() { printf '\n=== %s\n' "$*"; }

log_of() { printf '%s\n' "$CI_LOGS/${1//[^A-Za-z0-9._-]/_}.log"; }

quiet() {
  local name=$1 log status start=$SECONDS
  shift
  log=$(log_of "$name")
  if "$@" >"$log" 2>&1 </dev/null; then
    printf '  ok  %s, %d s\n' "$name" $((SECONDS - start))
  else
    status=$?
    printf '  FAILED  %s (status %d, %d s); its log, %s:\n' "$name" "$status" \
      $((SECONDS - start)) "$log"
    sed 's/^/  | /' "$log"
    exit "$status"
  fi
}

show() {
  grep -E -- "$2" "$(log_of "$1")" | sed 's/^/      /' || true
}

native_build() {
  [[ -f build/CMakeCache.txt ]] || cmake -S . -B build
  cmake --build build -j "$jobs" --target verlix "$@"
}

# dpkg's lock is waited for by apt-get's own option; the package lists'
# lock (apt-get update), which that option does not cover, by trying again.
apt_get() {
  local errors status waited=0
  errors=$(mktemp)
  until DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 "$@" 2>"$errors"; do
    status=$?
    cat "$errors" >&2
    if ! grep -q '^E: Could not get lock' "$errors" || ((waited >= 300)); then
      rm -f "$errors"
      return "$status"
    fi
    sleep 5
    waited=$((waited + 5))
  done
  cat "$errors" >&2
  rm -f "$errors"
}

have_package() {
  local status
  for qualifier in "$(dpkg --print-architecture)" all; do
    status=$(dpkg-query -W -f='${Status}' "$1:$qualifier" 2>/dev/null) || continue
    [[ $status == "install ok installed" ]] && return 0
  done
  return 1
}

install_packages() {
  local missing=() options=() p
  # Leading options (--no-install-recommends) go to apt-get install.
  while [[ ${1:-} == --* ]]; do options+=("$1"); shift; done
  for p in "$@"; do
    have_package "$p" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "  installing: ${missing[*]}"
    quiet "apt-get update" apt_get update
    quiet "apt-get install" apt_get install -y "${options[@]}" "${missing[@]}"
  else
    echo "  all $# packages already installed"
  fi
}

zip_holds() {
  local zip listed expected dir name status=0
  zip=$(realpath "$1")
  shift
  listed=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
  expected=$(printf '%s\n' "$@" | sort)
  if [[ $listed != "$expected" ]]; then
    printf '%s holds:\n%s\nnot:\n%s\n' "$zip" "$listed" "$expected"
    return 1
  fi
  dir=$(mktemp -d)
  (cd "$dir" && cmake -E tar xf "$zip")
  for name; do
    [[ $name == *.[Tt][Xx][Tt] ]] || continue
    # Every line, the last one too, ends in CR LF.
    perl -ne 'exit 1 unless /\r\n\z/' "$dir/$name" ||
      { echo "$name in $zip has a line that does not end in CR LF"; status=1; }
  done
  rm -rf "$dir"
  return $status
}

same_output_as_host() {
  local name=$1 text=build/corpus-4.txt
  shift
  quiet "$name: the native build" native_build make_corpus
  [[ -s $text ]] || build/bench/make_corpus 4 1 >"$text"
  quiet "$name: the output compared with the host's" same_bytes "$text" "$@"
  echo "$name: output identical to the host build's on $(stat -c %s "$text") bytes of prose"
}

# same_bytes TEXT CMD...: the host's program and CMD both succeed and write
# the same bytes from TEXT (a program that writes every byte and then fails,
# or one that cannot start and writes nothing, differs), CMD within 5
# minutes (an emulator takes seconds).
same_bytes() {
  local text=$1 out status=0
  shift
  out=$(mktemp)
  timeout 300 "$@" <"$text" >"$out" 2>/dev/null || status=$?
  if ((status == 0)); then
    build/verlix <"$text" 2>/dev/null | cmp - "$out" || status=$?
  else
    echo "$* ended with status $status"
  fi
  rm -f "$out"
  return "$status"
}
