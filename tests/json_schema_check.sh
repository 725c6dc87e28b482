#!/usr/bin/env bash
# The JSON of real runs against docs/'s schemas: the summary the program
# writes of the bundled sample, and what json_samples writes in the process
# for runs with navigation files (their summaries and epoch lines).
#   json_schema_check.sh KELVRA JSON_SAMPLES SOURCE_DIR WORK_DIR
set -euo pipefail
kelvra=$1 samples=$2 source=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
"$kelvra" --week 1316 -i "$source/examples/garbin.bin" -o "$work/garbin.05o" \
  --summary-json "$work/summary-program.json" >/dev/null
"$samples" "$work"
exec python3 "$source/tests/check_json_schemas.py" "$source/docs" "$work"/*.json "$work"/*.jsonl
