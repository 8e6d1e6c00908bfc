#!/usr/bin/env bash
# Draws the application icon (a green "L" in a ring with a live dot, on a dark rounded tile)
# at 256 px, then the smaller sizes and the .ico; and renders the page's logo
# (ui/assets/logo.svg) to the 256 px PNG the page shows, on a transparent background. Needs
# ImageMagick and Chromium; run from anywhere.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 256x256 xc:none \
  \( -size 256x256 gradient:'#1b1033'-'#0b0716' \) \
  \( -size 256x256 xc:none -fill white -draw "roundrectangle 8,8 247,247 56,56" \) \
  -delete 0 -alpha off -compose CopyOpacity -composite \
  -fill none -stroke '#2a8f5c' -strokewidth 14 -draw "circle 128,128 128,44" \
  -stroke '#53fc18' -strokewidth 30 -draw "stroke-linecap round stroke-linejoin round polyline 92,66 92,178 170,178" \
  -stroke none -fill '#ff3d6e' -draw "circle 178,82 178,66" \
  -define png:color-type=6 icon.png
convert icon.png -resize 128x128 -define png:color-type=6 128x128.png
convert icon.png -resize 32x32 -define png:color-type=6 32x32.png
convert icon.png -define icon:auto-resize=256,128,64,48,32,16 icon.ico

logo="$(cd ../ui/assets && pwd)/logo"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$profile" \
  --default-background-color=00000000 --window-size=256,256 \
  --screenshot="$logo.png" "file://$logo.svg" 2>/dev/null
