#!/usr/bin/env python3
"""Writes the art of the pipe plants, the hammer thrower, the winged
turtles and the stationary biter as character grids for render.py.

    plants.py OUT.txt

The green and the red pipe plant biting as they come out, the hammer
thrower standing, jumping, throwing on the ground and in the air and
knocked out, its hammer, the hopping and the flying turtle (the turtle of
enemies.py with wings), the biter's four looks and the wing feather. The
output is deterministic.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import enemies  # noqa: E402
from enemies import Grid, eye  # noqa: E402

PALETTE = enemies.PALETTE + [
    ("R", "f06048"),  # light red
    ("p", "40204a"),  # dark purple
    ("P", "7a3a8a"),  # purple
    ("q", "b070c0"),  # light purple
    ("s", "8a8a98"),  # steel
    ("S", "c8c8d8"),  # light steel
    ("m", "5a0a10"),  # mouth
]


# ------------------------------------------------------------------ plants

def plant(frame, red):
    """32 x 35, origin (16, 19): the head on a stem that runs to the bottom
    row; the jaws open and shut over the six frames."""
    g = Grid(32, 35)
    open_ = abs(math.sin(math.pi * frame / 6)) * 5
    # stem and its two leaves
    g.rect(15, 17, 16, 34, "g")
    sway = 1 if frame % 3 == 0 else 0
    g.ellipse(10 - sway, 27, 5, 2.2, "G", lambda x, y, u, v: "H" if v < -0.2 else None)
    g.ellipse(22 + sway, 30, 5, 2.2, "G", lambda x, y, u, v: "H" if v < -0.2 else None)
    body, light = ("r", "R") if red else ("G", "H")
    spots = "f" if red else "Y"

    def head(x, y, u, v):
        if (round(x) + 2 * round(y)) % 7 == 0 and u * u + v * v < 0.6:
            return spots
        if v < -0.5:
            return light
        return None
    # upper and lower jaw, parted by the mouth
    g.ellipse(16, 8 - open_ / 2, 10, 7, body, head)
    g.ellipse(16, 14 + open_ / 2, 9, 4.5, body, head)
    if open_ > 0.5:
        g.ellipse(16, 11.5, 8, max(1.0, open_ / 1.5), "m")
        for tx in (10, 14, 18, 22):
            g.put(tx, 11.5 - open_ / 2, "w")
            g.put(tx + 1, 11.5 + open_ / 2, "w")
    g.rect(9, 11, 23, 11, "y" if not red else "f")
    g.outline()
    return g.rows()


# --------------------------------------------------------- hammer thrower

def hammer_head(g, cx, cy, angle, length=6, half=3):
    """A hammer whose handle runs from (cx, cy) at the angle (degrees,
    counterclockwise from right) with the head at its far end."""
    a = math.radians(angle)
    dx, dy = math.cos(a), -math.sin(a)
    for k in range(length + 1):
        g.put(cx + dx * k, cy + dy * k, "B")
    hx, hy = cx + dx * length, cy + dy * length
    px, py = -dy, dx
    for k in range(-half, half + 1):
        for w in (0, 1, 2):
            g.put(hx + px * k + dx * w, hy + py * k + dy * w, "S" if w == 0 else "s")


def thrower_body(g, cx, feet, crouch=0, look=1):
    top = feet - 16 + crouch
    # feet
    g.ellipse(cx - 3, feet - 1, 2.6, 1.6, "y")
    g.ellipse(cx + 3, feet - 1, 2.6, 1.6, "y")
    # shell on the back and belly
    g.ellipse(cx - 2 * look, top + 9, 6, 6, "U", lambda x, y, u, v: "V" if v < -0.5 else None)
    g.ellipse(cx + 1 * look, top + 10, 4, 5, "f")
    # head with a helmet
    g.ellipse(cx + 2 * look, top + 3, 4.5, 4, "y")
    g.ellipse(cx + 2 * look, top + 1, 5, 2.5, "u", lambda x, y, u, v: "U" if v < 0 else None)
    eye(g, cx + 3 * look, top + 4, (look, 0))


def malletkin(frame):
    """32 x 32, origin (16, 14): frames 0-2 the jump, 3-4 standing ready
    with the hammer raised."""
    g = Grid(32, 32)
    crouch = [2, 0, 0, 1, 0][frame]
    feet = 30 - (2 if frame in (1, 2) else 0)
    thrower_body(g, 15, feet, crouch)
    hammer_head(g, 20, 14 + crouch, 80 - frame * 4)
    g.rect(19, 15 + crouch, 20, 16 + crouch, "y")  # hand
    g.outline()
    return g.rows()


def malletkin_dead():
    g = Grid(32, 27)
    thrower_body(g, 16, 24)
    g.flip_v()
    g.outline()
    return g.rows()


def malletkin_throw(frame):
    """39 x 32, origin (17, 16): the arm swings the hammer back over the
    head (frames 0-4) and forward (5 lets go; 6-11 follow through empty)."""
    g = Grid(39, 32)
    thrower_body(g, 16, 31, 1 if frame < 5 else 0)
    if frame <= 5:
        angle = 90 + frame * 22 if frame < 5 else 20
        hammer_head(g, 19, 15, angle, 7)
    arm = [(19, 15), (18, 13), (17, 12), (16, 12), (16, 13), (23, 16)][min(frame, 5)]
    if frame > 5:
        arm = (23 - (frame - 6) // 2, 17 + (frame - 6) // 3)
    g.rect(arm[0], arm[1], arm[0] + 1, arm[1] + 1, "y")
    g.outline()
    return g.rows()


def malletkin_throw_air(frame):
    """32 x 32, origin (11, 15): the throw while jumping; frame 1 lets go."""
    g = Grid(32, 32)
    thrower_body(g, 11, 29, 0)
    if frame == 0:
        hammer_head(g, 14, 14, 120, 7)
    elif frame == 1:
        hammer_head(g, 16, 15, 30, 7)
    g.rect(14 + frame, 14 + frame // 2, 15 + frame, 15 + frame // 2, "y")
    g.outline()
    return g.rows()


def hammer():
    """16 x 16, origin (8, 8): a spinning hammer drawn upright."""
    g = Grid(16, 16)
    hammer_head(g, 8, 14, 90, 9, 5)
    g.rect(7, 6, 8, 14, "B")
    g.outline()
    return g.rows()


# ---------------------------------------------------------- winged turtles

def wing(g, x, y, phase, side=-1):
    """A white wing at its root (x, y); phase 0 up, 1 down."""
    lift = math.cos(phase * math.pi)
    for k in range(7):
        ty = y - lift * k * 0.9
        tx = x + side * k * 0.9
        g.ellipse(tx, ty, 1.8, 1.8, "w")
    g.put(x + side * 6, y - lift * 6 + 1, "V")


def paste(dst, rows, ox, oy):
    for y, row in enumerate(rows):
        for x, c in enumerate(row):
            if c != ".":
                dst.put(x + ox, y + oy, c)


def skrell_jump(frame):
    """40 x 40, origin (20, 24): frames 0-5 rising (the wings beating),
    6-9 falling (the wings spread)."""
    g = Grid(40, 40)
    paste(g, enemies.skrell(frame), 4, 8)
    phase = (frame % 3) / 2.0 if frame <= 5 else 0.5
    wing(g, 15, 26, phase)
    g.outline()
    return g.rows()


def skrell_fly(frame):
    """40 x 40, origin (20, 20): hovering, the wings beating."""
    g = Grid(40, 40)
    paste(g, enemies.skrell(0), 4, 4)
    wing(g, 15, 22, frame / 6.0)
    wing(g, 17, 21, frame / 6.0)
    g.outline()
    return g.rows()


def feather(frame):
    """8 x 8, origin (4, 4): a feather turning as it falls."""
    g = Grid(8, 8)
    a = math.radians(45 + frame * 30)
    dx, dy = math.cos(a), math.sin(a)
    for k in range(-3, 4):
        g.put(4 + dx * k, 4 + dy * k, "w")
        if -2 <= k <= 2:
            g.put(4 + dx * k - dy, 4 + dy * k + dx, "V")
    return g.rows()


# ------------------------------------------------------------------ biter

def biter(frame, facing):
    """16 x 16 from the top-left corner: a spiky purple bulb rooted on the
    surface it is fixed to, its jaws toward the open side (up, down, left,
    right)."""
    g = Grid(16, 16)
    open_ = [0, 2, 3, 1][frame % 4]
    g.ellipse(8, 10, 7, 6, "P", lambda x, y, u, v: "q" if v < -0.4 else None)
    for sx in (2, 5, 10, 13):
        g.put(sx, 14, "p")
        g.put(sx, 15, "p")
    g.rect(3, 5 - open_ // 2, 12, 5 - open_ // 2, "w")
    if open_:
        g.rect(4, 6 - open_ // 2, 11, 6 + open_ // 2, "m")
    g.rect(3, 7 + open_ // 2, 12, 7 + open_ // 2, "w")
    eye(g, 8, 10)
    g.outline()
    rows = g.rows()
    if facing == "down":
        rows = rows[::-1]
    elif facing == "left":
        rows = ["".join(rows[y][x] for y in range(16)) for x in range(16)]
    elif facing == "right":
        rows = ["".join(rows[y][x] for y in range(15, -1, -1)) for x in range(16)]
    return rows


SPRITES = [
    ("spr_snapvinplant", [plant(f, False) for f in range(6)]),
    ("spr_snapvinplant_red", [plant(f, True) for f in range(6)]),
    ("spr_malletkin", [malletkin(f) for f in range(5)]),
    ("spr_malletkin_dead", [malletkin_dead()]),
    ("spr_malletkin_throw", [malletkin_throw(f) for f in range(12)]),
    ("spr_malletkin_throw_air", [malletkin_throw_air(f) for f in range(4)]),
    ("spr_hammer", [hammer()]),
    ("spr_skrell_jump", [skrell_jump(f) for f in range(10)]),
    ("spr_skrell_fly", [skrell_fly(f) for f in range(7)]),
    ("spr_wingfeather", [feather(f) for f in range(4)]),
    ("spr_gnashwort_top", [biter(f, "up") for f in range(4)]),
    ("spr_gnashwort_bottom", [biter(f * 2, "down") for f in range(2)]),
    ("spr_gnashwort_left", [biter(f * 2, "left") for f in range(2)]),
    ("spr_gnashwort_right", [biter(f * 2, "right") for f in range(2)]),
]


def main():
    enemies.write_art(sys.argv[1], "plants.py", [
        "The pipe plants (green and red), the hammer thrower and its hammer,",
        "the hopping and the flying turtle, the wing feather and the four",
        "looks of the stationary biter.",
    ], "biters", PALETTE, SPRITES)


if __name__ == "__main__":
    main()
