#!/usr/bin/env bash
# Two kelvra binaries on one capture, run in turn with `cat` of the same
# file, so that the machine's drift hits all three alike, the two binaries
# going first in turn. Prints the median
# of each and each binary's median as a ratio to cat's.
#   bench/compare.sh OLD NEW CAPTURE [ROUNDS] [-- KELVRA ARGS...]
# Default kelvra arguments: --week 1316. Each conversion writes a new file,
# or with --split a new directory of files.
set -euo pipefail
old=$1 new=$2 capture=$3 rounds=${4:-9}
shift $(( $# < 4 ? $# : 4 ))
[ "${1:-}" = "--" ] && shift
args=("$@")
[ ${#args[@]} -gt 0 ] || args=(--week 1316)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat "$capture" >/dev/null  # warm the page cache

ns() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(( e - s )); }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# The two binaries take turns at going first: a run pays for the write-back
# of the file the run before it wrote.
out="$work/out.rnx"
for arg in "${args[@]}"; do [[ "$arg" == --split* ]] && out="$work/out"; done
run() { rm -rf "$out"; [ "$out" = "$work/out" ] && mkdir "$out"; ns "$1" -i "$capture" -o "$out" "${args[@]}" >>"$work/$2"; }
for round in $(seq "$rounds"); do
  ns cat "$capture" >>"$work/cat"
  if [ $((round % 2)) -eq 1 ]; then run "$old" old; run "$new" new; else run "$new" new; run "$old" old; fi
done
bytes=$(stat -c %s "$capture")
c=$(median <"$work/cat") o=$(median <"$work/old") n=$(median <"$work/new")
awk -v b="$bytes" -v c="$c" -v o="$o" -v n="$n" 'BEGIN {
  printf "cat %8.1f ms %7.0f MB/s\n", c / 1e6, b / c * 1e3
  printf "old %8.1f ms %7.0f MB/s  %5.2f x cat\n", o / 1e6, b / o * 1e3, o / c
  printf "new %8.1f ms %7.0f MB/s  %5.2f x cat  (new/old %.3f)\n", n / 1e6, b / n * 1e3, n / c, n / o }'
