#!/usr/bin/env bash
# Conversion throughput and peak memory on large generated captures, beside
# `cat` of the same file as the reading limit. Not a test: run by hand.
#   bench/run.sh [MEGABYTES...]      (default: 200)
# For each size and for --interval 5 and 1, five rounds of: the program at
# --jobs=1 and at its default, at its default split into hourly files
# (--split=1H), with --gzip, --crx and --crx --gzip, `cat IN > /dev/null`
# and `cat IN > copy`, and, where the reference Compact RINEX tools build
# (../shared/tools/rnxcmp, or $RNX2CRX names rnx2crx), the plain output
# piped through `rnx2crx - | gzip -6`; each round in a new order.
# Reported: the median MB/s of capture, the medians of the ratio of each
# run's time to the time of `cat IN > /dev/null` (x_cat) and of the
# default run (x_plain) in the same round, and the largest peak resident
# memory; then the sizes of the program's .crx.gz and the pipe's.
# Needs GNU time (Debian package "time") for the peak resident memory.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD_DIR:-build-bench}
work=${BENCH_WORK_DIR:-/tmp/kelvra-bench}
rounds=${BENCH_ROUNDS:-5}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(200)
[ -x /usr/bin/time ] || { echo "bench: needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target kelvra make_capture >/dev/null
mkdir -p "$work"
kelvra=$build/kelvra
out=$work/out.rnx
hourly=$work/hourly
copy=$work/copy

# One run of variant $1 at interval $2 on capture $3: nanoseconds and peak
# resident kilobytes. The outputs are removed first, so that every run writes
# a new file: replacing the last run's file would add the file system's cost
# of discarding it; and written back, so that no run pays for the write-back
# of the one before it.
names=("kelvra --jobs=1" "kelvra" "cat IN > /dev/null" "cat IN > copy" "kelvra --split=1H"
       "kelvra --gzip" "kelvra --crx" "kelvra --crx --gzip")
rnx2crx=${RNX2CRX:-}
if [ -z "$rnx2crx" ] && [ -x ../shared/tools/rnxcmp/build.sh ]; then
  ../shared/tools/rnxcmp/build.sh "$work/rnxcmp" >/dev/null 2>&1 && rnx2crx=$work/rnxcmp/rnx2crx
fi
[ -z "$rnx2crx" ] || names+=("kelvra | rnx2crx | gzip -6")
variants=${#names[@]}
run() {
  local start end
  rm -rf "$out" "$out.gz" "$work/out.crx" "$work/out.crx.gz" "$work/pipe.crx.gz" "$copy" "$hourly"
  mkdir "$hourly"
  sync
  start=$(date +%s%N)
  case $1 in
    0) timed "$kelvra" --week 1316 --interval "$2" --jobs=1 -i "$3" -o "$out" >/dev/null ;;
    1) timed "$kelvra" --week 1316 --interval "$2" -i "$3" -o "$out" >/dev/null ;;
    2) timed cat "$3" >/dev/null ;;
    3) timed cat "$3" >"$copy" ;;
    4) timed "$kelvra" --week 1316 --interval "$2" --split=1H -i "$3" -o "$hourly" >/dev/null ;;
    5) timed "$kelvra" --week 1316 --interval "$2" -i "$3" -o "$out.gz" >/dev/null ;;
    6) timed "$kelvra" --week 1316 --interval "$2" -i "$3" -o "$work/out.crx" >/dev/null ;;
    7) timed "$kelvra" --week 1316 --interval "$2" -i "$3" -o "$work/out.crx.gz" >/dev/null ;;
    8) timed bash -c '"$1" --week 1316 --interval "$2" -i "$3" -o - | "$4" - | gzip -6 >"$5"' \
         pipe "$kelvra" "$2" "$3" "$rnx2crx" "$work/pipe.crx.gz" ;;
  esac
  end=$(date +%s%N)
  case $1 in
    7) stat -c %s "$work/out.crx.gz" >"$work/bytes.crx.gz" ;;
    8) stat -c %s "$work/pipe.crx.gz" >"$work/bytes.pipe.crx.gz" ;;
  esac
  echo "$(( end - start )) $(cat "$work/time")"
}
timed() { /usr/bin/time -o "$work/time" -f "%M" "$@" 2>/dev/null; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

printf '%-9s %-8s %-27s %10s %10s %10s %10s\n' capture interval run MB/s x_cat x_plain peak_MB
for mb in "${sizes[@]}"; do
  capture=$work/capture-$mb.bin
  [ -f "$capture" ] || "$build/make_capture" bench "$capture" "$mb"
  bytes=$(stat -c %s "$capture")
  cat "$capture" >/dev/null  # warm the page cache
  for interval in 5 1; do
    declare -A ns=() ratios=() plain=() peak=()
    for (( r = 0; r < rounds; ++r )); do
      declare -A this=()
      for (( k = 0; k < variants; ++k )); do
        v=$(( (k + r) % variants ))
        read -r t m < <(run "$v" "$interval" "$capture")
        this[$v]=$t
        ns[$v]="${ns[$v]:-} $t"
        [ "${peak[$v]:-0}" -ge "$m" ] || peak[$v]=$m
      done
      for (( v = 0; v < variants; ++v )); do
        ratios[$v]="${ratios[$v]:-} $(awk -v a="${this[$v]}" -v c="${this[2]}" 'BEGIN { printf "%.3f", a / c }')"
        plain[$v]="${plain[$v]:-} $(awk -v a="${this[$v]}" -v c="${this[1]}" 'BEGIN { printf "%.3f", a / c }')"
      done
      unset this
    done
    for (( v = 0; v < variants; ++v )); do
      t=$(tr ' ' '\n' <<<"${ns[$v]}" | grep . | median)
      x=$(tr ' ' '\n' <<<"${ratios[$v]}" | grep . | median)
      p=$(tr ' ' '\n' <<<"${plain[$v]}" | grep . | median)
      awk -v b="$bytes" -v t="$t" -v x="$x" -v p="$p" -v m="${peak[$v]}" -v mb="$mb" -v i="$interval" -v n="${names[$v]}" 'BEGIN {
        printf "%6d MB %-8s %-27s %10.0f %10.2f %10.2f %10.1f\n", mb, i, n, b / (t / 1e9) / 1e6, x, p, m / 1024 }'
    done
    if [ -n "$rnx2crx" ]; then
      awk -v a="$(cat "$work/bytes.crx.gz")" -v b="$(cat "$work/bytes.pipe.crx.gz")" 'BEGIN {
        printf "%27s .crx.gz %d bytes, rnx2crx | gzip -6 %d bytes (%+.2f%%)\n", "", a, b, 100 * (a / b - 1) }'
    fi
    unset ns ratios plain peak
  done
done
rm -rf "$out" "$out.gz" "$work/out.crx" "$work/out.crx.gz" "$work/pipe.crx.gz" "$copy" "$hourly"
