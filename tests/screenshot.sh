#!/bin/sh
# A screenshot of an HTML page as headless Chromium draws it at 1280 pixels
# across, for the README's pictures of the quality page.
#
#   tests/screenshot.sh HTML PNG HEIGHT
#
# The browser is $KELVRA_CHROMIUM, or chromium on PATH.
set -eu

html=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
png=$2
height=$3
chromium=${KELVRA_CHROMIUM:-chromium}
width=1280

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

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
  --screenshot="$png" "file://$html" >"$work/chromium.log" 2>&1 || {
  cat "$work/chromium.log" >&2
  exit 1
}
echo "$png"
