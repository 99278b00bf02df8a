#!/usr/bin/env python3
"""Writes the showcase rooms of the sample user level (content/levels/sample):
room 1, a walk from left to right through themed stretches that place the
level objects the built-in levels leave out, and room 2, a flooded room with
the tide, the lava and the mount. Each room is a grid of 16 x 16 cells for
its ground and a list of placed objects; the script writes room<N>.zttls and
room<N>_0.ztobj and the rooms' sections of info.ztnfo.

    tools/sample_level.py [LEVEL_FOLDER]

The ground uses the game's own tile set fv_solid (the level loader knows it
by that name), cut the way the wall builder reads it: edge and corner cells
make walls, the top cell of a run a ledge, the slope cells their slopes.
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.join(HERE, "..", "content")
SOLID, SEMI = 8, 15
ROWS = 15
FLOOR = 13  # the top row of the ground


def qblock_kinds():
    """The objects whose records carry a sprout line: obj_qblock and its direct children."""
    manifest = json.load(open(os.path.join(CONTENT, "manifest.json")))
    kinds = {"obj_qblock"}
    for o in manifest["objects"]:
        if o.get("parent") == "obj_qblock":
            kinds.add(o["name"])
    return kinds, set(manifest["level_objects"])


class Room:
    def __init__(self, columns):
        self.columns = columns
        self.grid = [["." for _ in range(columns)] for _ in range(ROWS)]
        self.ledges = []
        self.objects = []

    def ground(self, c0, c1, top=FLOOR):
        for c in range(c0, c1):
            for r in range(top, ROWS):
                self.grid[r][c] = "#"

    def pit(self, c0, c1):
        for c in range(c0, c1):
            for r in range(ROWS):
                self.grid[r][c] = "."

    def cell(self, c, r, kind):
        self.grid[r][c] = kind

    def ledge(self, c0, c1, r):
        for c in range(c0, c1):
            self.ledges.append((c, r))

    def put(self, name, x, y, sprout=None):
        self.objects.append((name, x, y, sprout))

    def filled(self, c, r):
        if c < 0 or c >= self.columns or r >= ROWS:
            return True
        if r < 0:
            return False
        return self.grid[r][c] != "."

    def tiles(self):
        out = []
        slope_cells = {"/": (0, 80), "\\": (16, 80), "r": (32, 80), "R": (48, 80), "l": (64, 80), "L": (80, 80),
                       "i": (0, 128), "j": (16, 128), "k": (32, 128), "K": (48, 128), "m": (64, 128),
                       "M": (80, 128), "B": (0, 272)}
        for r in range(ROWS):
            for c in range(self.columns):
                k = self.grid[r][c]
                if k == ".":
                    continue
                if k == "#":
                    west, east = self.filled(c - 1, r), self.filled(c + 1, r)
                    north, south = self.filled(c, r - 1), self.filled(c, r + 1)
                    left = 16 if west and east else 0 if east else 32 if west else 48
                    top = 16 if not north and south else 32 if north and south else 48 if north else 64
                else:
                    left, top = slope_cells[k]
                out.append(("tileset0", c * 16, r * 16, left, top, SOLID))
        for c, r in self.ledges:
            out.append(("tileset0", c * 16, r * 16, 16, 16, SEMI))
        return out


def showcase():
    """Room 1: the stretches, each about a screen or two wide."""
    room = Room(560)  # 8960 pixels
    room.ground(0, 560)
    put = room.put
    ground_y = FLOOR * 16  # 208

    # --- 0: the start, a checkpoint's front post; a checkpoint at the start
    # of each later stretch.
    put("obj_checkpoint_front", 240, ground_y)
    for x in (1488, 2288, 3184, 4128, 4640, 5136, 6048, 7920):
        put("obj_checkpoint", x + 8, ground_y)

    # --- 1: item blocks and their kinds (x 320 .. 1440). Blocks at y 144, as in
    # the built-in levels: 48 pixels of room under them.
    x = 320
    for name, sprout in [("obj_qblock", 1), ("obj_qblock_multicoin", -1), ("obj_qblock_brick", 2),
                         ("obj_qblock_flip", 3), ("obj_qblock", -10), ("obj_qblock", -11), ("obj_qblock", -12),
                         ("obj_qblock", -13), ("obj_qblock", -14), ("obj_qblock", -2)]:
        put(name, x, 144, sprout)
        x += 48
    put("obj_qblock_hidden", 800, 144)
    put("obj_qblock_empty", 848, 144)
    put("obj_qblock_triple_hidden", 896, 144)
    put("obj_qblock_triple_empty", 976, 144)
    put("obj_brick", 1040, 144)
    put("obj_flipblock", 1056, 144)
    put("obj_thumpablock", 1072, 144)
    put("obj_noteblock_hidden", 1120, 176)
    put("obj_blockbumper", 1104, 128)
    # The beanstalk block: its vine grows from the block to the top.
    put("obj_qblock", 1168, 144, -16)
    put("obj_beanstalk", 1200, 192)
    # Coins of every kind.
    put("obj_coin_hidden", 1248, 160)
    put("obj_coinring", 1296, 128)
    put("obj_coinstack", 1328, 192)
    put("obj_coinchange", 1360, 160)
    put("obj_coincreator", 1392, 160)
    put("obj_jadegem", 1424, 144)

    # --- 2: the switch colours and their platforms (x 1520 .. 2200): each
    # switch block over the ground, its on platforms as a bridge over a pit
    # beside it and its off platforms as a row above.
    x = 1520
    for colour in "bgry":
        put("obj_onoffblock_" + colour, x, 144)
        c = (x + 48) // 16
        room.pit(c, c + 3)
        for k in range(3):
            put("obj_onoffplatform_%s_on" % colour, (c + k) * 16, ground_y)
            put("obj_onoffplatform_%s_off" % colour, (c + k) * 16, 128)
        x += 160
    # The switch door and the switch that shows it.
    put("obj_togglet", 2160, 192)
    put("obj_door_p", 2208, 192)

    # --- 3: tracks of every shape with riders (x 2320 .. 3200).
    # A small loop (the 16-pixel quarter circles, straights between them)
    # with a moving saw on its top.
    X, Y = 2352, 48
    for name, px, py in [("obj_path_circle_a1", X, Y), ("obj_path_h", X + 16, Y - 16), ("obj_path_circle_a2", X + 32, Y),
                         ("obj_path_v", X + 32, Y + 16), ("obj_path_circle_a3", X + 32, Y + 32),
                         ("obj_path_h", X + 16, Y + 32), ("obj_path_circle_a4", X, Y + 32), ("obj_path_v", X - 16, Y + 16)]:
        put(name, px, py)
    put("obj_movingsaw", X + 24, Y - 16 + 15 - 8)
    # A large loop of the 32-pixel quarters with a moving saw.
    X, Y = 2496, 32
    for name, px, py in [("obj_path_circle_b1", X, Y), ("obj_path_circle_b2", X + 32, Y),
                         ("obj_path_circle_b4", X, Y + 32), ("obj_path_circle_b3", X + 32, Y + 32)]:
        put(name, px, py)
    put("obj_movingsaw", X + 32, Y - 8)
    # A rope track over the ground: straights and every diagonal, down and
    # back up, dead ends at both ends (the rope turns back there); the rope
    # waits until the hero climbs it.
    X, Y = 2640, 32
    pieces = [("obj_path_h", 0, 0), ("obj_path_h", 16, 0), ("obj_path_dia_a2", 32, 16), ("obj_path_h", 48, 16),
              ("obj_path_dia_b2", 64, 32), ("obj_path_h", 96, 32), ("obj_path_dia_c2", 112, 48),
              ("obj_path_h", 128, 64), ("obj_path_h", 144, 64), ("obj_path_dia_a1", 160, 64),
              ("obj_path_h", 176, 48), ("obj_path_dia_b1", 192, 48), ("obj_path_h", 224, 32),
              ("obj_path_dia_c1", 240, 16), ("obj_path_h", 256, 0), ("obj_path_h", 272, 0)]
    for name, dx, dy in pieces:
        put(name, X + dx, Y + dy)
    put("obj_path", X - 16, Y)
    put("obj_movingrope", X + 8, Y + 15 - 8)
    # A climbable rope on its own.
    put("obj_rope", 3008, 96)

    # --- 4: doors, warps and gates (x 3200 .. 4160).
    # A door (it leads back to itself: a user level's format gives it no
    # destination), the locked door with its key in a block before it.
    put("obj_door", 3232, 192)
    put("obj_qblock", 3280, 144, -15)
    put("obj_key", 3312, 192)
    put("obj_door_key", 3360, 192)
    # A pipe of stone blocks: in at its top, through the ground by the
    # markers, out of the second one's top.
    for c in (212, 213):
        for r in (11, 12):
            room.cell(c, r, "B")
    for c in (220, 221):
        for r in (11, 12):
            room.cell(c, r, "B")
    put("obj_glintpipe", 212 * 16, 176)
    put("obj_right", 212 * 16 + 8, 224)
    put("obj_up", 220 * 16 + 8, 224)
    put("obj_warptop", 220 * 16, 176)
    # A left marker under the ground, off every route.
    put("obj_left", 234 * 16, 224)
    # A stone wall low enough to jump, with a side mouth on each face (walk
    # into one pressing towards it to pass through), a bottom mouth under a
    # floating pair of blocks (jump into it holding up to come out on top),
    # and the far end of a pipe that leaves the room, under the ground where
    # no pipe leads.
    for c in (226, 227):
        for r in (11, 12):
            room.cell(c, r, "B")
    put("obj_warpleft", 226 * 16, 176)
    put("obj_warpright", 227 * 16, 176)
    for c in (231, 232):
        for r in (6, 7):
            room.cell(c, r, "B")
    put("obj_warpbottom", 231 * 16, 112)
    put("obj_warproom", 236 * 16, 224)
    # The four one-way gates.
    put("obj_onewaygate", 3760, 176)
    put("obj_onewaygate_down", 3840, 96)
    put("obj_onewaygate_right", 3920, 176)
    put("obj_onewaygate_left", 4000, 176)

    # --- 5: ropes and climbing areas (x 4160 .. 4640): a climbing wall over
    # a pit, and the other climbing area hung from a ceiling.
    room.pit(263, 268)
    for c in range(264, 267):
        for r in range(5, 12):
            put("obj_climb", c * 16, r * 16)
    for c in range(274, 280):
        room.cell(c, 4, "B")
        put("obj_climb_alt", c * 16, 80)
    put("obj_slippery", 4576, ground_y)
    put("obj_slippery", 4592, ground_y)

    # --- 6: the hazards (x 4640 .. 5120): a saw blade, the hurt line and
    # hurt square, and a lava body square over a pit.
    put("obj_sawblade", 4704, 176)
    room.pit(298, 302)
    put("obj_hurtline", 298 * 16, 224)
    put("obj_hurtsquare", 300 * 16, 224)
    put("obj_hurtlava", 301 * 16, 224)

    # --- 7: the enemies and their variants (x 5120 .. 6080).
    for name, x, y in [("obj_mubbin_shell", 5184, 192), ("obj_skrell", 5280, 192), ("obj_drumblybeetle", 5376, 192),
                       ("obj_enemyfly", 5472, 160), ("obj_shell_fly", 5568, 112)]:
        put(name, x, y)
    # A hanging red pipe plant under a stone ceiling.
    for c in (354, 355):
        for r in (0, 1, 2, 3):
            room.cell(c, r, "B")
    put("obj_snapvinplant_red_down", 355 * 16, 64)
    put("obj_egg", 5776, 192)
    put("obj_trampoline", 5856, 192)

    # --- 8: platforms of every kind (x 6080 .. 7680), over pits.
    room.pit(382, 385)
    put("obj_donut_triple", 382 * 16, ground_y)
    room.pit(388, 396)
    put("obj_platform_pulley_blue", 388 * 16, 192)
    put("obj_platform_pulley_blue", 393 * 16, 192)
    # The balance pivot stands its chain up from the pit's bottom row.
    room.pit(400, 410)
    put("obj_platform_balance", 405 * 16, 224)
    put("obj_balanceplat", 413 * 16, 176)
    # Two ferris wheels (radius 48 round their hubs) over one pit.
    room.pit(416, 432)
    put("obj_platform_ferris", 419 * 16, 128)
    put("obj_platform_ferris_2x", 427 * 16, 128)
    put("obj_ferrisplat", 438 * 16, 176)
    room.pit(444, 452)
    put("obj_platform_expand_hv", 446 * 16, 160)
    put("obj_platform_expand_v", 456 * 16, 160)
    put("obj_expandplatblock", 460 * 16, 144)
    put("obj_platform_slope_r", 464 * 16, 176)
    put("obj_platform_slope_l", 468 * 16, 176)
    # Sloped ground of every kind: two-cell slopes up and down, and the
    # ceiling slopes under a stone roof.
    room.cell(474, 12, "r")
    room.cell(475, 12, "R")
    room.ground(476, 480, 12)
    room.cell(480, 12, "l")
    room.cell(481, 12, "L")
    for c in range(484, 492):
        room.cell(c, 7, "B")
    room.cell(484, 8, "i")
    room.cell(485, 8, "j")
    room.cell(486, 8, "k")
    room.cell(487, 8, "K")
    room.cell(488, 8, "m")
    room.cell(489, 8, "M")
    room.ledge(494, 498, 10)

    # --- 9: power-ups placed static (x 7936 .. 8480), then the end.
    x = 7968
    for name in ["obj_mushroom_static", "obj_1up_static", "obj_poison_static", "obj_feather_static",
                 "obj_mushroom", "obj_1up", "obj_poison", "obj_feather", "obj_emberbloom", "obj_glimmerkin",
                 "obj_invincibility"]:
        put(name, x, 176)
        x += 40
    put("obj_grandgem", 8800, 160)
    return room


def flooded():
    """Room 2: a tide pool with a lava pit, and the mount to ride."""
    room = Room(80)  # 1280 pixels
    room.ground(0, 80)
    room.pit(56, 60)
    room.ground(20, 30, 11)
    put = room.put
    # The tide: it waits, sinks to the stop marker and stays there. Its
    # markers lie in the column of its own box, at the room's left edge.
    put("obj_tides", 0, 112)
    put("obj_down", 8, 112)
    put("obj_endmarker", 0, 160)
    # Two cells of swimming area above the water, unseen.
    put("obj_swim", 640, 64)
    put("obj_swim", 656, 64)
    # The lava at the bottom of the room: only the pit reaches it.
    put("obj_lava", 0, 224)
    put("obj_draxle", 96, 160)
    put("obj_coin", 400, 128)
    put("obj_grandgem", 1200, 160)
    return room


def write(folder, number, room, qblocks, allowed):
    with open(os.path.join(folder, "room%d.zttls" % number), "w") as f:
        for t in room.tiles():
            f.write("\n".join(str(v) for v in t) + "\n")
        f.write("end\n")
    with open(os.path.join(folder, "room%d_0.ztobj" % number), "w") as f:
        for name, x, y, sprout in room.objects:
            if name not in allowed:
                sys.exit("%s may not be placed in a user level" % name)
            if (name in qblocks) != (sprout is not None):
                sys.exit("%s at %d,%d: a sprout goes with obj_qblock and its children only" % (name, x, y))
            f.write("%s\n%d\n%d\n" % (name, x, y))
            if sprout is not None:
                f.write("%d\n" % sprout)
        f.write("end\n")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(CONTENT, "levels", "sample")
    qblocks, allowed = qblock_kinds()
    rooms = {1: showcase(), 2: flooded()}
    for number, room in rooms.items():
        write(folder, number, room, qblocks, allowed)
    info = os.path.join(folder, "info.ztnfo")
    text = open(info).read()
    head = text.split("[room1]")[0].replace("rooms=0", "rooms=%d" % max(rooms))
    for number, room in rooms.items():
        head += "[room%d]\nw=%d\nh=240\nobjlayouts=0\n[room%dlayout0]\ntilesize=1\ntilename0=fv_solid\n" % (
            number, room.columns * 16, number)
    open(info, "w").write(head)


if __name__ == "__main__":
    main()
