#!/usr/bin/env python3
"""Writes the companion creature's art as character grids for render.py.

    mount.py OUT.txt

The creature's poses (standing and walking, full mouth, jumping, ducking,
the two licks, the pipe poses, running scared), the hatch, the egg and its
shards, and the tongue's tip and segment; the hero riding it is drawn by
tools/art/hero.py. Each figure is built from filled ellipses and boxes with
an outline where the fill meets transparency. The output is deterministic.
"""

import sys
W, H = 48, 32

def blank(w=W, h=H):
    return [['.'] * w for _ in range(h)]

def put(g, x, y, c):
    if 0 <= y < len(g) and 0 <= x < len(g[0]):
        g[y][x] = c

def ellipse(g, cx, cy, rx, ry, c):
    for y in range(len(g)):
        for x in range(len(g[0])):
            if ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1:
                g[y][x] = c

def rect(g, x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            put(g, x, y, c)

def outline(g, edge='k'):
    h, w = len(g), len(g[0])
    out = [row[:] for row in g]
    for y in range(h):
        for x in range(w):
            if g[y][x] != '.':
                continue
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                nx, ny = x + dx, y + dy
                if 0 <= nx < w and 0 <= ny < h and g[ny][nx] not in '.' + edge:
                    out[y][x] = edge
                    break
    return out

# Creature palette: k outline, g body, G light body, w belly, r saddle, R
# saddle light, o boots, e eye white, p pupil, m mouth, t tongue, s shell
# spots.
def creature(legs=0, mouth='closed', full=False, crouch=0, head_up=0, scared=False, shift=0):
    g = blank()
    cy = 19 + crouch
    # tail
    for i in range(7):
        ellipse(g, 6 - i * 0.6 + shift, cy - 1 + i * 0.4, 3 - i * 0.3, 2.2 - i * 0.2, 'g')
    # legs: two, stepping by frame
    for n, lx in enumerate((12, 21)):
        lift = 0
        if legs == 1:
            lift = 2 if n == 0 else 0
        elif legs == 2:
            lift = 0 if n == 0 else 2
        rect(g, lx + shift, 24 + crouch - lift, lx + 3 + shift, 29 - lift, 'g')
        rect(g, lx - 1 + shift, 29 - lift, lx + 4 + shift, 30 - lift, 'o')
    # body
    ellipse(g, 17 + shift, cy, 11, 7 - crouch * 0.5, 'g')
    ellipse(g, 19 + shift, cy + 3, 7, 3, 'w')
    # neck and head
    hy = 9 + crouch - head_up
    rect(g, 24 + shift, hy + 3, 28 + shift, cy, 'g')
    ellipse(g, 31 + shift, hy + 3, 7, 5 + (1 if full else 0), 'g')
    ellipse(g, 30 + shift, hy + 1, 4, 2, 'G')
    # snout
    if mouth == 'open':
        ellipse(g, 37 + shift, hy + 2, 5, 2.5, 'g')
        rect(g, 34 + shift, hy + 5, 42 + shift, hy + 6, 'm')
        ellipse(g, 37 + shift, hy + 8, 5, 1.6, 'g')
    else:
        ellipse(g, 37 + shift, hy + 4, 5 + (1 if full else 0), 3 + (1 if full else 0), 'g')
        rect(g, 38 + shift, hy + 6, 41 + shift, hy + 6, 'm')
    # eye
    ey = hy + 1
    rect(g, 31 + shift, ey - 1, 33 + shift, ey + 1, 'e')
    if scared:
        put(g, 32 + shift, ey - 1, 'p')
    else:
        put(g, 33 + shift, ey, 'p')
    # saddle
    rect(g, 12 + shift, cy - 7, 21 + shift, cy - 5, 'r')
    rect(g, 13 + shift, cy - 7, 20 + shift, cy - 7, 'R')
    # back spikes
    for sx in (8, 11, 24):
        put(g, sx + shift, cy - 7 + (1 if sx == 8 else 0), 's')
        put(g, sx + shift, cy - 8 + (1 if sx == 8 else 0), 's')
    return outline(g)

def egg(cracked):
    g = blank(16, 16)
    ellipse(g, 8, 8.5, 5, 7.5, 'w')
    for (x, y) in ((6, 4), (10, 7), (7, 11), (11, 12), (5, 9)):
        rect(g, x, y, x + 1, y + 1, 's')
    if cracked:
        for i, (x, y) in enumerate(((3, 8), (4, 7), (5, 8), (6, 7), (7, 8), (8, 7), (9, 8), (10, 7), (11, 8), (12, 7))):
            put(g, x, y, 'k')
    return outline(g)

def shard(n):
    g = blank(16, 16)
    pts = [((4, 4), (10, 6)), ((5, 5), (9, 10)), ((4, 6), (11, 9)), ((6, 4), (9, 11))][n]
    (x0, y0), (x1, y1) = pts
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if (x + y + n) % 5 != 0:
                put(g, x, y, 'w')
    put(g, (x0 + x1) // 2, (y0 + y1) // 2, 's')
    return outline(g)

def hatch(f):
    # 0-3 the shell rocks and splits, 4-6 the creature rises out, 7-8 it stands.
    g = blank()
    if f >= 4:
        c = creature(crouch=max(0, 3 - (f - 4)), mouth='open' if f in (6, 7) else 'closed')
        g = [row[:] for row in c]
        if f >= 7:
            return g
    # shell halves at the bottom centre (x 16 is the centre)
    spread = 0 if f < 3 else (f - 2) * 2
    lean = (-1, 1, -1, 0)[f] if f < 4 else 0
    for (cx, side) in ((16 - spread + lean, -1), (16 + spread + lean, 1)):
        for y in range(14, 32):
            for x in range(0, 48):
                dx, dy = (x + 0.5 - 16 - lean) / 7, (y + 0.5 - 24) / 9
                if dx * dx + dy * dy <= 1 and (f < 3 or (x - 16 - lean) * side >= 0) and (f < 4 or y >= 22):
                    put(g, x + (cx - 16 - lean), y, 'w')
    if f >= 2:
        for x in range(10, 23):
            put(g, x + lean, 22 + (x % 2), 'k')
    return outline(g)

def tongue(f):
    g = blank(8, 8)
    if f == 0:
        ellipse(g, 4, 4, 4, 3, 't')
        rect(g, 2, 3, 3, 3, 'T')
    else:
        rect(g, 0, 3, 7, 5, 't')
        rect(g, 0, 3, 7, 3, 'T')
    return g

def grid(g):
    return '\n'.join(''.join(r) for r in g)

out = []
out.append('''# Written by tools/art/mount.py. The companion creature in its poses (48 x 32, standing on the bottom
# row, facing right with its head on the right; one drawing for every
# colour, which is only handed on), its egg, the egg's shards, the hatch,
# the tongue's tip and segment.

:palette mount
k 102010
g 3ca040
G 7ad070
w f0f0e0
r b03020
R e06040
o c07020
e ffffff
p 101018
m 601818
s 2a7030
t e05070
T ff90a0
''')

def sprite(name, frames, pal='mount'):
    out.append(':sprite %s palette=%s' % (name, pal))
    for f in frames:
        out.append(':frame')
        out.append(grid(f))
    out.append('')

sprite('spr_draxle_normal', [creature(legs=i) for i in (0, 1, 2)])
sprite('spr_draxle_fullmouth', [creature(legs=i, full=True) for i in (0, 1, 2)])
sprite('spr_draxle_normal_jump', [creature(legs=1, head_up=1), creature(legs=2)])
sprite('spr_draxle_fullmouth_jump', [creature(legs=1, head_up=1, full=True), creature(legs=2, full=True)])
sprite('spr_draxle_idle', [creature(crouch=2), creature(crouch=2, mouth='open'), creature(crouch=2, full=True)])
sprite('spr_draxle_lick', [creature(mouth='open', head_up=2), creature(mouth='open', head_up=2, legs=1),
                           creature(mouth='open', head_up=2, legs=2)])
sprite('spr_draxle_lick_alt', [creature(crouch=2, mouth='open'), creature(crouch=3, mouth='open', shift=1)])
sprite('spr_draxle_normal_warp', [creature(legs=1, crouch=1)])
sprite('spr_draxle_fullmouth_warp', [creature(legs=1, crouch=1, full=True)])
sprite('spr_draxle_normal_scared', [creature(legs=i, mouth='open', scared=True) for i in (0, 1, 2)])
sprite('spr_draxle_hatch', [hatch(f) for f in range(9)])
sprite('spr_draxle_egg', [egg(False), egg(True)])
sprite('spr_draxle_egg_shard', [shard(n) for n in range(4)])
sprite('spr_draxle_tounge', [tongue(0), tongue(1)])


def main():
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
