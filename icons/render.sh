#!/usr/bin/env bash
# Draws the icon's PNGs from quorvex.svg with rsvg-convert (librsvg2-bin), one
# for each size the hicolor theme keeps for applications, as NxN.png in this
# folder or in the one given. Run it again after a change to the drawing.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
OUT=${1:-$HERE}

# Multiples of the drawing's 16 pixels, so that no edge falls inside a pixel.
for size in 16 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" -o "$OUT/${size}x$size.png" "$HERE/quorvex.svg"
done
