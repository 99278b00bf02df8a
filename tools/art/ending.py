#!/usr/bin/env python3
"""Writes the figures of the ending scene as character grids for render.py.

    ending.py OUT.txt

The girl with the parasol floating in under it, dropping with it closed
and landing (a crouch, standing up, opening the parasol and twirling it
over her shoulder); the round pumpkin friend and the little queen who
stand beside the hero (both facing left; the game mirrors the pumpkin);
the hooded shadow that peeks in from the right edge, blinks and grins;
and its streak across the whole room. Figures are built from filled
ellipses, boxes and lines, outlined where the fill meets transparency.
The output is deterministic.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import enemies  # noqa: E402
from enemies import Grid  # noqa: E402

PALETTE = [
    ("k", "101018"),  # outline
    ("e", "181828"),  # eye
    ("w", "ffffff"),
    ("s", "ffd8b0"),  # skin
    ("S", "e8a070"),  # skin shade
    ("h", "f0c040"),  # golden hair
    ("H", "a86a18"),  # golden hair shade
    ("y", "fff070"),  # dress light
    ("Y", "ffc020"),  # dress
    ("o", "e07018"),  # dress shade
    ("p", "ff90c0"),  # parasol
    ("P", "d04080"),  # parasol stripe
    ("m", "c83828"),  # mouth
    ("u", "e07818"),  # pumpkin
    ("U", "ffa848"),  # pumpkin light
    ("n", "984010"),  # pumpkin rib
    ("g", "2a7a20"),  # leaf dark
    ("G", "58c038"),  # leaf
    ("q", "6a3090"),  # gown
    ("Q", "a868d0"),  # gown light
    ("b", "5a3018"),  # brown hair
    ("B", "8a5028"),  # brown hair light
    ("v", "3e2a62"),  # cloak
    ("V", "6a4c98"),  # cloak light
    ("l", "c8c8e0"),  # streak light
    ("L", "8080a8"),  # streak
]


def edge(g):
    """Outlines the figure from outside: every transparent pixel beside a
    drawn one becomes the outline, so that thin limbs keep their colour."""
    ring = [(x, y) for y in range(g.h) for x in range(g.w) if g.px[y][x] == "." and any(
        g.get(x + dx, y + dy) not in ".k" for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))]
    for x, y in ring:
        g.px[y][x] = "k"


def line(g, x0, y0, x1, y1, c):
    steps = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
    for i in range(steps + 1):
        t = i / max(1, steps)
        g.put(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, c)


def head(g, cx, cy, face, hair, shade, blink=False, smile=False, long_hair=True):
    """A round head facing `face` (1 right, -1 left) with hair over its top
    and back, one eye and a small mouth."""
    g.ellipse(cx, cy, 4, 4, "s", lambda x, y, u, v: "S" if u * face < -0.6 else None)

    def locks(x, y, u, v):
        return shade if u * face < -0.3 else None
    g.ellipse(cx - face * 0.8, cy - 1.8, 4.3, 2.6, hair, locks)
    if long_hair:
        g.rect(int(cx - face * 3.5) - (1 if face > 0 else 0), int(cy), int(cx - face * 3.5) + (0 if face > 0 else 1),
               int(cy + 4), shade)
    ex = int(cx + face * 1.6)
    if blink:
        g.put(ex, cy + 0.5, "e")
    else:
        g.rect(ex, int(cy), ex, int(cy) + 1, "e")
    g.put(cx + face * 2.6, cy + 2, "m" if smile else "S")


def dress(g, cx, top, hem, half_top, half_hem, light, mid, dark, face):
    for y in range(top, hem + 1):
        t = (y - top) / max(1, hem - top)
        half = half_top + (half_hem - half_top) * t
        for x in range(int(round(cx - half)), int(round(cx + half)) + 1):
            u = (x - cx) / max(1.0, half) * face
            g.put(x, y, light if u > 0.45 else (dark if u < -0.45 or y == hem else mid))


def parasol(g, hx, hy, tip_x, tip_y, open_=1.0, turn=0):
    """A parasol whose handle is held at (hx, hy) and whose tip is at
    (tip_x, tip_y); `open_` from 0 (closed) to 1 spreads the canopy, and
    `turn` moves its stripes round."""
    line(g, hx, hy, tip_x, tip_y, "k")
    dx, dy = tip_x - hx, tip_y - hy
    n = math.hypot(dx, dy) or 1
    ux, uy = dx / n, dy / n
    width = 1.2 + 9.8 * open_
    depth = 1.2 + 3.8 * open_
    length = n * 0.6 if open_ < 0.2 else depth
    # The canopy is the half of an ellipse on the tip's side of its rim.
    rim_x, rim_y = tip_x - ux * length, tip_y - uy * length
    for y in range(g.h):
        for x in range(g.w):
            px, py = x + 0.5 - rim_x, y + 0.5 - rim_y
            a = px * ux + py * uy
            b = -px * uy + py * ux
            if a < 0:
                continue
            if open_ >= 0.2:
                inside = (b / width) ** 2 + (a / depth) ** 2 <= 1
            else:
                inside = abs(b) <= 1.2 * (1 - a / length) + 0.3 and a <= length
            if inside:
                stripe = int((b / width + 1) * 3 + turn) % 2 if open_ >= 0.2 else 0
                g.px[y][x] = "P" if stripe else "p"
    g.put(hx - ux, hy - uy, "k")


def solenne_base(g, cx, feet, crouch=0, legs_apart=0, flutter=0, face=1, blink=False, smile=False):
    """Her body from the neck down and her head; returns the hand's place."""
    top = feet - 15 + crouch
    head(g, cx, top - 4, face, "h", "H", blink, smile)
    hem = feet - 5 + crouch // 2
    dress(g, cx, top + 1, hem, 2, 5 + flutter, "y", "Y", "o", face)
    for side in (-1, 1):
        x = cx + side * (1.5 + legs_apart)
        line(g, x, hem + 1, x + side * (crouch // 3), feet - 1, "s")
        g.put(x + side * (crouch // 3) + face * 0.5, feet, "m")
    return cx, top + 3


def solenne_float(f):
    """Floating under the open parasol, swaying and kicking her feet."""
    g = Grid(32, 32)
    sway = math.sin(2 * math.pi * f / 5)
    cx = 15 + sway
    feet = 29
    solenne_base(g, int(round(cx)), feet, legs_apart=0.5 + 0.5 * abs(sway), flutter=1, smile=True)
    hx, hy = cx + 5, feet - 17
    line(g, cx + 1, feet - 12, hx, hy, "s")
    parasol(g, hx, hy, hx - sway * 1.5, 2, 1.0, f * 0.4)
    edge(g)
    return g.rows()


def solenne_fall(f):
    """Dropping with the parasol closed and held up, her dress and hair
    fluttering and her free arm waving."""
    g = Grid(32, 32)
    ph = 2 * math.pi * f / 10
    cx = 15
    feet = 29
    solenne_base(g, cx, feet, legs_apart=1 + math.sin(ph), flutter=2 + int(1.5 * (1 + math.sin(ph * 2))))
    hx, hy = cx + 4, feet - 21
    line(g, cx + 1, feet - 12, hx, hy, "s")
    parasol(g, hx, hy + 4, hx + 1, 1, 0.0)
    arm = math.sin(ph)
    line(g, cx - 1, feet - 12, cx - 5, feet - 15 - 3 * arm, "s")
    edge(g)
    return g.rows()


def solenne_land(f):
    """The landing: a crouch, standing up, the parasol opening above her,
    then twirled and laid over her shoulder; the last frame is held."""
    g = Grid(32, 32)
    cx, feet = 15, 31
    crouch = [4, 6, 5, 3, 2, 1, 0][f] if f < 7 else 0
    smile = f >= 9
    blink = f in (15, 16)
    solenne_base(g, cx, feet, crouch=crouch, legs_apart=0.5, flutter=1 if f < 4 else 0, blink=blink, smile=smile)
    open_ = 0.0 if f < 8 else min(1.0, (f - 7) / 5.0)
    # The parasol goes from straight up to over her shoulder.
    lean = 0.0 if f < 13 else min(1.0, (f - 12) / 4.0)
    hx, hy = cx + 3, feet - 12 + crouch
    tip_x = hx + 1 - 11 * lean
    tip_y = hy - 13 + 5 * lean
    line(g, cx + 1, hy + 1, hx, hy, "s")
    parasol(g, hx, hy, tip_x, tip_y, open_, f * 0.5)
    edge(g)
    return g.rows()


def pumbrel():
    """The round pumpkin friend: a ribbed body, a curly stalk and a leaf, big
    eyes and a wide smile, on two stubby feet; facing left."""
    g = Grid(32, 32)
    cx, cy = 16, 19
    g.rect(10, 28, 13, 31, "n")
    g.rect(19, 28, 22, 31, "n")

    def ribs(x, y, u, v):
        if abs(abs(u) - 0.5) < 0.09 or abs(u) < 0.06:
            return "n"
        if u < -0.1 and v < -0.2 and u > -0.7:
            return "U"
        return None
    g.ellipse(cx, cy, 12, 10, "u", ribs)
    line(g, 16, 9, 17, 5, "g")
    line(g, 17, 9, 18, 5, "g")
    g.put(19, 4, "g")
    g.ellipse(12.5, 6.5, 3.5, 2, "G")
    for ex in (10, 16):
        g.rect(ex, 15, ex + 2, 18, "w")
        g.rect(ex, 16, ex + 1, 18, "e")
    for x in range(9, 18):
        g.put(x, 22 + (1 if 11 <= x <= 15 else 0), "k")
    g.rect(11, 24, 15, 24, "m")
    edge(g)
    return g.rows()


def quennet():
    """The little queen: a golden crown on long brown hair that falls down
    her back, puffed sleeves, a gold sash and a purple gown down to the
    ground, her hands clasped in front; facing left."""
    g = Grid(32, 32)
    cx, cy = 15, 10
    # The hair behind her, then the gown, then the head over both.
    g.rect(cx + 1, cy, cx + 5, cy + 10, "b")
    g.rect(cx + 4, cy + 2, cx + 5, cy + 10, "B")
    dress(g, cx, 16, 31, 3, 9, "Q", "q", "q", -1)
    for sx in (cx - 3.5, cx + 3.5):
        g.ellipse(sx, 17, 2.2, 2.2, "Q")
    g.rect(cx - 4, 21, cx + 4, 21, "Y")
    g.rect(cx - 4, 20, cx - 2, 20, "s")
    g.rect(cx - 5, 19, cx - 4, 20, "s")
    g.ellipse(cx, cy, 4.5, 4.5, "s", lambda x, y, u, v: "S" if u > 0.55 and v > 0.2 else None)

    def locks(x, y, u, v):
        if v < -0.25 or (u > 0.1 and v < 0.9):
            return "B" if v < -0.6 and u < 0.2 else "b"
        return g.px[y][x]  # the face stays
    g.ellipse(cx + 0.5, cy - 0.5, 5, 5, "b", locks)
    # The eye (and its shine), a rosy cheek and the smile.
    g.rect(cx - 2, cy, cx - 2, cy + 1, "e")
    g.put(cx - 1, cy + 2, "P")
    g.put(cx - 3, cy + 3, "m")
    # The crown: a band with three points and a red stone.
    g.rect(cx - 3, cy - 6, cx + 3, cy - 5, "Y")
    for x in (cx - 3, cx, cx + 3):
        g.put(x, cy - 7, "Y")
        g.put(x, cy - 8, "y")
    g.put(cx, cy - 6, "m")
    edge(g)
    return g.rows()


def shadow(g, cx, top, face, eyes="open", grin=0, wave=0):
    """The hooded shadow: a tall cloak with glowing eyes in the hood and a
    grin that can widen; `wave` raises a thin hand."""
    g.ellipse(cx, top + 7, 9, 8, "v", lambda x, y, u, v: "V" if u * face > 0.3 and v < 0.2 else None)
    for y in range(top + 12, top + 48):
        t = (y - top - 12) / 36.0
        half = 8 + 4 * t
        for x in range(int(cx - half), int(cx + half) + 1):
            u = (x - cx) / half * face
            g.put(x, y, "V" if 0.2 < u < 0.55 else "v")
    # The face in the hood: darkness, then the eyes and the grin.
    g.ellipse(cx + face * 1.5, top + 8, 6, 5, "k")
    ey = top + 7
    for ex in (cx + face * 0.5 - 2, cx + face * 0.5 + 2):
        if eyes == "open":
            g.rect(int(ex), ey - 1, int(ex), ey, "y")
        elif eyes == "half":
            g.put(ex, ey, "y")
        else:
            g.put(ex, ey, "Y")
    if grin:
        for x in range(int(cx + face * 0.5 - grin), int(cx + face * 0.5 + grin) + 1):
            g.put(x, ey + 3, "w")
        if grin > 2:
            for x in range(int(cx + face * 0.5 - grin + 1), int(cx + face * 0.5 + grin), 2):
                g.put(x, ey + 4, "w")
    if wave:
        hx = cx - 9
        hy = top + 20 - wave
        line(g, cx - 6, top + 22, hx, hy, "V")
        g.rect(int(hx) - 1, int(hy) - 2, int(hx), int(hy), "L")


def skulkin(f):
    """Peeking in from the right edge: it slides in, looks, blinks, grins
    and waves; image 0 (shown before its time) is empty."""
    g = Grid(27, 49)
    if f == 0:
        return g.rows()
    slide = max(0, 8 - f) * 2.6
    eyes = "open"
    if f in (11, 17):
        eyes = "half"
    elif f in (12, 18):
        eyes = "shut"
    grin = 0 if f < 13 else min(5, f - 12)
    wave = 0 if f < 19 else [2, 5, 3, 5][f - 19]
    shadow(g, 15 + slide, 1, -1, eyes, grin, wave)
    edge(g)
    return g.rows()


def skulkin_zoom(f):
    """The shadow's streak across the room from left to right, a dark blur
    with speed lines behind it; images 0 and 4 are empty (the first shows
    before its time and the last is held)."""
    g = Grid(416, 49)
    if f in (0, 4):
        return g.rows()
    head_x = [0, 90, 230, 380][f]
    # The cloak streams out behind the hood.
    g.ellipse(head_x - 14, 25, 16, 9, "v")
    g.ellipse(head_x, 24, 14, 16, "v", lambda x, y, u, v: "V" if u > 0.3 else None)
    g.ellipse(head_x + 3, 22, 7, 6, "k")
    g.rect(int(head_x) + 2, 20, int(head_x) + 3, 21, "y")
    g.rect(int(head_x) + 7, 20, int(head_x) + 8, 21, "y")
    g.rect(int(head_x) + 1, 25, int(head_x) + 8, 25, "w")
    edge(g)
    for k, (y, length) in enumerate(((12, 0.55), (17, 0.9), (24, 1.0), (31, 0.85), (36, 0.6))):
        x1 = head_x - 26
        x0 = max(0, x1 - length * (60 + 40 * f))
        for x in range(int(x0), int(x1)):
            t = (x - x0) / max(1, x1 - x0)
            if t > 0.3 or (x + k) % 4 != 0:
                g.put(x, y, "L" if t < 0.7 else "l")
                if k == 2:
                    g.put(x, y + 1, "L" if t < 0.7 else "l")
    return g.rows()


SPRITES = [
    ("spr_solenne", [solenne_land(f) for f in range(20)]),
    ("spr_solenne_fall", [solenne_fall(f) for f in range(10)]),
    ("spr_solenne_float", [solenne_float(f) for f in range(5)]),
    ("spr_skulkin", [skulkin(f) for f in range(23)]),
    ("spr_skulkin_zoom", [skulkin_zoom(f) for f in range(5)]),
    ("spr_pumbrel", [pumbrel()]),
    ("spr_quennet", [quennet()]),
]


def main():
    enemies.write_art(sys.argv[1], "ending.py", [
        "The ending scene's figures: the girl with the parasol floating, dropping",
        "and landing, the pumpkin friend and the little queen, the hooded shadow",
        "peeking in and its streak across the room.",
    ], "ending", PALETTE, SPRITES)


if __name__ == "__main__":
    main()
