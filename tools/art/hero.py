#!/usr/bin/env python3
"""Writes the hero's art as character grids for render.py.

    hero.py OUT.txt

Every pose of the hero (32 x 32, facing right, standing on the bottom row
with the middle of the figure on column 16; the ride is 32 x 48) is put
together from body parts: a drawn head (side, front or back view and their
expressions), a shirt with its belt, trousers, two-bone arms and legs
placed by their end points, gloves and boots. Parts are laid from the back
to the front; some front parts get a line where they cover an earlier one,
and the whole figure an outline where it meets transparency. The far arm
and leg are a shade darker than the near ones. The compact figures (the
crouch, the slides, the curled-up ball of rolls and somersaults) place the
same parts by hand.

All colours are rows of the hero palette's own column (spr_palette), so
the power-up palettes recolour every pose: the shirt's four rows and the
trousers' three are the ones the outfits change. The output is
deterministic.
"""

import math
import sys

W = H = 32
GROUND = 30  # the lowest row of the figure; its outline is row 31

# Materials: the palette letters for their dark, middle and light shade.
SHIRT = ("g", "h", "i")
SLEEVE = ("g", "i", "j")
TROUSERS = ("k", "l", "m")
BOOT = ("b", "b", "c")
OUTLINE = "a"

# Heads, twelve columns wide, the face on the right; "." is bare, the other
# letters are hero palette rows (c hair, e skin, n eye white, a pupil, b mouth).
HEADS = {
    "side": [
        "...bccccc...",
        "..bccccdddc.",
        ".bccccccccdc",
        "bcccccccccc.",
        "bccccceeeece",
        "bccceeeeenae",
        "bccedeeeenae",
        ".bcceeeeeeee",
        ".bbeeeeeebbf",
        "..beeeeeeee.",
    ],
    # Lookinb up: the eye at the top of its socket, the chin forward.
    "up": [
        "...bccccc...",
        "..bccccdddc.",
        ".bccccccccdc",
        "bcccccccccc.",
        "bccccceeenae",
        "bccceeeeenae",
        "bccedeeeeeee",
        ".bcceeeeeeee",
        ".bbeeeeeeebf",
        "..beeeeeeeee",
    ],
    # Eyes shut tibht (a hit, a pound's landinb).
    "squint": [
        "...bccccc...",
        "..bccccdddc.",
        ".bccccccccdc",
        "bcccccccccc.",
        "bccccceeeece",
        "bccceeeeeaae",
        "bccedeeeeeae",
        ".bcceeeeeeee",
        ".bbeeeeeeabf",
        "..beeeeeeee.",
    ],
    "front": [
        "...cccccc...",
        ".ccccddddcc.",
        "bccccccccccb",
        "bcceccccecbb",
        "bceeeeeeeecb",
        "bceaneenaecb",
        "bfeaneenaefb",
        ".efeeeeeefe.",
        "..eeebbeee..",
        "...eeeeee...",
    ],
    # Front view, mouth open wide (cheering, falling).
    "cheer": [
        "...cccccc...",
        ".ccccddddcc.",
        "bccccccccccb",
        "bcceccccecbb",
        "bceeeeeeeecb",
        "bceaneenaecb",
        "bfeaneenaefb",
        ".efeebbeefe.",
        "..eeebbeee..",
        "...eeeeee...",
    ],
    # Front view, eyes crossed out (the lost life).
    "dazed": [
        "...cccccc...",
        ".ccccddddcc.",
        "bccccccccccb",
        "bcceccccecbb",
        "bceeeeeeeecb",
        "bcaeaeeaeacb",
        "bfeaeeeeaefb",
        ".eaeabbaeae.",
        "..eeebbeee..",
        "...eeeeee...",
    ],
    # Front view, eyes squeezed shut, mouth open (a hit).
    "ouch": [
        "...cccccc...",
        ".ccccddddcc.",
        "bccccccccccb",
        "bcceccccecbb",
        "bceeeeeeeecb",
        "bcaaeeeeaacb",
        "bfeeaeeaeefb",
        ".efaebbeaee.",
        "..eeebbeee..",
        "...eeeeee...",
    ],
    "back": [
        "...cccccc...",
        ".ccccddddcc.",
        "bccccccccccb",
        "bccccccccccb",
        "bccccccccccb",
        "bbccccccccbb",
        "ebccccccccbe",
        ".ebbccccbbe.",
        "..eebbbbee..",
        "...eeeeee...",
    ],
}
HEAD_W, HEAD_H = 12, 10


class Figure:
    """A 32 x 32 drawing made of parts; each pixel remembers its part."""

    def __init__(self, h=H):
        self.colour = {}
        self.part = {}
        self.count = 0
        self.h = h

    def lay(self, pixels, line=None, over=None):
        """Puts a part (a dict of (x, y) -> letter) over the drawing. With a
        line colour, the earlier parts' pixels next to it take that colour."""
        self.count += 1
        pid = self.count
        if line:
            for (x, y) in pixels:
                for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                    q = (nx, ny)
                    if q not in pixels and q in self.part and (over is None or self.part[q] in over):
                        self.colour[q] = line
        for q, c in pixels.items():
            if 0 <= q[0] < W and 0 <= q[1] < self.h:
                self.colour[q] = c
                self.part[q] = pid
        return pid

    def rows(self, mirror=False):
        h = self.h
        grid = [["."] * W for _ in range(h)]
        for (x, y), c in self.colour.items():
            grid[y][x] = c
        out = [row[:] for row in grid]
        for y in range(h):
            for x in range(W):
                if grid[y][x] != ".":
                    continue
                for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                    if 0 <= nx < W and 0 <= ny < h and grid[ny][nx] != ".":
                        out[y][x] = OUTLINE
                        break
        if mirror:
            out = [row[::-1] for row in out]
        return ["".join(r) for r in out]


# ---------------------------------------------------------------------------
# Shapes

def capsule(p, q, r):
    """The pixels within r of the segment p-q (pixel centres)."""
    (x0, y0), (x1, y1) = p, q
    dx, dy = x1 - x0, y1 - y0
    n = dx * dx + dy * dy
    out = set()
    for y in range(int(min(y0, y1) - r - 1), int(max(y0, y1) + r + 2)):
        for x in range(int(min(x0, x1) - r - 1), int(max(x0, x1) + r + 2)):
            t = 0 if n == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / n))
            ex, ey = x0 + t * dx - x, y0 + t * dy - y
            if ex * ex + ey * ey <= r * r:
                out.add((x, y))
    return out


def disc(cx, cy, r):
    return capsule((cx, cy), (cx, cy), r)


def box(x0, y0, x1, y1):
    return {(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)}


def shade(mask, material, far=False):
    """Light from above and in front: a pixel with nothing of its part above
    it is light, one with nothing behind it or below it dark. The far limbs
    are a shade darker."""
    dark, mid, light = material
    if far:
        dark, mid, light = dark, dark, mid
    out = {}
    for (x, y) in mask:
        if (x - 1, y) not in mask or (x, y + 1) not in mask:
            out[(x, y)] = dark
        elif (x, y - 1) not in mask or (x + 1, y) not in mask:
            out[(x, y)] = light
        else:
            out[(x, y)] = mid
    return out


def knee(hip, foot, upper, lower, forward):
    """The middle joint of a limb from hip to foot with bones of the given
    lengths, bent towards forward (+1 right, -1 left)."""
    (x0, y0), (x1, y1) = hip, foot
    dx, dy = x1 - x0, y1 - y0
    d = math.hypot(dx, dy)
    if d < 1e-6:
        return (x0 + forward * upper, y0)
    d = min(d, upper + lower - 1e-6)
    a = (upper * upper - lower * lower + d * d) / (2 * d)
    h = math.sqrt(max(0.0, upper * upper - a * a))
    ux, uy = dx / math.hypot(dx, dy), dy / math.hypot(dx, dy)
    mx, my = x0 + ux * a, y0 + uy * a
    # Of the two perpendiculars, the one pointing towards forward.
    px, py = -uy, ux
    if px * forward < 0 or (abs(px) < 1e-9 and py > 0):
        px, py = -px, -py
    return (mx + px * h, my + py * h)


# ---------------------------------------------------------------------------
# Parts

def head(view, x, y):
    rows = HEADS[view]
    out = {}
    for j, row in enumerate(rows):
        for i, c in enumerate(row):
            if c != ".":
                out[(x + i, y + j)] = c
    return out


def torso(x, top, bottom, lean=0, wide=9, buckle=True, front=False):
    """The shirt from top to bottom (the belt is its last row), x its left
    column at the bottom; lean moves the top forward by that many pixels."""
    mask = set()
    h = bottom - top
    for y in range(top, bottom + 1):
        shift = round(lean * (bottom - y) / max(1, h))
        inset = 1 if y == top else 0
        for i in range(inset, wide - inset):
            mask.add((x + shift + i, y))
    out = shade(mask, SHIRT)
    # The shirt's front highlight and the belt with its buckle.
    for (px, py) in mask:
        if py == bottom:
            out[(px, py)] = "b"
    right = max(px for (px, py) in mask if py == bottom)
    if buckle:
        out[(x + wide // 2 if front else right - 2, bottom)] = "q"
    top_row = sorted(px for (px, py) in mask if py == top)
    if len(top_row) > 3:
        out[(top_row[-2], top)] = "j"
    return out


def leg(hip, foot, far=False, toe=1, length=(3.2, 3.2), bend=None):
    k = knee(hip, foot, length[0], length[1], bend if bend is not None else (toe or 1))
    mask = capsule(hip, k, 1.6) | capsule(k, foot, 1.5)
    out = shade(mask, TROUSERS, far)
    # The boot: three rows at the foot, the toe forward.
    fx, fy = round(foot[0]), round(foot[1])
    boot = box(fx - 1, fy - 1, fx + 1, fy + 1) | box(fx + toe * 2, fy, fx + toe * 2, fy + 1)
    if toe:
        boot |= box(fx + toe * 3, fy + 1, fx + toe * 3, fy + 1)
    b = shade(boot, BOOT, far)
    for q in boot:
        if q[1] == fy + 1:
            b[q] = "b"
    out.update(b)
    return out


def arm(shoulder, hand, far=False, bend=-1, length=(2.7, 2.7), glove=True):
    e = knee(shoulder, hand, length[0], length[1], bend)
    mask = capsule(shoulder, e, 1.2) | capsule(e, hand, 1.1)
    out = shade(mask, SLEEVE, far)
    for q in mask:
        if math.hypot(q[0] - hand[0], q[1] - hand[1]) < 1.3 and glove:
            out[q] = "o" if far else "n"
    if glove:
        hx, hy = round(hand[0]), round(hand[1])
        for q in box(hx - 1, hy - 1, hx, hy):
            out[q] = "o" if far else "n"
        out[(hx - 1, hy)] = "o"
    return out


def hips(x, y, wide=8):
    return shade(box(x, y, x + wide - 1, y + 1), TROUSERS)


# ---------------------------------------------------------------------------
# Poses

class Pose:
    """Where the parts go, as offsets from the standing pose: the body moved
    by (dx, dy), the head by head, the shirt's top leaning forward by lean;
    hands relative to their shoulders and feet relative to their hips (a
    foot never goes below the ground row). The view is the head's: "side"
    and its variants face right, "front" and its variants face the viewer
    (shoulders and hips spread to both sides), "back" turns away."""

    def __init__(self, **kw):
        self.dx = 0
        self.dy = 0
        self.view = "side"
        self.head = (0, 0)
        self.lean = 0
        self.tall = 6  # rows of shirt, the belt included
        self.near_hand = (1, 5)
        self.far_hand = (-1, 5)
        self.near_foot = (1, 6)
        self.far_foot = (-1, 6)
        self.near_bend = -1
        self.far_bend = -1
        self.toe = 1
        self.hand = None  # a drawn hand (see HANDS) at the near hand
        self.swoosh = None  # rows of a spin's swoosh, see SWOOSH
        self.mirror = False
        self.__dict__.update(kw)

    def with_(self, **kw):
        d = dict(self.__dict__)
        d.update(kw)
        return Pose(**d)


FACING_VIEWER = ("front", "cheer", "dazed", "ouch", "back")

# Hand signs, held out in front at the near hand (x, y the hand's centre).
HANDS = {
    "rock": ["onn.",
             "onnn",
             "onnn",
             ".oo."],
    "paper": [".n.n",
              "nnnn",
              "onnn",
              "onnn",
              ".oo."],
    "scissors": ["n..n",
                 "n.n.",
                 "onn.",
                 "onnn",
                 ".oo."],
}


def add(a, b):
    return (a[0] + b[0], a[1] + b[1])


def draw(p):
    f = Figure()
    # The standing skeleton: head rows 6..15, shirt 16..21, belt 22, hips
    # 23..24, boots on the ground row.
    x0, y0 = 11 + p.dx, 16 + p.dy
    belt = y0 + p.tall
    hip_y = belt + 1
    if p.view in FACING_VIEWER:
        near_sh, far_sh = (x0 + 8, y0 + 1), (x0, y0 + 1)
        near_hip, far_hip = (x0 + 6, hip_y), (x0 + 2, hip_y)
        toe = 0
    else:
        near_sh, far_sh = (x0 + 6 + p.lean, y0 + 1), (x0 + 2 + p.lean, y0 + 1)
        near_hip, far_hip = (x0 + 5, hip_y), (x0 + 4, hip_y)
        toe = p.toe

    def foot(hip, rel):
        x, y = add(hip, rel)
        return (x, min(y, GROUND - 1))

    front = p.view in FACING_VIEWER
    # Knees bend forward, or outwards when facing the viewer.
    far_leg = leg(far_hip, foot(far_hip, p.far_foot), far=not front, toe=toe, bend=-1 if front else None)
    near_leg = leg(near_hip, foot(near_hip, p.near_foot), toe=toe)
    far_arm = arm(far_sh, add(far_sh, p.far_hand), far=not front, bend=p.far_bend)
    near_arm = arm(near_sh, add(near_sh, p.near_hand), bend=p.near_bend, glove=p.hand is None)

    # In profile the far arm is behind everything and the near arm in front
    # of everything. Facing the viewer (or turned away) both arms hang over
    # the shirt's sides with a line where they cover it, in front of the
    # head when facing the viewer, behind it when turned away.
    if not front:
        f.lay(far_arm)
    back = f.lay(far_leg)
    f.lay(hips(x0 + 1, belt + 1))
    f.lay(near_leg, OUTLINE, over={back})
    body = f.lay(torso(x0, y0, belt, p.lean, buckle=p.view != "back", front=front))
    head_part = head(p.view, x0 - 1 + p.lean + p.head[0], y0 - HEAD_H + p.head[1])
    if p.view == "back":
        f.lay(far_arm, OUTLINE, over={body})
        f.lay(near_arm, OUTLINE, over={body})
        f.lay(head_part)
    elif front:
        f.lay(head_part)
        f.lay(far_arm, OUTLINE, over={body})
        f.lay(near_arm, OUTLINE, over={body})
    else:
        f.lay(head_part)
        f.lay(near_arm)
    if p.hand:
        hx, hy = add(near_sh, p.near_hand)
        f.lay(grid_part(HANDS[p.hand], round(hx) - 1, round(hy) - 2), OUTLINE)
    if p.swoosh is not None:
        swoosh(f, p.swoosh, y0 + 3)
    return f.rows(p.mirror)


def grid_part(rows, x, y):
    return {(x + i, y + j): c for j, row in enumerate(rows) for i, c in enumerate(row) if c != "."}


def swoosh(f, k, y):
    """A spin's air: a ring of light around the waist, its bright part
    travelling round."""
    ring = [(round(16 + 11 * math.cos(a * math.pi / 8)), round(y + 2.5 * math.sin(a * math.pi / 8)))
            for a in range(16)]
    for n, q in enumerate(ring):
        lit = (n - 2 * k) % 16
        if lit < 6 and q not in f.colour:
            f.colour[q] = "n" if lit < 2 else "o"
            f.part[q] = -1


# ---------------------------------------------------------------------------
# Compact figures: the crouch, the slides, the ball of a roll.

def ball(angle, cx=16, cy=22, r=6.5, view="side"):
    """The hero curled up: a round back, the head tucked at the angle (in
    degrees, 0 to the right, clockwise), knees and boots a third further
    round, the gloves over the knees."""
    f = Figure()
    a = math.radians(angle)

    def at(turn, dist):
        return (cx + dist * math.cos(a + math.radians(turn)), cy + dist * math.sin(a + math.radians(turn)))

    body = disc(cx, cy, r)
    shirt = shade(body, SHIRT)
    f.lay(shirt)
    # The thighs, pulled up to the chest, from the seat to the knees.
    seat, knees = at(200, r - 2.5), at(120, r - 2)
    f.lay(shade(capsule(seat, knees, 2.3) & body, TROUSERS), OUTLINE)
    # Head: a round of hair, the face turned in towards the knees, one eye.
    hx, hy = at(0, r - 1.5)
    headm = disc(hx, hy, 4.0)
    fx, fy = at(70, r + 2)
    dist = math.hypot(fx - hx, fy - hy)
    face = {}
    for q in headm:
        inward = ((q[0] - hx) * (fx - hx) + (q[1] - hy) * (fy - hy)) / dist
        face[q] = "e" if inward > 0.8 else ("d" if (q[0], q[1] - 1) not in headm else "c")
    ux, uy = (fx - hx) / dist, (fy - hy) / dist
    eye = (round(hx + 2 * ux - uy), round(hy + 2 * uy + ux))
    if eye in face:
        face[eye] = "a"
    f.lay(face, OUTLINE)
    # Boots and gloves.
    for turn, dist, part in ((140, r, BOOT), (175, r - 0.5, BOOT)):
        bx, by = at(turn, dist)
        f.lay(shade(disc(bx, by, 1.8), part), OUTLINE)
    gx, gy = at(95, r - 1)
    f.lay({q: "n" for q in disc(gx, gy, 1.3)}, OUTLINE)
    return f.rows()


def crouch(depth, holding=False):
    """The crouch, depth 0 (knees bent) to 2 (down on the heels, the head
    low enough to pass under a block)."""
    drop = (3, 7, 11)[depth]
    f = Figure()
    x0, y0 = 11, 16 + drop
    hip = (x0 + 4, min(29, 23 + drop))
    feet = [(x0 + 2, 29), (x0 + 6, 29)]
    far = f.lay(leg(hip, feet[0], far=True, length=(4, 4)))
    torso_bottom = min(28, y0 + 6 - depth)
    f.lay(torso(x0, y0, torso_bottom, lean=0))
    f.lay(leg((hip[0] + 1, hip[1]), (feet[1][0] + 1, feet[1][1]), length=(4.5, 4)), OUTLINE, over={far})
    f.lay(head("side", x0 - 1, y0 - HEAD_H + 1))
    sh = (x0 + 6, y0 + 1)
    hand = (x0 + 11, y0 + 2) if holding else (x0 + 9, y0 + 4)
    f.lay(arm(sh, hand, bend=-1))
    return f.rows()


def slide(k):
    """Sitting on a slope, legs out in front, leaning back on one arm."""
    f = Figure()
    hip = (14, 27)
    f.lay(arm((13, 21), (9, 28), far=True, length=(3.5, 3.5)))
    back = f.lay(leg(hip, (22, 28), far=True, length=(4, 4.5)))
    f.lay(leg((hip[0] + 1, hip[1] - 1), (24, 27 - k), length=(4.5, 4.5)), OUTLINE, over={back})
    f.lay(torso(10, 19, 26, lean=-1))
    f.lay(head("side", 8, 10))
    f.lay(arm((16, 21), (20, 22 - k), length=(3, 3)))
    return f.rows()


def coolslide(k):
    """A slide on the back, feet first, low under the small box: frame 0
    going down, then three of the slide itself."""
    f = Figure()
    low = 0 if k == 0 else 1
    hip = (16, 27 + low)
    f.lay(arm((11, 23 + low), (6, 28), far=True, length=(3, 3.5)))
    back = f.lay(leg(hip, (24, 29), far=True, length=(4, 4.5)))
    f.lay(leg((hip[0] + 1, hip[1]), (26, 28 - (k % 2)), length=(4.5, 4.5)), OUTLINE, over={back})
    body = capsule((11, 23 + low), (16, 26 + low), 3)
    f.lay(shade(body, SHIRT))
    f.lay(head("side", 1 + low, 13 + low * 2 + (1 if k == 3 else 0)))
    f.lay(arm((13, 23 + low), (19, 21 + low - (k % 2)), length=(3.5, 3)))
    return f.rows()


def rider(f):
    """Riding the companion creature (32 x 48, the seat on row 28 over the
    creature's saddle): upright (frames 0 and 2) or crouched forward (1 and
    3, which waves), the near leg over the creature's side, the hand
    forward on its neck."""
    g = Figure(48)
    low = f in (1, 3)
    x0, y0 = 11, 21 + (3 if low else 0)
    belt = 27
    lean = 2 if low else 0
    hip = (x0 + 5, 28)
    g.lay(arm((x0 + 2 + lean, y0 + 1), (x0 + 10, y0 + 4), far=True, length=(3.5, 3.5)))
    g.lay(hips(x0 + 1, belt + 1))
    g.lay(torso(x0, y0, belt, lean))
    g.lay(leg(hip, (x0 + 8, 36), length=(4.5, 5)), OUTLINE)
    g.lay(head("side", x0 - 1 + lean, y0 - HEAD_H))
    hand = (x0 + 13, y0 - 6) if f == 3 else (x0 + 11, y0 + 4)
    g.lay(arm((x0 + 6 + lean, y0 + 1), hand, bend=1 if f == 3 else -1, length=(3.5, 3.5)))
    return g.rows()


def wallslide():
    """Clinging to a wall on the right while sliding down it: both gloves
    flat on the wall, the near boot's toe against it, leaning out."""
    return draw(Pose(dx=-1, lean=-1, near_hand=(6, -3), far_hand=(6, 2), near_bend=-1, far_bend=-1,
                     near_foot=(3, 4), far_foot=(-1, 5)))


# ---------------------------------------------------------------------------
# Sprites

POSES = {}


def sprite(name, frames):
    """A sprite's frames: poses, or rows already drawn."""
    POSES[name] = frames


def walk(k, n=8, stride=3.5, lift=2.0, swing=2.5, phase=0.0):
    t = 2 * math.pi * k / n + phase

    def foot(ph):
        s, c = math.sin(ph), math.cos(ph)
        return (stride * s, 6 - lift * max(0.0, c))

    bob = 1 if abs(math.sin(t)) > 0.7 else 0
    return dict(dy=bob, near_foot=foot(t), far_foot=foot(t + math.pi),
                near_hand=(swing * math.sin(t + math.pi), 5), far_hand=(swing * math.sin(t), 5))


HOLD = dict(near_hand=(5, 1), far_hand=(5, 1), near_bend=1, far_bend=1)


def held(p):
    """The same pose with both arms out in front, carrying."""
    return p.with_(**HOLD)


def run(k):
    # Frame 2 is also the leap of a running jump: legs spread wide.
    w = walk(k, n=4, stride=4.5, lift=3, phase=math.pi / 2)
    t = 2 * math.pi * k / 4 + math.pi / 2
    w["near_hand"] = (3 * math.sin(t + math.pi) + 1, 2)
    w["far_hand"] = (3 * math.sin(t) + 1, 2)
    w["near_bend"] = w["far_bend"] = -1
    return Pose(lean=1, head=(1, 0), **w)


# The airborne poses: rising (a knee up, a fist up), level (both knees
# tucked) and falling (legs reaching down, arms out).
JUMP = [
    Pose(dy=-1, near_foot=(3, 3), far_foot=(-1, 6), near_hand=(2, -6), far_hand=(-3, 3)),
    Pose(dy=-1, near_foot=(3, 4), far_foot=(-2, 4), near_hand=(4, -1), far_hand=(-4, 0)),
    Pose(near_foot=(2, 6), far_foot=(-2, 5), near_hand=(4, -3), far_hand=(-4, -3), view="side"),
]
JUMP_FRONT = [
    Pose(view="front", dy=-1, near_foot=(1, 3), far_foot=(-1, 6), near_hand=(2, -6), far_hand=(-2, 4)),
    Pose(view="front", dy=-1, near_foot=(1, 4), far_foot=(-1, 4), near_hand=(3, -1), far_hand=(-3, -1)),
    Pose(view="cheer", near_foot=(1, 6), far_foot=(-1, 6), near_hand=(3, -4), far_hand=(-3, -4)),
]

FRONT = Pose(view="front", near_hand=(1, 5), far_hand=(-1, 5), near_foot=(0, 6), far_foot=(0, 6))

sprite("spr_tobbin_stand", [Pose()])
sprite("spr_tobbin_stand_hold", [held(Pose())])
sprite("spr_tobbin_walk", [Pose(**walk(k)) for k in range(8)])
sprite("spr_tobbin_walk_hold", [held(Pose(**walk(k))) for k in range(8)])
sprite("spr_tobbin_run", [run(k) for k in range(4)])
sprite("spr_tobbin_turn", [FRONT.with_(near_hand=(3, 3), far_hand=(-3, 3), near_foot=(1, 6), far_foot=(-1, 6))])
sprite("spr_tobbin_skid", [Pose(view="squint", dx=1, lean=2, head=(1, 1), dy=1, near_foot=(3, 5), far_foot=(-6, 5),
                                near_hand=(5, 2), far_hand=(4, 3), near_bend=1, far_bend=1)])
sprite("spr_tobbin_jump_start", [
    Pose(dy=1, near_foot=(1, 5), far_foot=(-1, 5), near_hand=(-2, 4), far_hand=(-3, 4)),
    Pose(dy=2, near_foot=(2, 4), far_foot=(-1, 4), near_hand=(-3, 3), far_hand=(-4, 3), lean=1),
    Pose(dy=-1, near_foot=(1, 6), far_foot=(-1, 6), near_hand=(2, -5), far_hand=(1, -4)),
])
sprite("spr_tobbin_jump", JUMP)
sprite("spr_tobbin_jump_hold", [held(p) for p in JUMP])
# Steering round in the air: three frames turned nearly all the way, then
# three of the middle of the turn, facing the viewer.
sprite("spr_tobbin_jump_turn", [p.with_(near_hand=(-4, 3), far_hand=(-5, 1), head=(-1, 0)) for p in JUMP] + JUMP_FRONT)
sprite("spr_tobbin_duck", [crouch(d) for d in range(3)])
sprite("spr_tobbin_duck_hold", [crouch(d, holding=True) for d in range(3)])
sprite("spr_tobbin_lookup", [Pose(head=(0, 0), near_hand=(1, 5)), Pose(view="up"),
                             Pose(view="up", head=(-1, 0), lean=-1, near_hand=(0, 5))])
sprite("spr_tobbin_kick", [
    Pose(near_foot=(-2, 3), far_foot=(0, 6), near_hand=(3, 2), far_hand=(-3, 3)),
    Pose(near_foot=(7, 2), far_foot=(-1, 6), near_hand=(-3, 2), far_hand=(-4, 1), lean=-1, head=(-1, 0)),
    Pose(near_foot=(4, 5), far_foot=(-1, 6), near_hand=(-1, 4), far_hand=(-2, 4)),
])
sprite("spr_tobbin_shoot", [
    Pose(near_hand=(-4, -2), far_hand=(2, 3), near_foot=(2, 6), far_foot=(-2, 6), lean=-1),
    Pose(near_hand=(7, -1), far_hand=(-3, 3), near_foot=(3, 6), far_foot=(-2, 6), lean=1, head=(1, 0)),
    Pose(near_hand=(6, 2), far_hand=(-2, 4), near_foot=(2, 6), far_foot=(-2, 6)),
])
sprite("spr_tobbin_slide", [slide(k) for k in range(2)])
sprite("spr_tobbin_coolslide", [coolslide(k) for k in range(4)])
sprite("spr_tobbin_roll", [ball(45 * k) for k in range(8)])
# The feather's spin, feet on the bottom row: a whole turn in eight frames
# (right, facing the viewer, left, from behind), arms out, in a ring of air.
SPIN_VIEWS = [("side", False), ("side", False), ("front", False), ("front", False),
              ("side", True), ("side", True), ("back", False), ("back", False)]
sprite("spr_tobbin_spin", [Pose(view=v, mirror=m, near_hand=(5, -1), far_hand=(-5, -1), near_bend=1, far_bend=-1,
                                near_foot=(1, 6), far_foot=(-1, 6), swoosh=k) for k, (v, m) in enumerate(SPIN_VIEWS)])
sprite("spr_tobbin_wallslide", [wallslide()])
sprite("spr_tobbin_ride", [rider(f) for f in range(4)])
# The ground pound: a tuck, a somersault, and the drop (the last frame is
# held while falling): knees up, fists over the head, eyes shut.
sprite("spr_tobbin_groundpound",
       [Pose(dy=-1, near_foot=(3, 3), far_foot=(1, 4), near_hand=(3, 1), far_hand=(2, 1))] +
       [ball(45 * k, cy=20) for k in range(1, 8)] +
       [Pose(view="front", dy=-2, near_foot=(1, 3), far_foot=(-1, 3), near_hand=(2, -5), far_hand=(-2, -5)),
        Pose(view="squint", dy=-2, near_foot=(2, 2), far_foot=(0, 3), near_hand=(1, -7), far_hand=(-1, -6),
             near_bend=1)])
# The level's start: facing the viewer, a wave, then turned to go.
WAVE = FRONT.with_(near_hand=(3, -6), near_bend=1)
sprite("spr_tobbin_levelstart", [FRONT.with_(dy=2, near_foot=(1, 4), far_foot=(-1, 4)), FRONT, WAVE,
                                 WAVE.with_(near_hand=(5, -5), view="cheer"), WAVE, Pose()])
# The level's end: a hop for joy with both arms up, landing, then the hand
# held out for the game of hands.
HOP = [0, -2, -4, -5, -4, -2, 1, 0]
sprite("spr_tobbin_star", [FRONT.with_(view="cheer" if 0 < k < 6 else "front", dy=h,
                                       near_hand=(3, -6) if 0 < k < 6 else (1, 5),
                                       far_hand=(-3, -6) if 0 < k < 6 else (-1, 5),
                                       near_foot=(1, 4) if k == 6 else (0, 6), far_foot=(-1, 4) if k == 6 else (0, 6))
                           for k, h in enumerate(HOP[:7])] + [Pose(near_hand=(7, 2), near_bend=1)])
sprite("spr_tobbin_roshambo", [Pose(near_hand=(7, 2), near_bend=1, hand=h) for h in ("rock", "paper", "scissors")])
# A hit: thrown back, arms flung up, eyes shut (played in a loop).
sprite("spr_tobbin_knockback", [FRONT.with_(view="ouch", head=(0, 1 - k % 2), near_hand=(3, -6 + k), far_hand=(-3, -5 - k),
                                            near_foot=(1, 5), far_foot=(-1, 6)) for k in range(3)])
# The lost life, facing the viewer with crossed-out eyes, arms flailing in
# turn while the body tumbles.
sprite("spr_tobbin_dead", [FRONT.with_(view="dazed", near_hand=(3, -6) if k % 2 == 0 else (4, -2),
                                       far_hand=(-4, -2) if k % 2 == 0 else (-3, -6),
                                       near_foot=(1, 5), far_foot=(-1, 6) if k < 2 else (-1, 5)) for k in range(4)])
# Into a door, seen from behind (frame 0 is the one shown).
sprite("spr_tobbin_warp", [FRONT.with_(view="back", near_hand=(1, 5 - (k % 2)), far_hand=(-1, 5 - ((k + 1) % 2)))
                           for k in range(4)])
def grid_text(rows):
    return "\n".join(rows)


HEADER = """# Written by tools/art/hero.py. The hero in every pose (32 x 32, facing
# right, feet on the bottom row), in the hero palette's own column: the
# power-up palettes of spr_palette recolour the shirt and the trousers.
"""


def main():
    out = [HEADER]
    for name, poses in POSES.items():
        out.append(":sprite %s palette=hero" % name)
        for p in poses:
            out.append(":frame")
            out.append(grid_text(draw(p) if isinstance(p, Pose) else p))
        out.append("")
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
