#!/usr/bin/env python3
"""Writes the walking enemies' art as character grids for render.py.

    enemies.py OUT.txt

The walker, its tower pose, its squash and its knocked-out body, the
shelled walker, the turtle and its knocked-out body, the beetle, the
shells (green and the beetle's, upright and upside down, and the shell
flying off), and the bird. Each figure is built from filled ellipses with
an outline where the fill meets transparency; the walk cycles move the
feet and bob the body. The output is deterministic.
"""

import math
import sys

PALETTE = [
    ("k", "1a1010"),  # outline
    ("b", "6a3a1c"),  # dark brown
    ("B", "a0602c"),  # brown
    ("L", "d89858"),  # light brown
    ("f", "f0d0a0"),  # cream
    ("w", "ffffff"),
    ("e", "101018"),  # eye
    ("g", "2a7a20"),  # dark green
    ("G", "58c038"),  # green
    ("H", "b0f078"),  # light green
    ("y", "d8a018"),  # yellow
    ("Y", "fff070"),  # light yellow
    ("u", "182660"),  # dark blue
    ("U", "3858b8"),  # blue
    ("V", "90b0f8"),  # light blue
    ("r", "c83828"),  # red
]


class Grid:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [["."] * w for _ in range(h)]

    def put(self, x, y, c):
        x, y = int(round(x)), int(round(y))
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def get(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.px[y][x]
        return "."

    def ellipse(self, cx, cy, rx, ry, c, shade=None):
        """Fills the ellipse; shade(x, y, u, v) may give another colour by
        the point's place in it (u, v from -1 to 1)."""
        for y in range(self.h):
            for x in range(self.w):
                u = (x + 0.5 - cx) / rx if rx > 0 else 9
                v = (y + 0.5 - cy) / ry if ry > 0 else 9
                if u * u + v * v <= 1.0:
                    col = shade(x, y, u, v) if shade else None
                    self.px[y][x] = col or c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def outline(self):
        """Every drawn pixel with a transparent neighbour becomes the outline."""
        edge = []
        for y in range(self.h):
            for x in range(self.w):
                if self.px[y][x] in ".k":
                    continue
                if any(self.get(x + dx, y + dy) == "." for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                    edge.append((x, y))
        for x, y in edge:
            self.px[y][x] = "k"

    def flip_v(self):
        self.px.reverse()

    def flip_h(self):
        for row in self.px:
            row.reverse()

    def rows(self):
        return ["".join(r) for r in self.px]


def eye(g, x, y, look=(1, 0), dead=False):
    if dead:
        for d in (-1, 0, 1):
            g.put(x + d, y + d, "e")
            g.put(x + d, y - d, "e")
        return
    g.rect(x - 1, y - 1, x, y + 1, "w")
    g.put(x + (0 if look[0] > 0 else -1), y + look[1], "e")
    g.put(x + (0 if look[0] > 0 else -1), y + look[1] + (1 if look[1] >= 0 else -1), "e")


def walker_body(g, cx, top, bottom, rx):
    cy = (top + bottom) / 2
    ry = (bottom - top) / 2

    def shade(x, y, u, v):
        if v < -0.35:
            return "b"
        if v > 0.35 and abs(u) < 0.6:
            return "L"
        return None

    g.ellipse(cx, cy, rx, ry, "B", shade)


def walk_phase(frame, count):
    return math.sin(2 * math.pi * frame / count)


def mubbin(frame, tower=False, shell=False):
    g = Grid(32, 32)
    p = walk_phase(frame, 10)
    bob = 1 if abs(p) < 0.5 else 0
    # feet, one forward and one back
    for side, ph in ((-1, p), (1, -p)):
        fx = 16 + side * 4 + ph * 2
        g.ellipse(fx, 30, 3, 1.8, "f")
    walker_body(g, 16, 16 + bob, 30, 8)
    if shell:
        def ring(x, y, u, v):
            if v > 0.55:
                return "Y"
            if abs(u) < 0.12 or (abs(v + 0.2) < 0.12):
                return "H"
            return None
        g.ellipse(14, 19 + bob, 8, 6.5, "G", ring)
        g.rect(7, 21 + bob, 21, 21 + bob, "Y")
    if tower:
        # arms up, holding on
        g.rect(8, 17 + bob, 8, 20 + bob, "f")
        g.rect(23, 17 + bob, 23, 20 + bob, "f")
        eye(g, 16, 21 + bob, look=(1, -1))
        eye(g, 20, 21 + bob, look=(1, -1))
    else:
        eye(g, 16, 22 + bob)
        eye(g, 20, 22 + bob)
        # brows
        g.put(15, 19 + bob, "e")
        g.put(16, 20 + bob, "e")
        g.put(21, 19 + bob, "e")
        g.put(20, 20 + bob, "e")
    g.rect(17, 26 + bob, 19, 26 + bob, "b")  # mouth
    g.outline()
    return g.rows()


def mubbin_stomped(frame):
    g = Grid(32, 32)
    t = frame / 5.0
    top = 18 + round(8 * t)
    rx = 8 + 2 * t
    g.ellipse(16, 31, 3 + t, 1.2, "f")
    walker_body(g, 16, top, 31, rx)
    ey = (top + 31) // 2
    for x in (13, 19):
        g.rect(x - 1, ey, x + 1, ey, "e")
    g.outline()
    return g.rows()


def mubbin_dead():
    g = Grid(19, 20)
    # upside down: feet on top, body below
    walker_body(g, 9.5, 3, 18, 8)
    g.flip_v()
    for side in (-1, 1):
        g.ellipse(9.5 + side * 4, 2, 3, 1.8, "f")
    eye(g, 7, 10, dead=True)
    eye(g, 12, 10, dead=True)
    g.outline()
    return g.rows()


def turtle_shell(g, cx, cy, rx, ry):
    def plates(x, y, u, v):
        if v > 0.6:
            return "Y"
        if u * u + v * v > 0.72:
            return "g"
        if abs(u) < 0.1 or abs(v + 0.15) < 0.1 or (abs(u + v) < 0.12 and v < 0):
            return "H"
        return None
    g.ellipse(cx, cy, rx, ry, "G", plates)


def skrell(frame):
    g = Grid(32, 32)
    p = walk_phase(frame, 12)
    bob = 1 if abs(p) < 0.5 else 0
    for side, ph in ((-1, p), (1, -p)):
        g.ellipse(14 + side * 4 + ph * 2, 30, 2.6, 2, "y")
    # neck and head, in front (right)
    g.rect(20, 19 + bob, 22, 24 + bob, "y")
    g.ellipse(23, 16 + bob, 4, 4, "y", lambda x, y, u, v: "Y" if v < -0.3 else None)
    eye(g, 24, 15 + bob)
    turtle_shell(g, 14, 24 + bob, 8, 6.5)
    g.outline()
    return g.rows()


def skrell_dead():
    g = Grid(32, 32)
    turtle_shell(g, 16, 18, 9, 7)
    g.flip_v()
    for x in (10, 15, 20):
        g.rect(x, 8, x + 1, 10, "y")
    g.ellipse(25, 12, 3, 3, "y")
    eye(g, 25, 12, dead=True)
    g.outline()
    return g.rows()


def beetle_dome(g, cx, cy, rx, ry, shine):
    def light(x, y, u, v):
        if (u - shine) ** 2 + (v + 0.45) ** 2 < 0.08:
            return "V"
        if v > 0.55:
            return "u"
        if abs(u) < 0.08 and v < 0.5:
            return "u"
        return None
    g.ellipse(cx, cy, rx, ry, "U", light)


def beetle(frame):
    g = Grid(32, 32)
    p = walk_phase(frame, 6)
    for k, ph in enumerate((p, -p, p)):
        x = 11 + k * 5 + ph * 1.5
        g.rect(int(round(x)), 29, int(round(x)) + 1, 31, "u")
    g.ellipse(23, 26, 3.5, 3, "u")
    eye(g, 24, 25)
    beetle_dome(g, 15, 24, 9, 6.5, -0.3)
    g.outline()
    return g.rows()


def shell_green(frame):
    g = Grid(16, 16)
    band = -0.9 + 1.8 * (frame / 8.0)

    def spin(x, y, u, v):
        if v > 0.45:
            return "Y"
        if abs(u - band) < 0.18 and v < 0.45:
            return "H"
        if abs(u - band + 1.0) < 0.12 or abs(u - band - 1.0) < 0.12:
            return "g"
        return None
    g.ellipse(8, 9, 7.5, 6.5, "G", spin)
    g.outline()
    return g.rows()


def shell_drumbly(frame, reversed_=False):
    g = Grid(21, 18)
    shine = -0.7 + 1.4 * (frame / 8.0)
    beetle_dome(g, 10.5, 10, 9.5, 7.5, shine)
    g.rect(3, 15, 17, 15, "u")
    if reversed_:
        g.flip_v()
    g.outline()
    return g.rows()


def shell_fly(frame):
    g = Grid(32, 32)
    a = 2 * math.pi * frame / 12
    rx = max(1.5, 8 * abs(math.cos(a)))
    front = math.cos(a) >= 0

    def face(x, y, u, v):
        if not front:
            return "Y" if abs(v) < 0.5 else "y"
        if abs(u) < 0.15 or abs(v) < 0.12:
            return "H"
        return None
    g.ellipse(16, 16, rx, 7.5, "G", face)
    g.outline()
    return g.rows()


def birb(frame):
    g = Grid(16, 16)
    body = lambda x, y, u, v: "L" if v > 0.2 else None
    if frame < 2:
        g.rect(7, 14, 7, 15, "y")
        g.rect(9, 14, 9, 15, "y")
        g.ellipse(7.5, 12, 4.5, 3, "B", body)
        g.rect(3, 10, 4, 11, "b")  # tail
        hx, hy = (11, 9) if frame == 0 else (12, 12)
        g.ellipse(hx, hy, 2.5, 2.5, "B")
        g.put(hx + 2, hy, "y")
        g.put(hx + 3, hy + (0 if frame == 0 else 1), "y")
        g.put(hx + 0.5, hy - 1, "e")
    else:
        g.ellipse(7.5, 11, 4.5, 2.6, "B", body)
        g.rect(2, 10, 3, 11, "b")
        g.ellipse(11.5, 9, 2.5, 2.5, "B")
        g.put(14, 9, "y")
        g.put(12, 8, "e")
        if frame == 2:
            g.ellipse(7, 6.5, 2, 3, "b")
        else:
            g.ellipse(7, 14, 2.2, 2, "b")
    g.outline()
    return g.rows()


SPRITES = [
    ("spr_mubbin", [mubbin(f) for f in range(10)]),
    ("spr_mubbin_tower", [mubbin(f, tower=True) for f in range(10)]),
    ("spr_mubbin_stomped", [mubbin_stomped(f) for f in range(6)]),
    ("spr_mubbin_dead", [mubbin_dead()]),
    ("spr_mubbin_shell", [mubbin(f, shell=True) for f in range(10)]),
    ("spr_skrell", [skrell(f) for f in range(12)]),
    ("spr_skrell_dead", [skrell_dead()]),
    ("spr_drumblybeetle", [beetle(f) for f in range(6)]),
    ("spr_shell_green", [shell_green(f) for f in range(8)]),
    ("spr_shell_drumbly", [shell_drumbly(f) for f in range(8)]),
    ("spr_shell_drumbly_reversed", [shell_drumbly(f, True) for f in range(8)]),
    ("spr_shell_fly", [shell_fly(f) for f in range(12)]),
    ("spr_birb", [birb(f) for f in range(4)]),
]


def write_art(path, script, comment, palette_name, palette, sprites):
    """Writes an art file: the comment lines, the palette and every sprite."""
    out = ["# " + line for line in comment]
    out.append("# Written by tools/art/%s; change that and run it again." % script)
    out.append("")
    out.append(":palette %s" % palette_name)
    out.extend("%s %s" % (c, rgb) for c, rgb in palette)
    for name, frames in sprites:
        out.append("")
        out.append(":sprite %s palette=%s" % (name, palette_name))
        for rows in frames:
            out.append(":frame")
            out.extend(rows)
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    write_art(sys.argv[1], "enemies.py", [
        "The walking enemies: the walker with its tower pose, squash and",
        "knocked-out body, the shelled walker, the turtle, the beetle, the",
        "shells upright, upside down and flying off, and the bird.",
    ], "enemy", PALETTE, SPRITES)


if __name__ == "__main__":
    main()
