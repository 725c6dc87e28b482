#!/usr/bin/env bash
# Converts the bundled sample and reads the result back with RTKLIB's
# convbin: it must find every epoch and every C1 pseudorange we wrote.
# Usage: rtklib_readback.sh KELVRA SAMPLE WORKDIR
set -euo pipefail
kelvra=$1 sample=$2 work=$3
if ! command -v convbin >/dev/null; then
  echo "convbin not installed (Debian package rtklib); skipping"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work"
"$kelvra" --week 1316 -i "$sample" -o "$work/sample.rnx" >/dev/null
convbin -r rinex -v 2.10 -o "$work/back.obs" "$work/sample.rnx" >/dev/null 2>&1

# After END OF HEADER: epoch lines start with a blank and a digit pair in
# columns 2-3 and carry "G" satellites; observation lines are the rest.
c1() {
  tr -d '\r' <"$1" | awk 'h && !/G[ 0-9][0-9]/ {print substr($0, 1, 14)}
                         /END OF HEADER/ {h = 1}' | sort
}
epochs() { tr -d '\r' <"$1" | awk 'h && /G[ 0-9][0-9]/ {n++} /END OF HEADER/ {h = 1} END {print n + 0}'; }

ours=$(epochs "$work/sample.rnx") theirs=$(epochs "$work/back.obs")
echo "epochs: kelvra $ours, convbin $theirs"
[ "$ours" -gt 0 ] && [ "$ours" = "$theirs" ]
c1 "$work/sample.rnx" >"$work/ours.c1"
c1 "$work/back.obs" >"$work/theirs.c1"
echo "C1 observations: $(wc -l <"$work/ours.c1")"
cmp "$work/ours.c1" "$work/theirs.c1"
