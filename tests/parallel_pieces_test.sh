#!/usr/bin/env bash
# A text cut at line ends into pieces that GNU parallel translates on
# several processes, output kept in order, must equal one run on the whole
# text: LF and CR LF line ends, and a last line with no newline. The
# README's command that keeps the banners off the screen gives the same
# bytes and an empty standard error, and where verlix is not on the PATH
# it says so and fails.
#
#   parallel_pieces_test.sh VERLIX MAKE_CORPUS README
set -euo pipefail
verlix=$1
make_corpus=$2
readme=$3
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

# The README's quiet command, verlix found on the PATH and not.
translate=$(sed -n "s/^translate='\(.*\)'\$/\1/p" "$readme")
[[ -n $translate ]] || { echo "$readme shows no translate='...' command"; exit 1; }
mkdir "$work/bin"
ln -s "$(realpath "$verlix")" "$work/bin/verlix"
"$verlix" < "$work/lf.txt" > "$work/whole.out" 2>/dev/null
PATH=$work/bin:$PATH parallel --will-cite -j 4 --pipepart -a "$work/lf.txt" --block 1M -k \
  "$translate" > "$work/pieces.out" 2> "$work/pieces.err"
cmp "$work/whole.out" "$work/pieces.out" ||
  { echo "the README's command: output differs from a single run"; exit 1; }
[[ ! -s $work/pieces.err ]] ||
  { echo "the README's command wrote to standard error:"; cat "$work/pieces.err"; exit 1; }
echo "the README's command: the same output, no banners"
if PATH=/usr/bin:/bin command -v verlix >/dev/null; then
  echo "verlix is installed in /usr/bin or /bin: the case without it is left out"
  exit 0
fi
status=0
PATH=/usr/bin:/bin parallel --will-cite -j 4 --pipepart -a "$work/lf.txt" --block 1M -k \
  "$translate" > "$work/pieces.out" 2> "$work/pieces.err" || status=$?
expected="verlix: not found on $(hostname)"
if ((status == 0)) || [[ -s $work/pieces.out ]] || [[ ! -s $work/pieces.err ]] ||
   grep -qvxF -- "$expected" "$work/pieces.err"; then
  echo "the README's command without verlix: status $status, $(wc -c < "$work/pieces.out") bytes out, standard error:"
  cat "$work/pieces.err"
  exit 1
fi
echo "the README's command without verlix: status $status, each piece says: $expected"
