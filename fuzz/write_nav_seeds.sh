#!/bin/bash
# Writes the navigation reader's fuzz seed corpus into DIR with nav_seeds:
# pieces of the real navigation files in DATA (../shared/data beside the
# source tree: 07590920.05n, brdc1820.10n), in RINEX 2 and 3, mixed,
# shifted across a week's end, gzip-compressed whole, joined, cut short
# and followed by garbage, and with records broken. fuzz/run_fuzz.sh fuzzes
# nav_fuzzer from it, and the replay test runs it through the target's
# checks.
#
#   fuzz/write_nav_seeds.sh NAV_SEEDS DATA DIR

set -euo pipefail

if [[ $# -ne 3 ]]; then
  echo "usage: $0 NAV_SEEDS DATA DIR" >&2
  exit 2
fi
rm -rf "$3"
mkdir -p "$3"
"$1" "$2" "$3"
