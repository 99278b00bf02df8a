#!/usr/bin/env python3
"""Writes the scenery backgrounds as character grids for render.py.

    scenery.py OUT.txt

The scenery is drawn from periodic shapes (sums of sines whose periods
divide the picture's width, and value noise on a lattice that wraps), so
every picture tiles without a seam in both directions. Each background
keeps to the rows the level drawing expects of it; the rest is
transparent. The output is deterministic: running it again gives the same
file.
"""

import math
import random
import sys

CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    return tuple(int(round(lerp(a, b, t))) for a, b in zip(c1, c2))


def ramp(c1, c2, n):
    return [mix(c1, c2, k / max(1, n - 1)) for k in range(n)]


class Noise:
    """Value noise on a lattice of cells that wraps at (w, h)."""

    def __init__(self, seed, w, h, cell_w, cell_h):
        rng = random.Random(seed)
        self.nx, self.ny = max(1, round(w / cell_w)), max(1, round(h / cell_h))
        self.w, self.h = w, h
        self.grid = [[rng.random() for _ in range(self.nx)] for _ in range(self.ny)]

    def at(self, x, y):
        gx, gy = x / self.w * self.nx, y / self.h * self.ny
        x0, y0 = math.floor(gx), math.floor(gy)
        tx, ty = gx - x0, gy - y0
        tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
        g = self.grid
        a = g[y0 % self.ny][x0 % self.nx]
        b = g[y0 % self.ny][(x0 + 1) % self.nx]
        c = g[(y0 + 1) % self.ny][x0 % self.nx]
        d = g[(y0 + 1) % self.ny][(x0 + 1) % self.nx]
        return lerp(lerp(a, b, tx), lerp(c, d, tx), ty)


def fractal(layers, x, y):
    total = weight = 0.0
    for k, n in enumerate(layers):
        wgt = 0.5 ** k
        total += n.at(x, y) * wgt
        weight += wgt
    return total / weight


def wave(x, width, terms):
    """A periodic profile: terms of (cycles across the width, amplitude, phase)."""
    return sum(a * math.sin(2 * math.pi * c * x / width + p) for c, a, p in terms)


class Picture:
    def __init__(self, name, w, h):
        self.name, self.w, self.h = name, w, h
        self.px = [[None] * w for _ in range(h)]

    def put(self, x, y, colour):
        if 0 <= y < self.h:
            self.px[y][x % self.w] = colour

    def text(self):
        colours = sorted({c for row in self.px for c in row if c is not None})
        if len(colours) > len(CHARS):
            raise SystemExit("%s: %d colours, more than a palette holds" % (self.name, len(colours)))
        key = {c: CHARS[k] for k, c in enumerate(colours)}
        out = [":palette %s" % self.name]
        out += ["%s %02x%02x%02x" % (key[c], *c) for c in colours]
        out.append("")
        out.append(":background %s palette=%s" % (self.name, self.name))
        for row in self.px:
            out.append("".join("." if c is None else key[c] for c in row))
        out.append("")
        return "\n".join(out)


def quantise(shades, t):
    t = min(0.999, max(0.0, t))
    return shades[int(t * len(shades))]


# ---------------------------------------------------------------- outdoors

def gradient():
    p = Picture("bgr_gradient", 2, 240)
    shades = ramp((58, 110, 206), (206, 232, 248), 48)
    for y in range(240):
        t = (y / 239) ** 0.8
        for x in range(2):
            p.put(x, y, quantise(shades, t))
    return p


def far_clouds():
    w = 832
    p = Picture("bgr_gaemclouds", w, 240)
    shades = ramp((176, 196, 232), (246, 248, 255), 10)
    noise = [Noise(11, w, 240, 64, 40), Noise(12, w, 240, 26, 20)]
    for x in range(w):
        top = 104 + wave(x, w, [(3, 22, 0.4), (7, 12, 1.9), (13, 6, 2.6), (26, 3, 0.1)])
        top = max(64, int(top))
        for y in range(top, 240):
            depth = (y - top) / max(1.0, 240 - top)
            t = 1 - depth * 0.7 + (fractal(noise, x, y) - 0.5) * 0.5
            p.put(x, y, quantise(shades, t))
    return p


def mushrooms(name, w, top, bottom, count, seed, cap, cap_shadow, stem, stem_shadow):
    p = Picture(name, w, 240)
    rng = random.Random(seed)
    step = w / count
    for k in range(count):
        cx = k * step + rng.uniform(0, step * 0.5)
        height = rng.uniform(0.55, 1.0) * (bottom - top - 6)
        radius = rng.uniform(9, 16) * (bottom - top) / 44
        stem_w = max(2, radius * 0.35)
        cap_y = bottom - height
        for y in range(int(cap_y), bottom + 1):
            for dx in range(-int(stem_w), int(stem_w) + 1):
                shade = stem_shadow if dx > stem_w * 0.3 else stem
                p.put(int(cx + dx), y, shade)
        cap_h = radius * 0.65
        for y in range(int(cap_y - cap_h), int(cap_y) + 2):
            half = radius * math.sqrt(max(0.0, 1 - ((cap_y - y) / cap_h) ** 2)) if y <= cap_y else radius
            for dx in range(-int(half), int(half) + 1):
                shade = cap_shadow if (y > cap_y - 1 or dx > half * 0.55) else cap
                p.put(int(cx + dx), max(top, y), shade)
    return p


def hills(name, w, top, bottom, terms, light, dark, seed):
    p = Picture(name, w, 240)
    noise = [Noise(seed, w, 240, 20, 12)]
    for x in range(w):
        crest = max(top, int(top + (bottom - top) * 0.45 + wave(x, w, terms)))
        for y in range(crest, bottom + 1):
            t = (y - crest) / max(1, bottom - crest)
            edge = y - crest < 2
            n = noise[0].at(x, y)
            p.put(x, y, light if edge else mix(light, dark, min(1.0, t * 0.8 + n * 0.3)))
    return p


def strips():
    out = []
    rows = [(142, 147), (146, 153), (150, 155), (156, 163), (164, 173), (172, 183), (184, 185), (186, 239)]
    greens = ramp((92, 150, 96), (52, 122, 44), len(rows))
    for k, (top, bottom) in enumerate(rows):
        w = 48
        p = Picture("bgr_hills1c%d" % (k + 1), w, 240)
        noise = Noise(40 + k, w, 240, 8, 4)
        base = greens[k]
        dark = mix(base, (24, 60, 24), 0.35)
        light = mix(base, (200, 230, 140), 0.25)
        for x in range(w):
            for y in range(top, bottom + 1):
                n = noise.at(x, y)
                colour = dark if n < 0.3 else light if n > 0.78 else base
                if k == len(rows) - 1 and y > 200:
                    colour = mix(colour, (60, 40, 24), min(1.0, (y - 200) / 30))
                    colour = tuple(int(c) // 8 * 8 for c in colour)
                p.put(x, y, colour)
        out.append(p)
    return out


def near_clouds(name, top, bottom, seed):
    w = 1280
    p = Picture(name, w, 240)
    rng = random.Random(seed)
    puffs = []
    for k in range(9):
        cx = k * w / 9 + rng.uniform(0, 60)
        base = bottom - rng.uniform(2, 12)
        for j in range(rng.randint(3, 5)):
            r = rng.uniform(10, 26)
            puffs.append((cx + j * r * 1.1 - 30, base - r * rng.uniform(0.3, 0.9), r))
    white, shade, under = (255, 255, 255), (228, 234, 248), (196, 206, 232)
    for y in range(top, bottom + 1):
        for x in range(w):
            inside = None
            for cx, cy, r in puffs:
                dx = min(abs(x - cx), w - abs(x - cx))
                d = (dx * dx + (y - cy) ** 2) / (r * r)
                if d <= 1:
                    inside = min(inside, d) if inside is not None else d
                    if y - cy > r * 0.45:
                        inside = max(inside, 2)
            if inside is None:
                continue
            p.put(x, y, white if inside < 0.6 else shade if inside <= 1 else under)
    return p


# ---------------------------------------------------------------- cave

def rocks():
    p = Picture("bgr_rocks", 96, 96)
    noise = [Noise(61, 96, 96, 24, 24), Noise(62, 96, 96, 8, 8)]
    shades = ramp((28, 22, 30), (86, 74, 78), 8)
    for y in range(96):
        for x in range(96):
            n = fractal(noise, x, y)
            crack = abs(noise[0].at(x, y) - 0.5) < 0.025
            p.put(x, y, shades[0] if crack else quantise(shades, n))
    return p


def vegetation():
    w, h = 323, 172
    p = Picture("bgr_vegetation", w, h)
    rng = random.Random(71)
    leaf, leaf_dark, leaf_light = (46, 92, 58), (30, 62, 42), (74, 128, 72)
    for k in range(17):
        x0 = k * w / 17 + rng.uniform(0, 8)
        length = rng.uniform(40, 150)
        for y in range(int(length)):
            sway = 3 * math.sin(y / 11 + k)
            x = int(x0 + sway)
            p.put(x, y, leaf_dark)
            p.put(x + 1, y, leaf)
            if y % 9 == 4:
                for dx in range(-3, 5):
                    p.put(x + dx, y, leaf_light if dx > 0 else leaf)
    for k in range(11):
        x0 = k * w / 11 + rng.uniform(0, 12)
        for j in range(5):
            a = math.radians(60 + j * 15)
            for r in range(int(rng.uniform(12, 28))):
                x = int(x0 + r * math.cos(a))
                y = int(h - 1 - r * math.sin(a))
                p.put(x, y, leaf if j % 2 else leaf_light)
                p.put(x, y + 1, leaf_dark)
    for x in range(w):
        p.put(x, 0, leaf_dark)
        p.put(x, h - 1, leaf_dark)
    return p


def wood(p, x0, x1, y0, y1, base, grain, edge, noise, along_x):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1):
            n = noise.at(x, y) if along_x else noise.at(y, x)
            on_edge = (y in (y0, y1)) if along_x else (x in (x0, x1 - 1))
            p.put(x, y, edge if on_edge else grain if n > 0.62 else base)


def logs():
    beam = Picture("bgr_logs1", 32, 240)
    wood(beam, 0, 32, 64, 80, (120, 80, 44), (92, 58, 30), (60, 36, 20), Noise(81, 32, 240, 16, 3), True)
    # Two posts a picture, the height of the view, with a brace between.
    back = Picture("bgr_logs2", 256, 240)
    noise = Noise(82, 240, 256, 40, 4)
    for k in range(2):
        x0 = 40 + k * 128
        wood(back, x0, x0 + 14, 0, 239, (104, 70, 40), (84, 54, 30), (48, 30, 18), noise, False)
        for t in range(0, 100):
            x, y = x0 + 14 + t, 150 - int(t * 0.6)
            for dy in range(5):
                back.put(x, y + dy, (48, 30, 18) if dy in (0, 4) else (92, 60, 34))
    return [beam, back]


# ---------------------------------------------------------------- fog

def fog(name, w, seed):
    p = Picture(name, w, 240)
    layers = [Noise(seed, w, 240, w / 8, 60), Noise(seed + 1, w, 240, w / 32, 20)]
    shades = ramp((0, 0, 0), (255, 255, 255), 24)
    for y in range(240):
        for x in range(w):
            n = fractal(layers, x, y)
            t = max(0.0, (n - 0.35) / 0.5)
            p.put(x, y, quantise(shades, t ** 1.5))
    return p


def main():
    pictures = [gradient(), far_clouds()]
    pictures.append(mushrooms("bgr_shrooms1a", 320, 100, 143, 5, 21, (170, 160, 200), (146, 136, 182),
                              (200, 196, 214), (176, 170, 196)))
    pictures.append(hills("bgr_hills1a", 400, 90, 143, [(2, 14, 0.3), (5, 6, 1.2), (11, 2, 2.0)],
                          (150, 186, 190), (124, 162, 176), 31))
    pictures.append(hills("bgr_hills1b", 400, 117, 143, [(3, 8, 2.2), (7, 3, 0.7)],
                          (118, 176, 128), (92, 150, 110), 32))
    pictures.append(mushrooms("bgr_shrooms1b", 320, 116, 143, 4, 22, (220, 96, 88), (184, 70, 68),
                              (236, 224, 200), (204, 190, 168)))
    pictures += strips()
    pictures.append(near_clouds("bgr_clouds1", 10, 72, 51))
    pictures.append(near_clouds("bgr_clouds2", 13, 73, 52))
    pictures += [rocks(), vegetation()] + logs()
    pictures += [fog("bgr_fog", 512, 91), fog("bgr_fog2", 784, 92)]
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write("# The level scenery: the sky, clouds, mushrooms, hills and ground strips\n")
        f.write("# outdoors, rocks, vegetation and logs underground, and the fog layers.\n")
        f.write("# Written by tools/art/scenery.py; change that and run it again.\n\n")
        f.write("\n".join(p.text() for p in pictures))


if __name__ == "__main__":
    main()
