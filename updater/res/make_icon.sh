#!/bin/bash
# Draws the program icon, a touchpad with its two buttons and an update arrow, and writes
# tapverk.ico beside this script with 64, 48, 32 and 16 pixel images at 32 bits per pixel.
# Each size is drawn from one 256-pixel master so all sizes show the same picture.
# Needs ImageMagick's convert (called by its full path: the first one on PATH may be a wrapper).
set -euo pipefail
cd "$(dirname "$0")"
CONVERT=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

$CONVERT -size 256x256 xc:none \
  -fill '#4A5560' -draw 'roundrectangle 16,24 240,232 28,28' \
  -fill '#D7DCE2' -draw 'roundrectangle 26,34 230,222 20,20' \
  -fill '#B9C0C8' -draw 'rectangle 26,162 230,170' \
  -fill '#4A5560' -draw 'rectangle 124,170 132,222' \
  -fill '#4A5560' -draw 'rectangle 26,162 230,166' \
  -fill '#1F6FD1' -draw 'circle 128,96 128,40' \
  -fill '#FFFFFF' -draw 'polygon 128,56 160,94 140,94 140,132 116,132 116,94 96,94' \
  -define png:color-type=6 "$work/master.png"

for n in 64 48 32 16; do
  $CONVERT "$work/master.png" -filter Lanczos -resize ${n}x${n} -type TrueColorAlpha \
    -define png:color-type=6 "$work/icon$n.png"
done
# BMP frames (not PNG) so that Windows 7 and every icon reader take all four sizes.
$CONVERT "$work/icon64.png" "$work/icon48.png" "$work/icon32.png" "$work/icon16.png" \
  -type TrueColorAlpha -define icon:format=bmp tapverk.ico
file tapverk.ico
