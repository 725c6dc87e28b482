#!/bin/sh
# Renders the quality page of a run with the broadcast ephemeris and takes a
# screenshot of it with headless Chromium: the README's picture of --nav.
# The page is built in process by geometry_page from an orbit capture of
# four hours solved against brdc1820.10n.
#
#   tests/render_report_nav.sh [BUILD_DIR [PNG [NAV]]]
#
# BUILD_DIR holds a built geometry_page (default: build); PNG is where the
# screenshot goes (default: docs/quality-report-nav.png); NAV is the
# navigation file (default: ../shared/data/brdc1820.10n beside the
# checkout). The browser is $KELVRA_CHROMIUM, or chromium on PATH.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
png=${2:-$root/docs/quality-report-nav.png}
nav=${3:-$root/../shared/data/brdc1820.10n}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

"$build/geometry_page" "$nav" "$work/alps.html"
# The page is some 4450 pixels high at this width.
"$root/tests/screenshot.sh" "$work/alps.html" "$png" 4520
