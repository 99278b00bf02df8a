// User levels on the real image, run in-process: level folders the tests lay
// out in the game's save area (tilesets drawn with ImageMagick), the wall
// builder's cell table, the tile and object lists, the tileset table, the
// refused names and paths, the level loader in rm_loadedlevel and the
// level-select screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/instance.h"
#include "core/instance_link.h"
#include "core/instance_lists.h"
#include "data/background.h"
#include "data/object.h"
#include "data/room.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/input_support.h"
#include "game/level_routes.h"
#include "game/level_support.h"
#include "game_constants.h"
#include "game_entries.h"
#include "run/room_run.h"
#include "run/runner_error.h"
#include "support/code_row.h"
#include "support/game_run.h"
#include "support/registry_call.h"

namespace levels_test {

namespace {

using input_test::DebugLines;
using test_support::GameRun;
namespace obj = game::obj;
using ScriptFn = SValue* (*)(CInstance*, CInstance*, SValue*, int, SValue**);

// ---- level folders in the save area

std::string SaveFolder(GameRun& run) { return run.SaveArea() + "/VozurTobbin/"; }

void Write(GameRun& run, const std::string& relative, const std::string& bytes) {
  const std::filesystem::path path = SaveFolder(run) + relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A plain-coloured PNG image, in the game's own folder: images are loaded
// by their full names, which the loader looks for only there.
void Png(GameRun& run, const std::string& relative, const char* colour, int width = 96, int height = 288) {
  const std::filesystem::path path = run.GameFolder() + "/" + relative;
  std::filesystem::create_directories(path.parent_path());
  const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) + " xc:" +
                              colour + " 'PNG32:" + path.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// ---- the game's state

// Stands in for the controller's Game Start in test mode (the words "test",
// a level, a room and a layout) until the game's own start-up sets these:
// the depths of the level layers, the tileset table, and the three level
// globals as the command-line words give them (strings).
void GameStartInTestMode(const std::string& level, const std::string& room, const std::string& layout) {
  const std::pair<int32_t, double> layers[] = {{game::gv::solid_layer, 8}, {game::gv::pipe_layer, 10},
                                               {game::gv::deco_layer, 12}, {game::gv::semi_layer, 15},
                                               {game::gv::back_layer, 18}};
  for (const auto& [slot, depth] : layers) game::AssignReal(GameRun::Global(slot), depth);
  game::Assign(GameRun::Global(game::gv::tileset_dict), CallRegistered("ds_map_create")->get());
  const std::pair<int32_t, const std::string*> words[] = {
      {game::gv::level, &level}, {game::gv::roomnumber, &room}, {game::gv::objlayout, &layout}};
  for (const auto& [slot, text] : words) {
    game::Value v(*text);
    game::Assign(GameRun::Global(slot), v.get());
  }
}

CInstance* Controller() { return GameRun::Instances(obj::obj_persistent).at(0); }

int32_t LastId() {
  int32_t last = 0;
  for (CInstance* i = Run_ActiveList()->first; i != nullptr; i = i->m_next) last = std::max(last, i->id);
  return last;
}

// The live instances created after the mark, in creation order.
std::vector<CInstance*> Since(int32_t mark) {
  std::vector<CInstance*> found;
  for (CInstance* i = Run_ActiveList()->first; i != nullptr; i = i->m_next)
    if (i->id > mark && i->m_marked == 0) found.push_back(i);
  std::sort(found.begin(), found.end(), [](CInstance* a, CInstance* b) { return a->id < b->id; });
  return found;
}

// Runs a level loader in the current room and gives it back: its create
// event loads the chosen level and destroys it, so it stays readable only
// until the step's upkeep.
CInstance* RunLoader() {
  const int32_t id = Direct_InstanceCreate(0, 0, obj::obj_level_loader);
  for (CInstance* i = Run_ActiveList()->first; i != nullptr; i = i->m_next)
    if (i->id == id) return i;
  return nullptr;
}

std::string Text(const SValue* v) {
  const char* t = Value_Kind(v) == VALUE_STRING ? Value_GetText(v) : nullptr;
  return t != nullptr ? t : "<not a string>";
}
double Num(const SValue* v) { return GameRun::Real(v); }

game::Value CallScript(ScriptFn fn, CInstance* self, std::vector<double> numbers) {
  std::vector<std::unique_ptr<game::Value>> values;
  std::vector<SValue*> args;
  for (double n : numbers) {
    values.push_back(std::make_unique<game::Value>(n));
    args.push_back(values.back()->get());
  }
  game::Value result;
  fn(self, self, result.get(), static_cast<int>(args.size()), args.data());
  return game::Value(result.get());
}

// The background stored in the tileset table for the key (-2 when none).
double Stored(const char* key) {
  TestValue name(key);
  const auto found = CallRegistered("ds_map_find_value", {*GameRun::Global(game::gv::tileset_dict), name.value});
  return Value_Kind(found->get()) == VALUE_REAL ? found->get()->real : -2;
}

bool Logged(const DebugLines& lines, const std::string& part) {
  for (const std::string& line : lines.Text())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// One step in the first room with the body.
void InFirstRoom(const std::function<void(CInstance* self)>& body, GameRun* given = nullptr) {
  GameRun local;
  GameRun& run = given != nullptr ? *given : local;
  GameRun::Options o;
  o.from_file = true;  // the game folder is the working directory
  o.after_step = [&](int32_t) { body(Controller()); };
  EXPECT_EQ(run.Run(o), 0);
}

// ---- the wall builder

struct WallCase {
  double depth, left, top, y, roomHeight;
  int32_t object;  // -1: nothing
  double atY, yscale;
};

TEST(WallBuilder, EachCellOnEachLayerGivesItsObject) {
  constexpr double kSolid = 8, kSemi = 15, kPipe = 10, kDeco = 12, kBack = 18;
  std::vector<WallCase> cases;
  // Middle rows of a 240-pixel room: the cell tables.
  const std::pair<double, double> fullWalls[] = {{0, 16},  {32, 16}, {48, 16}, {0, 32},  {32, 32},
                                                 {48, 32}, {0, 48},  {16, 48}, {32, 48}, {48, 48},
                                                 {0, 64},  {16, 64}, {32, 64}, {48, 64}, {144, 272}, {0, 400}};
  for (const auto& [l, t] : fullWalls) cases.push_back({kSolid, l, t, 100, 240, obj::obj_solid, 100, 1});
  const struct {
    double left, top;
    int32_t object;
  } slopes[] = {{0, 80, obj::obj_slope_sr},   {16, 80, obj::obj_slope_sl},   {32, 80, obj::obj_slope_r},
                {64, 80, obj::obj_slope_l},   {0, 128, obj::obj_islope_sr},  {16, 128, obj::obj_islope_sl},
                {32, 128, obj::obj_islope_r}, {64, 128, obj::obj_islope_l},  {48, 80, -1},
                {80, 80, -1},                 {48, 128, -1},                 {80, 128, -1}};
  for (const auto& s : slopes) {
    for (double layer : {kSolid, kSemi}) cases.push_back({layer, s.left, s.top, 100, 240, s.object, 100, 1});
  }
  const std::pair<double, double> platforms[] = {{0, 16},  {16, 16}, {32, 16}, {48, 16},
                                                 {0, 64}, {16, 64}, {32, 64}, {48, 64}};
  for (const auto& [l, t] : platforms) cases.push_back({kSemi, l, t, 100, 240, obj::obj_semisolid, 100, 1});
  const std::vector<WallCase> rest = {
      {kSolid, 16, 16, 100, 240, obj::obj_semisolid, 100, 1},
      {kSolid, 16, 32, 100, 240, -1, 0, 0},
      {kSemi, 16, 32, 100, 240, -1, 0, 0},
      {kSemi, 0, 48, 100, 240, -1, 0, 0},
      {kSemi, 0, 272, 100, 240, -1, 0, 0},
      {kPipe, 16, 32, 100, 240, obj::obj_solid, 100, 1},
      {kPipe, 200, 500, 0, 240, obj::obj_solid, 0, 1},
      {kDeco, 0, 16, 100, 240, -1, 0, 0},
      {kBack, 0, 16, 100, 240, -1, 0, 0},
      {3, 0, 16, 100, 240, -1, 0, 0},
      // The top and bottom rows: full walls reach 64 pixels beyond.
      {kSolid, 0, 16, 224, 240, obj::obj_solid, 224, 5},
      {kSolid, 0, 16, 230, 240, obj::obj_solid, 230, 5},
      {kSolid, 0, 16, 0, 240, obj::obj_solid, -64, 5},
      {kSolid, 0, 16, 15, 240, obj::obj_solid, -49, 5},
      {kSolid, 0, 16, 16, 240, obj::obj_solid, 16, 1},
      {kSolid, 0, 16, 0, 16, obj::obj_solid, 0, 5},  // a room 16 pixels high: bottom first
      {kSolid, 16, 16, 0, 240, obj::obj_semisolid, 0, 1},
      {kSolid, 16, 16, 224, 240, obj::obj_semisolid, 224, 1},
      {kSemi, 0, 16, 0, 240, obj::obj_semisolid, 0, 1},
      {kSolid, 32, 80, 224, 240, obj::obj_slope_r, 224, 1},
  };
  cases.insert(cases.end(), rest.begin(), rest.end());
  InFirstRoom([&](CInstance* self) {
    GameStartInTestMode("", "0", "0");
    DebugLines lines;
    for (const WallCase& c : cases) {
      SCOPED_TRACE("depth " + std::to_string(c.depth) + " cell (" + std::to_string(c.left) + ", " +
                   std::to_string(c.top) + ") y " + std::to_string(c.y) + " room " + std::to_string(c.roomHeight));
      game::WriteBuiltin(self, game::bv::room_height, ARRAY_INDEX_WHOLE, c.roomHeight);
      const int32_t mark = LastId();
      CallScript(vdl_Script_lv_generate_wall, self, {48, c.y, c.left, c.top, c.depth});
      const std::vector<CInstance*> made = Since(mark);
      if (c.object < 0) {
        EXPECT_TRUE(made.empty());
        continue;
      }
      ASSERT_EQ(made.size(), 1u);
      EXPECT_EQ(made[0]->object_index, c.object);
      EXPECT_EQ(made[0]->x, 48);
      EXPECT_EQ(made[0]->y, c.atY);
      EXPECT_EQ(made[0]->image_yscale, c.yscale);
    }
    // A tile argument that is not a number matches no cell.
    const int32_t mark = LastId();
    game::Value text("16"), y(100.0), l(0.0), t(16.0), d(8.0);
    SValue* args[] = {text.get(), y.get(), l.get(), t.get(), d.get()};
    game::Value r;
    vdl_Script_lv_generate_wall(self, self, r.get(), 5, args);
    EXPECT_TRUE(Since(mark).empty());
    EXPECT_FALSE(Logged(lines, "im in"));
  });
}

// ---- the tile list

// The tiles added after the first `from`, as (background, x, y, left, top,
// depth).
struct Tile {
  int32_t background;
  float x, y;
  int32_t left, top;
  float depth;
  bool operator==(const Tile&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Tile& t) {
  return o << "{bg " << t.background << " at " << t.x << "," << t.y << " cell " << t.left << "," << t.top
           << " depth " << t.depth << "}";
}
std::vector<Tile> TilesFrom(int32_t from) {
  std::vector<Tile> tiles;
  CRoom* room = Run_CurrentRoom;
  for (int32_t k = from; k < room->m_tileCount; ++k) {
    const SRoomTile& t = room->m_tiles[k];
    tiles.push_back({t.background, t.x, t.y, t.left, t.top, t.depth});
  }
  return tiles;
}

// A level whose layout 0 of room 0 names 13 tilesets, "bgr_t0" to
// "bgr_t12": the images t0.png .. t12.png that the levels folder shares
// with test_solid.png.
void TilesetLevel(GameRun& run, const std::string& level) {
  std::string info = "[room0]\nw=320\nh=240\n[room0layout0]\ntilesize=13\n";
  for (int k = 0; k < 13; ++k) info += "tilename" + std::to_string(k) + "=bgr_t" + std::to_string(k) + "\n";
  Write(run, "levels/" + level + "/info.ztnfo", info);
}

TEST(TileList, RecordsBecomeTilesWithTheirWalls) {
  GameRun run;
  Png(run, "levels/test_solid.png", "gray");
  for (int k = 0; k < 13; ++k) Png(run, "levels/t" + std::to_string(k) + ".png", "red", 32, 32);
  struct Case {
    const char* name;
    std::string list;
    // expected: tileset key of each tile (nullptr: undefined background),
    // then the place, cell and depth
    std::vector<std::pair<const char*, Tile>> tiles;
    std::vector<int32_t> walls;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"end only", "end\n", {}, {}, nullptr},
      {"solid tile from list entry 2",
       "tiles2\n32\n48\n0\n16\n8\nend\n",
       {{"bgr_t2", {0, 32, 48, 0, 16, 8}}},
       {obj::obj_solid},
       nullptr},
      {"decoration names its tileset", "bgr_t5\n32\n48\n0\n16\n12\nend\n", {{"bgr_t5", {0, 32, 48, 0, 16, 12}}}, {},
       nullptr},
      {"decoration key not in the table", "tiles2\n0\n0\n0\n0\n12\nend\n", {{"bgr_test_solid", {0, 0, 0, 0, 0, 12}}},
       {}, nullptr},
      {"pipe layer", "fv_solid\n16\n16\n32\n0\n10\nend\n", {{"fv_solid", {0, 16, 16, 32, 0, 10}}}, {obj::obj_solid},
       nullptr},
      {"digits joined", "1a2\n0\n0\n16\n16\n15\nend\n", {{"bgr_t12", {0, 0, 0, 16, 16, 15}}}, {obj::obj_semisolid},
       nullptr},
      {"no digits", "tiles\n0\n0\n0\n0\n18\nend\n", {{"bgr_t0", {0, 0, 0, 0, 0, 18}}}, {}, nullptr},
      {"index past the list", "t13\n0\n0\n0\n0\n8\nend\n", {{"bgr_t0", {0, 0, 0, 0, 0, 8}}}, {}, "past"},
      {"index too long", "t00001\n0\n0\n0\n0\n8\nend\n", {{"bgr_t0", {0, 0, 0, 0, 0, 8}}}, {}, "too long"},
      {"number lines", "bgr_t1\n48 px\n  -16.5\n1e2\n\n0\n12\nend\n", {{"bgr_t1", {0, 48, -16.5f, 100, 0, 12}}}, {},
       nullptr},
      {"CR LF", "bgr_t1\r\n8\r\n16\r\n0\r\n16\r\n8\r\nend\r\n", {{"bgr_t1", {0, 8, 16, 0, 16, 8}}}, {obj::obj_solid},
       nullptr},
      {"no end line", "bgr_t1\n8\n16\n0\n16\n8\n", {{"bgr_t1", {0, 8, 16, 0, 16, 8}}}, {obj::obj_solid},
       "without its \"end\""},
      {"End is a tileset field", "End\n0\n0\n0\n0\n12\nend\n", {{"bgr_test_solid", {0, 0, 0, 0, 0, 12}}}, {},
       nullptr},
      {"numbers past their bounds, infinite ones too", "bgr_t1\n1e999\n-1e999\n-5\n1e300\n1e999\nend\n",
       {{"bgr_t1", {0, 131072, -65536, 0, 4096, 1000000}}}, {},
       "the x inf of record 1 is out of bounds (-65536 to 131072) and becomes 131072"},
      {"each held number counted", "bgr_t1\n1e999\n0\n0\n0\n12\nbgr_t1\n0\n-1e999\n0\n0\n-1e999\nend\n",
       {{"bgr_t1", {0, 131072, 0, 0, 0, 12}}, {"bgr_t1", {0, 0, -65536, 0, 0, -1000000}}}, {},
       "the tile list had 3 numbers out of bounds, each held to its bound"},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    TilesetLevel(run, "L" + std::to_string(k));
    Write(run, "levels/L" + std::to_string(k) + "/room0.zttls", cases[k].list);
    Write(run, "levels/L" + std::to_string(k) + "/room0_0.ztobj", "end\n");
  }
  InFirstRoom(
      [&](CInstance*) {
        for (size_t k = 0; k < cases.size(); ++k) {
          const Case& c = cases[k];
          SCOPED_TRACE(c.name);
          GameStartInTestMode("L" + std::to_string(k), "0", "0");
          DebugLines lines;
          const int32_t tiles = Run_CurrentRoom->m_tileCount;
          const int32_t mark = LastId();
          CInstance* loader = RunLoader();
          ASSERT_NE(loader, nullptr);
          EXPECT_EQ(Text(loader->GetSlot(game::iv::loadstring)), "NO ISSUES DETECTED asdf");
          std::vector<Tile> expected;
          for (auto [key, tile] : c.tiles) {
            tile.background = static_cast<int32_t>(Stored(key));
            EXPECT_GE(tile.background, 0) << key;
            expected.push_back(tile);
          }
          EXPECT_EQ(TilesFrom(tiles), expected);
          std::vector<int32_t> walls;
          for (CInstance* i : Since(mark)) walls.push_back(i->object_index);
          EXPECT_EQ(walls, c.walls);
          if (c.logged != nullptr) {
            EXPECT_TRUE(Logged(lines, c.logged)) << c.logged;
          }
        }
      },
      &run);
}

// ---- the object list

// The instances less the solids that item blocks and bricks make for
// themselves: what the level itself placed. (A test below makes the coin stack a grandchild
// of the item block: it gets a solid of its own too.)
std::vector<CInstance*> WithoutBlockSolids(std::vector<CInstance*> list) {
  std::vector<double> own;
  for (int32_t block : {obj::obj_qblock, obj::obj_qblock_brick, obj::obj_qblock_flip, obj::obj_qblock_multicoin,
                        obj::obj_qblock_empty, obj::obj_brick, obj::obj_flipblock, obj::obj_coinstack})
    for (CInstance* b : GameRun::Instances(block)) own.push_back(Value_ToReal(b->GetSlot(game::iv::mysolid)));
  std::erase_if(list, [&](CInstance* i) {
    return i->object_index == obj::obj_solid && std::find(own.begin(), own.end(), i->id) != own.end();
  });
  return list;
}

TEST(ObjectList, RecordsPlaceAllowedObjectsInFileOrder) {
  GameRun run;
  struct Placed {
    int32_t object;
    float x, y;
    double sprout;  // NaN: not read
  };
  struct Case {
    const char* name;
    std::string list;
    std::vector<Placed> placed;
    const char* logged;
  };
  const double none = std::nan("");
  const std::vector<Case> cases = {
      {"end only", "end\n", {}, nullptr},
      {"an item block's sprout", "obj_qblock\n32\n64\n3\nend\n", {{obj::obj_qblock, 32, 64, 3}}, nullptr},
      {"a direct child reads a sprout", "obj_qblock_brick\n0\n0\n-13\nobj_coin\n16\n0\nend\n",
       {{obj::obj_qblock_brick, 0, 0, -13}, {obj::obj_coin, 16, 0, none}}, nullptr},
      {"a grandchild reads none", "obj_coinstack\n0\n0\nobj_coin\n16\n0\nend\n",
       {{obj::obj_coinstack, 0, 0, none}, {obj::obj_coin, 16, 0, none}}, nullptr},
      {"number lines", "obj_coin\n48 px\n  -16.5\nobj_coin\n1e2\n\n7\nend\n",
       {{obj::obj_coin, 48, -16.5f, none}, {obj::obj_coin, 100, 7, none}}, nullptr},
      {"CR LF", "obj_qblock\r\n32\r\n64\r\n2\r\nobj_brick\r\n0\r\n16\r\nend\r\n",
       {{obj::obj_qblock, 32, 64, 2}, {obj::obj_brick, 0, 16, none}}, nullptr},
      {"an empty name line is a record", "\n5\n5\nobj_coin\n1\n2\nend\n", {{obj::obj_coin, 1, 2, none}},
       "may not place \"\""},
      {"no end line", "obj_coin\n1\n2\n", {{obj::obj_coin, 1, 2, none}}, "without its \"end\""},
      {"end with a blank is a name", "end \n0\n0\nobj_coin\n3\n4\nend\n", {{obj::obj_coin, 3, 4, none}},
       "may not place \"end \""},
      {"the mod's object", "obj_lua\n0\n0\nend\n", {{obj::obj_lua, 0, 0, none}}, nullptr},
      {"numbers past their bounds, infinite ones too",
       "obj_coin\n1e999\n-1e999\nobj_mubbin\n1e300\n100\nobj_qblock\n64\n64\n1e999\nend\n",
       {{obj::obj_coin, 131072, -65536, none}, {obj::obj_mubbin, 131072, 100, none}, {obj::obj_qblock, 64, 64, 1000}},
       "the object list had 4 numbers out of bounds, each held to its bound"},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    Write(run, "levels/O" + std::to_string(k) + "/info.ztnfo", "");
    Write(run, "levels/O" + std::to_string(k) + "/room0_0.ztobj", cases[k].list);
  }
  InFirstRoom(
      [&](CInstance* self) {
        // A grandchild of the item block for the test: the coin stack under
        // the brick block.
        CallRegistered("object_set_parent", {MakeReal(obj::obj_coinstack), MakeReal(obj::obj_qblock_brick)}, self);
        for (size_t k = 0; k < cases.size(); ++k) {
          const Case& c = cases[k];
          SCOPED_TRACE(c.name);
          GameStartInTestMode("O" + std::to_string(k), "0", "0");
          DebugLines lines;
          const int32_t mark = LastId();
          CInstance* loader = RunLoader();
          ASSERT_NE(loader, nullptr);
          std::vector<CInstance*> made = WithoutBlockSolids(Since(mark));
          ASSERT_EQ(made.size(), c.placed.size());
          for (size_t n = 0; n < made.size(); ++n) {
            EXPECT_EQ(made[n]->object_index, c.placed[n].object) << n;
            EXPECT_EQ(made[n]->x, c.placed[n].x) << n;
            EXPECT_EQ(made[n]->y, c.placed[n].y) << n;
            if (!std::isnan(c.placed[n].sprout)) {
              EXPECT_EQ(Num(made[n]->GetSlot(game::iv::sprout)), c.placed[n].sprout) << n;
            }
          }
          // The loader is never taken for a created block.
          EXPECT_TRUE(std::isnan(Num(loader->GetSlot(game::iv::sprout))));
          EXPECT_EQ(Text(loader->GetSlot(game::iv::loadstring)), "FAILED TO LOCATE TILE DATA");
          if (c.logged != nullptr) {
            EXPECT_TRUE(Logged(lines, c.logged)) << c.logged;
          }
          // Cleared without their Destroy events: the item blocks' own
          // Creates do not yet give them the solid their parent's Destroy
          // takes along.
          for (CInstance* i : made) CallRegistered("instance_destroy", {MakeReal(i->id), MakeReal(0)}, self);
        }
      },
      &run);
}

TEST(ObjectList, RefusesObjectsOutsideTheLevelAllowList) {
  GameRun run;
  const char* refused[] = {"obj_persistent", "obj_level_manager", "obj_level_loader", "obj_levelselect",
                           "obj_titlescreen", "obj_ex_input", "obj_player", "obj_blockparent",
                           "spr_square", "fv_solid", "rm_menu", "lv_load_tiles", "no_such_thing"};
  std::string list;
  for (const char* name : refused) list += std::string(name) + "\n8\n8\n";
  list += "obj_coin\n1\n1\nend\n";
  Write(run, "levels/R/info.ztnfo", "");
  Write(run, "levels/R/room0_0.ztobj", list);
  InFirstRoom(
      [&](CInstance*) {
        GameStartInTestMode("R", "0", "0");
        DebugLines lines;
        const int32_t mark = LastId();
        RunLoader();
        const std::vector<CInstance*> made = Since(mark);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0]->object_index, obj::obj_coin);
        for (const char* name : refused)
          EXPECT_TRUE(Logged(lines, std::string("may not place \"") + name + "\"")) << name;
      },
      &run);
}

// ---- refused names and paths

TEST(LevelPaths, NamesFromOutsideNameOnlyFilesOfTheLevelsFolder) {
  GameRun run;
  // Lists that a refused name could reach, were it taken.
  Write(run, "levels/room0_0.ztobj", "obj_coin\n0\n0\nend\n");
  Write(run, "outside/room0_0.ztobj", "obj_coin\n0\n0\nend\n");
  Write(run, "levels/A/room0_0.ztobj", "obj_coin\n0\n0\nend\n");
  Write(run, "levels/A/room00_0.ztobj", "obj_coin\n0\n0\nend\n");
  Write(run, "levels/A/room7_0.ztobj", "obj_coin\n0\n0\nend\n");
  struct Case {
    const char* level;
    const char* room;
    const char* layout;
    bool loads;
  };
  const Case cases[] = {
      {"A", "0", "0", true},       {"A", "00", "0", true},      {"..", "0", "0", false},
      {"../outside", "0", "0", false}, {"A/..", "0", "0", false},  {"A\\..", "0", "0", false},
      {"c:A", "0", "0", false},    {"", "0", "0", false},       {".", "0", "0", false},
      {"A", "-1", "0", false},     {"A", "0.5", "0", false},    {"A", "x", "0", false},
      {"A", "", "0", false},       {"A", "0", "-0", false},     {"A", "0", "0/../0", false},
      {"A", "1e1", "0", false},    {"A", "007", "0", true},
  };
  InFirstRoom(
      [&](CInstance*) {
        for (const Case& c : cases) {
          SCOPED_TRACE(std::string(c.level) + " room " + c.room + " layout " + c.layout);
          GameStartInTestMode(c.level, c.room, c.layout);
          DebugLines lines;
          const int32_t mark = LastId();
          CInstance* loader = RunLoader();
          EXPECT_EQ(Since(mark).size(), c.loads ? 1u : 0u);
          EXPECT_EQ(Text(loader->GetSlot(game::iv::loadstring)),
                    c.loads ? "FAILED TO LOCATE TILE DATA" : "FAILED TO LOCATE OBJECT DATA");
          if (!c.loads) {
            EXPECT_TRUE(Logged(lines, "refused"));
          }
        }
        // Numbers as the level-select screen gives them; a number is no level.
        const struct {
          double room, layout;
          bool loads;
        } numbers[] = {{0, 0, true}, {-1, 0, false}, {0, 0.5, false}, {std::nan(""), 0, false}};
        for (const auto& n : numbers) {
          GameStartInTestMode("A", "0", "0");
          game::AssignReal(GameRun::Global(game::gv::roomnumber), n.room);
          game::AssignReal(GameRun::Global(game::gv::objlayout), n.layout);
          const int32_t mark = LastId();
          RunLoader();
          EXPECT_EQ(Since(mark).size(), n.loads ? 1u : 0u) << n.room << " " << n.layout;
        }
        game::AssignReal(GameRun::Global(game::gv::level), 5);
        const int32_t mark = LastId();
        RunLoader();
        EXPECT_TRUE(Since(mark).empty());
      },
      &run);
}

// ---- the level folder and info file

TEST(LevelFolder, ListsFoldersWithAnInfoFile) {
  struct Case {
    std::vector<std::string> files;
    std::string mask;  // after working_directory
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {{"levels/a/info.ztnfo", "levels/b/x.zttls", "levels/c.txt"}, "levels\\*", {"a"}},
      {{"levels/A/info.ztnfo", "levels/B/room0.zttls", "levels/C/info.ztnfo"}, "levels\\*", {"A", "C"}},
      {{}, "levels\\*", {}},
      // Another folder: only the names that are also level folders.
      {{"levels/a/info.ztnfo", "other/a/x", "other/b/x"}, "other\\*", {"a"}},
  };
  for (const Case& c : cases) {
    GameRun run;
    for (const std::string& f : c.files) Write(run, f, "");
    InFirstRoom(
        [&](CInstance* self) {
          game::Value directory;
          game::ReadBuiltin(self, game::bv::working_directory, ARRAY_INDEX_WHOLE, &directory);
          game::Value pattern(directory.Text() + c.mask), r;
          SValue* args[] = {pattern.get()};
          vdl_Script_lv_get_levels(self, self, r.get(), 1, args);
          std::vector<std::string> listed;
          const int32_t size = static_cast<int32_t>(Num(self->GetSlot(game::iv::lv_list_size)));
          for (int32_t k = 0; k < size; ++k) {
            SValue v{{0.0}, 0, VALUE_REAL};
            Value_GetIndexed(&v, self->GetSlot(game::iv::lv_list), k);
            listed.push_back(Text(&v));
            Value_Free(&v);
          }
          std::sort(listed.begin(), listed.end());
          EXPECT_EQ(listed, c.listed) << c.mask;
          if (c.listed.empty()) {
            SValue v{{0.0}, 0, VALUE_REAL};
            Value_GetIndexed(&v, self->GetSlot(game::iv::lv_list), 0);
            EXPECT_EQ(Text(&v), "NO FOLDERS");
            Value_Free(&v);
          }
        },
        &run);
  }
}

TEST(LevelInfo, SettingsGiveTheRoomSizeAndTilesetNames) {
  GameRun run;
  struct Case {
    const char* name;
    std::string info;
    const char* room;
    double width, height;
    std::vector<std::string> names;  // tilesetname from entry 0
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"missing info file", "", "0", 400, 400, {"bgr_test_solid"}, nullptr},
      {"width only", "[room0]\nw=640\n", "0", 640, 400, {"bgr_test_solid"}, nullptr},
      {"leading number, rounded", "[room0]\nw=320.6px\nh=abc\n", "0", 321, 0, {"bgr_test_solid"}, nullptr},
      {"tilesize 2.5 reads three names", "[room0layout0]\ntilesize=2.5\ntilename0=bgr_a\ntilename2=fv_solid\n", "0",
       400, 400, {"bgr_a", "bgr_test_solid", "fv_solid"}, nullptr},
      {"tilesize 0 reads none", "[room0layout0]\ntilesize=0\ntilename0=bgr_a\n", "0", 400, 400, {"bgr_test_solid"},
       nullptr},
      {"room 3 layout 0", "[room3]\nw=500\nh=300\n[room3layout0]\ntilesize=1\ntilename0=bgr_r3\n", "3", 500, 300,
       {"bgr_r3"}, nullptr},
      {"byte-order mark", "\xEF\xBB\xBF[room0]\nw=480\nh=272\n", "0", 480, 272, {"bgr_test_solid"}, nullptr},
      {"sizes bounded", "[room0]\nw=1e12\nh=-5\n", "0", 65536, 0, {"bgr_test_solid"}, "out of bounds"},
      {"infinite sizes bounded", "[room0]\nw=inf\nh=-inf\n", "0", 65536, 0, {"bgr_test_solid"},
       "the room size \"inf\" of room0 is out of bounds and becomes 65536"},
      {"sizes past a double and no number", "[room0]\nw=1e999\nh=nan\n", "0", 65536, 0, {"bgr_test_solid"},
       "becomes 65536"},
      {"infinite tileset counts", "[room0layout0]\ntilesize=-inf\n", "0", 400, 400, {"bgr_test_solid"}, nullptr},
      {"area bounded, the height cut", "[room0]\nw=1e12\nh=1e12\n", "0", 65536, 1024, {"bgr_test_solid"},
       "room area 65536 x 65536 of room0 is out of bounds and its height becomes 1024"},
      {"area cut to a whole height", "[room0]\nw=60000\nh=60000\n", "0", 60000, 1118, {"bgr_test_solid"},
       "its height becomes 1118"},
      {"area at the bound kept", "[room0]\nw=8192\nh=8192\n", "0", 8192, 8192, {"bgr_test_solid"}, nullptr},
      {"tileset count bounded", "[room0layout0]\ntilesize=100000\n", "0", 400, 400,
       std::vector<std::string>(256, "bgr_test_solid"), "out of bounds"},
      {"a section name without its \"]\"", "[room0]\nw=480\n[room0layout0\ntilesize=1\nh=200\n", "0", 480, 400,
       {"bgr_test_solid"}, "info.ztnfo\" is broken at line 3 (a section name without \"]\"): the rest of it is not read"},
  };
  for (size_t k = 0; k < cases.size(); ++k)
    if (!cases[k].info.empty()) Write(run, "levels/I" + std::to_string(k) + "/info.ztnfo", cases[k].info);
  InFirstRoom(
      [&](CInstance*) {
        for (size_t k = 0; k < cases.size(); ++k) {
          const Case& c = cases[k];
          SCOPED_TRACE(c.name);
          GameStartInTestMode("I" + std::to_string(k), c.room, "0");
          DebugLines lines;
          CInstance* loader = RunLoader();
          EXPECT_EQ(Run_CurrentRoom->m_width, c.width);
          EXPECT_EQ(Run_CurrentRoom->m_height, c.height);
          std::vector<std::string> names;
          for (int32_t n = 0;; ++n) {
            SValue v{{0.0}, 0, VALUE_REAL};
            if (!Value_GetIndexed(&v, loader->GetSlot(game::iv::tilesetname), n)) break;
            names.push_back(Text(&v));
            Value_Free(&v);
          }
          EXPECT_EQ(names, c.names);
          if (c.logged != nullptr) {
            EXPECT_TRUE(Logged(lines, c.logged));
          }
        }
      },
      &run);
}

// ---- the tileset table

TEST(TilesetTable, FolderImagesBecomeBackgroundsUnderTheirNames) {
  GameRun run;
  Png(run, "tiles/grass.png", "green", 32, 32);
  Png(run, "tiles/rock.png", "brown", 48, 16);
  run.WriteGameFile("tiles/.png", "not an image");
  std::filesystem::create_directories(run.GameFolder() + "/tiles/sub.png");
  InFirstRoom(
      [&](CInstance* self) {
        GameStartInTestMode("", "0", "0");
        auto lookup = [&](game::Value name) {
          SValue* args[] = {name.get()};
          game::Value r;
          vdl_Script_tileset_get_index(self, self, r.get(), 1, args);
          return game::Value(r.get());
        };
        // Before any folder is loaded, nothing is stored.
        EXPECT_EQ(Value_Kind(lookup(game::Value("fv_solid")).get()), VALUE_UNDEFINED);
        game::Value directory;
        game::ReadBuiltin(self, game::bv::working_directory, ARRAY_INDEX_WHOLE, &directory);
        game::Value folder(directory.Text() + "tiles/"), r;
        SValue* args[] = {folder.get()};
        vdl_Script_lv_load_tilesets(self, self, r.get(), 1, args);
        const double grass = Stored("bgr_grass"), rock = Stored("bgr_rock");
        EXPECT_GE(grass, 0);
        EXPECT_GE(rock, 0);
        EXPECT_NE(grass, rock);
        EXPECT_EQ(CallRegistered("background_get_width", {MakeReal(rock)})->get()->real, 48);
        EXPECT_EQ(Stored("fv_solid"), game::bg::fv_solid);
        EXPECT_EQ(Stored("bgr_sub"), -1);
        EXPECT_NE(Stored("bgr_"), -2);  // the key alone
        EXPECT_EQ(lookup(game::Value("bgr_rock")).Real(), rock);
        EXPECT_EQ(Text(self->GetSlot(game::iv::namestr)), "bgr_rock");
        // Unknown names and numbers fall back to the test tileset, which is
        // missing here.
        EXPECT_EQ(Value_Kind(lookup(game::Value(5.0)).get()), VALUE_UNDEFINED);
        EXPECT_EQ(Text(self->GetSlot(game::iv::namestr)), "bgr_test_solid");
        game::Value five("5"), six(6.0);
        CallRegistered("ds_map_add", {*GameRun::Global(game::gv::tileset_dict), *five.get(), *six.get()});
        EXPECT_EQ(lookup(game::Value(5.0)).Real(), 6);
        // A second load keeps the first backgrounds.
        vdl_Script_lv_load_tilesets(self, self, r.get(), 1, args);
        EXPECT_EQ(Stored("bgr_grass"), grass);
        EXPECT_EQ(Stored("bgr_rock"), rock);
      },
      &run);
}

// A PNG file holding only its signature and its header chunk, claiming a
// size: nothing past the header is needed to refuse it.
std::string PngHeader(uint32_t width, uint32_t height) {
  std::string bytes("\x89PNG\r\n\x1a\n", 8);
  const unsigned char ihdr[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  bytes.append(reinterpret_cast<const char*>(ihdr), sizeof ihdr);
  for (uint32_t word : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((word >> shift) & 0xFF);
  bytes += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  bytes += std::string(4, '\0');                     // CRC, never read this far
  return bytes;
}

// The number of keys in the tileset table.
double TableSize() { return CallRegistered("ds_map_size", {*GameRun::Global(game::gv::tileset_dict)})->get()->real; }

TEST(TilesetTable, ImagesPastTheFoldersBoundsAreRefusedBeforeDecoding) {
  GameRun run;
  Png(run, "big/fine.png", "green", 16, 16);
  run.WriteGameFile("big/huge.png", PngHeader(16384, 16384));
  run.WriteGameFile("big/flat.png", PngHeader(1, 5000));
  run.WriteGameFile("big/empty.png", PngHeader(0, 16));
  // Two that each fit: together they pass the folder's pixel budget.
  run.WriteGameFile("big/full_a.png", PngHeader(4096, 4096));
  run.WriteGameFile("big/full_b.png", PngHeader(4096, 4096));
  // A PNG whose header is whole but whose pixel data is cut off.
  Png(run, "big/cut.png", "red", 64, 64);
  std::filesystem::resize_file(run.GameFolder() + "/big/cut.png", 100);
  ASSERT_EQ(std::system(("convert -size 16x16 xc:red 'JPG:" + run.GameFolder() + "/big/photo.png'").c_str()), 0);
  // More images than a layout can name.
  Png(run, "many/0.png", "green", 16, 16);
  for (int k = 1; k < 300; ++k)
    std::filesystem::copy_file(run.GameFolder() + "/many/0.png", run.GameFolder() + "/many/" + std::to_string(k) + ".png");
  InFirstRoom(
      [&](CInstance* self) {
        game::Value directory;
        game::ReadBuiltin(self, game::bv::working_directory, ARRAY_INDEX_WHOLE, &directory);
        auto load = [&](const std::string& folder) {
          game::Value path(directory.Text() + folder), r;
          SValue* args[] = {path.get()};
          vdl_Script_lv_load_tilesets(self, self, r.get(), 1, args);
        };
        GameStartInTestMode("", "0", "0");
        DebugLines lines;
        load("big/");
        EXPECT_GE(Stored("bgr_fine"), 0);
        for (const char* key : {"bgr_huge", "bgr_flat", "bgr_empty", "bgr_photo", "bgr_cut"})
          EXPECT_EQ(Stored(key), -1) << key;
        EXPECT_TRUE(Logged(lines, "the tileset image \"cut.png\" does not load: its PNG data cannot be decoded"));
        EXPECT_TRUE(Logged(lines, "\"huge.png\" is refused: its size 16384 x 16384 lies outside 1 to 4096"));
        EXPECT_TRUE(Logged(lines, "\"flat.png\" is refused: its size 1 x 5000"));
        EXPECT_TRUE(Logged(lines, "\"empty.png\" is refused: its size 0 x 16"));
        EXPECT_TRUE(Logged(lines, "\"photo.png\" is refused: it is no PNG image"));
        EXPECT_TRUE(Logged(lines, "\"full_b.png\" is refused: its texture of 4096 x 4096 would take the tileset images "
                                  "past 16777216 texture pixels"));
        EXPECT_EQ(Text(self->GetSlot(game::iv::loadstring)), "TILESET IMAGE REFUSED");
        // A key already in the table is not loaded again.
        const int32_t backgrounds = Background_Count();
        load("big/");
        EXPECT_EQ(Background_Count(), backgrounds);

        GameStartInTestMode("", "0", "0");
        lines.Clear();
        load("many/");
        EXPECT_EQ(TableSize(), 256 + 1);  // and fv_solid
        EXPECT_TRUE(Logged(lines, "holds more than 256 tileset images: the rest are not loaded"));
        EXPECT_EQ(Text(self->GetSlot(game::iv::loadstring)), "TOO MANY TILESET IMAGES");
      },
      &run);
}

// What a tileset image costs is its texture, whose sides are powers of two:
// 257 x 257 pixels take 512 x 512. The bound counts those texels, for the
// level's own folder and the shared one together, and a level started
// after another lets the other's images go.
TEST(TilesetTable, TheBoundCountsTexturesOfBothFoldersAndALevelLetsThePreviousOnesGo) {
  GameRun run;
  Png(run, "levels/a0.png", "green", 257, 257);
  Png(run, "levels/A/a0.png", "red", 257, 257);
  Png(run, "levels/B/a0.png", "blue", 17, 17);
  // A name that level A's refused image takes is level B's when B starts.
  run.WriteGameFile("levels/A/big.png", PngHeader(16384, 16384));
  Png(run, "levels/B/big.png", "blue", 16, 16);
  for (int k = 1; k < 40; ++k) {
    for (const char* folder : {"levels/", "levels/A/"}) {
      const std::string from = run.GameFolder() + "/" + folder + "a0.png";
      std::filesystem::copy_file(from, run.GameFolder() + "/" + folder + (folder[7] == 'A' ? "a" : "s") +
                                           std::to_string(k) + ".png");
    }
  }
  std::filesystem::rename(run.GameFolder() + "/levels/a0.png", run.GameFolder() + "/levels/s0.png");
  for (const char* level : {"A", "B"}) Write(run, std::string("levels/") + level + "/info.ztnfo", "");
  InFirstRoom(
      [&](CInstance*) {
        GameStartInTestMode("A", "0", "0");
        DebugLines lines;
        RunLoader();
        // 64 textures of 512 x 512 fill the 4096 x 4096 texels: the 40 of
        // the level's own folder, then 24 of the shared one.
        int32_t own = 0, shared = 0;
        for (int k = 0; k < 40; ++k) {
          own += Stored(("bgr_a" + std::to_string(k)).c_str()) >= 0;
          shared += Stored(("bgr_s" + std::to_string(k)).c_str()) >= 0;
        }
        EXPECT_EQ(own, 40);
        EXPECT_EQ(shared, 24);
        EXPECT_TRUE(Logged(lines, "is refused: its texture of 512 x 512 would take the tileset images past "
                                  "16777216 texture pixels"));
        const int32_t fromA = static_cast<int32_t>(Stored("bgr_a0"));
        ASSERT_TRUE(Background_Exists(fromA));
        EXPECT_EQ(CallRegistered("background_get_width", {MakeReal(fromA)})->get()->real, 257);

        // Level B next: its own a0 takes the name, and level A's images go
        // with their names; the shared ones stay.
        const int32_t sharedImage = static_cast<int32_t>(Stored("bgr_s0"));
        game::Value b("B");
        game::Assign(GameRun::Global(game::gv::level), b.get());
        RunLoader();
        const int32_t fromB = static_cast<int32_t>(Stored("bgr_a0"));
        ASSERT_TRUE(Background_Exists(fromB));
        EXPECT_EQ(CallRegistered("background_get_width", {MakeReal(fromB)})->get()->real, 17);
        EXPECT_FALSE(Background_Exists(fromA)) << "level A's image is let go";
        EXPECT_EQ(Stored("bgr_a1"), -2) << "and its name";
        EXPECT_EQ(Stored("bgr_s0"), sharedImage);
        EXPECT_TRUE(Background_Exists(sharedImage));
        EXPECT_GE(Stored("bgr_big"), 0);
      },
      &run);
}

// ---- the loader in rm_loadedlevel

TEST(LevelLoader, TestModeBuildsTheRoomAndTheLoaderGoes) {
  GameRun run;
  Png(run, "levels/test_solid.png", "gray");
  Png(run, "levels/meadow/grass.png", "green");
  Write(run, "levels/meadow/info.ztnfo",
        "[info]\nrooms=0\n[room0]\nw=640\nh=320\nobjlayouts=1\n"
        "[room0layout0]\ntilesize=2\ntilename0=bgr_grass\ntilename1=fv_solid\n"
        "[room0layout1]\ntilesize=2\ntilename0=bgr_grass\ntilename1=fv_solid\n");
  // Two layouts share the room's tile list.
  Write(run, "levels/meadow/room0.zttls",
        "0\n0\n304\n0\n16\n8\n1\n16\n304\n0\n16\n8\nbgr_test_solid\n0\n0\n0\n0\n12\nend\n");
  Write(run, "levels/meadow/room0_0.ztobj", "obj_coin\n100\n200\nend\n");
  Write(run, "levels/meadow/room0_1.ztobj", "obj_qblock\n64\n240\n2\nobj_brick\n80\n240\nend\n");
  for (const char* layout : {"0", "1"}) {
    SCOPED_TRACE(std::string("layout ") + layout);
    GameRun::Options o;
  o.from_file = true;  // the game folder is the working directory
    o.steps = 2;
    o.after_step = [&](int32_t step) {
      if (step == 1) {
        GameStartInTestMode("meadow", "0", layout);
        CallRegistered("room_goto", {MakeReal(game::rm::rm_loadedlevel)}, Controller());
        return;
      }
      ASSERT_EQ(game::BuiltinReal(Controller(), game::bv::room), game::rm::rm_loadedlevel);
      EXPECT_TRUE(GameRun::Instances(obj::obj_level_loader).empty());
      EXPECT_EQ(Run_CurrentRoom->m_width, 640);
      EXPECT_EQ(Run_CurrentRoom->m_height, 320);
      const std::vector<CInstance*> walls = WithoutBlockSolids(GameRun::Instances(obj::obj_solid));
      ASSERT_EQ(walls.size(), 2u);
      EXPECT_EQ(walls[0]->image_yscale, 5);  // on the bottom row
      // The room keeps its tiles in its own order.
      std::vector<Tile> tiles = TilesFrom(0);
      std::sort(tiles.begin(), tiles.end(), [](const Tile& a, const Tile& b) { return a.x + a.depth < b.x + b.depth; });
      const std::vector<Tile> expected = {{static_cast<int32_t>(Stored("bgr_grass")), 0, 304, 0, 16, 8},
                                          {static_cast<int32_t>(Stored("bgr_test_solid")), 0, 0, 0, 0, 12},
                                          {game::bg::fv_solid, 16, 304, 0, 16, 8}};
      EXPECT_EQ(tiles, expected);
      if (std::string(layout) == "0") {
        EXPECT_EQ(GameRun::Instances(obj::obj_coin).size(), 1u);
        EXPECT_TRUE(GameRun::Instances(obj::obj_qblock).empty());
      } else {
        ASSERT_EQ(GameRun::Instances(obj::obj_qblock).size(), 1u);
        EXPECT_EQ(Num(GameRun::Instances(obj::obj_qblock)[0]->GetSlot(game::iv::sprout)), 2);
        EXPECT_EQ(GameRun::Instances(obj::obj_brick).size(), 1u);
        EXPECT_TRUE(GameRun::Instances(obj::obj_coin).empty());
      }
    };
    EXPECT_EQ(run.Run(o), 0);
    EXPECT_EQ(run.StepsRun(), 2);
  }
}

TEST(LevelLoader, TheShippedSampleLevelLoads) {
  GameRun run;
  std::filesystem::copy(VD_GAME_BUILD_DIR "/levels", run.GameFolder() + "/levels",
                        std::filesystem::copy_options::recursive);
  GameRun::Options o;
  o.from_file = true;
  o.steps = 2;
  o.after_step = [&](int32_t step) {
    if (step == 1) {
      GameStartInTestMode("sample", "0", "0");
      CallRegistered("room_goto", {MakeReal(game::rm::rm_loadedlevel)}, Controller());
      return;
    }
    ASSERT_EQ(game::BuiltinReal(Controller(), game::bv::room), game::rm::rm_loadedlevel);
    EXPECT_EQ(Run_CurrentRoom->m_width, 640);
    EXPECT_EQ(Run_CurrentRoom->m_tileCount, 49);
    for (const Tile& t : TilesFrom(0)) EXPECT_GE(t.background, 0);
    EXPECT_GE(Stored("bgr_meadow"), 0);
    EXPECT_GE(Stored("bgr_test_solid"), 0);
    EXPECT_EQ(WithoutBlockSolids(GameRun::Instances(obj::obj_solid)).size(), 41u);  // the ground and the pipe
    EXPECT_EQ(GameRun::Instances(obj::obj_semisolid).size(), 4u);
    EXPECT_EQ(GameRun::Instances(obj::obj_slope_r).size(), 1u);
    EXPECT_EQ(GameRun::Instances(obj::obj_coin).size(), 2u);
    ASSERT_EQ(GameRun::Instances(obj::obj_qblock).size(), 1u);
    EXPECT_EQ(Num(GameRun::Instances(obj::obj_qblock)[0]->GetSlot(game::iv::sprout)), 1);
    EXPECT_EQ(GameRun::Instances(obj::obj_mubbin).size(), 1u);
  };
  EXPECT_EQ(run.Run(o), 0);
}

// The showcase rooms of the sample level, started as a player starts them
// ("test sample <room> 0") and played for a while with right and run held
// and a jump now and then: no run-time error, and every kind of object the
// room's list places is there (running, or put to sleep by the camera) in
// the room's first step. Room 1 is too long to walk in the steps a test can
// spend, so every 100 steps (or, the hero dying, as soon after as he is
// back) the hero is set down at the next of its checkpoints, one at the
// start of each stretch, and plays on from there: every stretch is woken
// and played in. No kind needs leave: the ferris and balance hubs
// stay with their platforms, and none of the placed kinds ends itself in
// its creation.
TEST(LevelLoader, TheSampleLevelsShowcaseRoomsPlayWithoutErrors) {
  for (const auto& [room, kSteps] : {std::pair<const char*, int32_t>{"1", 900}, {"2", 400}}) {
    SCOPED_TRACE(std::string("room ") + room);
    GameRun run;
    // The scenery plays no part and costs most of a frame on the software
    // renderer.
    test_support::CodeRow scenery(level_routes::kSceneryDraw, &level_routes::NoScenery);
    std::filesystem::copy(VD_GAME_BUILD_DIR "/levels", run.GameFolder() + "/levels",
                          std::filesystem::copy_options::recursive);
    level_test::CopySounds(run);
    run.WriteGameFile("controls.dat", R"({"input": {"keyboard": {"jump": 90}, "gamepad": {"jump": 32770}}})");
    std::vector<std::string> lines;
    {
      std::ifstream in(std::string(VD_GAME_BUILD_DIR "/levels/sample/room") + room + "_0.ztobj");
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    std::set<std::string> listed;
    input_test::Keys keys;
    for (size_t step = 1; step <= size_t(kSteps); ++step) {
      keys.Hold(step, 39);                      // right
      keys.Hold(step, 88);                      // run
      if (step % 50 < 18) keys.Hold(step, 90);  // a jump every 50 steps
    }
    GameRun::Options o;
    o.from_file = true;
    o.arguments = {"test", "sample", room, "0"};
    for (const std::string& word : input_test::PlaybackArguments(run, keys)) o.arguments.push_back(word);
    o.steps = kSteps;
    std::string error;
    std::set<std::string> seen;
    bool started = false;
    double farthest = 0;
    size_t nextCheckpoint = 0;
    o.after_step = [&](int32_t step) {
      if (error.empty() && g_RunnerError.errorLast != nullptr) error = g_RunnerError.errorLast;
      for (CInstance* h : GameRun::Instances(obj::obj_player)) farthest = std::max(farthest, double(h->x));
      if (started && step >= 100 * int32_t(nextCheckpoint + 1)) {  // or as soon after as there is a hero
        std::vector<CInstance*> checkpoints = level_test::All(obj::obj_checkpoint);
        std::sort(checkpoints.begin(), checkpoints.end(), [](CInstance* a, CInstance* b) { return a->x < b->x; });
        const std::vector<CInstance*> heroes = GameRun::Instances(obj::obj_player);
        if (nextCheckpoint < checkpoints.size() && heroes.size() == 1) {
          heroes[0]->x = checkpoints[nextCheckpoint]->x;
          heroes[0]->y = checkpoints[nextCheckpoint]->y - 16;
          ++nextCheckpoint;
        }
      }
      if (started || Run_RoomIndex != game::rm::rm_loadedlevel) return;
      started = true;
      // The kinds the room's object list places: a record is a name, x and
      // y, and an item block's (obj_qblock or a direct child) its content.
      std::map<std::string, CObject*> objects;
      for (int32_t k = 0; k < game::kObjectCount; ++k)
        if (CObject* object = Object_FindByIndex(k)) objects[object->GetName()] = object;
      for (size_t i = 0; i < lines.size() && lines[i] != "end";) {
        listed.insert(lines[i]);
        CObject* object = objects.count(lines[i]) != 0 ? objects[lines[i]] : nullptr;
        ASSERT_NE(object, nullptr) << lines[i];
        const bool block = object->m_index == obj::obj_qblock || object->m_parentIndex == obj::obj_qblock;
        i += block ? 4 : 3;
      }
      for (CInstanceList* list : {Run_ActiveList(), Run_DeactivatedList()})
        for (CInstance* i = list->first; i != nullptr; i = i->m_next)
          if (i->m_marked == 0 && Object_FindByIndex(i->object_index) != nullptr)
            seen.insert(Object_FindByIndex(i->object_index)->GetName());
    };
    EXPECT_EQ(run.Run(o), 0);
    EXPECT_TRUE(started);
    EXPECT_GT(listed.size(), 3u);
    EXPECT_GT(farthest, 250) << "the hero gets on from its start at 96";
    EXPECT_EQ(nextCheckpoint, std::string(room) == "1" ? 8u : 0u) << "the hero is set down at each stretch";
    EXPECT_EQ(error, "") << "no run-time error on the way";
    std::vector<std::string> missing;
    for (const std::string& kind : listed)
      if (seen.count(kind) == 0) missing.push_back(kind);
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
  }
}

TEST(LevelLoader, ATileWithoutAnImageIsNotDrawnAndTheGameGoesOn) {
  GameRun run;
  // No tileset image at all, and a room far too wide.
  Write(run, "levels/bare/info.ztnfo", "[room0]\nw=1e99\nh=240\n");
  Write(run, "levels/bare/room0.zttls", "tiles\n0\n224\n0\n16\n8\nend\n");
  Write(run, "levels/bare/room0_0.ztobj", "obj_qblock_brick\n1\n2\n");
  GameRun::Options o;
  o.from_file = true;
  o.steps = 3;
  DebugLines lines;
  o.after_step = [&](int32_t step) {
    if (step == 1) {
      GameStartInTestMode("bare", "0", "0");
      CallRegistered("room_goto", {MakeReal(game::rm::rm_loadedlevel)}, Controller());
      return;
    }
    EXPECT_EQ(Run_CurrentRoom->m_width, 65536);
    EXPECT_EQ(Run_CurrentRoom->m_tileCount, 0);
    EXPECT_EQ(WithoutBlockSolids(GameRun::Instances(obj::obj_solid)).size(), 1u);
    EXPECT_EQ(GameRun::Instances(obj::obj_qblock_brick).size(), 1u);
  };
  EXPECT_EQ(run.Run(o), 0);
  EXPECT_EQ(run.StepsRun(), 3);
  EXPECT_TRUE(Logged(lines, "has no image"));
  EXPECT_TRUE(Logged(lines, "without its \"end\""));
}

TEST(LevelLoader, MissingFilesAreNotedInTheStatusLine) {
  GameRun run;
  Write(run, "levels/tiles_only/room0.zttls", "end\n");
  Write(run, "levels/objects_only/room0_0.ztobj", "end\n");
  std::filesystem::create_directories(SaveFolder(run) + "levels/empty");
  // The log names the level, and the file by where it was looked for: the
  // save area, then the game's folder.
  const struct {
    const char* level;
    const char* status;
    std::string logged;
  } cases[] = {
      {"tiles_only", "FAILED TO LOCATE OBJECT DATA",
       "could not locate .ztobjs file: level \"tiles_only\", room 0, layout 0, not found as \"" + SaveFolder(run) +
           "levels/tiles_only/room0_0.ztobj\" nor as \"" + run.GameFolder() + "/levels/tiles_only/room0_0.ztobj\""},
      {"objects_only", "FAILED TO LOCATE TILE DATA",
       "levels: level \"objects_only\" has no tile list for room 0: not found as \"" + SaveFolder(run) +
           "levels/objects_only/room0.zttls\" nor as \"" + run.GameFolder() + "/levels/objects_only/room0.zttls\""},
      {"empty", "FAILED TO LOCATE OBJECT DATA", "could not locate .ztobjs file: level \"empty\""},
      {"no_such_level", "FAILED TO LOCATE OBJECT DATA", "could not locate .ztobjs file: level \"no_such_level\""},
  };
  InFirstRoom(
      [&](CInstance*) {
        for (const auto& c : cases) {
          GameStartInTestMode(c.level, "0", "0");
          DebugLines lines;
          CInstance* loader = RunLoader();
          EXPECT_EQ(Text(loader->GetSlot(game::iv::loadstring)), c.status) << c.level;
          EXPECT_EQ(Logged(lines, "could not locate .ztobjs file"), std::string(c.status).find("OBJECT") != std::string::npos)
              << c.level;
          EXPECT_TRUE(Logged(lines, c.logged)) << c.logged;
          EXPECT_NE(loader->m_marked, 0) << c.level;
        }
      },
      &run);
}

TEST(LevelLoader, PlacesNoMoreTilesAndObjectsThanItsBounds) {
  GameRun run;
  // Records past the bounds, all at one point: decoration tiles (no walls)
  // and coins.
  std::string tiles, objects;
  for (int k = 0; k < 16384 + 50; ++k) tiles += "fv_solid\n32\n32\n0\n0\n12\n";
  for (int k = 0; k < 1024 + 50; ++k) objects += "obj_coin\n32\n32\n";
  Write(run, "levels/crowd/room0.zttls", tiles + "end\n");
  Write(run, "levels/crowd/room0_0.ztobj", objects + "end\n");
  InFirstRoom(
      [&](CInstance*) {
        GameStartInTestMode("crowd", "0", "0");
        DebugLines lines;
        const int32_t tilesBefore = Run_CurrentRoom->m_tileCount;
        const size_t coinsBefore = GameRun::Instances(obj::obj_coin).size();
        CInstance* loader = RunLoader();
        EXPECT_EQ(Run_CurrentRoom->m_tileCount - tilesBefore, 16384);
        EXPECT_EQ(GameRun::Instances(obj::obj_coin).size() - coinsBefore, 1024u);
        EXPECT_TRUE(Logged(lines, "the tile list holds more than 16384 tiles: the rest are not placed"));
        EXPECT_TRUE(Logged(lines, "the object list holds more than 1024 objects: the rest are not placed"));
        EXPECT_EQ(Text(loader->GetSlot(game::iv::loadstring)), "TOO MANY OBJECTS");
      },
      &run);
}

// Links in the levels folder that lead out of it: a level's file linked to
// one elsewhere, a tileset image linked out, a level folder that is a link.
// A link that stays inside the level's folder is followed.
TEST(LevelPaths, LinksOutOfTheLevelsFolderAreNotFollowed) {
  GameRun run;
  namespace fs = std::filesystem;
  const std::string save = SaveFolder(run), game = run.GameFolder() + "/";
  Write(run, "outside/secret.ztobj", "secret line one\n0\n0\nend\n");
  Write(run, "outside/level/info.ztnfo", "[info]\nrooms=1\n");
  Write(run, "outside/level/room0_0.ztobj", "obj_coin\n0\n0\nend\n");
  Png(run, "outside/art.png", "red", 16, 16);
  Write(run, "levels/L/info.ztnfo", "[room0layout0]\ntilesize=1\ntilename0=bgr_art\n");
  Write(run, "levels/L/tiles.txt", "bgr_art\n0\n0\n0\n0\n12\nend\n");
  fs::create_symlink(save + "outside/secret.ztobj", save + "levels/L/room0_0.ztobj");
  fs::create_symlink(save + "levels/L/tiles.txt", save + "levels/L/room0.zttls");  // stays inside
  fs::create_directories(game + "levels/L");
  fs::create_symlink(game + "outside/art.png", game + "levels/L/art.png");
  fs::create_symlink(save + "outside/level", save + "levels/Out");
  InFirstRoom(
      [&](CInstance* self) {
        GameStartInTestMode("L", "0", "0");
        DebugLines lines;
        const int32_t mark = LastId();
        const int32_t tilesBefore = Run_CurrentRoom->m_tileCount;
        CInstance* loader = RunLoader();
        EXPECT_TRUE(Since(mark).empty());
        EXPECT_FALSE(Logged(lines, "secret line one"));
        EXPECT_TRUE(Logged(lines, "\"L\\room0_0.ztobj\" leads out of the levels folder through a link"));
        EXPECT_EQ(Text(loader->GetSlot(game::iv::loadstring)), "FAILED TO LOCATE OBJECT DATA");
        EXPECT_EQ(Stored("bgr_art"), -1);
        EXPECT_TRUE(Logged(lines, "\"art.png\" is refused: it leads out of its folder through a link"));
        // The linked tile list inside the folder is read; its tile has no
        // image.
        EXPECT_EQ(Run_CurrentRoom->m_tileCount, tilesBefore);
        EXPECT_TRUE(Logged(lines, "\"bgr_art\" has no image"));

        lines.Clear();
        GameStartInTestMode("Out", "0", "0");
        RunLoader();
        EXPECT_TRUE(Since(mark).empty());
        EXPECT_TRUE(Logged(lines, "\"Out\\room0_0.ztobj\" leads out of the levels folder through a link"));
        game::Value directory;
        game::ReadBuiltin(self, game::bv::working_directory, ARRAY_INDEX_WHOLE, &directory);
        game::Value mask(directory.Text() + "levels\\*"), r;
        SValue* args[] = {mask.get()};
        vdl_Script_lv_get_levels(self, self, r.get(), 1, args);
        EXPECT_EQ(Num(self->GetSlot(game::iv::lv_list_size)), 1);
        SValue listed{{0.0}, 0, VALUE_REAL};
        Value_GetIndexed(&listed, self->GetSlot(game::iv::lv_list), 0);
        EXPECT_EQ(Text(&listed), "L");
        Value_Free(&listed);
        EXPECT_TRUE(Logged(lines, "the level Out leads out of the levels folder through a link and is not listed"));
      },
      &run);
}

// Outside text that a log line repeats is cut: no line grows with the
// level's files or names.
TEST(LevelLoader, LogLinesCutTheOutsideTextTheyRepeat) {
  GameRun run;
  const std::string huge(200000, 'x');
  Write(run, "levels/long/info.ztnfo", "[room0]\nw=" + huge + "\n");
  Write(run, "levels/long/room0.zttls", "1" + std::string(100000, '2') + "\n0\n0\n0\n0\n8\n" + huge + "\n0\n0\n0\n0\n12\nend\n");
  Write(run, "levels/long/room0_0.ztobj", huge + "\n0\n0\nend\n");
  InFirstRoom(
      [&](CInstance*) {
        for (const std::string& level : {std::string("long"), "a/" + huge, huge}) {
          GameStartInTestMode(level, "0", "0");
          DebugLines lines;
          RunLoader();
          ASSERT_FALSE(lines.Text().empty());
          for (const std::string& line : lines.Text()) EXPECT_LT(line.size(), 200u) << line.substr(0, 200);
          if (level == "long") {
            EXPECT_TRUE(Logged(lines, "may not place \"" + std::string(64, 'x') + "...\""));
          }
        }
      },
      &run);
}

// ---- the level-select screen

TEST(LevelSelect, ColumnsFollowTheCursorAndEnterTheChosenLevel) {
  constexpr int32_t kUp = 38, kDown = 40, kJump = 90, kRun = 88;
  GameRun run;
  Write(run, "levels/A/info.ztnfo", "[info]\nrooms=5\n[room0]\nobjlayouts=2\n");
  Write(run, "levels/B/room0.zttls", "end\n");
  Write(run, "levels/C/info.ztnfo", "[info]\nrooms=1\n[room1]\nobjlayouts=3\n");
  // Step 1 starts the inputs and goes to the screen, which is made in step 2.
  input_test::Keys keys;
  keys.At(2);
  const std::map<int32_t, std::vector<int32_t>> presses = {
      {3, {kJump}},         // on A: rooms 0..5
      {4, {kRun}},          // back to the level column, row 0
      {5, {kUp}},           // nothing above row 0
      {6, {kDown, kJump}},  // the level is A, taken before the move: rooms 5 again
      {7, {kRun}},          //
      {8, {kDown}},         // row 1: C
      {9, {kDown}},         // no row below the last
      {10, {kJump}},        // C: rooms 0..1
      {11, {kDown}},        // room 1
      {12, {kJump, kRun}},  // only jump: C's room 1 has layouts 0..3
      {13, {kDown}},        // layout 1
      {14, {kDown, kJump}}, // enter with layout 1, under the cursor as the step began
  };
  for (const auto& [step, pressed] : presses)
    for (int32_t key : pressed) keys.Hold(static_cast<size_t>(step), key, true);
  keys.At(16);
  GameRun::Options o;
  o.from_file = true;  // the game folder is the working directory
  o.steps = 16;
  o.arguments = input_test::PlaybackArguments(run, keys);
  auto number = [](int32_t slot) {
    CInstance* screen = GameRun::Instances(obj::obj_levelselect).at(0);
    return Num(screen->GetSlot(slot));
  };
  auto row = [](int32_t slot, int32_t k) {
    CInstance* screen = GameRun::Instances(obj::obj_levelselect).at(0);
    SValue v{{0.0}, 0, VALUE_REAL};
    Value_GetIndexed(&v, screen->GetSlot(slot), k);
    std::string text = Text(&v);
    Value_Free(&v);
    return text;
  };
  o.after_step = [&](int32_t step) {
    SCOPED_TRACE("step " + std::to_string(step));
    switch (step) {
      case 1:
        GameStartInTestMode("", "0", "0");
        input_test::FreshManager();
        for (const auto& [name, key] : std::vector<std::pair<const char*, int32_t>>{
                 {"up", kUp}, {"down", kDown}, {"jump", kJump}, {"run", kRun}})
          input_test::Script(game::code::ex_input_create, {input_test::S(name), input_test::N(key), input_test::Unbound()});
        CallRegistered("room_goto", {MakeReal(game::rm::rm_levelselect)}, Controller());
        return;
      case 2:
        EXPECT_EQ(number(game::iv::lv_list_size), 2);
        EXPECT_EQ(row(game::iv::lv_list, 0) + row(game::iv::lv_list, 1), "AC");
        EXPECT_EQ(row(game::iv::lv_room, 0), "ROOM 0");
        EXPECT_EQ(row(game::iv::lv_objlayout, 0), "LAYOUT 0");
        break;
      case 3:
      case 6:
        EXPECT_EQ(number(game::iv::menu_mode), 1);
        EXPECT_EQ(number(game::iv::lv_rooms), 5);
        EXPECT_EQ(row(game::iv::lv_room, 5), "ROOM 5");
        EXPECT_EQ(Text(GameRun::Global(game::gv::level)), "A");
        break;
      case 4:
      case 7:
      case 5:
        EXPECT_EQ(number(game::iv::menu_mode), 0);
        EXPECT_EQ(number(game::iv::gen_select), 0);
        break;
      case 8:
      case 9:
        EXPECT_EQ(number(game::iv::gen_select), 1);
        break;
      case 10:
        EXPECT_EQ(Text(GameRun::Global(game::gv::level)), "C");
        EXPECT_EQ(number(game::iv::lv_rooms), 1);
        EXPECT_EQ(row(game::iv::lv_room, 5), "ROOM 5");  // kept, not drawn
        break;
      case 12:
        EXPECT_EQ(number(game::iv::menu_mode), 2);
        EXPECT_EQ(Num(GameRun::Global(game::gv::roomnumber)), 1);
        EXPECT_EQ(number(game::iv::lv_objlayouts), 3);
        EXPECT_EQ(row(game::iv::lv_objlayout, 3), "LAYOUT 3");
        break;
      case 15:
        EXPECT_EQ(game::BuiltinReal(Controller(), game::bv::room), game::rm::rm_loadedlevel);
        EXPECT_EQ(Text(GameRun::Global(game::gv::level)), "C");
        EXPECT_EQ(Num(GameRun::Global(game::gv::roomnumber)), 1);
        EXPECT_EQ(Num(GameRun::Global(game::gv::objlayout)), 1);
        break;
    }
  };
  EXPECT_EQ(run.Run(o), 0);
}

TEST(LevelSelect, WithoutLevelsTheCursorStays) {
  GameRun run;
  input_test::Keys keys;
  keys.Hold(3, 40, true);
  keys.At(4);
  GameRun::Options o;
  o.from_file = true;  // the game folder is the working directory
  o.steps = 4;
  o.arguments = input_test::PlaybackArguments(run, keys);
  o.after_step = [&](int32_t step) {
    if (step == 1) {
      GameStartInTestMode("", "0", "0");
      input_test::FreshManager();
      input_test::Script(game::code::ex_input_create, {input_test::S("down"), input_test::N(40), input_test::Unbound()});
      CallRegistered("room_goto", {MakeReal(game::rm::rm_levelselect)}, Controller());
      return;
    }
    if (step < 3) return;
    CInstance* screen = GameRun::Instances(obj::obj_levelselect).at(0);
    EXPECT_EQ(Num(screen->GetSlot(game::iv::lv_list_size)), 0);
    EXPECT_EQ(Num(screen->GetSlot(game::iv::gen_select_max)), -1);
    EXPECT_EQ(Num(screen->GetSlot(game::iv::gen_select)), 0);
    EXPECT_EQ(Text(GameRun::Global(game::gv::level)), "NO FOLDERS");
  };
  EXPECT_EQ(run.Run(o), 0);
}

}  // namespace
}  // namespace levels_test
