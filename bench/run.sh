#!/usr/bin/env bash
# Conversion throughput and peak memory on a large generated capture, next
# to `cat` of the same file as the reading limit. Not a test: run by hand.
#   bench/run.sh [MEGABYTES...]      (default: 32 256)
# Needs GNU time (Debian package "time") for the peak resident memory.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD_DIR:-build-bench}
work=${BENCH_WORK_DIR:-/tmp/kelvra-bench}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(32 256)
[ -x /usr/bin/time ] || { echo "bench: needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target kelvra make_capture >/dev/null
mkdir -p "$work"

# Best of five runs: seconds (nanosecond clock) and peak resident kilobytes.
# The file named first (none: "") is removed before each run, so that every
# conversion writes a new file: replacing the last run's output would add the
# file system's cost of discarding it (about a tenth of the time at 256 MB).
best() {
  local fresh=$1 start end t m best_t="" best_m=0
  shift
  for _ in 1 2 3 4 5; do
    [ -z "$fresh" ] || rm -f "$fresh"
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    t=$(( end - start ))
    if [ -z "$best_t" ] || [ "$t" -lt "$best_t" ]; then best_t=$t; fi
    [ -z "$fresh" ] || rm -f "$fresh"
    /usr/bin/time -o "$work/time" -f "%M" "$@" >/dev/null 2>&1
    read -r m <"$work/time"
    [ "$m" -gt "$best_m" ] && best_m=$m
  done
  echo "$(awk -v n="$best_t" 'BEGIN { printf "%.4f", n / 1e9 }') $best_m"
}

printf '%10s %12s %12s %8s %12s %12s\n' capture kelvra_MB/s cat_MB/s ratio kelvra_peak cat_peak
for mb in "${sizes[@]}"; do
  capture="$work/capture-$mb.bin"
  [ -f "$capture" ] || "$build/make_capture" bench "$capture" "$mb"
  bytes=$(stat -c %s "$capture")
  cat "$capture" >/dev/null  # warm the page cache
  read -r kt km < <(best "$work/out.rnx" "$build/kelvra" --week 1316 -i "$capture" -o "$work/out.rnx")
  read -r ct cm < <(best "" cat "$capture")
  awk -v b="$bytes" -v kt="$kt" -v ct="$ct" -v km="$km" -v cm="$cm" -v mb="$mb" 'BEGIN {
    ks = (kt > 0 ? b / kt / 1e6 : 0); cs = (ct > 0 ? b / ct / 1e6 : 0)
    printf "%8d MB %12.0f %12.0f %8.1f %9.1f MB %9.1f MB\n", mb, ks, cs, (ks > 0 ? cs / ks : 0), km / 1024, cm / 1024 }'
done
