#!/usr/bin/env bash
# Renders the program's icon (packaging/icons/studio.korvex.Korvex.svg) into
# the PNG sizes of the hicolor theme beside it. Run after changing the SVG and
# commit the PNGs, so that building needs no SVG renderer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
icons=$root/packaging/icons
for size in 16 24 32 48 64 128 256 512; do
    rsvg-convert -w "$size" -h "$size" "$icons/studio.korvex.Korvex.svg" -o "$icons/studio.korvex.Korvex-$size.png"
done
