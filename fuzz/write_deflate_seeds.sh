#!/bin/bash
# Writes the seed corpus of deflate_fuzzer into DIR: texts of each kind
# the deflater meets, described in the fuzzer's steps (see
# fuzz/deflate_fuzzer.cc): the short lines of ranges without noise over
# several blocks, where zlib's coding is kept; random digits over more than
# one block, where the long-match coding is; copies from near and from
# beyond the window; and bytes taken as they are. fuzz/run_fuzz.sh fuzzes
# from it, and the replay test runs it through the target.
#
#   fuzz/write_deflate_seeds.sh DIR

set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
dir="$1"
mkdir -p "$dir"

# seed NAME COUNT HEAD BODY TAIL: HEAD, BODY COUNT times and TAIL, each a
# string of printf escapes, into DIR/NAME.
seed() {
  local name="$1" count="$2" head="$3" body="$4" tail="$5" all i
  all="$head"
  for ((i = 0; i < count; ++i)); do all+="$body"; done
  all+="$tail"
  printf '%b' "$all" >"$dir/$name"
}

# Short lines in no order, then the last 40000 bytes again to 160 KiB.
seed smooth_ranges 40 '\x01\x40' '\x0e\x0f\x10\x0e\x0e\x10\x0f\x0f\x0e\x10\x0b\x0a\x0a\x31' \
  '\xff\xff\xff\xff'
# Random digits between spaces and line ends: 150 KiB, a quarter window.
seed noisy_digits 300 '\x01\x40' '\xdf\x0a\xdf\x0b' ''
# Digits, then copies from 16384 back and of 40000 bytes, beyond the window.
seed far_copies 8 '\x01\xc0' '\xdf\xdf\xdf\xdf\xbf\xff\xff\x0b\xe1' ''
# Overlapping copies one byte back, of the longest match and more.
seed overlapping 20 '\x01\x00\x31' '\x80\xff\x00\x80\x02\x00' ''
# Bytes as they are, with and without the text before them.
seed raw_text 1 '\x00\x00' 'G01G05G08 3&22346728335 3&100229249798  7 7\n' ''
seed raw_window 16 '\x00\xc0' '\x10\x03\x10\x38\x25\x01\x02\x10\x10\xff\x00' ''
