#!/usr/bin/env bash
# A text cut at line ends into pieces that GNU parallel translates on
# several processes, output kept in order, must equal one run on the whole
# text: LF and CR LF line ends, and a last line with no newline.
#
#   parallel_pieces_test.sh VERLIX MAKE_CORPUS
set -euo pipefail
verlix=$1
make_corpus=$2
if ! command -v parallel >/dev/null; then
  echo "GNU parallel is not installed (Debian: apt-get install parallel): skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$make_corpus" 6 7 > "$work/lf.txt"
sed 's/$/\r/' "$work/lf.txt" > "$work/crlf.txt"
{ cat "$work/lf.txt"; printf 'a last line without newline, and a hand'; } > "$work/open.txt"

for name in lf crlf open; do
  text=$work/$name.txt
  "$verlix" < "$text" > "$work/whole.out" 2>/dev/null
  # 1 MiB pieces: six or more of them, four at a time.
  parallel --will-cite -j 4 --pipepart -a "$text" --block 1M -k "$verlix" \
    > "$work/pieces.out" 2>/dev/null
  pieces=$(parallel --will-cite -j 4 --pipepart -a "$text" --block 1M -k wc -c | wc -l)
  if ((pieces < 6)); then
    echo "$name: parallel made only $pieces pieces of the text"
    exit 1
  fi
  if ! cmp "$work/whole.out" "$work/pieces.out"; then
    echo "$name: the pieces' output differs from a single run"
    exit 1
  fi
  echo "$name: $(stat -c %s "$text") bytes in $pieces pieces, the same output as one run"
done
