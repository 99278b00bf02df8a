#!/usr/bin/env python3
"""Renders the game's art from its character grids and packs it into
texture pages.

    render.py --manifest content/manifest.json --content content --out DIR
              [--contact-sheet FILE]

Art sources are the *.txt files under content/art. A line that starts with
":" opens a block; the rows of pixels follow, one character per pixel:

    :palette NAME                 then lines "C RRGGBB" or "C RRGGBBAA"
    :sprite NAME [palette=P]      then ":frame" lines, each followed by rows
    :background NAME [palette=P]  rows of the whole picture
    :tile BACKGROUND LEFT TOP [palette=P]   rows of one cell of a tile set
    :glyph CODE [palette=P]       rows of one character of the game's font
    :plain palette=P fill=C edge=C mark=C   lines of sprite names whose plain
                                  frames are drawn in those colours of P
    :made NAME by=MODULE [palette=P]  the sprite is drawn by make(rows, sprite,
                                  colours) of tools/art/MODULE.py from the
                                  block's rows (for art too big for a grid)

"." is transparent in every palette; "#" starts a comment line. Every size
is checked against the manifest. A sprite without art gets plain frames (a
box of its own colour with a frame marker) so that every record exists; a
font is drawn from the glyphs at its whole-pixel scale, and spr_font holds
the glyphs from code 33 as its frames.

A sprite marked "own_page" in the manifest has each frame on a page of the
frame's own size, after the shared pages, so that a shader can sample its
texture whole (coordinates 0..1 span the frame).

Writes DIR/page<N>.png and DIR/atlas.json: for every sprite its frames'
places and collision masks (rows of ceil(w/8) bytes, the leftmost pixel in
the top bit, base64), whether it is plain; for every background and font its
place and glyphs. A background other than a tile set is stored without its
clear margins: its place is then the box of its visible pixels, and "trim"
gives that box's left and top in the picture.
"""

import argparse
import base64
import colorsys
import hashlib
import importlib
import json
import os
import sys

from PIL import Image, ImageDraw

PAGE = 2048
PAD = 2
GLYPH = 8  # cell of the pixel font
FONT_SPRITE = "spr_font"
FONT_FIRST = 33


class ArtError(Exception):
    pass


def fail(where, what):
    raise ArtError("%s: %s" % (where, what))


# ---------------------------------------------------------------------------
# Sources

def parse_hex(text, where):
    try:
        if len(text) == 6:
            return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4)) + (255,)
        if len(text) == 8:
            return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4, 6))
    except ValueError:
        pass
    fail(where, "colour %r is not RRGGBB or RRGGBBAA" % text)


def read_sources(folder):
    """Reads every art file into (palettes, blocks)."""
    palettes = {}
    blocks = []
    files = sorted(f for f in os.listdir(folder) if f.endswith(".txt")) if os.path.isdir(folder) else []
    for name in files:
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        current = None
        for number, line in enumerate(lines, 1):
            where = "%s:%d" % (path, number)
            line = line.rstrip()
            if not line or line.startswith("#"):
                continue
            if line.startswith(":"):
                words = line[1:].split()
                kind, args = words[0], words[1:]
                options = dict(a.split("=", 1) for a in args if "=" in a)
                args = [a for a in args if "=" not in a]
                if kind == "palette":
                    current = {"kind": "palette", "name": args[0], "colours": {}, "where": where}
                    palettes[args[0]] = current
                elif kind == "frame":
                    if current is None or current["kind"] != "sprite":
                        fail(where, ":frame outside a :sprite")
                    current["frames"].append([])
                elif kind in ("sprite", "background", "tile", "glyph", "plain", "made"):
                    current = {"kind": kind, "args": args, "palette": options.get("palette", "base"),
                               "options": options, "where": where, "rows": [], "frames": []}
                    blocks.append(current)
                else:
                    fail(where, "unknown block :%s" % kind)
                continue
            if current is None:
                fail(where, "a row outside any block")
            if current["kind"] == "palette":
                parts = line.split()
                if len(parts) != 2 or len(parts[0]) != 1 or parts[0] in ".#:":
                    fail(where, "a palette line is 'C RRGGBB'")
                current["colours"][parts[0]] = parse_hex(parts[1], where)
            elif current["kind"] == "sprite":
                if not current["frames"]:
                    fail(where, "sprite rows before its first :frame")
                current["frames"][-1].append((line, where))
            else:
                current["rows"].append((line, where))
    return palettes, blocks


def grid_image(rows, palette, width, height, where):
    if len(rows) != height:
        fail(where, "%d rows where %d are wanted" % (len(rows), height))
    data = bytearray()
    for text, row_where in rows:
        if len(text) != width:
            fail(row_where, "%d pixels where %d are wanted" % (len(text), width))
        for c in text:
            if c == ".":
                data += b"\0\0\0\0"
            elif c in palette:
                data += bytes(palette[c])
            else:
                fail(row_where, "colour %r is not in the palette" % c)
    return Image.frombytes("RGBA", (width, height), bytes(data))


# ---------------------------------------------------------------------------
# Plain frames

def hue_of(name):
    return int(hashlib.sha1(name.encode()).hexdigest()[:4], 16) / 65535.0


def colour(h, s, v, a=255):
    r, g, b = colorsys.hsv_to_rgb(h, s, v)
    return (int(r * 255), int(g * 255), int(b * 255), a)


def plain_frames(sprite, inks=None):
    """Placeholder frames: a box with a walking marker, in colours of the
    sprite's name, or in the three opaque inks (fill, edge, mark) given."""
    w, h = sprite["size"]
    n = sprite.get("frames", 1)
    box = sprite.get("box")
    left, top, right, bottom = box if box else (0, 0, w - 1, h - 1)
    left, top = max(0, left), max(0, top)
    right, bottom = min(w - 1, right), min(h - 1, bottom)
    hue = hue_of(sprite["name"])
    fill, edge, mark = inks or (colour(hue, 0.45, 0.85, 200), colour(hue, 0.7, 0.45), (255, 255, 255, 255))
    frames = []
    for k in range(n):
        img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        d = ImageDraw.Draw(img)
        if right >= left and bottom >= top:
            d.rectangle([left, top, right, bottom], fill=fill, outline=edge)
            if n > 1 and right - left >= 3 and bottom - top >= 3:
                # A marker that walks along the bottom edge frame by frame.
                span = right - left - 2
                x = left + 1 + (span * k) // max(1, n - 1)
                d.line([x, top + 1, x, bottom - 1], fill=mark)
        frames.append(img)
    return frames


# ---------------------------------------------------------------------------
# The font

def font_glyphs(blocks, palettes):
    glyphs = {}
    for b in blocks:
        if b["kind"] != "glyph":
            continue
        code = int(b["args"][0])
        if code < 32 or code > 126:
            fail(b["where"], "glyph code %d outside 32..126" % code)
        if code in glyphs:
            fail(b["where"], "glyph %d twice" % code)
        glyphs[code] = grid_image(b["rows"], palette_of(b, palettes), GLYPH, GLYPH, b["where"])
    return glyphs


def ink_width(img):
    box = img.getbbox()
    return (box[2] if box else 0)


def font_sheet(font, glyphs):
    """The glyphs of a font at its scale, in one sheet, and their records."""
    s = font.get("scale", 1)
    chars = font.get("chars") or "".join(chr(c) for c in range(font.get("first", 32), font.get("last", 126) + 1))
    records = []
    cells = []
    for ch in sorted(set(chars), key=ord):
        code = ord(ch)
        if code == 32:
            cells.append((code, None, 4 * s))
            continue
        if code not in glyphs:
            raise ArtError("font %s: no glyph for %r" % (font["name"], ch))
        g = glyphs[code]
        w = max(1, ink_width(g))
        cells.append((code, g.crop((0, 0, w, GLYPH)), (w + 1) * s))
    per_row = 16
    cell_w = GLYPH * s + 2
    cell_h = GLYPH * s + 2
    rows = (len(cells) + per_row - 1) // per_row
    sheet = Image.new("RGBA", (per_row * cell_w, rows * cell_h), (0, 0, 0, 0))
    for i, (code, g, shift) in enumerate(cells):
        x, y = (i % per_row) * cell_w, (i // per_row) * cell_h
        if g is None:
            records.append([code, x, y, shift, GLYPH * s, shift, 0])
            continue
        big = g.resize((g.width * s, g.height * s), Image.NEAREST)
        sheet.paste(big, (x, y))
        records.append([code, x, y, big.width, big.height, shift, 0])
    return sheet, records


# ---------------------------------------------------------------------------
# Masks

def mask_of(img):
    w, h = img.size
    alpha = img.getchannel("A").tobytes()
    rowbytes = (w + 7) // 8
    out = bytearray(rowbytes * h)
    for y in range(h):
        for x in range(w):
            if alpha[y * w + x]:
                out[y * rowbytes + (x >> 3)] |= 0x80 >> (x & 7)
    return base64.b64encode(bytes(out)).decode()


def union_mask(images):
    w, h = images[0].size
    merged = Image.new("L", (w, h), 0)
    for img in images:
        merged = Image.composite(Image.new("L", (w, h), 255), merged, img.getchannel("A"))
    rgba = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    rgba.putalpha(merged)
    return mask_of(rgba)


# ---------------------------------------------------------------------------
# Packing

class Packer:
    """Shelf packing into pages of PAGE x PAGE pixels."""

    def __init__(self):
        self.pages = []
        self.shelves = []  # per page: list of [y, height, x]

    def place(self, w, h):
        if w + PAD > PAGE or h + PAD > PAGE:
            raise ArtError("an image of %dx%d does not fit a texture page" % (w, h))
        for p, shelves in enumerate(self.shelves):
            spot = self._fit(shelves, w, h)
            if spot:
                return p, spot[0], spot[1]
        self.pages.append(Image.new("RGBA", (PAGE, PAGE), (0, 0, 0, 0)))
        self.shelves.append([])
        spot = self._fit(self.shelves[-1], w, h)
        return len(self.pages) - 1, spot[0], spot[1]

    @staticmethod
    def _fit(shelves, w, h):
        for shelf in shelves:
            y, height, x = shelf
            if h <= height and x + w + PAD <= PAGE:
                shelf[2] = x + w + PAD
                return x, y
        y = shelves[-1][0] + shelves[-1][1] + PAD if shelves else 0
        if y + h + PAD > PAGE:
            return None
        shelves.append([y, h, w + PAD])
        return 0, y


def palette_of(block, palettes):
    name = block["palette"]
    if name not in palettes:
        fail(block["where"], "unknown palette %r" % name)
    return palettes[name]["colours"]


def made_frames(block, sprite, colours):
    """The frames that a drawing module of tools/art makes from the rows."""
    module = block["options"].get("by", "")
    if not module.isidentifier():
        fail(block["where"], "by=%r is not a module of tools/art" % module)
    here = os.path.dirname(os.path.abspath(__file__))
    if here not in sys.path:
        sys.path.insert(0, here)
    try:
        maker = importlib.import_module(module)
    except ImportError as e:
        fail(block["where"], "cannot load tools/art/%s.py: %s" % (module, e))
    try:
        return maker.make([text for text, _ in block["rows"]], sprite, colours)
    except ValueError as e:
        fail(block["where"], str(e))


def render(manifest, content):
    palettes, blocks = read_sources(os.path.join(content, "art"))
    sprites = {s["name"]: s for s in manifest.get("sprites", [])}
    backgrounds = {b["name"]: b for b in manifest.get("backgrounds", [])}
    glyphs = font_glyphs(blocks, palettes)

    art_frames = {}
    bg_images = {}
    plain_inks = {}
    for b in blocks:
        if b["kind"] == "plain":
            # Sprites not drawn yet whose placeholders must keep to a palette
            # (a palette swap recolours only the colours it lists).
            colours = palette_of(b, palettes)
            inks = []
            for role in ("fill", "edge", "mark"):
                key = b["options"].get(role)
                if key not in colours:
                    fail(b["where"], "%s=%s is not a colour of palette %s" % (role, key, b["palette"]))
                inks.append(colours[key][:3] + (255,))
            for line, where in b["rows"]:
                for name in line.split():
                    if name not in sprites:
                        fail(where, "sprite %s is not in the manifest" % name)
                    plain_inks[name] = tuple(inks)
        elif b["kind"] in ("sprite", "made"):
            name = b["args"][0]
            if name not in sprites:
                fail(b["where"], "sprite %s is not in the manifest" % name)
            if name in art_frames:
                fail(b["where"], "sprite %s is drawn twice" % name)
            s = sprites[name]
            w, h = s["size"]
            if b["kind"] == "made":
                frames = made_frames(b, s, palette_of(b, palettes))
            else:
                frames = [grid_image(rows, palette_of(b, palettes), w, h, b["where"]) for rows in b["frames"]]
            if len(frames) != s.get("frames", 1):
                fail(b["where"], "%d frames where the manifest has %d" % (len(frames), s.get("frames", 1)))
            if any(f.size != (w, h) for f in frames):
                fail(b["where"], "a frame is not %dx%d" % (w, h))
            art_frames[name] = frames
        elif b["kind"] in ("background", "tile"):
            name = b["args"][0]
            if name not in backgrounds:
                fail(b["where"], "background %s is not in the manifest" % name)
            bg = backgrounds[name]
            w, h = bg["size"]
            img = bg_images.setdefault(name, Image.new("RGBA", (w, h), (0, 0, 0, 0)))
            if b["kind"] == "background":
                img.paste(grid_image(b["rows"], palette_of(b, palettes), w, h, b["where"]), (0, 0))
            else:
                tw, th = bg.get("tile", [16, 16])
                left, top = int(b["args"][1]), int(b["args"][2])
                if left % tw or top % th or left + tw > w or top + th > h:
                    fail(b["where"], "cell (%d, %d) is not a cell of %s" % (left, top, name))
                img.paste(grid_image(b["rows"], palette_of(b, palettes), tw, th, b["where"]), (left, top))

    if FONT_SPRITE in sprites and FONT_SPRITE not in art_frames and glyphs:
        s = sprites[FONT_SPRITE]
        n = s.get("frames", 1)
        frames = []
        for k in range(n):
            g = glyphs.get(FONT_FIRST + k)
            if g is None:
                raise ArtError("spr_font frame %d: no glyph %d" % (k, FONT_FIRST + k))
            frames.append(g)
        if tuple(s["size"]) != (GLYPH, GLYPH):
            raise ArtError("spr_font must be %dx%d" % (GLYPH, GLYPH))
        art_frames[FONT_SPRITE] = frames

    items = []  # (height, width, key, image)
    atlas = {"pages": [], "sprites": {}, "backgrounds": {}, "fonts": {}}
    for s in manifest.get("sprites", []):
        name = s["name"]
        plain = name not in art_frames
        frames = plain_frames(s, plain_inks.get(name)) if plain else art_frames[name]
        if s.get("precise"):
            masks = [mask_of(f) for f in frames]
        else:
            masks = [union_mask(frames)]
        atlas["sprites"][name] = {"plain": plain, "masks": masks, "frames": []}
        for k, f in enumerate(frames):
            items.append((f.height, f.width, ("sprite", name, k), f))
    for bg in manifest.get("backgrounds", []):
        name = bg["name"]
        img = bg_images.get(name)
        plain = img is None
        if plain:
            w, h = bg["size"]
            img = Image.new("RGBA", (w, h), colour(hue_of(name), 0.25, 0.7, 255))
        atlas["backgrounds"][name] = {"plain": plain}
        # A picture drawn whole keeps only the box of its visible pixels on
        # the page; the image records where that box lies in the picture,
        # so the picture draws the same while its clear margins cost no
        # fill. Tile sets stay whole: their cells are found by position.
        box = None if bg.get("tile") else img.getchannel("A").getbbox()
        if box is not None and box != (0, 0, img.width, img.height):
            atlas["backgrounds"][name]["trim"] = [box[0], box[1]]
            img = img.crop(box)
        items.append((img.height, img.width, ("background", name, 0), img))
    for font in manifest.get("fonts", []):
        sheet, records = font_sheet(font, glyphs)
        atlas["fonts"][font["name"]] = {"glyphs": records}
        items.append((sheet.height, sheet.width, ("font", font["name"], 0), sheet))

    packer = Packer()
    items.sort(key=lambda it: (-it[0], -it[1]))
    own = {s["name"] for s in manifest.get("sprites", []) if s.get("own_page")}
    placed = []  # (page, x, y, image, kind, name, frame)
    for h, w, (kind, name, k), img in items:
        if kind == "sprite" and name in own:
            continue
        page, x, y = packer.place(w, h)
        placed.append((page, x, y, img, kind, name, k))
    # Frames of a sprite whose texture is sampled whole (for example a
    # shader's noise image) get pages of their own size, after the shared ones.
    for h, w, (kind, name, k), img in items:
        if kind == "sprite" and name in own:
            packer.pages.append(Image.new("RGBA", (w, h), (0, 0, 0, 0)))
            placed.append((len(packer.pages) - 1, 0, 0, img, kind, name, k))
    for page, x, y, img, kind, name, k in placed:
        w, h = img.width, img.height
        packer.pages[page].paste(img, (x, y))
        place = [page, x, y, w, h]
        if kind == "sprite":
            frames = atlas["sprites"][name]["frames"]
            while len(frames) <= k:
                frames.append(None)
            frames[k] = place
        elif kind == "background":
            atlas["backgrounds"][name]["place"] = place
        else:
            atlas["fonts"][name]["place"] = place
    return atlas, packer.pages, art_frames, bg_images


def contact_sheet(manifest, atlas, pages, path):
    """Every sprite (all frames, 2x) and every tile set on one picture."""
    entries = []
    for s in manifest.get("sprites", []):
        frames = [pages[p].crop((x, y, x + w, y + h)) for p, x, y, w, h in atlas["sprites"][s["name"]]["frames"]]
        if not atlas["sprites"][s["name"]]["plain"]:
            entries.append((s["name"], frames))
    for b in manifest.get("backgrounds", []):
        if b.get("tile") and not atlas["backgrounds"][b["name"]]["plain"]:
            p, x, y, w, h = atlas["backgrounds"][b["name"]]["place"]
            entries.append((b["name"], [pages[p].crop((x, y, x + w, y + h))]))
    scale, margin, width = 2, 6, 1400
    inner = width - 2 * margin
    layout, x, y, row_h = [], margin, margin, 0
    for name, frames in entries:
        # Frames too wide for the sheet at 2x (the title logo) are shrunk
        # so that they fit its width.
        widest = max(f.width for f in frames)
        if widest * scale + 2 > inner:
            k = (inner - 2) / (widest * scale)
            frames = [f.resize((max(1, int(f.width * k)), max(1, int(f.height * k))), Image.LANCZOS) for f in frames]
        # The frames of one entry, wrapped into lines no wider than the sheet.
        spots, fx, fy, line_h, w = [], 0, 0, 0, 6 * len(name) + 4
        for f in frames:
            fw, fh = f.width * scale + 2, f.height * scale + 2
            if fx + fw > inner and fx > 0:
                fx, fy, line_h = 0, fy + line_h, 0
            spots.append((fx, fy))
            fx += fw
            w, line_h = max(w, fx), max(line_h, fh)
        h = fy + line_h + 12
        if x + w > width and x > margin:
            x, y, row_h = margin, y + row_h + margin, 0
        layout.append((x, y, name, frames, spots))
        x += w + margin
        row_h = max(row_h, h)
    sheet = Image.new("RGBA", (width, y + row_h + margin), (48, 52, 64, 255))
    d = ImageDraw.Draw(sheet)
    for x, y, name, frames, spots in layout:
        d.text((x, y), name, fill=(230, 230, 230, 255))
        for f, (fx, fy) in zip(frames, spots):
            big = f.resize((f.width * scale, f.height * scale), Image.NEAREST)
            px, py = x + fx, y + 12 + fy
            d.rectangle([px, py, px + big.width + 1, py + big.height + 1], fill=(96, 104, 120, 255))
            sheet.alpha_composite(big, (px + 1, py + 1))
    sheet.save(path)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--manifest", required=True)
    ap.add_argument("--content", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--contact-sheet")
    args = ap.parse_args()
    with open(args.manifest, encoding="utf-8") as f:
        manifest = json.load(f)
    try:
        atlas, pages, _, _ = render(manifest, args.content)
    except ArtError as e:
        print("render.py: %s" % e, file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    for i, page in enumerate(pages):
        name = "page%d.png" % i
        page.save(os.path.join(args.out, name), optimize=False, compress_level=6)
        atlas["pages"].append(name)
    tmp = os.path.join(args.out, "atlas.json.tmp")
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(atlas, f, separators=(",", ":"))
    os.replace(tmp, os.path.join(args.out, "atlas.json"))
    if args.contact_sheet:
        contact_sheet(manifest, atlas, pages, args.contact_sheet)
    return 0


if __name__ == "__main__":
    sys.exit(main())
