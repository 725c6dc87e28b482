#!/usr/bin/env bash
# The JSON of real runs against docs/'s schemas: the summary the program
# writes of the bundled sample, the summary and epoch lines it writes of
# the station's hour in ../shared/data with its navigation file (when it is
# there), and what json_samples writes in the process for runs with
# navigation files (their summaries and epoch lines).
#   json_schema_check.sh KELVRA JSON_SAMPLES SOURCE_DIR WORK_DIR [MAKE_CAPTURE]
set -euo pipefail
kelvra=$1 samples=$2 source=$3 work=$4 make_capture=${5:-}
rm -rf "$work"
mkdir -p "$work"
"$kelvra" --week 1316 -i "$source/examples/garbin.bin" -o "$work/garbin.05o" \
  --summary-json "$work/summary-program.json" >/dev/null
data=$source/../shared/data
if [ -n "$make_capture" ] && [ -f "$data/07590920.05o" ]; then
  "$make_capture" from-rinex "$work/station.bin" "$data/07590920.05o" 2>/dev/null
  "$kelvra" -i "$work/station.bin" -o "$work/station.05o" --interval 30 \
    --nav "$data/07590920.05n" --summary-json "$work/summary-station.json" \
    --epochs-json "$work/epochs-station.jsonl" </dev/null >/dev/null
fi
"$samples" "$work"
exec python3 "$source/tests/check_json_schemas.py" "$source/docs" "$work"/*.json "$work"/*.jsonl
