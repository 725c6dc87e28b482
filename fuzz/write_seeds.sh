#!/bin/bash
# Writes the fuzz seed corpus into DIR: each of the project's small
# captures (make_capture seeds) under a few settings of the chooser bytes
# (week, 2 bytes; interval; output limit; time window or stop signal: see
# fuzz/pipeline_checks.h). fuzz/run_fuzz.sh fuzzes from it, and the
# replay tests run it through both fuzz targets.
#
#   fuzz/write_seeds.sh MAKE_CAPTURE DIR

set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 MAKE_CAPTURE DIR" >&2
  exit 2
fi
make_capture="$1"
dir="$2"

choosers=(
  '\x04\x84\x00\x00\x00'  # week 1157, 5 s, no limit
  '\x14\x5f\x00\x00\x00'  # week 5216, the last of two-digit years
  '\x04\x84\xc1\x00\x00'  # 2 s interval
  '\x04\x84\x00\xdf\x00'  # the disk fills at 1240 bytes, in the first epoch line
  '\x04\x84\x00\x00\xe0'  # a stream stopped half way
  '\x04\x84\x00\x00\xa2'  # a time window from Wednesday 22:11:22 to Thursday 03:11:22
  '\x04\x84\x00\x00\x80'  # a time window over the week's first hour
  '\x04\x84\x00\x00\xbc'  # a time window from Saturday 22:13:00 to 23:13:00
)

mkdir -p "$dir"
raw="$(mktemp -d "$dir/.raw.XXXXXX")"
trap 'rm -rf "$raw"' EXIT
"$make_capture" seeds "$raw"
for seed in "$raw"/*; do
  name="$(basename "$seed" .bin)"
  for i in "${!choosers[@]}"; do
    # shellcheck disable=SC2059  # the chooser is the format: printf turns its escapes into bytes
    { printf "${choosers[$i]}"; cat "$seed"; } > "$dir/$name.$i"
  done
done
