#!/bin/sh
# Renders the quality report of the bundled sample and takes a screenshot of
# it with headless Chromium: the picture of the README.
#
#   tests/render_report.sh [BUILD_DIR [PNG]]
#
# BUILD_DIR holds a built kelvra (default: build); PNG is where the
# screenshot goes (default: docs/quality-report.png). The browser is
# $KELVRA_CHROMIUM, or chromium on PATH.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
png=${2:-$root/docs/quality-report.png}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# Short names in the page's heading: the run takes place in the work folder.
cp "$root/examples/garbin.bin" "$work/garbin.bin"
(cd "$work" && "$build/kelvra" --week 1316 -i garbin.bin -o garbin.05o \
  --report=garbin.html >/dev/null)

# The page of the sample is some 2600 pixels high at this width.
"$root/tests/screenshot.sh" "$work/garbin.html" "$png" 2620
