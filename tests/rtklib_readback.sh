#!/usr/bin/env bash
# Reads kelvra's files back with RTKLIB's convbin: the bundled sample (every
# epoch and every C1 pseudorange we wrote, and in RINEX 3.04 the very same
# observations as in 2.10, compressed or not, and with the operator's MARKER
# NUMBER and RUN BY), a capture across the end of a GPS week (every epoch, in
# order), and a phase clipped into F14.3 (the clipped value and its
# loss-of-lock flag).
# Usage: rtklib_readback.sh KELVRA MAKE_CAPTURE SAMPLE WORKDIR
set -euo pipefail
kelvra=$1 make_capture=$2 sample=$3 work=$4
if ! command -v convbin >/dev/null; then
  echo "convbin not installed (Debian package rtklib); skipping"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work"

# After END OF HEADER: epoch lines start with a blank and a digit pair in
# columns 2-3 and carry "G" satellites; observation lines are the rest.
c1() {
  tr -d '\r' <"$1" | awk 'h && !/G[ 0-9][0-9]/ {print substr($0, 1, 14)}
                         /END OF HEADER/ {h = 1}' | sort
}
l1() {
  tr -d '\r' <"$1" | awk 'h && !/G[ 0-9][0-9]/ {print substr($0, 17, 15)}
                         /END OF HEADER/ {h = 1}'
}
# Epoch times as numbers, whatever the zero padding.
times() {
  tr -d '\r' <"$1" | awk 'h && /G[ 0-9][0-9]/ {printf "%d %d %d %d %d %.7f\n", $1, $2, $3, $4, $5, $6}
                         /END OF HEADER/ {h = 1}'
}
back() { convbin -r rinex -v 2.10 -o "$2" "$1" >/dev/null 2>&1; }

"$kelvra" --week 1316 -i "$sample" -o "$work/sample.rnx" >/dev/null
back "$work/sample.rnx" "$work/sample.obs"
ours=$(times "$work/sample.rnx" | wc -l) theirs=$(times "$work/sample.obs" | wc -l)
echo "sample epochs: kelvra $ours, convbin $theirs"
[ "$ours" -gt 0 ] && [ "$ours" = "$theirs" ]
c1 "$work/sample.rnx" >"$work/ours.c1"
c1 "$work/sample.obs" >"$work/theirs.c1"
echo "sample C1 observations: $(wc -l <"$work/ours.c1")"
cmp "$work/ours.c1" "$work/theirs.c1"

# RINEX 3.04 of the same sample: convbin reads it to the very observations
# it reads from the 2.10 file.
"$kelvra" --week 1316 --rinex-version 3.04 -i "$sample" -o "$work/sample3.rnx" >/dev/null
back "$work/sample3.rnx" "$work/sample3.obs"
after_header() { sed -n '/END OF HEADER/,$p' "$1"; }
[ "$(after_header "$work/sample3.obs" | wc -l)" -gt 1 ]
after_header "$work/sample.obs" | cmp - <(after_header "$work/sample3.obs")
grep "TYPES OF OBSERV" "$work/sample.obs" | cmp - <(grep "TYPES OF OBSERV" "$work/sample3.obs")
echo "RINEX 3.04: convbin reads the same $(times "$work/sample3.obs" | wc -l) epochs and observations"

# The operator's MARKER NUMBER in 3.04, right after MARKER NAME, and RUN BY in
# columns 21-40 of both versions: convbin still reads the very observations.
for version in 2.10 3.04; do
  named=$work/named$version.rnx
  "$kelvra" --week 1316 --rinex-version $version --marker-number 40104M002 \
    --run-by "Kelvra Survey Office" -i "$sample" -o "$named" >/dev/null
  tr -d '\r' <"$named" | grep "PGM / RUN BY / DATE" | cut -c21-40 | grep -qx "Kelvra Survey Office"
  tr -d '\r' <"$named" | grep -A1 "MARKER NAME$" | tail -1 |
    grep -qx "40104M002 \{51\}MARKER NUMBER"
  back "$named" "$named.obs"
  after_header "$work/sample.obs" | cmp - <(after_header "$named.obs")
done
echo "MARKER NUMBER and RUN BY: convbin reads both versions' observations"

# Compressed: RTKLIB's reader of compressed files (rnx2rtkp, which has gzip
# inflate the file first) reads every epoch of the .gz as of the plain file.
if command -v rnx2rtkp >/dev/null && command -v gzip >/dev/null; then
  # Another name than the plain file's: the reader inflates beside it.
  "$kelvra" --week 1316 --rinex-version 3.04 -i "$sample" -o "$work/packed3.rnx.gz" >/dev/null
  epochs_read() {
    (cd "$work" && rnx2rtkp -x 4 -o "$2.pos" "$1" >/dev/null 2>&1 || true)
    grep "decode_obsepoch: time=" "$work/$2.pos.trace"
  }
  epochs_read sample3.rnx plain >"$work/plain.epochs"
  epochs_read packed3.rnx.gz compressed >"$work/compressed.epochs"
  grep -q "rtk_uncompress: stat=1" "$work/compressed.pos.trace"
  [ "$(wc -l <"$work/plain.epochs")" -eq "$(times "$work/sample.rnx" | wc -l)" ]
  cmp "$work/plain.epochs" "$work/compressed.epochs"
  echo "gzip: rnx2rtkp inflates the file and reads its $(wc -l <"$work/compressed.epochs") epochs"
fi

"$make_capture" epochs "$work/crossing.bin" 604790 604795 604800 0 5 10
"$kelvra" --week 1316 -i "$work/crossing.bin" -o "$work/crossing.rnx" >/dev/null
back "$work/crossing.rnx" "$work/crossing.obs"
times "$work/crossing.obs" >"$work/crossing.times"
printf '%s\n' "5 4 2 23 59 50.0000000" "5 4 2 23 59 55.0000000" "5 4 3 0 0 0.0000000" \
  "5 4 3 0 0 5.0000000" "5 4 3 0 0 10.0000000" | cmp - "$work/crossing.times"
echo "week crossing: convbin reads the $(wc -l <"$work/crossing.times") epochs in order"

"$make_capture" clipped "$work/clipped.bin"
"$kelvra" --week 1316 -i "$work/clipped.bin" -o "$work/clipped.rnx" >/dev/null
back "$work/clipped.rnx" "$work/clipped.obs"
l1 "$work/clipped.rnx" | grep -c -- '-147483647.5001$' | grep -qx 2
l1 "$work/clipped.obs" | grep -c -- '-147483647.5001$' | grep -qx 2
echo "clipped phase: -147483647.500 with loss of lock 1, read back as written"
