#!/bin/sh
# Renders the quality page of a run with the broadcast ephemeris and takes a
# screenshot of it with headless Chromium: the README's picture of --nav.
# The capture is make_capture's orbit of four hours at 30 s of a receiver
# in the Alps with a metre of code noise, as brdc1820.10n's satellites
# give it; the program converts it with --nav and writes the page.
#
#   tests/render_report_nav.sh [BUILD_DIR [PNG [NAV]]]
#
# BUILD_DIR holds a built kelvra and make_capture (default: build); PNG is
# where the screenshot goes (default: docs/quality-report-nav.png); NAV is
# the navigation file (default: ../shared/data/brdc1820.10n beside the
# checkout). The browser is $KELVRA_CHROMIUM, or chromium on PATH.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
png=${2:-$root/docs/quality-report-nav.png}
nav=$(cd "$(dirname "${3:-$root/../shared/data/brdc1820.10n}")" && pwd)/$(basename "${3:-brdc1820.10n}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# A steady sampling offset, as the receiver's own: the clock then shows its
# whole-millisecond steps alone.
"$build/make_capture" orbit "$work/alps.bin" "$nav" --position 4361159.856,574157.587,4604333.236 \
  --start 2010-07-01T12:00:00 --span 14400 --interval 30 --code-noise 1 \
  --sampling-offset 0.00045 >/dev/null 2>&1
cp "$nav" "$work/brdc1820.10n"
# Short names in the page's heading: the run takes place in the work folder.
(cd "$work" && "$build/kelvra" -i alps.bin -o alps.10o --interval 30 --nav brdc1820.10n \
  --report=alps.html </dev/null >/dev/null)
# The page is some 4450 pixels high at this width.
"$root/tests/screenshot.sh" "$work/alps.html" "$png" 4520
