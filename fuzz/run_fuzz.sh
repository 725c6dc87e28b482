#!/bin/bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) through the project's CMake build, writes
# seed corpora with the project's own capture writer and seed scripts, and
# from the real navigation files beside the source tree (../shared/data),
# and fuzzes all four at once for SECONDS (default 60): pipeline_fuzzer,
# pipeline_parallel_fuzzer, whose runs in pieces take a few more cores,
# deflate_fuzzer, the deflater of Compact RINEX alone (from its own seeds
# and the captures' bytes), and nav_fuzzer, the navigation file reader.
# Everything goes into $FUZZ_BUILD_DIR (default /tmp/kelvra-fuzz); the
# source tree is only read. Exits nonzero when any target finds a crash, a
# sanitizer report or a broken invariant; the input is then left in
# $FUZZ_BUILD_DIR/artifacts. $FUZZ_CXXFLAGS is added to every compile (for
# example to set aside one known sanitizer report while looking for
# others).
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

echo "run_fuzz: building in $build"
# The fuzz targets, the capture writer and the long seed are targets of
# the project's own build, configured for clang with libFuzzer and
# sanitizers.
# shellcheck disable=SC2206  # the extra flags are words
cmake -S "$src" -B "$build/cmake" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVRA_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS="${FUZZ_CXXFLAGS:-}" >"$build/cmake.log"
cmake --build "$build/cmake" -j "$(nproc)" --target pipeline_fuzzer pipeline_parallel_fuzzer \
  deflate_fuzzer nav_fuzzer make_capture long_seed nav_seeds >>"$build/cmake.log"
bin="$build/cmake"

bash "$src/fuzz/write_seeds.sh" "$bin/make_capture" "$build/seeds"
bash "$src/fuzz/write_deflate_seeds.sh" "$build/deflate-seeds"
bash "$src/fuzz/write_nav_seeds.sh" "$bin/nav_seeds" "$src/../shared/data" "$build/nav-seeds"

# Only artifacts of this run count as findings.
stamp="$build/.started"
touch "$stamp"
log="$build/fuzz.log"
parallel_log="$build/fuzz-parallel.log"
deflate_log="$build/fuzz-deflate.log"
nav_log="$build/fuzz-nav.log"
echo "run_fuzz: fuzzing for $seconds s, logs in $log, $parallel_log, $deflate_log and $nav_log"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
: >"$log"
: >"$parallel_log"
: >"$deflate_log"
: >"$nav_log"
# fuzz TARGET SECONDS LOG CORPUS... &: new inputs go into the first
# corpus. The background job becomes the fuzzer itself, so that the
# script's kill on a stop signal reaches it.
fuzz() {
  local target="$1" time="$2" target_log="$3"
  shift 3
  exec "$bin/$target" "$@" -max_total_time="$time" -max_len="$max_len" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
    >>"$target_log" 2>&1
}
status=0
# A file that outgrows many writes, on a disk that fills during the
# scan: run once through each target, not added to the corpus, where
# inputs that long would slow every later run twentyfold.
mkdir -p "$build/long" "$build/corpus-parallel" "$build/corpus-deflate" "$build/corpus-nav"
"$bin/long_seed" "$build/long"
"$bin/pipeline_fuzzer" "$build"/long/* -artifact_prefix="$build/artifacts/" >>"$log" 2>&1 ||
  status=$?
if [[ $status -eq 0 ]]; then
  "$bin/pipeline_parallel_fuzzer" "$build"/long/* -artifact_prefix="$build/artifacts/" \
    >>"$parallel_log" 2>&1 || status=$?
fi
# Each target in a corpus of its own, which only it writes.
if [[ $status -eq 0 ]]; then
  fuzz pipeline_fuzzer "$seconds" "$log" "$build/corpus" "$build/seeds" &
  main_pid=$!
  fuzz pipeline_parallel_fuzzer "$seconds" "$parallel_log" "$build/corpus-parallel" \
    "$build/seeds" &
  parallel_pid=$!
  fuzz deflate_fuzzer "$seconds" "$deflate_log" "$build/corpus-deflate" "$build/deflate-seeds" \
    "$build/seeds" &
  deflate_pid=$!
  fuzz nav_fuzzer "$seconds" "$nav_log" "$build/corpus-nav" "$build/nav-seeds" &
  nav_pid=$!
  trap 'kill "$main_pid" "$parallel_pid" "$deflate_pid" "$nav_pid" 2>/dev/null; exit 130' INT TERM
  wait "$main_pid" || status=$?
  wait "$parallel_pid" || status=$?
  wait "$deflate_pid" || status=$?
  wait "$nav_pid" || status=$?
  trap - INT TERM
fi

# Runs, exec/s and coverage at the end of a target's log.
stats() {
  local runs execs coverage
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -n 1)"
  execs="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$1" | tail -n 1)"
  coverage="$( (grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*/[0-9]*[a-zA-Z]*' "$1" || true) |
    tail -n 1)"
  echo "${runs:-?} runs, ${execs:-?} exec/s, ${coverage:-no coverage line}"
}

findings="$(find "$build/artifacts" -type f -newer "$stamp" | sort)"
echo "run_fuzz: pipeline_fuzzer: $(stats "$log")"
echo "run_fuzz: pipeline_parallel_fuzzer: $(stats "$parallel_log")"
echo "run_fuzz: deflate_fuzzer: $(stats "$deflate_log")"
echo "run_fuzz: nav_fuzzer: $(stats "$nav_log")"

if [[ $status -ne 0 || -n "$findings" ]]; then
  echo "run_fuzz: FINDING (fuzzer status $status)" >&2
  grep -h -m 20 -E 'pipeline check:|deflate check:|nav check:|ERROR: |runtime error|SUMMARY: |    [a-z ]*line [0-9]+:' \
    "$log" "$parallel_log" "$deflate_log" "$nav_log" >&2 || true
  for f in $findings; do
    echo "run_fuzz: input $f: $(od -An -tx1 -v "$f" | tr -d ' \n' | cut -c1-400)" >&2
  done
  exit 1
fi
echo "run_fuzz: no finding"
