// The legacy tile built-ins over the running room's tile list: ids from
// the counter, fields through getters and setters, depth operations by
// float equality, placed rectangles with negative scales, the nearest
// centre, the id lists, and the reports for missing tiles and backgrounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/room.h"
#include "game_fixture.h"

namespace {

class TileBuiltins : public GameBuiltins {
 protected:
  void SetUp() override {
    GameBuiltins::SetUp();
    room = std::make_unique<TestRoom>();
  }
  void TearDown() override {
    room.reset();
    GameBuiltins::TearDown();
  }
  // tile_add of a 16 x 16 region of background 0.
  int32_t Add(float x, float y, float depth, int width = 16, int height = 16) {
    // The region comes before the position: background, left, top, width, height, then x, y and
    // depth.
    return static_cast<int32_t>(Number(nullptr, "tile_add", Args(0, 0, 0, width, height, x, y, depth)));
  }
  std::string Get(const char* name, int32_t id) { return Call(nullptr, name, Args(id)); }

  std::unique_ptr<TestRoom> room;
};

TEST_F(TileBuiltins, AddedTilesTakeConsecutiveIdsAndTheirFields) {
  const int32_t first = Add(100, 50, 10);
  const int32_t second = Add(0, 0, 20);
  // Compared with the first id rather than a fixed number, so the test doesn't depend on where the
  // counter starts.
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(Call(nullptr, "tile_get_count"), "2");
  // Background 5 does not exist here, so the call answers -1, reports once and leaves the count at
  // 2.
  EXPECT_EQ(Call(nullptr, "tile_add", Args(5, 0, 0, 16, 16, 0, 0, 0)), "-1");
  EXPECT_EQ(runtime.messages, (std::vector<std::string>{"Background does not exist."}));
  EXPECT_EQ(Call(nullptr, "tile_get_count"), "2");

  // Only the first tile is changed from here on. The second keeps its values as added, which gives
  // the defaults and shows that a setter touches just the tile it is given.
  Call(nullptr, "tile_set_region", Args(first, 1, 2, 3, 4));
  Call(nullptr, "tile_set_scale", Args(first, -1, 0.5));
  Call(nullptr, "tile_set_blend", Args(first, 255));
  Call(nullptr, "tile_set_alpha", Args(first, 0.25));
  Call(nullptr, "tile_set_visible", Args(first, 0));
  Call(nullptr, "tile_set_background", Args(first, 9));  // not checked
  Call(nullptr, "tile_set_position", Args(first, 7.5, 8));
  struct Case {
    const char* getter;
    const char* value;
    const char* fresh;  // of the second tile, as added
  } cases[] = {
      {"tile_get_x", "7.5", "0"},       {"tile_get_y", "8", "0"},          {"tile_get_left", "1", "0"},
      {"tile_get_top", "2", "0"},       {"tile_get_width", "3", "16"},     {"tile_get_height", "4", "16"},
      {"tile_get_depth", "10", "20"},   {"tile_get_visible", "0", "1"},    {"tile_get_xscale", "-1", "1"},
      {"tile_get_yscale", "0.5", "1"},  {"tile_get_blend", "255", "16777215"}, {"tile_get_alpha", "0.25", "1"},
      {"tile_get_background", "9", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Get(c.getter, first), c.value) << c.getter;
    EXPECT_EQ(Get(c.getter, second), c.fresh) << c.getter;
  }
  // Still the one report of the refused tile_add: storing background 9 added none.
  EXPECT_EQ(runtime.messages.size(), 1u);
}

TEST_F(TileBuiltins, AMissingTileIsReportedAndReadsAsZero) {
  const int32_t id = Add(10, 10, 0);
  EXPECT_EQ(Get("tile_exists", id), "1");
  Call(nullptr, "tile_delete", Args(id));
  EXPECT_EQ(Get("tile_exists", id), "0");
  EXPECT_TRUE(runtime.messages.empty()) << "tile_exists never reports";
  // From here three calls use the dead id, and each reports once: the getter answers 0, the setter
  // undefined, and the second delete does nothing more.
  EXPECT_EQ(Get("tile_get_x", id), "0");
  EXPECT_EQ(Call(nullptr, "tile_set_depth", Args(id, 5)), "undefined");
  Call(nullptr, "tile_delete", Args(id));
  EXPECT_EQ(runtime.messages, (std::vector<std::string>(3, "Tile does not exist.")));
  // The report does not end the run, so a game with a stale tile id goes on.
  EXPECT_FALSE(runtime.fatal[0]);
  EXPECT_EQ(room->room.m_tiles, nullptr) << "the last tile's storage is released";
}

TEST_F(TileBuiltins, PlacedRectanglesOrderTheirCornersForNegativeScales) {
  const int32_t id = Add(100, 0, 5);
  Call(nullptr, "tile_set_scale", Args(id, -1, 1));
  // An x scale of -1 mirrors the 16 wide tile to the left of x 100, so it covers 84 to 100. The
  // left edge belongs to it and the right does not: 84 and 99.5 hit, 100 and 83.9 miss. At 90 the
  // place is right, but depth 5.0001 is not 5.
  struct Case {
    double x;
    double depth;
    const char* found;
  } cases[] = {
      {84, 5, "id"}, {99.5, 5, "id"}, {100, 5, "-1"}, {83.9, 5, "-1"}, {90, 5.0001, "-1"},
  };
  for (const Case& c : cases) {
    // The id is known only at run time, so the table holds the word "id" for a hit.
    const std::string expected = std::string(c.found) == "id" ? std::to_string(id) : c.found;
    // The depth comes first, then x and y; y 8 lies inside the tile's 0 to 16.
    EXPECT_EQ(Call(nullptr, "tile_layer_find", Args(c.depth, c.x, 8)), expected) << c.x;
  }
  // Deleting follows the same edges as finding: nothing goes at x 100, the tile goes at 84.
  Call(nullptr, "tile_layer_delete_at", Args(5, 100, 8));
  EXPECT_EQ(Get("tile_exists", id), "1") << "x 100 lies outside";
  Call(nullptr, "tile_layer_delete_at", Args(5, 84, 8));
  EXPECT_EQ(Get("tile_exists", id), "0");
}

TEST_F(TileBuiltins, TheNearestCentreWinsAndTheFirstOnATie) {
  // Both cover x 8 to 32, centres at x 16 and 24: at 20 a tie, at 22 the
  // second is nearer.
  const int32_t left = Add(0, 0, 1, 32);
  const int32_t right = Add(8, 0, 1, 32);
  // At x 20 both centres are 4 away, so the tile added first wins; at 22 the distances are 6 and
  // 2.
  EXPECT_EQ(Call(nullptr, "tile_layer_find", Args(1, 20, 8)), std::to_string(left));
  EXPECT_EQ(Call(nullptr, "tile_layer_find", Args(1, 22, 8)), std::to_string(right));
  // Only the left tile reaches x 4, and no tile has depth 2, as the next line asks.
  EXPECT_EQ(Call(nullptr, "tile_layer_find", Args(1, 4, 8)), std::to_string(left));
  EXPECT_EQ(Call(nullptr, "tile_layer_find", Args(2, 20, 8)), "-1");
}

TEST_F(TileBuiltins, DepthOperationsCompareExactly) {
  const int32_t a = Add(0, 0, 10);
  const int32_t b = Add(50, 0, 10);
  const int32_t c = Add(0, 0, 10.5);
  Call(nullptr, "tile_layer_hide", Args(10));
  // The three answers are joined in the order a, b, c: both tiles at depth 10 are hidden, while
  // 10.5 is another depth and stays visible.
  EXPECT_EQ(Get("tile_get_visible", a) + Get("tile_get_visible", b) + Get("tile_get_visible", c), "001");
  Call(nullptr, "tile_layer_show", Args(10));
  Call(nullptr, "tile_layer_shift", Args(10, 5, -5));
  // The shift is added to the position: b goes from 50,0 to 55,-5, and c, at 10.5, stays at 0.
  EXPECT_EQ(Get("tile_get_x", b) + "," + Get("tile_get_y", b) + "," + Get("tile_get_x", c), "55,-5,0");
  EXPECT_EQ(Get("tile_get_visible", a), "1");
  Call(nullptr, "tile_layer_depth", Args(10, 30));
  // Both tiles moved to depth 30 together, and the ids come in the order the tiles were added.
  EXPECT_EQ(Call(nullptr, "tile_get_ids_at_depth", Args(30)),
            "[" + std::to_string(a) + "," + std::to_string(b) + "]");
  // A new depth leaves the list order as it was.
  Call(nullptr, "tile_set_depth", Args(a, 99));
  EXPECT_EQ(Call(nullptr, "tile_get_id", Args(0)), std::to_string(a));
  Call(nullptr, "tile_layer_delete", Args(30));
  // With a moved on to 99, only b was left at depth 30 to be deleted.
  EXPECT_EQ(Call(nullptr, "tile_get_ids"), "[" + std::to_string(a) + "," + std::to_string(c) + "]");
  EXPECT_TRUE(runtime.messages.empty());
}

TEST_F(TileBuiltins, PositionsAndIdLists) {
  EXPECT_EQ(Call(nullptr, "tile_get_ids"), "undefined") << "no tiles at all";
  EXPECT_EQ(Call(nullptr, "tile_get_ids_at_depth", Args(0)), "undefined");
  const int32_t a = Add(0, 0, 3);
  const int32_t b = Add(0, 0, 4);
  // Positions count from 0, and one outside the list on either side gives -1. Once the room has
  // tiles, a depth without any gives a list holding a single 0, not undefined as in the empty room
  // above. An extra argument to tile_get_ids is refused.
  struct Case {
    const char* name;
    std::vector<double> args;
    std::string expected;
  } cases[] = {
      {"tile_get_id", {0}, std::to_string(a)},
      {"tile_get_id", {1}, std::to_string(b)},
      {"tile_get_id", {2}, "-1"},
      {"tile_get_id", {-1}, "-1"},
      {"tile_get_ids_at_depth", {4}, "[" + std::to_string(b) + "]"},
      {"tile_get_ids_at_depth", {5}, "[0]"},
      {"tile_get_ids", {}, "[" + std::to_string(a) + "," + std::to_string(b) + "]"},
      {"tile_get_ids", {1}, "undefined"},
  };
  for (const Case& c : cases) {
    std::vector<SValue> args;
    for (double x : c.args) args.push_back(V(x));
    EXPECT_EQ(Call(nullptr, c.name, std::move(args)), c.expected) << c.name;
  }
  // Only the extra argument reports; positions out of range and depths without tiles are silent.
  EXPECT_EQ(runtime.messages, (std::vector<std::string>{"Incorrect argument count"}));
}

}  // namespace
