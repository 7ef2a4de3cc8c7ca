#!/usr/bin/env bash
# Redraws the PNG sizes of the program icon from clackwise.svg (needs rsvg-convert,
# which ImageMagick's convert uses for SVG). The PNGs are kept in the repository,
# so building never needs this.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  convert -background none -density 384 clackwise.svg -resize "${size}x${size}" \
          -define png:exclude-chunks=date,time "clackwise-${size}.png"
done
