#!/bin/sh
# Renders the PNG sizes from korvel-service.svg after it changes (needs librsvg2-bin).
# The PNGs are kept in the repository so the build needs no SVG renderer.
set -eu
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
    mkdir -p "$size"
    rsvg-convert -w "$size" -h "$size" korvel-service.svg -o "$size/korvel-service.png"
done
