#!/usr/bin/env bash
# Draws the tool's icons (16x16 unless said otherwise) with ImageMagick.
# The GIFs are kept in the repository; run this only to redraw them.
set -euo pipefail
cd "$(dirname "$0")"
icon() { # name size background drawing...
  local name=$1 size=$2 bg=$3; shift 3
  convert -size "${size}x${size}" "xc:$bg" -strokewidth 1 "$@" -transparent white "$name.gif"
}
icon open 16 white -fill '#e8c050' -stroke '#806010' -draw 'rectangle 1,5 14,13' -draw 'rectangle 1,3 6,5'
icon saveas 16 white -fill '#4060c0' -stroke '#102060' -draw 'rectangle 1,1 14,14' -fill '#f0f0f0' -draw 'rectangle 4,2 11,6'
icon read 16 white -fill '#30a030' -stroke '#105010' -draw 'rectangle 2,2 13,13' -fill white -draw 'polygon 8,4 12,9 4,9'
icon diagnosis 16 white -fill none -stroke '#c03030' -draw 'circle 7,7 7,2' -draw 'line 10,10 14,14'
icon quit 16 white -fill '#c03030' -stroke '#601010' -draw 'rectangle 3,2 12,13' -fill white -draw 'rectangle 6,7 9,8'
icon update 16 white -fill '#f0c000' -stroke '#806000' -draw 'polygon 9,1 3,9 7,9 6,15 13,6 9,6'
icon about 16 white -fill '#3070d0' -stroke '#103060' -draw 'circle 8,8 8,1' -fill white -draw 'rectangle 7,6 8,12' -draw 'rectangle 7,3 8,4'
icon help 16 white -fill '#30a0a0' -stroke '#105050' -draw 'circle 8,8 8,1' -fill white -draw 'rectangle 7,10 8,12' -draw 'rectangle 6,4 9,8'
icon changeip 16 white -fill '#8040c0' -stroke '#301060' -draw 'rectangle 1,4 14,11' -fill white -draw 'rectangle 3,6 5,9' -draw 'rectangle 7,6 9,9' -draw 'rectangle 11,6 12,9'
icon changemac 16 white -fill '#c06020' -stroke '#602010' -draw 'rectangle 1,4 14,11' -fill white -draw 'rectangle 3,6 12,9'
icon mini 16 white -fill '#205080' -stroke '#102030' -draw 'rectangle 1,1 14,14' -fill '#f0c000' -draw 'polygon 9,2 4,9 7,9 6,13 12,6 9,6'
icon main 32 white -fill '#205080' -stroke '#102030' -draw 'rectangle 1,1 30,30' -fill '#f0c000' -draw 'polygon 19,3 8,18 14,18 12,28 24,12 18,12'
# The About box's banner: 71 by 228, opaque, a 256-colour table.
convert -size 71x228 gradient:'#205080-#80b0e0' -fill '#f0c000' -stroke '#806000' \
  -draw 'polygon 42,40 18,110 32,110 26,190 54,90 40,90' -colors 256 banner.gif
