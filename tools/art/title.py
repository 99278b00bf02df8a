#!/usr/bin/env python3
"""Draws the title logo for render.py (":made spr_title by=title").

The block's rows hold the logo's words and its letter set:

    word COLOURS TEXT    one line of the logo, top to bottom; COLOURS are
                         three palette keys: its fill from light to dark
    = L                  a letter L of the set; its rows follow ("X" ink)

and the palette's keys k (outline), w (rim), h (shine) and s (shadow) are
the logo's other inks. The letters are scaled, their corners rounded, and
each word gets a bevel (shine on the upper left, its darkest fill on the
lower right), a vertical gradient, a dark outline, a light rim and a drop
shadow; the letters bob along a gentle wave. It is drawn at a quarter of
the sprite's size and scaled up four times, so that it is made of the
same chunky pixels as the rest of the game's art.
"""

import math

from PIL import Image, ImageChops, ImageFilter

PIXEL = 4        # screen pixels per logo pixel
LETTER_GAP = 1   # cells between letters
LINE_GAP = 6     # logo pixels between the words' outlines


def parse(rows):
    """The words (fill keys, text) and the letters (name to rows)."""
    words, letters, current = [], {}, None
    for text in rows:
        if text.startswith("word "):
            parts = text.split(None, 2)
            if len(parts) != 3 or len(parts[1]) != 3:
                raise ValueError("a word line is 'word CCC TEXT': %r" % text)
            words.append((parts[1], parts[2]))
            current = None
        elif text.startswith("= "):
            current = text[2:].strip()
            if len(current) != 1 or current in letters:
                raise ValueError("letter %r is not one new character" % current)
            letters[current] = []
        elif current is not None:
            if set(text) - set("X."):
                raise ValueError("letter %s: a row of X and . only: %r" % (current, text))
            letters[current].append(text)
        else:
            raise ValueError("a row outside any letter: %r" % text)
    for name, grid in letters.items():
        if not grid or len({len(r) for r in grid}) != 1:
            raise ValueError("letter %s: rows of one width wanted" % name)
    if not words:
        raise ValueError("no word line")
    return words, letters


def word_mask(text, letters, cell):
    """The word's ink at `cell` logo pixels per letter cell, with rounded
    corners, each letter lifted by a wave."""
    height = max(len(g) for g in letters.values())
    for ch in text:
        if ch != " " and ch not in letters:
            raise ValueError("no letter %r in the set" % ch)
    widths = [len(letters[ch][0]) if ch != " " else 3 for ch in text]
    bob = cell
    w = (sum(widths) + LETTER_GAP * (len(text) - 1)) * cell
    mask = Image.new("L", (w, height * cell + 2 * bob), 0)
    x = 0
    for i, ch in enumerate(text):
        if ch != " ":
            grid = letters[ch]
            small = Image.new("L", (len(grid[0]), len(grid)), 0)
            small.putdata([255 if c == "X" else 0 for row in grid for c in row])
            big = small.resize((small.width * cell, small.height * cell), Image.NEAREST)
            # Round the corners: blur and cut at half.
            big = big.filter(ImageFilter.GaussianBlur(cell * 0.35)).point(lambda v: 255 if v >= 128 else 0)
            lift = int(round(bob * math.sin(i * 1.3)))
            mask.paste(255, (x, bob + lift), big)
        x += (widths[i] + LETTER_GAP) * cell
    return mask


def grow(mask, r):
    """The mask widened by r pixels all round (a round brush)."""
    if r <= 0:
        return mask
    return mask.filter(ImageFilter.MaxFilter(2 * r + 1))


def shifted(mask, dx, dy):
    return ImageChops.offset(mask, dx, dy)


def draw_word(mask, fills, colours):
    """The word in its fill, bevel, outline, rim and shadow on a transparent
    picture with room for them round the mask."""
    edge, rim, drop = 3, 2, 3
    pad = edge + rim + drop
    w, h = mask.width + 2 * pad, mask.height + 2 * pad
    m = Image.new("L", (w, h), 0)
    m.paste(mask, (pad, pad))
    outline = grow(m, edge)
    outer = grow(outline, rim)
    out = Image.new("RGBA", (w, h), (0, 0, 0, 0))

    def ink(key):
        if key not in colours:
            raise ValueError("colour %r is not in the palette" % key)
        return Image.new("RGBA", (w, h), colours[key])
    out.paste(ink("s"), (0, 0), shifted(outer, drop, drop))
    out.paste(ink("w"), (0, 0), outer)
    out.paste(ink("k"), (0, 0), outline)
    # The fill: light at the top of the word, darker below its middle.
    box = m.getbbox()
    top, bottom = (box[1], box[3]) if box else (0, h)
    light, mid, dark = (colours[k] for k in fills)
    band = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    for y in range(h):
        t = (y - top) / max(1, bottom - top)
        band.paste(light if t < 0.42 else mid, (0, y, w, y + 1))
    out.paste(band, (0, 0), m)
    # The bevel: darkest fill on the lower right edge, shine on the upper left.
    lower = ImageChops.subtract(m, shifted(m, -2, -2))
    out.paste(Image.new("RGBA", (w, h), dark), (0, 0), lower)
    upper = ImageChops.subtract(m, shifted(m, 1, 1))
    out.paste(ink("h"), (0, 0), upper)
    return out


def make(rows, sprite, colours):
    words, letters = parse(rows)
    w, h = sprite["size"]
    sw, sh = (w + PIXEL - 1) // PIXEL, (h + PIXEL - 1) // PIXEL
    # The largest cell at which every word fits the width, the last word
    # (the name) a step larger than the ones above it.
    pictures = []
    for i, (fills, text) in enumerate(words):
        cell = 6 if i == len(words) - 1 else 5
        while cell > 1:
            mask = word_mask(text, letters, cell)
            if mask.width + 20 <= sw:
                break
            cell -= 1
        pictures.append(draw_word(word_mask(text, letters, cell), fills, colours))
    total = sum(p.height for p in pictures) + LINE_GAP * (len(pictures) - 1)
    if total > sh:
        raise ValueError("the words are %d pixels high where %d fit" % (total * PIXEL, h))
    small = Image.new("RGBA", (sw, sh), (0, 0, 0, 0))
    y = (sh - total) // 2
    for p in pictures:
        small.alpha_composite(p, ((sw - p.width) // 2, y))
        y += p.height + LINE_GAP
    big = small.resize((sw * PIXEL, sh * PIXEL), Image.NEAREST)
    return [big.crop((0, 0, w, h))]
