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
chromium=${KELVRA_CHROMIUM:-chromium}
# The page of the sample is some 2300 pixels high at this width.
width=1280
height=2360

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# Short names in the page's heading: the run takes place in the work folder.
cp "$root/examples/garbin.bin" "$work/garbin.bin"
(cd "$work" && "$build/kelvra" --week 1316 -i garbin.bin -o garbin.05o \
  --report=garbin.html >/dev/null)

# Chromium's sandbox refuses to run as root.
sandbox=
if [ "$(id -u)" = 0 ]; then sandbox=--no-sandbox; fi
mkdir "$work/profile"
mkdir -p "$(dirname "$png")"
# shellcheck disable=SC2086  # $sandbox is one word or none
"$chromium" --headless --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$work/profile" $sandbox --hide-scrollbars \
  --force-device-scale-factor=1 --window-size="$width,$height" \
  --screenshot="$png" "file://$work/garbin.html" >"$work/chromium.log" 2>&1 || {
  cat "$work/chromium.log" >&2
  exit 1
}
echo "$png"
