// Motion planning grids: the table and its refusals, cells by index,
// rectangle and instance, the breadth-first route with and without
// diagonals, the shared queue, drawing and the copy into a ds_grid.
#include <string>
#include <vector>

#include "data/path.h"
#include "run/collision_world.h"
#include "run/motion_grid.h"
#include "storage/ds_grid.h"
#include "storage/ds_tables.h"
#include "support/fake_error_report.h"
#include "support/fake_renderer.h"

namespace {

// Grid ids are plain indices into one table that outlives a test, so TearDown empties it each
// time. The first test counts on that: its first grid must get id 0.
class MotionGrid : public CollisionWorld {
 protected:
  void TearDown() override {
    Grid_FreeAll();
    CollisionWorld::TearDown();
  }
};

struct Point {
  float x, y;
  // The default comparison is exact. That suits these routes, whose cell centres such as 15 and 25
  // are exact as floats.
  bool operator==(const Point&) const = default;
};

// Only positions are copied out; a test that cares about a point's speed reads it from the path
// itself.
std::vector<Point> Points(const CPath& path) {
  std::vector<Point> points;
  for (int32_t i = 0; i < path.GetPointCount(); ++i) points.push_back({path.GetPoint(i)->x, path.GetPoint(i)->y});
  return points;
}

// A search may not leave values of its own in the cells, as the next search or Grid_GetCell would
// read them. The ASSERT returns from this helper only, so the calling test goes on after a
// failure.
void ExpectOnlyFreeOrForbidden(int32_t id) {
  const CGrid* grid = Grid_Get(id);
  for (int32_t n = 0; n < grid->m_cellCount; ++n) ASSERT_TRUE(grid->m_cells[n] == 0 || grid->m_cells[n] == -1) << n;
}

TEST_F(MotionGrid, TheTableReusesSlotsAndRefusesGridsItCannotMake) {
  EXPECT_EQ(Grid_Create(0, 0, 3, 3, 10, 10), 0);
  EXPECT_EQ(Grid_Create(0, 0, 3, 3, 10, 10), 1);
  Grid_Destroy(0);
  EXPECT_EQ(Grid_Create(5, 5, 2, 2, 4, 4), 0) << "the empty slot first";
  EXPECT_EQ(Grid_Count(), 2);
  struct Case {
    const char* why;
    int32_t horizontal, vertical, width, height;
  };
  // The last two cases fail for different reasons: 65536 x 65536 is 2^32 cells, which wraps to 0
  // in 32 bits, while 40000 x 40000 is 1.6e9, which still fits an int32_t as a count but not as a
  // size in bytes once a cell takes several.
  const Case refused[] = {{"cell width 0", 3, 3, 0, 10},     {"negative cell height", 3, 3, 10, -2},
                          {"no columns", 0, 3, 10, 10},      {"negative rows", 3, -1, 10, 10},
                          {"too many cells", 65536, 65536, 1, 1}, {"too many bytes", 40000, 40000, 1, 1}};
  for (const Case& c : refused) {
    EXPECT_EQ(Grid_Create(0, 0, c.horizontal, c.vertical, c.width, c.height), -1) << c.why;
  }
  EXPECT_EQ(Grid_Count(), 2) << "a refused grid takes no slot";
  // Ids that name no grid do nothing.
  for (int32_t id : {-1, 2, 99}) {
    // An unknown grid reads the same as a forbidden cell, so -1 alone does not tell the two apart.
    // Id 2 is the first one past the two slots in use.
    EXPECT_EQ(Grid_GetCell(id, 0, 0), -1);
    CPath path;
    EXPECT_FALSE(Grid_Path(id, &path, 1, 1, 2, 2, false));
    Grid_AddCell(id, 0, 0);
    Grid_Destroy(id);
  }
  Grid_Destroy(0);
  // The slot is already empty here, and destroying it again must change nothing.
  Grid_Destroy(0);
}

TEST_F(MotionGrid, CellsByIndexAndByRectangle) {
  const int32_t id = Grid_Create(0, 0, 4, 3, 10, 10);
  Grid_AddCell(id, 3, 2);
  // Column 4 and column -1 lie just outside on either side. By the index formula below they would
  // be elements 12 and -3 of a 12-cell array, so the write has to be dropped.
  Grid_AddCell(id, 4, 0);
  Grid_AddCell(id, -1, 0);
  EXPECT_EQ(Grid_GetCell(id, 3, 2), -1);
  EXPECT_EQ(Grid_GetCell(id, 4, 0), -1) << "outside reads as forbidden";
  // Cells are stored column by column: with 3 rows, (3, 2) is element 11, the last one.
  EXPECT_EQ(Grid_Get(id)->m_cells[3 * 3 + 2], -1) << "cell (i, j) at i x rows + j";
  Grid_ClearCell(id, 3, 2);
  EXPECT_EQ(Grid_GetCell(id, 3, 2), 0);

  struct Case {
    const char* why;
    int32_t x1, y1, x2, y2;
    // Listed by column and then by row, the order of the scan below, because vectors compare
    // element by element.
    std::vector<std::pair<int32_t, int32_t>> forbidden;
  };
  // The results match division that truncates toward zero: -5 / 10 is 0 and still hits the first
  // column, while -11 / 10 is -1 and misses it. In the first case x 11 to 19 stays in column 1 and
  // y 5 to 15 spans rows 0 and 1.
  const Case cases[] = {
      {"corners in any order", 19, 15, 11, 5, {{1, 0}, {1, 1}}},
      {"within one cell left and above still covers the first", -5, -9, 3, 3, {{0, 0}}},
      {"ending left of the grid covers nothing", -25, 0, -11, 5, {}},
      {"clipped to the last column and row", 35, 25, 500, 500, {{3, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Grid_ClearAll(id);
    Grid_AddRectangle(id, c.x1, c.y1, c.x2, c.y2);
    std::vector<std::pair<int32_t, int32_t>> forbidden;
    for (int32_t i = 0; i < 4; ++i)
      for (int32_t j = 0; j < 3; ++j)
        if (Grid_GetCell(id, i, j) == -1) forbidden.emplace_back(i, j);
    EXPECT_EQ(forbidden, c.forbidden);
  }
  Grid_AddRectangle(id, 0, 0, 39, 29);
  // Both corners are the same point, and the cell holding it is still cleared.
  Grid_ClearRectangle(id, 10, 10, 10, 10);
  EXPECT_EQ(Grid_GetCell(id, 1, 1), 0);
  EXPECT_EQ(Grid_GetCell(id, 0, 0), -1);
}

TEST_F(MotionGrid, InstancesForbidTheirBoxOrWithPreciseTheirMask) {
  TestRoom room;
  CInstance* dot = Make(kObjAnim, 0, 0);
  dot->SetSpriteIndex(kSprDot);  // box 0..15, mask only 0..3
  // With cells of 8 the box 0..15 covers columns and rows 0 and 1, while the mask 0..3 stays
  // inside cell (0, 0). Column 2 starts at 16, just past the box.
  const int32_t id = Grid_Create(0, 0, 4, 4, 8, 8);
  Grid_AddInstance(id, dot, false);
  EXPECT_EQ(Grid_GetCell(id, 1, 1), -1);
  EXPECT_EQ(Grid_GetCell(id, 2, 0), 0);
  // Without this the cells forbidden by the box would still read -1 and hide what the mask does.
  Grid_ClearAll(id);
  Grid_AddInstance(id, dot, true);
  EXPECT_EQ(Grid_GetCell(id, 0, 0), -1);
  EXPECT_EQ(Grid_GetCell(id, 1, 0), 0) << "the box covers it, the mask does not";
  EXPECT_EQ(Grid_GetCell(id, 1, 1), 0);
}

// The middle column is forbidden except its bottom cell.
TEST_F(MotionGrid, TheDetourGoesRoundTheWallWithAndWithoutDiagonals) {
  const int32_t id = Grid_Create(0, 0, 3, 3, 10, 10);
  Grid_AddCell(id, 1, 0);
  Grid_AddCell(id, 1, 1);
  // The second search runs on the cells as the first one left them.
  for (bool diagonal : {false, true}) {
    SCOPED_TRACE(diagonal ? "diagonals" : "straight");
    CPath path;
    // Closed beforehand, so that the check below shows Grid_Path opening the path itself.
    path.SetClosed(true);
    ASSERT_TRUE(Grid_Path(id, &path, 5, 5, 25, 5, diagonal));
    // The only gap is cell (1, 2). Stepping diagonally into it from (0, 1) would pass the corner
    // of (1, 1), so both modes give the same seven points.
    EXPECT_EQ(Points(path), (std::vector<Point>{{5, 5}, {5, 15}, {5, 25}, {15, 25}, {25, 25}, {25, 15}, {25, 5}}))
        << "no corner of a forbidden cell is cut";
    EXPECT_EQ(path.GetKind(), 0);
    EXPECT_FALSE(path.IsClosed());
    EXPECT_EQ(path.GetPoint(3)->speed, 100.0f);
    ExpectOnlyFreeOrForbidden(id);
  }
  // In open cells a diagonal step is one step.
  Grid_ClearAll(id);
  CPath path;
  // Straight steps would need four moves here; two diagonal ones do.
  ASSERT_TRUE(Grid_Path(id, &path, 5, 5, 25, 25, true));
  EXPECT_EQ(Points(path), (std::vector<Point>{{5, 5}, {15, 15}, {25, 25}}));
}

// Two cells next to the goal are equally far from the start, one across a
// forbidden corner: the way back takes the one it may step to.
TEST_F(MotionGrid, TheWayBackNeverCutsAForbiddenCorner) {
  //   .....
  //   #G.#S
  //   .#...
  //   #...#
  //   .#.#.
  const int32_t id = Grid_Create(0, 0, 5, 5, 10, 10);
  // The pairs are column and row of each # in the map above, counted from 0.
  for (auto [i, j] : std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {3, 1}, {1, 2}, {0, 3}, {4, 3}, {1, 4}, {3, 4}})
    Grid_AddCell(id, i, j);
  CPath path;
  // Cells (2, 0) and (2, 2) are both three steps from the start. Picking the way back by distance
  // alone could choose (2, 2), so the corner rule has to hold there as well as in the search.
  ASSERT_TRUE(Grid_Path(id, &path, 45, 15, 15, 15, true));
  EXPECT_EQ(Points(path), (std::vector<Point>{{45, 15}, {45, 5}, {35, 5}, {25, 5}, {15, 15}}))
      << "not through (25, 25), whose step to the goal crosses the corner of the forbidden cell (1, 2)";
}

TEST_F(MotionGrid, StartAndGoalRules) {
  const int32_t id = Grid_Create(10, 10, 3, 3, 10, 10);  // cells of 10 x 10 from (10, 10)
  CPath path;
  // Both points lie in cell (0, 0), which spans 10 to 20. The ends of a route are the given
  // points, not cell centres, so (15, 15) does not appear.
  ASSERT_TRUE(Grid_Path(id, &path, 12, 13, 18, 11, false));
  EXPECT_EQ(Points(path), (std::vector<Point>{{12, 13}, {18, 11}})) << "the same cell: start and goal only";
  Grid_AddCell(id, 2, 2);
  EXPECT_FALSE(Grid_Path(id, &path, 12, 13, 35, 35, false)) << "a forbidden goal";
  EXPECT_FALSE(Grid_Path(id, &path, 35, 35, 12, 13, false)) << "a forbidden start";
  // The right edge is 10 + 3 x 10 = 40 and belongs to no cell.
  EXPECT_FALSE(Grid_Path(id, &path, 12, 13, 40, 15, false)) << "past the grid's right edge";
  // Truncating (9 - 10) / 10 gives column 0, so the column number alone would not show that this
  // point is outside.
  EXPECT_FALSE(Grid_Path(id, &path, 9, 13, 15, 15, false)) << "left of the grid";
  EXPECT_FALSE(Grid_Path(id, nullptr, 12, 13, 15, 15, false));
  EXPECT_EQ(Points(path), (std::vector<Point>{{12, 13}, {18, 11}})) << "the old points stay";
  // A goal walled in.
  Grid_AddCell(id, 1, 2);
  Grid_AddCell(id, 2, 1);
  Grid_ClearCell(id, 2, 2);
  // Cell (1, 1) touches the goal diagonally, but that step would cut the corners of (1, 2) and (2,
  // 1). A search that fails must clean up its cells too.
  EXPECT_FALSE(Grid_Path(id, &path, 12, 13, 35, 35, true));
  ExpectOnlyFreeOrForbidden(id);
  EXPECT_EQ(Points(path).size(), 2u);
}

TEST_F(MotionGrid, TheQueueGrowsBy4096ThenDoublingAndKeepsItsOrder) {
  // The searches share this queue, so entries left by another test would come out first.
  GridQueue_Clear();
  EXPECT_EQ(GridQueue_Pop(), -1);
  for (int32_t n = 0; n < 4000; ++n) GridQueue_Push(n);
  EXPECT_EQ(GridQueue_Capacity(), 4096);
  for (int32_t n = 0; n < 3000; ++n) ASSERT_EQ(GridQueue_Pop(), n);
  // The waiting entries wrap round the end when the queue grows.
  for (int32_t n = 4000; n < 9000; ++n) GridQueue_Push(n);
  EXPECT_EQ(GridQueue_Capacity(), 8192);
  for (int32_t n = 3000; n < 9000; ++n) ASSERT_EQ(GridQueue_Pop(), n);
  EXPECT_EQ(GridQueue_Pop(), -1);
}

TEST_F(MotionGrid, DrawingAndTheDsGridCopy) {
  FakeRenderer renderer;
  const int32_t id = Grid_Create(100, 50, 2, 1, 8, 4);
  Grid_AddCell(id, 1, 0);
  Grid_Draw(id);
  const std::vector<FakeDrawCall> drawn = renderer.CallsOf("Draw_RectangleColour");
  ASSERT_EQ(drawn.size(), 2u);
  // The right and bottom edges are the cell's start plus its full size, so 108 is also the left
  // edge of the next cell. A free cell is drawn with 32768, a forbidden one with 255.
  EXPECT_EQ(drawn[0].args, (std::vector<double>{100, 50, 108, 54, 32768, 32768, 32768, 32768, 0}));
  EXPECT_EQ(drawn[1].args, (std::vector<double>{108, 50, 116, 54, 255, 255, 255, 255, 0}));

  FakeErrorReport report;
  const int32_t fits = DsGrid_Create(2, 1);
  // It has as many cells as the 2 x 1 grid, so comparing the counts alone would let it through.
  const int32_t wrong = DsGrid_Create(1, 2);
  Grid_ToDsGrid(id, wrong);
  Grid_ToDsGrid(id, 17);
  Grid_ToDsGrid(9, fits);
  EXPECT_EQ(report.messages, (std::vector<std::string>{"Error, grid sizes do not match (mp_grid_to_ds_grid) ",
                                                       "Invalid source or destination grid",
                                                       "Invalid source or destination grid"}));
  EXPECT_EQ(report.fatal, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(g_DsGrids.Get(wrong)->Cell(0, 1)->real, 0.0) << "nothing copied";
  Grid_ToDsGrid(id, fits);
  EXPECT_EQ(g_DsGrids.Get(fits)->Cell(0, 0)->real, 0.0);
  EXPECT_EQ(g_DsGrids.Get(fits)->Cell(1, 0)->real, -1.0);
  DsShutdown();
}

}  // namespace
