#!/usr/bin/env bash
# Times two builds of verlix against each other on one text, taking turns,
# to show what a change costs: the median of each, the ratio of the
# medians (above 1: the second is faster), and the median of the
# pair-by-pair ratios, which a drift of the machine's speed moves less,
# writing to /dev/null, through a pipe to cat, and to a file.
#
#   bash bench/compare_builds.sh VERLIX_A VERLIX_B TEXT
#
# Environment: RUNS (default 11), MEASURE (default build-bench/bench/measure),
# CPUS (a taskset list, such as 0-3: both builds run on those processors).
set -euo pipefail
a=$(realpath "$1")
b=$(realpath "$2")
text=$(realpath "$3")
cd "$(dirname "$0")/.."
runs=${RUNS:-11}
measure=${MEASURE:-build-bench/bench/measure}
if [[ ! -x $measure ]]; then
  echo "building the timer in build-bench"
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build build-bench -j 4 --target measure >/dev/null
  measure=build-bench/bench/measure
fi
median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
pin=()
[[ -z ${CPUS:-} ]] || pin=(taskset -c "$CPUS")
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for output in /dev/null pipe file; do
  times_a="" times_b="" ratios=""
  for ((r = 0; r < runs; r++)); do
    for which in a b; do
      program=${!which}
      if [[ $output == pipe ]]; then
        t=$("$measure" -- "${pin[@]}" sh -c "'$program' < '$text' 2>/dev/null | cat > /dev/null" | cut -d' ' -f1)
      elif [[ $output == file ]]; then
        t=$("$measure" -i "$text" -o "$out" -e /dev/null -- "${pin[@]}" "$program" | cut -d' ' -f1)
      else
        t=$("$measure" -i "$text" -o /dev/null -e /dev/null -- "${pin[@]}" "$program" | cut -d' ' -f1)
      fi
      if [[ $which == a ]]; then ta=$t times_a+="$t "; else times_b+="$t "; fi
    done
    ratios+="$(awk -v a="$ta" -v b="$t" 'BEGIN {printf "%.4f", a / b}') "
  done
  ma=$(echo "$times_a" | median)
  mb=$(echo "$times_b" | median)
  echo "$output: A $ma s, B $mb s, A/B $(awk -v a="$ma" -v b="$mb" 'BEGIN {printf "%.3f", a / b}'), pair by pair $(echo "$ratios" | median) ($runs runs each, interleaved)"
done
ea=$("$measure" -n 200 -i /dev/null -o /dev/null -e /dev/null -- "$a" | cut -d' ' -f1)
eb=$("$measure" -n 200 -i /dev/null -o /dev/null -e /dev/null -- "$b" | cut -d' ' -f1)
echo "empty input: A $ea s, B $eb s (median of 200 each)"
