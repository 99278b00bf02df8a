#!/usr/bin/env python3
"""Draws the game's icon from its own art: the first frame of a sprite, cut
from the rendered texture pages by the atlas, centred on a transparent
square with a margin of an eighth and scaled without smoothing, so its
pixels stay sharp, at each size asked for.

    icon.py ART_DIR SPRITE OUT_DIR SIZE...

writes OUT_DIR/SIZE.png for each size.
"""

import json
import os
import sys

from PIL import Image


def frame(art, sprite):
    with open(os.path.join(art, "atlas.json")) as f:
        atlas = json.load(f)
    entry = atlas["sprites"].get(sprite)
    if entry is None or not entry.get("frames"):
        sys.exit("icon.py: the atlas has no sprite %s" % sprite)
    page, x, y, w, h = entry["frames"][0]
    pages = Image.open(os.path.join(art, atlas["pages"][page])).convert("RGBA")
    return pages.crop((x, y, x + w, y + h))


def icon(image, size):
    # The largest whole scale that leaves the margin free; scaled down by
    # nearest pixels too when the size is smaller than the sprite.
    inner = size - 2 * (size // 8)
    side = max(image.width, image.height)
    scale = max(1, inner // side)
    width, height = image.width * scale, image.height * scale
    if side > inner:
        width, height = max(1, image.width * inner // side), max(1, image.height * inner // side)
    scaled = image.resize((width, height), Image.NEAREST)
    out = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    out.paste(scaled, ((size - width) // 2, (size - height) // 2))
    return out


def main():
    if len(sys.argv) < 5:
        sys.exit("usage: icon.py ART_DIR SPRITE OUT_DIR SIZE...")
    art, sprite, out = sys.argv[1], sys.argv[2], sys.argv[3]
    image = frame(art, sprite)
    os.makedirs(out, exist_ok=True)
    for size in sys.argv[4:]:
        icon(image, int(size)).save(os.path.join(out, "%s.png" % size))


if __name__ == "__main__":
    main()
