#!/bin/sh
# Regenerates the decoder fixtures and their reference dumps with ImageMagick
# (only needed to change the fixtures; neither the build nor the tests run it).
# Each image X has X.rgba beside it: ImageMagick's own 8-bit RGBA dump of X.
set -eu
cd "$(dirname "$0")"
IM=${IM:-/usr/bin/convert}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Source pixels as PAM/PGM/PBM files.
python3 - "$tmp" <<'PY'
import sys
d = sys.argv[1]
def pam(name, w, h, depth, tupl, maxval, px):
    big = maxval > 255
    with open(f"{d}/{name}", "wb") as f:
        f.write(f"P7\nWIDTH {w}\nHEIGHT {h}\nDEPTH {depth}\nMAXVAL {maxval}\nTUPLTYPE {tupl}\nENDHDR\n".encode())
        for v in px:
            f.write(v.to_bytes(2, "big") if big else bytes([v]))
w, h = 5, 4
rgba = []
for y in range(h):
    for x in range(w):
        rgba += [(x * 61 + y * 7) % 256, (y * 83 + 20) % 256, (255 - x * 40 - y * 10) % 256,
                 [255, 0, 128, 37, 200][(x + y) % 5]]
pam("rgba.pam", w, h, 4, "RGB_ALPHA", 255, rgba)
rgb = [v for i, v in enumerate(rgba) if i % 4 != 3]
pam("rgb.pam", w, h, 3, "RGB", 255, rgb)
grey = [(x * 50 + y * 13) % 256 for y in range(h) for x in range(w)]
pam("grey.pam", w, h, 1, "GRAYSCALE", 255, grey)
greya = []
for i, g in enumerate(grey):
    greya += [g, [255, 0, 90, 180][i % 4]]
pam("greya.pam", w, h, 2, "GRAYSCALE_ALPHA", 255, greya)
pam("grey4.pam", w, h, 1, "GRAYSCALE", 255, [((x + y * 5) % 16) * 17 for y in range(h) for x in range(w)])
pam("bw.pam", w, h, 1, "GRAYSCALE", 255, [255 * ((x + y) % 2) for y in range(h) for x in range(w)])
# 16-bit values that are not multiples of 257, so stripping and scaling differ.
rgba16 = []
for y in range(h):
    for x in range(w):
        rgba16 += [x * 13000 + y * 150 + 127, 65535 - x * 9000 - y * 333, y * 20000 + 128, [65535, 0, 32896, 1000, 40000][(x + y) % 5]]
pam("rgba16.pam", w, h, 4, "RGB_ALPHA", 65535, rgba16)
# Interlaced and JPEG sources: smooth colours over a larger area.
iw, ih = 9, 9
pam("rgb9.pam", iw, ih, 3, "RGB", 255, [c for y in range(ih) for x in range(iw) for c in (x * 28, y * 28, 128 + x * 7 - y * 7)])
jw, jh = 16, 8
pam("photo.pam", jw, jh, 3, "RGB", 255, [c for y in range(jh) for x in range(jw) for c in (x * 15, y * 30, 200 - x * 6)])
# Palette source with few colours (index order is the tool's).
pal = [(255, 0, 0), (0, 128, 0), (0, 0, 255), (250, 250, 250), (30, 30, 30), (200, 100, 0)]
pam("pal.pam", w, h, 3, "RGB", 255, [c for y in range(h) for x in range(w) for c in pal[(x * 2 + y) % 6]])
palt = []
for y in range(h):
    for x in range(w):
        i = (x * 2 + y) % 6
        palt += list(pal[i]) + [0 if i == 5 else 255]
pam("palt.pam", w, h, 4, "RGB_ALPHA", 255, palt)
# 20 different colours: an 8-bit palette bitmap.
pam("pal20.pam", w, h, 3, "RGB", 255, [c for i in range(w * h) for c in (i * 12, 255 - i * 9, (i * 37) % 256)])
PY

png() { # source, output, extra options...
  src=$1; out=$2; shift 2
  "$IM" "$tmp/$src" -strip "$@" "$out"
  "$IM" "$out" -depth 8 "rgba:${out%.*}.rgba"
}
png grey.pam  png_grey8.png  -define png:color-type=0 -define png:bit-depth=8
png grey4.pam png_grey4.png  -define png:color-type=0 -define png:bit-depth=4
png bw.pam    png_grey1.png  -define png:color-type=0 -define png:bit-depth=1
png greya.pam png_greya8.png -define png:color-type=4 -define png:bit-depth=8
png rgb.pam   png_rgb8.png   -define png:color-type=2 -define png:bit-depth=8
png rgba.pam  png_rgba8.png  -define png:color-type=6 -define png:bit-depth=8
png rgba16.pam png_rgba16.png -define png:color-type=6 -define png:bit-depth=16
png pal.pam   png_pal8.png   -define png:color-type=3 -define png:bit-depth=8
png pal.pam   png_pal4.png   -define png:color-type=3 -define png:bit-depth=4
"$IM" "$tmp/palt.pam" -strip PNG8:png_palt8.png
"$IM" png_palt8.png -depth 8 rgba:png_palt8.rgba
png rgb9.pam  png_interlaced.png -define png:color-type=2 -define png:bit-depth=8 -interlace PNG

png photo.pam jpeg_baseline.jpg -quality 92 -interlace none
png photo.pam jpeg_progressive.jpg -quality 92 -interlace JPEG
png photo.pam jpeg_grey.jpg -quality 92 -colorspace Gray -type Grayscale

png palt.pam  gif_transparent.gif
# A first frame that covers only part of the logical screen.
"$IM" -size 3x2 xc:red -set page 6x5+2+1 -strip gif_partial.gif

bmp() { # source, output, extra options...
  src=$1; out=$2; shift 2
  "$IM" "$tmp/$src" -strip "$@" "bmp3:$out"
  "$IM" "$out" -depth 8 "rgba:${out%.*}.rgba"
}
bmp rgb.pam bmp_rgb24.bmp -type TrueColor
bmp pal20.pam bmp_pal8.bmp -type Palette -compress None
