#!/usr/bin/env bash
# Times verlix against tr (the letter exchange alone), cat (a plain copy)
# and dd (the read alone, and a copy into a file) on one text, interleaved,
# and prints medians, ratios and memory.
#
#   bash bench/run.sh [TEXT]     TEXT defaults to 256 MiB of generated prose
#   bash bench/run.sh --by-processors [TEXT]
#
# The second form runs verlix and its yardsticks on 1, 2, 4 and all the
# processors (taskset), each pair of commands in turn, and prints one table
# of verlix's speed over each yardstick (the median of the pair-by-pair
# ratios) with verlix's peak memory, then one of its speed on each
# number of processors over its speed on one.
#
# Environment: RUNS (default 5), BUILD (default build-bench), KEEP_CORPUS=1
# to keep the generated text in BUILD for the next run (it is deleted
# otherwise), COUNT_MIB (the MiB of the text counted under callgrind,
# default 4).
set -euo pipefail
cd "$(dirname "$0")/.."
by_processors=0
if [[ ${1:-} == --by-processors ]]; then
  by_processors=1
  shift
fi
runs=${RUNS:-5}
build=${BUILD:-build-bench}
say() { echo "[$(date +%T)] $*"; }

say "building verlix and the benchmark helpers in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j 4 --target verlix make_corpus measure count_kernel >/dev/null
build=$(realpath "$build")  # BUILD may be relative or absolute
verlix=$build/verlix
measure=$build/bench/measure

work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
if [[ $# -ge 1 ]]; then
  text=$(realpath "$1")
else
  text=$build/corpus-256.txt
  if [[ ${KEEP_CORPUS:-0} != 1 ]]; then
    trap 'cleanup; rm -f "$text" "$text.part"' EXIT
  fi
  if [[ -s $text ]]; then
    say "using the text kept from an earlier run, $text"
  else
    say "generating 256 MiB of prose into $text"
    "$build/bench/make_corpus" 256 1 > "$text.part"
    mv "$text.part" "$text"
  fi
  if [[ ${KEEP_CORPUS:-0} == 1 ]]; then
    say "keeping it afterwards (KEEP_CORPUS=1)"
  fi
fi
out=$work/out.txt
line=$work/one-line.txt
median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

if ((by_processors)); then
  # Each cell: verlix and its yardstick run in turn, $runs pairs, on the
  # first N processors; the median of yardstick time over verlix time.
  seconds() { "$measure" -- taskset -c "$1" sh -c "$2" | cut -d' ' -f1; }
  # pairs_on CPUS_A A CPUS_B B: the median of B's time over A's.
  pairs_on() {
    local ratios=""
    for ((r = 0; r < runs; r++)); do
      local a b
      a=$(seconds "$1" "$2")
      b=$(seconds "$3" "$4")
      ratios+="$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.3f", b / a}') "
    done
    echo "$ratios" | median
  }
  pairs() { pairs_on "$1" "$2" "$1" "$3"; }
  v="'$verlix' < '$text' 2>/dev/null"
  all=$(nproc)
  counts=()
  for n in 1 2 4; do ((n < all)) && counts+=("$n"); done
  counts+=("$all")
  say "timing verlix and its yardsticks on ${counts[*]} processors, $runs pairs each"
  echo
  echo "text: $text ($(stat -c %s "$text") bytes); verlix's speed over the yardstick, the"
  echo "median of $runs pair-by-pair ratios (higher is faster); peak resident memory"
  echo
  echo "| processors | > /dev/null vs dd bs=256k (the read) | pipe vs cat \| cat | > file vs dd bs=1M | memory |"
  echo "|---|---|---|---|---|"
  for n in "${counts[@]}"; do
    cpus=0-$((n - 1))
    null=$(pairs "$cpus" "exec $v > /dev/null" "exec dd bs=256k < '$text' > /dev/null 2>/dev/null")
    pipe=$(pairs "$cpus" "$v | cat > /dev/null" "cat < '$text' | cat > /dev/null")
    file=$(pairs "$cpus" "exec $v > '$out'" "exec dd if='$text' of='$out.dd' bs=1M 2>/dev/null")
    kib=$("$measure" -m -i "$text" -o /dev/null -e /dev/null -- taskset -c "$cpus" "$verlix" | cut -d' ' -f2)
    printf '| %s | %.2f | %.2f | %.2f | %.1f MiB |\n' "$n" "$null" "$pipe" "$file" \
      "$(awk -v k="$kib" 'BEGIN {print k / 1024}')"
  done
  # More processors must never make verlix slower: each count against one
  # processor, the two runs in turn.
  echo
  echo "verlix's speed on N processors over its speed on one, the median of $runs"
  echo "pair-by-pair ratios (1 or more: no slower with more processors)"
  echo
  echo "| processors | > /dev/null | pipe | > file |"
  echo "|---|---|---|---|"
  for n in "${counts[@]}"; do
    ((n > 1)) || continue
    cpus=0-$((n - 1))
    null=$(pairs_on "$cpus" "exec $v > /dev/null" 0 "exec $v > /dev/null")
    pipe=$(pairs_on "$cpus" "$v | cat > /dev/null" 0 "$v | cat > /dev/null")
    file=$(pairs_on "$cpus" "exec $v > '$out'" 0 "exec $v > '$out.one'")
    printf '| %s | %.2f | %.2f | %.2f |\n' "$n" "$null" "$pipe" "$file"
  done
  exit 0
fi
say "making the same text as a single line"
tr -d '\n' < "$text" > "$line"

# Each figure: the median of $runs runs; the commands take turns.
declare -A times
say "timing 8 commands, $runs turns each"
names=(verlix_null dd_null tr_null verlix_pipe cat_pipe verlix_file dd_file cat_file)
declare -A commands=(
  [verlix_null]="exec '$verlix' < '$text' > /dev/null 2>/dev/null"
  [dd_null]="exec dd bs=256k < '$text' > /dev/null 2>/dev/null"
  [tr_null]="exec tr lrLR rlRL < '$text' > /dev/null"
  [verlix_pipe]="'$verlix' < '$text' 2>/dev/null | cat > /dev/null"
  [cat_pipe]="cat < '$text' | cat > /dev/null"
  [verlix_file]="exec '$verlix' < '$text' > '$out' 2>/dev/null"
  [dd_file]="exec dd if='$text' of='$out' bs=1M 2>/dev/null"
  [cat_file]="exec cat < '$text' > '$out'"
)
for ((r = 0; r < runs; r++)); do
  for name in "${names[@]}"; do
    t=$("$measure" -- sh -c "${commands[$name]}" | cut -d' ' -f1)
    times[$name]+="$t "
  done
done
for name in "${names[@]}"; do
  times[$name]=$(echo "${times[$name]}" | median)
done

say "timing 200 runs on empty input, and measuring peak memory"
# Start-up: a run on empty input, the median of 200.
empty_verlix=$("$measure" -n 200 -i /dev/null -o /dev/null -e /dev/null -- "$verlix" | cut -d' ' -f1)
empty_cat=$("$measure" -n 200 -i /dev/null -o /dev/null -- cat | cut -d' ' -f1)

# Peak memory of verlix itself, on the text and on it as one line.
mem_text=$("$measure" -m -i "$text" -o /dev/null -e /dev/null -- "$verlix" | cut -d' ' -f2)
mem_line=$("$measure" -m -i "$line" -o /dev/null -e /dev/null -- "$verlix" | cut -d' ' -f2)

size=$(stat -c %s "$text")
echo
rate() { awk -v s="$size" -v t="$1" 'BEGIN {printf "%.2f GB/s", s / t / 1e9}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", b / a}'; }
echo "text: $text ($size bytes), $runs interleaved runs, medians"
echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
  "$(nproc) of them for these runs (verlix uses one worker thread a processor, up to four)"
printf '%-44s %8s  %s\n' "command" "seconds" "rate"
printf '%-44s %8s  %s\n' "verlix < text > /dev/null" "${times[verlix_null]}" "$(rate "${times[verlix_null]}")"
printf '%-44s %8s  %s\n' "dd bs=256k < text > /dev/null (the read)" "${times[dd_null]}" "$(rate "${times[dd_null]}")"
printf '%-44s %8s  %s\n' "tr lrLR rlRL < text > /dev/null" "${times[tr_null]}" "$(rate "${times[tr_null]}")"
printf '%-44s %8s  %s\n' "verlix < text | cat > /dev/null" "${times[verlix_pipe]}" "$(rate "${times[verlix_pipe]}")"
printf '%-44s %8s  %s\n' "cat < text | cat > /dev/null" "${times[cat_pipe]}" "$(rate "${times[cat_pipe]}")"
printf '%-44s %8s  %s\n' "verlix < text > file" "${times[verlix_file]}" "$(rate "${times[verlix_file]}")"
printf '%-44s %8s  %s\n' "dd if=text of=file bs=1M (a copy)" "${times[dd_file]}" "$(rate "${times[dd_file]}")"
printf '%-44s %8s  %s\n' "cat < text > file (copy_file_range)" "${times[cat_file]}" "$(rate "${times[cat_file]}")"
echo
echo "speed of verlix relative to the other command (higher is faster; target):"
echo "  /dev/null vs the read:  $(ratio "${times[verlix_null]}" "${times[dd_null]}")  (the limit: 1)"
echo "  /dev/null vs tr:        $(ratio "${times[verlix_null]}" "${times[tr_null]}")  (>= 1.5)"
echo "  pipe vs cat | cat:      $(ratio "${times[verlix_pipe]}" "${times[cat_pipe]}")  (>= 0.8)"
echo "  file vs dd bs=1M:       $(ratio "${times[verlix_file]}" "${times[dd_file]}")  (>= 0.9 on 2 processors and more)"
echo "  file vs cat:            $(ratio "${times[verlix_file]}" "${times[cat_file]}")  (>= 0.6)"
echo "  empty input vs cat:     $(ratio "$empty_verlix" "$empty_cat")  (about 1; ${empty_verlix} s vs ${empty_cat} s a run)"
echo "peak resident memory of verlix: ${mem_text} KiB on the text, ${mem_line} KiB on it as one line (< 4096)"

# Instructions per byte, a figure that load does not move: callgrind's count
# for the whole program, and for each path this processor runs on its own.
if command -v valgrind >/dev/null; then
  cut=$work/cut.txt
  head -c $((${COUNT_MIB:-4} * 1048576)) "$text" > "$cut"
  cut_size=$(stat -c %s "$cut")
  count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
              sed -n 's/.*Collected : \([0-9]*\).*/\1/p'; }
  per_byte() { awk -v c="$1" -v s="$cut_size" 'BEGIN {printf "%.2f", c / s}'; }
  echo "instructions per byte (callgrind, the first $cut_size bytes of the text):"
  # The whole program's count includes a fixed start-up (the dynamic
  # loader, mostly), which weighs more the shorter the text: shown apart.
  whole=$(count "$verlix" < "$cut")
  start_up=$(count "$verlix" < /dev/null)
  chosen=$("$build/bench/count_kernel" | tail -n 1)
  # Valgrind runs no AVX-512 code, and reports a processor without it:
  # under it a path that needs AVX-512 is never chosen.
  under_valgrind=$(valgrind -q "$build/bench/count_kernel" 2>/dev/null | tail -n 1)
  printf '  %-22s %s\n' "verlix, whole program" "$(per_byte "$whole") ($under_valgrind chosen;\
 $(per_byte $((whole - start_up))) without the $start_up instructions of a run on empty input)"
  echo "  (valgrind runs no AVX-512 code: under it the $under_valgrind path runs, natively $chosen)"
  for path in $("$build/bench/count_kernel"); do
    if valgrind -q "$build/bench/count_kernel" 2>/dev/null | grep -qx "$path"; then
      printf '  %-22s %s\n' "$path path alone" \
        "$(per_byte "$(count --toggle-collect='*translate_all*' "$build/bench/count_kernel" "$path" "$cut")")"
    else
      printf '  %-22s %s\n' "$path path alone" "not counted: valgrind cannot run it"
    fi
  done
else
  echo "instructions per byte: valgrind is not installed (apt-get install valgrind)"
fi
