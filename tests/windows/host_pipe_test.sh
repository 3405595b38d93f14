#!/usr/bin/env bash
# verlix.exe under wine, fed by a pipe of the host system, as a shell
# pipeline feeds it: each line must come out while the input is still
# open, before the next line is written. Wine cannot tell whether such a
# pipe holds anything, so the program must write what it holds before it
# reads on. The feeder writes a line only once the lines before it show in
# the output (waiting at most 30 s for each, which only a program that
# holds them until more input comes would use up); the output goes to a
# file, and through a pipe of the host's to a reader that copies it to one.
#   host_pipe_test.sh VERLIX.EXE [EMULATOR...]
set -uo pipefail
exe=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

lines=('the band\n' 'Pull the rolling rock around\n' 'world\n')
translations=('the bandee\r\n' 'Purree the lorring lockee aloundee\r\n' 'wolrdee\r\n')

# Waits until the file starts with the bytes of the other; false after 30 s.
shows() {
  local size
  size=$(stat -c %s "$2")
  for _ in $(seq 300); do
    [[ $(stat -c %s "$1" 2>/dev/null || echo 0) -ge $size ]] && cmp -s -n "$size" "$1" "$2" &&
      return 0
    sleep 0.1
  done
  return 1
}

# Writes the lines to standard output one by one, each after the output
# file shows those before it; notes in $work/held the first that waited in
# vain, and then waits no more.
feed() {
  local out=$1 i
  : >"$work/due"
  for i in "${!lines[@]}"; do
    ((i == 0)) || [[ -e $work/held ]] || shows "$out" "$work/due" ||
      echo "before line $((i + 1))" >"$work/held"
    printf "${lines[$i]}"
    printf "${translations[$i]}" >>"$work/due"
  done
}

failed=0
for through in file pipe; do
  out="$work/out-$through"
  rm -f "$work/held" "$out"
  if [[ $through == file ]]; then
    feed "$out" | "$@" "$exe" >"$out" 2>/dev/null
  else
    feed "$out" | "$@" "$exe" 2>/dev/null | cat >"$out"
  fi
  status=${PIPESTATUS[1]}
  if [[ -e $work/held ]]; then
    echo "output to a $through: the output held back while the input waited, $(cat "$work/held")"
    failed=1
  fi
  if [[ $status != 0 ]] || ! cmp -s "$out" "$work/due"; then
    echo "output to a $through: status $status, output:"
    od -c "$out" | head
    failed=1
  fi
done
((failed == 0)) && echo "each line came out while the host's pipe waited, to a file and to a pipe"
exit $failed
