#!/bin/bash
# Builds the pipeline fuzzer with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), writes a seed corpus with the project's own
# capture writer and fuzzes for SECONDS (default 60). Everything goes into
# $FUZZ_BUILD_DIR (default /tmp/kelvra-fuzz); the source tree is only read.
# Exits nonzero when the fuzzer finds a crash, a sanitizer report or a
# broken invariant; the input is then left in $FUZZ_BUILD_DIR/artifacts.
# $FUZZ_CXXFLAGS is added to both compiles (for example to set aside one
# known sanitizer report while looking for others).
#
#   fuzz/run_fuzz.sh [SECONDS]

set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [SECONDS]" >&2
  exit 2
fi

max_len=65536  # long_seed_main.cc fills its input to this size
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-/tmp/kelvra-fuzz}"
cxx="${CXX:-clang++}"
mkdir -p "$build/seeds" "$build/corpus" "$build/artifacts"

version="$(sed -n 's/^project(kelvra VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")"
common=(-std=c++20 -O1 -g -ffp-contract=off -fno-omit-frame-pointer
        -fno-sanitize-recover=all -I"$src" -DKELVRA_VERSION="\"$version\"")
# shellcheck disable=SC2206  # the extra flags are words
extra=(${FUZZ_CXXFLAGS:-})
core=()
for f in "$src"/driver/*.cc "$src"/decode/*.cc "$src"/rinex/*.cc "$src"/text/*.cc; do
  [[ "$f" == "$src/driver/main.cc" ]] || core+=("$f")
done
support=()
for f in "$src"/tests/support/*.cc; do
  [[ "$f" == *_main.cc ]] || support+=("$f")
done

echo "run_fuzz: building in $build"
"$cxx" "${common[@]}" -fsanitize=fuzzer,address,undefined \
  "$src/fuzz/pipeline_fuzzer.cc" "${core[@]}" "${support[@]}" ${extra[@]+"${extra[@]}"} \
  -o "$build/pipeline_fuzzer"
"$cxx" "${common[@]}" -fsanitize=address,undefined \
  "$src/tests/support/make_capture_main.cc" "$src/tests/support/capture_writer.cc" "${core[@]}" \
  ${extra[@]+"${extra[@]}"} -o "$build/make_capture"
"$cxx" "${common[@]}" -fsanitize=address,undefined \
  "$src/fuzz/long_seed_main.cc" "$src/tests/support/capture_writer.cc" \
  ${extra[@]+"${extra[@]}"} -o "$build/long_seed"

# Seeds: each capture under a few settings. The chooser bytes are
# week (2 bytes), interval, output limit; see pipeline_fuzzer.cc.
raw="$build/seeds/raw"
rm -rf "$raw"
"$build/make_capture" seeds "$raw"
choosers=(
  '\x04\x84\x00\x00'  # week 1157, 5 s, no limit
  '\xff\x00\x00\x00'  # week 2147483647
  '\x04\x84\xc1\x00'  # 2 s interval
  '\x04\x84\x00\xdf'  # the disk fills at 1240 bytes, in the first epoch line
)
for seed in "$raw"/*; do
  name="$(basename "$seed" .bin)"
  for i in "${!choosers[@]}"; do
    { printf "${choosers[$i]}"; cat "$seed"; } > "$build/seeds/$name.$i"
  done
done
rm -rf "$raw"

# Only artifacts of this run count as findings.
stamp="$build/.started"
touch "$stamp"
log="$build/fuzz.log"
echo "run_fuzz: fuzzing for $seconds s, log in $log"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
status=0
# A file that outgrows one 64 KiB write, on a disk that fills during the
# scan: run once, not added to the corpus, where inputs that long would
# slow every later run twentyfold.
mkdir -p "$build/long"
"$build/long_seed" "$build/long"
"$build/pipeline_fuzzer" "$build"/long/* -artifact_prefix="$build/artifacts/" >"$log" 2>&1 ||
  status=$?
if [[ $status -eq 0 ]]; then
  "$build/pipeline_fuzzer" "$build/corpus" "$build/seeds" \
    -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/" >>"$log" 2>&1 || status=$?
fi

findings="$(find "$build/artifacts" -type f -newer "$stamp" | sort)"
runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
execs="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
coverage="$( (grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*/[0-9]*[a-zA-Z]*' "$log" || true) | tail -n 1)"
echo "run_fuzz: ${runs:-?} runs, ${execs:-?} exec/s, ${coverage:-no coverage line}"

if [[ $status -ne 0 || -n "$findings" ]]; then
  echo "run_fuzz: FINDING (fuzzer status $status)" >&2
  grep -m 20 -E 'pipeline_fuzzer:|ERROR: |runtime error|SUMMARY: |    [a-z ]*line [0-9]+:' "$log" >&2 || true
  for f in $findings; do
    echo "run_fuzz: input $f: $(od -An -tx1 -v "$f" | tr -d ' \n' | cut -c1-400)" >&2
  done
  exit 1
fi
echo "run_fuzz: no finding"
