#!/bin/sh
# Regenerates the image files of the resource built-in tests with ImageMagick
# (only needed to change them; neither the build nor the tests run it).
#   strip4.png      128 x 16: four 32 x 16 frames, red, green, blue and
#                   half-transparent white, side by side
#   photo.jpg       24 x 12 JPEG
#   picture.gif     8 x 6 GIF
#   not_an_image.png  a text file with an image's name
set -eu
cd "$(dirname "$0")"
IM=${IM:-convert}
"$IM" -size 32x16 xc:'#FF0000' -size 32x16 xc:'#00FF00' -size 32x16 xc:'#0000FF' \
  -size 32x16 xc:'rgba(255,255,255,0.5)' +append -strip \
  -define png:color-type=6 -define png:bit-depth=8 strip4.png
"$IM" -size 24x12 gradient:'#204080-#F0C010' -strip -quality 90 photo.jpg
"$IM" -size 8x6 xc:'#3366CC' -strip picture.gif
printf 'this file holds text, not an image\n' > not_an_image.png
