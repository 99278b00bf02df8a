// The level text grids of content/rooms: a level room's tiles and placements
// as one character per 16 x 16 cell and layer.
//
//   # comment
//   :size 9600 240
//   :legend
//   # ground              a terrain kind (below)
//   o object obj_coin     an object, placed at the cell's top-left corner
//   S object obj_player 8 0   ... moved by (8, 0)
//   :layer solid          the rows of a layer follow, top row first
//   ....##########....
//   :layer objects
//   ....S.....o.o.o...
//
// Layers: "solid" (depth 8: the tiles the level manager turns into walls),
// "deco" (12), "back" (18) and "objects". A row may be shorter than the
// room; "." and " " are empty cells.
//
// Terrain kinds and the cells of the tile set fv_solid they take:
//   ground      a 4 x 4 block of edge, corner and inner cells, picked from
//               the four neighbours (another ground, slope or block cell, or
//               the room's edge below and beside, counts as filled):
//               column 0 left edge, 16 middle, 32 right edge, 48 both edges;
//               row 16 top edge, 32 middle, 48 bottom edge, 64 top and bottom
//   ledge       (16, 16): a top cell the hero lands on from above only
//   slope_sr, slope_sl        (0, 80), (16, 80): one-cell slopes rising right / left
//   slope_r, slope_l          (32, 80) + (48, 80), (64, 80) + (80, 80): two-cell slopes
//   islope_sr, islope_sl, islope_r, islope_l   the same in row 128, under ceilings
//   block       (0, 272): a whole stone block
//   grass, flowers, bush, stones   decorations (0, 0), (16, 0), (32, 0), (48, 0)
//   water       (64, 0) at the surface, (80, 0) below: a picture of water for
//               the deco and back layers (swimming areas are obj_swim objects)
//   pipe        the tile set `pipes`, cells picked from the neighbours
// Two-cell slopes are written as two characters of their kind side by side.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace gamedata {

class LevelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LevelTile {
  std::string background;  // "fv_solid" or "pipes"
  int32_t x = 0, y = 0;
  int32_t left = 0, top = 0;  // the cell in the tile set
  int32_t depth = 8;
};

struct LevelObject {
  std::string object;
  int32_t x = 0, y = 0;
};

struct Level {
  int32_t width = 0, height = 0;
  std::vector<LevelTile> tiles;      // layer by layer, rows top to bottom
  std::vector<LevelObject> objects;  // rows top to bottom, left to right
};

// Depths of the level layers.
constexpr int32_t kSolidDepth = 8;
constexpr int32_t kPipeDepth = 10;
constexpr int32_t kDecoDepth = 12;
constexpr int32_t kSemiDepth = 15;
constexpr int32_t kBackDepth = 18;

// Reads a level grid; `where` names it in errors. The size must match the
// room's.
Level Level_Parse(const std::string& text, const std::string& where);
Level Level_Load(const std::string& path);

// What lv_generate_wall makes of a solid-layer cell of fv_solid: "solid",
// "semisolid", a slope object's name, "" for a cell that makes nothing (the
// inner cell and decorations).
std::string Level_WallOf(int32_t left, int32_t top);

}  // namespace gamedata
