#!/usr/bin/env python3
"""Draws a tile set image of the user levels: 16 by 16 cells in the layout
the wall builder reads (96 by 288 pixels), each cell a filled square with a
darker border, in one colour.

    level_tileset.py OUT.png RRGGBB
"""

import sys

from PIL import Image, ImageDraw


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: level_tileset.py OUT.png RRGGBB")
    out, colour = sys.argv[1], sys.argv[2]
    fill = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4)) + (255,)
    edge = tuple(c // 2 for c in fill[:3]) + (255,)
    image = Image.new("RGBA", (96, 288), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for top in range(0, 288, 16):
        for left in range(0, 96, 16):
            draw.rectangle([left, top, left + 15, top + 15], fill=fill, outline=edge)
    image.save(out)


if __name__ == "__main__":
    main()
