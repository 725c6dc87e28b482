#!/usr/bin/env bash
# Conversion throughput and peak memory on large generated captures, beside
# `cat` of the same file as the reading limit. Not a test: run by hand.
#   bench/run.sh [MEGABYTES...]      (default: 200; BENCH_ONLY_NAV=1: the --nav runs alone)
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
# Then the table of Compact RINEX gzipped, a row a kind of text: the
# program's .crx.gz against `rnx2crx | gzip -6` (where rnx2crx builds;
# else gzip -6 of the program's .crx) on captures of the bench session and
# of make_capture's steady, changing and smooth sessions, the bundled
# sample, and rnx2crx's text of the real hour in ../shared/data (deflated
# by bench_gzip's `sparse`, as --crx --gzip deflates); with the median time
# of `--crx --gzip` over that of `--crx` (x_crx). BENCH_TABLE=0 leaves the
# table out.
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
cmake --build "$build" -j "$(nproc)" --target kelvra make_capture bench_gzip >/dev/null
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
# BENCH_ONLY_NAV=1: the broadcast ephemeris's runs alone.
[ "${BENCH_ONLY_NAV:-0}" = 0 ] || sizes=()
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

# The broadcast ephemeris: a day at 1 s of a receiver seen from Thursday's
# brdc1820.10n (make_capture orbit), converted plainly and with --nav, its
# geometry gathered for -v, and --epochs-json beside; rounds in turn, each
# run's time over the plain run's in the same round, medians. BENCH_NAV=0
# leaves it out.
nav=../shared/data/brdc1820.10n
if [ "${BENCH_NAV:-1}" != 0 ] && [ -f "$nav" ]; then
  day=$work/orbit-day.bin
  [ -f "$day" ] || "$build/make_capture" orbit "$day" "$nav" --start 2010-07-01T00:00:00 \
    --position -2700000.5,-4290000.25,3850000 --span 86400 --interval 1 --code-noise 1 \
    --phase-noise 0.003 --sampling-offset 0.00045 >/dev/null 2>&1
  nav_names=("plain, --week" "--nav" "--nav -v" "--nav -v --epochs-json")
  nav_args=("--week 1590" "--nav $nav" "--nav $nav -v" "--nav $nav -v --epochs-json $work/epochs.json")
  declare -A nav_x=() nav_ms=()
  for ((r = 0; r < rounds; r++)); do
    declare -a t=()
    for ((k = 0; k < ${#nav_args[@]}; k++)); do
      v=$(( (k + r) % ${#nav_args[@]} ))
      rm -f "$out" "$work/epochs.json"
      sync
      start=$(date +%s%N)
      # shellcheck disable=SC2086
      "$kelvra" --interval 1 -i "$day" -o "$out" ${nav_args[$v]} </dev/null >/dev/null 2>&1
      t[$v]=$(( $(date +%s%N) - start ))
    done
    for ((v = 0; v < ${#nav_args[@]}; v++)); do
      nav_x[$v]+="$(awk -v a="${t[$v]}" -v b="${t[0]}" 'BEGIN { print a / b }') "
      nav_ms[$v]+="$(( t[$v] / 1000000 )) "
    done
  done
  echo
  printf '%-36s %8s %8s\n' "a day at 1 s, 86400 epochs" ms x_plain
  for ((v = 0; v < ${#nav_args[@]}; v++)); do
    printf '%-36s %8s %8.2f\n' "${nav_names[$v]}" \
      "$(tr ' ' '\n' <<<"${nav_ms[$v]}" | grep . | median)" \
      "$(tr ' ' '\n' <<<"${nav_x[$v]}" | grep . | median)"
  done
fi
[ "${BENCH_ONLY_NAV:-0}" = 0 ] || exit 0

[ "${BENCH_TABLE:-1}" != 0 ] || exit 0

# The table: ROW NAME CAPTURE INTERVAL, after the capture is made. Sizes in
# bytes; x_crx the median of three runs of each, in turn.
row() {
  local name="$1" capture="$2" interval="$3" plain=$work/t.rnx crx=$work/t.crx gz=$work/t.crx.gz
  local pipe r t0 t1 t2 gzip_ns=() crx_ns=()
  "$kelvra" --week 1316 --interval "$interval" -i "$capture" -o "$plain" >/dev/null
  for (( r = 0; r < 3; ++r )); do
    rm -f "$crx" "$gz"
    t0=$(date +%s%N)
    "$kelvra" --week 1316 --interval "$interval" -i "$capture" -o "$crx" >/dev/null
    t1=$(date +%s%N)
    "$kelvra" --week 1316 --interval "$interval" -i "$capture" -o "$gz" >/dev/null
    t2=$(date +%s%N)
    crx_ns+=($(( t1 - t0 ))) gzip_ns+=($(( t2 - t1 )))
  done
  if [ -n "$rnx2crx" ]; then
    pipe=$("$rnx2crx" - <"$plain" | gzip -6 | wc -c)
  else
    pipe=$(gzip -6 <"$crx" | wc -c)
  fi
  awk -v n="$name" -v c="$(stat -c %s "$crx")" -v a="$(stat -c %s "$gz")" -v b="$pipe" \
      -v g="$(printf '%s\n' "${gzip_ns[@]}" | median)" -v x="$(printf '%s\n' "${crx_ns[@]}" | median)" 'BEGIN {
    printf "%-36s %12d %12d %12d %+8.2f%% %8.2f\n", n, c, a, b, 100 * (a / b - 1), g / x }'
  rm -f "$plain" "$crx" "$gz"
}

echo
printf '%-36s %12s %12s %12s %9s %8s\n' "Compact RINEX text" crx_bytes .crx.gz \
  "$([ -n "$rnx2crx" ] && echo "rnx2crx|gz-6" || echo "gzip -6")" "" x_crx
bench_capture=$work/capture-${sizes[0]}.bin
for interval in 5 1; do row "bench ${sizes[0]} MB at $interval s" "$bench_capture" "$interval"; done
for session in "steady 40000 1" "changing 86400 1" "changing 86400 5" "smooth 345600 1" \
            "smooth 345600 5"; do
  read -r mode seconds interval <<<"$session"
  capture=$work/$mode-$seconds.bin
  [ -f "$capture" ] || "$build/make_capture" "$mode" "$capture" "$seconds"
  row "$mode, $seconds s at $interval s" "$capture" "$interval"
done
for interval in 5 1 30; do row "the sample at $interval s" examples/garbin.bin "$interval"; done
real=../shared/data/07590920.05o
if [ -n "$rnx2crx" ] && [ -f "$real" ]; then
  "$rnx2crx" - <"$real" >"$work/real.crx"
  kept=$("$build/bench_gzip" "$work/real.crx" sparse --rounds 1 | awk '$1 == "sparse" { print $4 }')
  awk -v n="real hour, rnx2crx's text" -v c="$(stat -c %s "$work/real.crx")" -v a="$kept" \
      -v b="$(gzip -6 <"$work/real.crx" | wc -c)" 'BEGIN {
    printf "%-36s %12d %12d %12d %+8.2f%%\n", n, c, a, b, 100 * (a / b - 1) }'
  rm -f "$work/real.crx"
fi
