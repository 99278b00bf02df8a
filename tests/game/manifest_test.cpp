// The manifest's reading and its one numbering, and the level grids, on
// small manifests and grids written here.
#include <gtest/gtest.h>

#include <string>

#include "gamedata/level.h"
#include "gamedata/manifest.h"

namespace manifest_test {

namespace {

using gamedata::CodeKind;
using gamedata::Level;
using gamedata::Level_Parse;
using gamedata::Level_WallOf;
using gamedata::Manifest;
using gamedata::Manifest_Number;
using gamedata::Manifest_Parse;
using gamedata::ManifestError;
using gamedata::Numbering;

// A manifest of the given members after the required ones.
std::string Doc(const std::string& members) {
  // The name g1 is both a global and an instance variable on purpose, so each numbering test also
  // exercises a shared variable record. The given members are joined inside the same JSON object,
  // which is why a comma is added only when there are some; a bare trailing comma would make the
  // text malformed.
  return R"({"game": {"name": "t"}, "globals": ["g0", "g1"], "instance_variables": ["a", "g1", "b"],
             "builtin_variables": ["x"], "functions": ["sin", "cos"])" +
         (members.empty() ? std::string() : ", " + members) + "}";
}

TEST(Manifest, NumbersResourcesScriptsEventsAndRoomCodesOnce) {
  const Manifest m = Manifest_Parse(Doc(R"(
    "code_ranges": {"scripts": [0, 2], "events": [3, 8], "room_codes": [9, 10], "bridge": [11, 11], "input": [12, 12]},
    "scripts": ["s_a", {"name": "s_fixed", "index": 0}, {"name": "s_late", "late": true}],
    "bridge_scripts": ["b_a"], "input_scripts": ["i_a"],
    "sprites": [{"name": "spr_a"}, {"name": "spr_b", "index": 0}],
    "objects": [
      {"name": "obj_b", "index": 4, "events": ["Step_2", "Create_0", "Collision_obj_a", {"event": "Draw_0", "late": true}]},
      {"name": "obj_a", "sprite": "spr_a", "parent": "obj_b", "events": ["Other_10", "Alarm_3"]}],
    "rooms": [{"name": "rm_a", "size": [32, 32], "instances": [
      {"object": "obj_a", "code": 10}, {"object": "obj_b"}, {"object": "obj_b", "late": true}]}])"));
  const Numbering n = Manifest_Number(m);
  EXPECT_EQ(n.sprites.at("spr_b"), 0);  // fixed, then the free slots in order
  EXPECT_EQ(n.sprites.at("spr_a"), 1);
  // The obj_b entry fixes index 4, so obj_a takes the first free slot, 0, although it is listed
  // second. The count is one past the highest index, 5, and not the number of objects, 2.
  EXPECT_EQ(n.objects.at("obj_a"), 0);
  EXPECT_EQ(n.objects.at("obj_b"), 4);
  EXPECT_EQ(n.object_count, 5);
  EXPECT_EQ(n.scripts.at("s_fixed"), 0);
  EXPECT_EQ(n.scripts.at("s_a"), 1);

  std::vector<std::string> names;
  for (const auto& row : n.code) names.push_back(row.name);
  // The position in this list is the code index, and both ends of a range belong to it. Scripts
  // hold 0 to 2 with two rows, so index 2 is filled with an unused row; events hold 3 to 8 with
  // five rows, which leaves 8 unused. The fillers keep later ranges at their stated starts. Late
  // rows follow index 12, as 13, 14 and 15.
  const std::vector<std::string> want = {
      // scripts, in script-index order, from the start of their range
      "vdl_Script_s_fixed", "vdl_Script_s_a", "vdl_Unused_2",
      // events by object index, event type and number; a collision is
      // numbered by the other object's index
      "vdl_Object_obj_a_Alarm_3", "vdl_Object_obj_a_Other_10", "vdl_Object_obj_b_Create_0",
      "vdl_Object_obj_b_Step_2", "vdl_Object_obj_b_Collision_0", "vdl_Unused_8",
      // a creation code at the index its placement names
      "vdl_Unused_9", "vdl_RoomCC_rm_a_10_Create",
      "vdl_Script_b_a", "vdl_Script_i_a",
      // late rows after the last range, in manifest order
      "vdl_Script_s_late", "vdl_Object_obj_b_Draw_0", "vdl_RoomCC_rm_a_15_Create"};
  EXPECT_EQ(names, want);
  EXPECT_EQ(n.code[2].kind, CodeKind::Unused);
  // The late script s_late still takes script index 2, ahead of the bridge and input scripts at 3
  // and 4, while its code sits at 13. Script order and code order therefore differ, and this table
  // links them.
  EXPECT_EQ(n.script_code, (std::vector<int32_t>{0, 1, 13, 11, 12}));  // by script index
  // Entry 0 is the first object in the manifest, obj_b, not the object with index 0. Its events
  // keep their manifest order too: Step_2 is row 6, Create_0 row 5, the collision row 7 and the
  // late Draw_0 row 14.
  EXPECT_EQ(n.event_code[0], (std::vector<int32_t>{6, 5, 7, 14}));
  // One entry for each placement in the first room; -1 marks a placement without creation code.
  EXPECT_EQ(n.instance_code[0], (std::vector<int32_t>{10, -1, 15}));

  // Variables: globals, instance variables (one named as a global shares
  // its record), built-ins.
  EXPECT_EQ(n.instance_name_count, 5);
  EXPECT_EQ(n.variable_ref_count, 6);
  // The slots are g0, g1, a, g1, b and x. The second g1, in slot 3, points back to record 1, and
  // the later slots keep their own positions, so no slot points to record 3.
  EXPECT_EQ(n.variable_record, (std::vector<int32_t>{0, 1, 2, 1, 4, 5}));
}

TEST(Manifest, ContradictionsAreRefusedNamingThem) {
  struct Case {
    std::string members;
    const char* error;
  };
  // Each text is expected somewhere inside the message, not as the whole of it. In the range case,
  // 0-0 holds a single row because both ends count, so two events are one too many.
  const Case cases[] = {
      {R"("sprites": [{"name": "spr_a", "sise": [1, 1]}])", "unknown member \"sise\""},
      {R"("sprites": [{"name": "spr_a"}, {"name": "spr_a"}])", "sprite \"spr_a\" is defined twice"},
      {R"("sprites": [{"name": "spr_a", "index": 3}, {"name": "spr_b", "index": 3}])", "sprite index 3 is given twice"},
      {R"("sprites": [{"name": "obj_a"}], "objects": [{"name": "obj_a"}])", "names two resources: sprite and object"},
      {R"("objects": [{"name": "obj_a", "parent": "obj_z"}])", "unknown object \"obj_z\""},
      {R"("objects": [{"name": "obj_a", "parent": "obj_b"}, {"name": "obj_b", "parent": "obj_a"}])", "its own ancestor"},
      {R"("objects": [{"name": "obj_a", "events": ["Collision_obj_z"]}])", "unknown object \"obj_z\""},
      {R"("objects": [{"name": "obj_a", "events": ["Step_3"]}])", "an event number its kind does not have"},
      {R"("objects": [{"name": "obj_a", "events": ["Wobble_0"]}])", "unknown kind \"Wobble\""},
      {R"("objects": [{"name": "obj_a", "events": ["Create_0", "Create_0"]}])", "the event Create_0 twice"},
      {R"("code_ranges": {"events": [0, 0]}, "objects": [{"name": "obj_a", "events": ["Create_0", "Step_0"]}])",
       "2 rows do not fit the code range 0-0"},
      {R"("code_ranges": {"room_codes": [5, 6]}, "objects": [{"name": "obj_a"}],
          "rooms": [{"name": "rm_a", "size": [16, 16], "instances": [{"object": "obj_a", "code": 9}]}])",
       "creation code 9 lies outside the room-code range"},
      {R"("game": 1)", "is not an object"},
      {R"("sprites": [{"name": "spr_a"}], "level_objects": ["spr_a"])", "level_objects names the unknown object"},
      {R"("objects": [{"name": "obj_a"}], "level_objects": ["obj_a", "obj_a"])", "level objects"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    try {
      // A case that starts with the game member is wrapped alone, since Doc would already supply a
      // valid one before it. Parsing and numbering share the try block, so a case passes whichever
      // of the two steps refuses it.
      const Manifest m = Manifest_Parse(c.members.rfind("\"game\"", 0) == 0 ? "{" + c.members + "}" : Doc(c.members));
      Manifest_Number(m);
      ADD_FAILURE() << "accepted";
    } catch (const ManifestError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
  // Malformed text must fail in parsing itself: first a document cut off after a comma, then a
  // complete one with more text behind it.
  EXPECT_THROW(Manifest_Parse("{\"game\": {\"name\": \"t\"},"), ManifestError);
  EXPECT_THROW(Manifest_Parse(Doc("") + " trailing"), ManifestError);
}

// ---------------------------------------------------------------------------
// Level grids

std::string Grid(const std::string& solid, const std::string& objects = "") {
  // The room is 96 by 64 pixels, which is 6 columns by 4 rows of 16-pixel cells, so solid rows are
  // written six characters wide. The player entry carries an offset of 8 and 0 pixels from its
  // cell.
  return ":size 96 64\n:legend\n# ground\n= ledge\n> slope_sr\n/ slope_r\nP pipe\nS object obj_player 8 0\n"
         ":layer solid\n" + solid + (objects.empty() ? "" : ":layer objects\n" + objects);
}

TEST(Level, GroundCellsComeFromTheNeighboursAndTheRoomEdges) {
  // Rows 0-3; the room's bottom and sides count as filled ground.
  const Level level = Level_Parse(Grid("......\n..##..\n.####.\n######\n"), "grid");
  std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> cell;
  // Tiles are placed in pixels; dividing by 16 gives column and row. A cell without a tile makes
  // the later at() throw, which fails the test.
  for (const auto& t : level.tiles) cell[{t.x / 16, t.y / 16}] = {t.left, t.top};
  using P = std::pair<int32_t, int32_t>;
  EXPECT_EQ(cell.at({2, 1}), (P{0, 16}));   // top-left corner
  EXPECT_EQ(cell.at({3, 1}), (P{32, 16}));  // top-right corner
  EXPECT_EQ(cell.at({1, 2}), (P{0, 16}));   // a step: top-left again
  // All four neighbours are filled here. In these checks left 0, 16 and 32 stand for an open west
  // side, neither side open and an open east side, while top 16 means open above and 32 covered.
  EXPECT_EQ(cell.at({2, 2}), (P{16, 32}));  // inner
  EXPECT_EQ(cell.at({0, 3}), (P{16, 16}));  // the room's side fills the west
  EXPECT_EQ(cell.at({5, 3}), (P{16, 16}));
  EXPECT_EQ(cell.at({2, 3}), (P{16, 32}));
  // A lone cell and a one-row strip.
  const Level lone = Level_Parse(Grid("......\n.#....\n......\n.###..\n"), "grid");
  std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> c2;
  for (const auto& t : lone.tiles) c2[{t.x / 16, t.y / 16}] = {t.left, t.top};
  // No neighbour is filled, and the cell touches no room edge, so it gets a tile of its own.
  EXPECT_EQ(c2.at({1, 1}), (P{48, 64}));
  EXPECT_EQ(c2.at({1, 3}), (P{0, 16}));   // the bottom edge of the room below
  EXPECT_EQ(c2.at({2, 3}), (P{16, 16}));
}

TEST(Level, SlopesPipesObjectsAndTheirWalls) {
  // Both slash cells form one gentle slope, while the steep one needs a single cell. The object
  // layer gives just one row, fewer than the room is high.
  const Level level = Level_Parse(Grid("..PP..\n..PP..\n.>//..\n######\n", "S.....\n"), "grid");
  std::map<std::pair<int32_t, int32_t>, gamedata::LevelTile> at;
  for (const auto& t : level.tiles) at[{t.x / 16, t.y / 16}] = t;
  EXPECT_EQ(at.at({1, 2}).left, 0);   // steep slope
  EXPECT_EQ(at.at({2, 2}).left, 32);  // the two cells of a gentle slope
  EXPECT_EQ(at.at({3, 2}).left, 48);
  EXPECT_EQ(at.at({2, 0}).background, "pipes");
  EXPECT_EQ(at.at({2, 0}).left, 0);   // mouth, left half
  EXPECT_EQ(at.at({3, 0}).left, 16);
  // This pipe also touches the room's top row, yet the slope under it decides the direction. The
  // mouth is then row 0 and the body row 1; with nothing below, as in the next grid, the order is
  // reversed.
  EXPECT_EQ(at.at({2, 0}).top, 0);    // standing on the slope: opens upwards
  EXPECT_EQ(at.at({3, 1}).top, 16);   // body
  // A pipe hanging from the room's top row opens downwards at its lower end.
  const Level hanging = Level_Parse(Grid("..PP..\n..PP..\n......\n######\n"), "grid");
  std::map<std::pair<int32_t, int32_t>, gamedata::LevelTile> cell;
  for (const auto& t : hanging.tiles) cell[{t.x / 16, t.y / 16}] = t;
  EXPECT_EQ(cell.at({2, 0}).top, 16);
  EXPECT_EQ(cell.at({2, 1}).top, 32);
  EXPECT_EQ(cell.at({3, 1}).left, 16);
  EXPECT_EQ(cell.at({3, 1}).top, 32);
  ASSERT_EQ(level.objects.size(), 1u);
  EXPECT_EQ(level.objects[0].object, "obj_player");
  // Column 0 times 16, plus the legend's offset of 8.
  EXPECT_EQ(level.objects[0].x, 8);

  struct Wall {
    int32_t left, top;
    const char* object;
  };
  // The wall is looked up from the tile's source position alone. Inner ground at 16,32 has none,
  // while the corner at 0,16 is solid; an empty name means no wall object.
  for (const Wall& w : {Wall{0, 16, "solid"}, Wall{16, 16, "semisolid"}, Wall{16, 32, ""}, Wall{48, 64, "solid"},
                        Wall{0, 80, "obj_slope_sr"}, Wall{48, 80, ""}, Wall{64, 128, "obj_islope_l"},
                        Wall{80, 300, "solid"}, Wall{0, 0, ""}}) {
    EXPECT_EQ(Level_WallOf(w.left, w.top), w.object) << w.left << "," << w.top;
  }
}

TEST(Level, WaterShowsItsSurfaceOverItsBody) {
  // The grid is 2 columns by 3 rows with one empty cell, hence five tiles. Surface or body is
  // decided per column by the cell above: column 1 starts at row 0, column 0 only at row 1.
  const Level level = Level_Parse(":size 32 48\n:legend\n~ water\n:layer deco\n.~\n~~\n~~\n", "grid");
  std::map<std::pair<int32_t, int32_t>, gamedata::LevelTile> at;
  for (const auto& t : level.tiles) at[{t.x / 16, t.y / 16}] = t;
  ASSERT_EQ(at.size(), 5u);
  EXPECT_EQ(at.at({1, 0}).left, 64);  // the surface
  EXPECT_EQ(at.at({0, 1}).left, 64);
  EXPECT_EQ(at.at({1, 1}).left, 80);  // the body under it
  EXPECT_EQ(at.at({0, 2}).left, 80);
  EXPECT_EQ(at.at({1, 2}).top, 0);
  EXPECT_EQ(at.at({1, 2}).depth, gamedata::kDecoDepth);
}

TEST(Level, BrokenGridsAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // A 32 by 32 room holds 2 by 2 cells, so a third character or a third row is too much. The names
  // coin and obj_coin differ in that only the second gets past the legend; its case fails later,
  // on the solid layer.
  const Case cases[] = {
      {":size 100 64\n", "two positive multiples of 16"},
      {":layer solid\n#\n", "a layer before the size"},
      {":size 32 32\n:layer solid\n...\n", "wider than the room"},
      {":size 32 32\n:layer solid\n..\n..\n..\n", "more rows than the room is high"},
      {":size 32 32\n:layer solid\nx.\n", "'x' is not in the legend"},
      {":size 32 32\n:legend\n# lava\n", "unknown terrain kind \"lava\""},
      {":size 32 32\n:legend\no object coin\n", "names an object"},
      {":size 32 32\n:legend\no object obj_coin\n:layer solid\no\n", "object 'o' on the solid layer"},
      {":size 32 32\n:layer magma\n", "unknown layer"},
      {":size 32 32\n:legend\n~ water\n:layer solid\n~\n", "belongs on the deco or back layer"},
      {"#\n", "no :size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Level_Parse(c.text, "grid");
      // This failure is not fatal, so the remaining cases still run. Only LevelError is caught; an
      // exception of an unrelated type would leave the loop and fail the whole test.
      ADD_FAILURE() << "accepted";
    } catch (const gamedata::LevelError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace manifest_test
