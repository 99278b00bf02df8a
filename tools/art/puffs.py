#!/usr/bin/env python3
"""Writes the hero's dust and sparks, the checkpoint's leaves, the fire
flower, the fireball and the hero's trail as character grids for render.py.

    puffs.py OUT.txt

The dust puffs grow from a few round lumps, lighter on their upper left,
and then break up and thin out; the sparks are rays of light that spread
and fade; the leaves turn over in eight frames; the fire flower's petals
glow in turn; the fireball turns a quarter in each frame; the trail is a
white flame (the game tints it) that is strongest at its foot. Pixels are
dropped by a fixed hash, so the output is deterministic.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import enemies  # noqa: E402
from enemies import Grid  # noqa: E402

PALETTE = [
    ("w", "ffffff"),
    ("l", "e0e0e8"),  # light grey
    ("g", "a8a8b8"),  # grey
    ("d", "707080"),  # dark grey
    ("y", "fff060"),  # light yellow
    ("Y", "ffc020"),  # yellow
    ("o", "f08020"),  # orange
    ("r", "d83010"),  # red
    ("R", "801808"),  # dark red
    ("k", "101018"),  # outline
    ("e", "60c040"),  # green
    ("E", "287818"),  # dark green
    ("H", "b0f078"),  # light green
    ("b", "c86030"),  # brown
    ("B", "783818"),  # dark brown
    ("t", "ffffffa0"),  # the trail's glow
    ("T", "ffffff50"),  # the trail's haze
]


def dropped(x, y, salt, share):
    """True for about `share` of the pixels, the same ones every run."""
    h = (x * 73856093) ^ (y * 19349663) ^ (salt * 83492791)
    h = (h ^ (h >> 13)) * 1274126177 & 0xFFFFFFFF
    return (h % 1000) < share * 1000


def lumps(g, blobs, thin, salt):
    """Round lumps of dust: light grey, white on the upper left, grey on the
    lower right; `thin` of the pixels fall away as the puff breaks up."""
    for cx, cy, r in blobs:
        def shade(x, y, u, v):
            if u + v < -0.7:
                return "w"
            if u + v > 0.8:
                return "g"
            return None
        g.ellipse(cx, cy, r, r, "l", shade)
    if thin > 0:
        for y in range(g.h):
            for x in range(g.w):
                if g.px[y][x] != "." and dropped(x, y, salt, thin):
                    g.px[y][x] = "." if dropped(x, y, salt + 7, 0.6) else "g"
    return g


def smoke_walk(f):
    """A puff kicked up behind the feet, rising a little as it spreads."""
    g = Grid(16, 16)
    r = [2.5, 3.5, 4.3, 4.8, 5.0][f]
    rise = [0, 0.5, 1.2, 2.0, 2.8][f]
    cy = 10 - rise
    blobs = [(8, cy, r), (8 - r * 0.8, cy + r * 0.35, r * 0.7), (8 + r * 0.8, cy + r * 0.4, r * 0.65)]
    return lumps(g, blobs, [0, 0, 0.1, 0.35, 0.65][f], 11 + f).rows()


def smoke_jump(f):
    """The puff under a jump: it starts under the feet and rolls outward
    (to the right; the game mirrors it for the left one)."""
    g = Grid(16, 16)
    r = [2.5, 3.2, 3.8, 4.0, 4.0][f]
    cx = [7, 8, 9, 10, 11][f]
    cy = [10, 10, 9.5, 9, 8.5][f]
    blobs = [(cx, cy, r), (cx - r, cy + 1, r * 0.6), (cx + r * 0.7, cy - r * 0.5, r * 0.55)]
    return lumps(g, blobs, [0, 0.05, 0.2, 0.45, 0.7][f], 23 + f).rows()


def smoke_skid(f):
    """The little puff left by a skid."""
    g = Grid(8, 8)
    r = [1.5, 2.2, 2.8, 3.0, 3.0][f]
    blobs = [(4, 5 - f * 0.3, r), (4 - r * 0.7, 5.5 - f * 0.3, r * 0.6)]
    return lumps(g, blobs, [0, 0, 0.2, 0.45, 0.7][f], 37 + f).rows()


def rays(g, cx, cy, count, inner, outer, turn, core, tip):
    """Rays of light from (cx, cy), `core` near the middle and `tip` at the
    ends."""
    for k in range(count):
        a = turn + 2 * math.pi * k / count
        steps = int((outer - inner) * 2) + 1
        for s in range(steps):
            d = inner + (outer - inner) * s / max(1, steps - 1)
            c = core if d < (inner + outer) / 2 else tip
            g.put(cx - 0.5 + d * math.cos(a), cy - 0.5 + d * math.sin(a), c)


def spark_run(f):
    """The flash of a dash: a four-pointed star that flares and then
    scatters into specks."""
    g = Grid(16, 16)
    if f < 3:
        length = [3, 6, 5][f]
        for d in range(-length, length + 1):
            c = "w" if abs(d) <= 1 else ("y" if abs(d) < length - 1 else "Y")
            g.put(8 + d, 8, c)
            g.put(8, 8 + d, c)
        if f >= 1:
            for d in (-2, -1, 1, 2):
                g.put(8 + d, 8 + d, "y" if abs(d) == 1 else "Y")
                g.put(8 + d, 8 - d, "y" if abs(d) == 1 else "Y")
        g.rect(7, 7, 8, 8, "w")
    else:
        for x, y in ((2, 8), (13, 8), (8, 2), (8, 13), (4, 4), (11, 11), (11, 4), (4, 11)):
            g.put(x, y, "Y")
        for x, y in ((3, 8), (12, 8), (8, 3), (8, 12)):
            g.put(x, y, "y")
    return g.rows()


def spark_wall(f):
    """The burst of a jump off a wall: short rays that spread out from the
    point of the kick and fade to orange."""
    g = Grid(16, 16)
    inner = [0, 2, 4, 6][f]
    outer = [3, 5, 7, 7.5][f]
    core, tip = [("w", "y"), ("y", "Y"), ("Y", "o"), ("o", "r")][f]
    rays(g, 8, 8, 8, inner, outer, math.pi / 8 * (f % 2), core, tip)
    if f == 0:
        g.ellipse(8, 8, 2.5, 2.5, "w")
    elif f == 1:
        g.ellipse(8, 8, 1.6, 1.6, "y")
    return g.rows()


LEAF_INKS = [("e", "E"), ("H", "e"), ("Y", "o"), ("o", "b")]


def sprinkle(kind, f):
    """One of the checkpoint's four leaves, turning over: it is drawn as a
    pointed leaf whose width follows the turn, so it shows flat, thin and
    edge-on in turn, with its midrib darker."""
    g = Grid(8, 8)
    fill, rib = LEAF_INKS[kind]
    a = 2 * math.pi * f / 8
    tilt = [0.6, -0.6, 1.1, -1.1][kind] + a * 0.5
    width = abs(math.cos(a))
    length = 3.4 if kind % 2 == 0 else 3.0
    ux, uy = math.cos(tilt), math.sin(tilt)
    for y in range(8):
        for x in range(8):
            px, py = x + 0.5 - 4, y + 0.5 - 4
            s = px * ux + py * uy          # along the leaf
            t = -px * uy + py * ux         # across it
            if abs(s) > length:
                continue
            half = (1 - (s / length) ** 2) * (1.8 * width + 0.45)
            if abs(t) <= half:
                g.px[y][x] = rib if abs(t) < 0.5 or width < 0.35 else fill
    # The stalk at the leaf's foot.
    g.put(4 - 0.5 - ux * (length + 0.6), 4 - 0.5 - uy * (length + 0.6), rib)
    return g.rows()


def emberbloom(f):
    """The fire flower: a round bloom of petals whose rings glow in turn,
    a bright heart with eyes, on a stem with two leaves. Every frame
    reaches all four edges of the cell, so that its collision box is the
    whole cell."""
    g = Grid(16, 16)
    rings = ["r", "o", "Y", "o"]
    # Leaves and stem first, so that the bloom covers their top.
    g.ellipse(3.0, 12.0, 3.0, 2.2, "e", lambda x, y, u, v: "H" if v < -0.2 and u < 0.3 else None)
    g.ellipse(13.0, 12.0, 3.0, 2.2, "e", lambda x, y, u, v: "H" if v < -0.2 and u > -0.3 else None)
    g.rect(7, 8, 8, 15, "e")
    g.rect(7, 8, 7, 15, "H")
    g.rect(5, 13, 6, 13, "e")
    g.rect(9, 13, 10, 13, "e")

    def petals(x, y, u, v):
        d = math.sqrt(u * u + v * v)
        return rings[(int(d * 3) + f) % 4]
    g.ellipse(8, 5, 8, 5, "r", petals)
    g.ellipse(8, 5, 4.5, 2.8, "y")
    g.rect(6, 4, 6, 5, "k")
    g.rect(9, 4, 9, 5, "k")
    g.outline()
    return g.rows()


def fireball(f):
    """The fireball: a glowing ball with a tail of flame, turned a quarter
    in each frame, edged in dark red."""
    g = Grid(16, 16)

    def glow(x, y, u, v):
        d = math.sqrt(u * u + v * v)
        if d < 0.5:
            return "w" if d < 0.25 else "y"
        return None
    for cx, cy, r, c in ((3.0, 13.0, 1.3, "r"), (4.8, 11.2, 2.2, "o"), (9.0, 7.0, 4.6, "Y")):
        g.ellipse(cx, cy, r, r, c, glow if c == "Y" else None)
    g.ellipse(6.2, 9.8, 1.2, 1.2, "Y")
    g.outline()
    g.px = [["R" if c == "k" else c for c in row] for row in g.px]
    for _ in range(f):
        g.px = [list(r) for r in zip(*g.px[::-1])]
    return g.rows()


def trail():
    """The streak behind the running hero: a white flame, widest and
    brightest at its foot and thinning to nothing at its top."""
    g = Grid(16, 64)
    for y in range(64):
        t = (63 - y) / 63.0           # 0 at the foot, 1 at the top
        half = 6.5 * (1 - t) ** 0.8 + 0.4
        for x in range(16):
            d = abs(x + 0.5 - 8) / half
            if d > 1:
                continue
            if d < 0.35 and t < 0.85:
                c = "w"
            elif d < 0.7 and t < 0.95:
                c = "t"
            else:
                c = "T"
            g.px[y][x] = c
    return g.rows()


SPRITES = [
    ("spr_smoke_walk", [smoke_walk(f) for f in range(5)]),
    ("spr_smoke_jump", [smoke_jump(f) for f in range(5)]),
    ("spr_smoke_skid", [smoke_skid(f) for f in range(5)]),
    ("spr_spark_run", [spark_run(f) for f in range(4)]),
    ("spr_spark_wall", [spark_wall(f) for f in range(4)]),
] + [("spr_sprinkle_%d" % (k + 1), [sprinkle(k, f) for f in range(8)]) for k in range(4)] + [
    ("spr_emberbloom", [emberbloom(f) for f in range(4)]),
    ("spr_fireball", [fireball(f) for f in range(4)]),
    ("spr_trail", [trail()]),
]


def main():
    enemies.write_art(sys.argv[1], "puffs.py", [
        "The hero's dust puffs and sparks, the checkpoint's leaves, the fire",
        "flower, the fireball and the hero's trail.",
    ], "puff", PALETTE, SPRITES)


if __name__ == "__main__":
    main()
