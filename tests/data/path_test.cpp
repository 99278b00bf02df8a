// Paths: computed point tables of straight and smooth, open and closed
// paths against hand-computed points, positions along them, the edits and
// transformations, drawing, and the path table from writer-built images.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/path.h"
#include "data/resource_fixtures.h"
#include "support/fake_error_report.h"
#include "support/fake_renderer.h"

using gamedata::Path;
using gamedata::Writer;

namespace {

using Points = std::vector<std::pair<float, float>>;

// Sets the shape before adding points, so each test case states its whole path in one call. The
// third member of a point is its speed.
void Build(CPath& path, int32_t kind, bool closed, int32_t precision, const std::vector<SPathPoint>& points) {
  path.SetKind(kind);
  path.SetClosed(closed);
  path.SetPrecision(precision);
  for (const SPathPoint& p : points) path.AddPoint(p.x, p.y, p.speed);
}

Points Computed(const CPath& path) {
  Points out;
  // Reads the table the path walks along, which for a smooth path differs from the control points
  // that Controls returns.
  for (int32_t i = 0; i < path.GetComputedCount(); ++i)
    out.emplace_back(path.GetComputedPoint(i)->x, path.GetComputedPoint(i)->y);
  return out;
}

Points Controls(const CPath& path) {
  Points out;
  for (int32_t i = 0; i < path.GetPointCount(); ++i) out.emplace_back(path.GetPoint(i)->x, path.GetPoint(i)->y);
  return out;
}

void ExpectPoints(const Points& actual, const Points& expected) {
  // A fatal check, because the loop below indexes expected by the size of actual. It leaves this
  // helper and not the calling test.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].first, expected[i].first, 1e-4) << "point " << i;
    EXPECT_NEAR(actual[i].second, expected[i].second, 1e-4) << "point " << i;
  }
}

// A right angle with legs of 100, so the midpoints and the curve points can be worked out by hand.
const std::vector<SPathPoint> kTriangle = {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}};

TEST(PathPoints, ComputedTablesAgainstHandComputedPoints) {
  // A length of 0 means that the length is not compared, which is not the same as a path of length
  // 0.
  struct Case {
    const char* name;
    int32_t kind;
    bool closed;
    int32_t precision;
    std::vector<SPathPoint> points;
    Points computed;
    float length;
  };
  // A closed straight path repeats its first point, so two points give three and a length of 200.
  // For the smooth ones each halving uses (start + 2 * corner + end) / 4: with (50,0), (100,0) and
  // (100,50) that is (87.5, 12.5). Precision 0 leaves just the two ends of an open path.
  const std::vector<Case> cases = {
      {"straight closed", PATH_KIND_STRAIGHT, true, 4, {{0, 0, 100}, {100, 0, 100}}, {{0, 0}, {100, 0}, {0, 0}}, 200},
      {"straight open", PATH_KIND_STRAIGHT, false, 4, {{0, 0, 100}, {100, 0, 50}}, {{0, 0}, {100, 0}}, 100},
      // The middle curve from (50,0) through (100,0) to (100,50), halved twice.
      {"smooth open, precision 2", PATH_KIND_SMOOTH, false, 2, kTriangle,
       {{0, 0}, {71.875f, 3.125f}, {87.5f, 12.5f}, {96.875f, 28.125f}, {100, 100}},
       180.32926f},
      {"smooth open, precision 1", PATH_KIND_SMOOTH, false, 1, kTriangle, {{0, 0}, {87.5f, 12.5f}, {100, 100}}, 0},
      {"smooth open, precision 0", PATH_KIND_SMOOTH, false, 0, kTriangle, {{0, 0}, {100, 100}}, 141.42136f},
      // One curve around each corner, then the first point again.
      {"smooth closed, precision 1", PATH_KIND_SMOOTH, true, 1, kTriangle,
       {{87.5f, 12.5f}, {87.5f, 75}, {25, 12.5f}, {87.5f, 12.5f}}, 62.5f + 88.388348f + 62.5f},
      {"smooth, one point", PATH_KIND_SMOOTH, false, 4, {{7, 8, 100}}, {{7, 8}, {7, 8}}, 0},
      {"empty", PATH_KIND_SMOOTH, true, 4, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPath path;
    Build(path, c.kind, c.closed, c.precision, c.points);
    ExpectPoints(Computed(path), c.computed);
    if (c.length > 0) {
      EXPECT_NEAR(path.GetLength(), c.length, 2e-3);
    }
    // An empty path has no first or last point to look at. Elsewhere l is the distance covered so
    // far, from 0 up to the whole length.
    if (path.GetComputedCount() > 0) {
      EXPECT_EQ(path.GetComputedPoint(0)->l, 0.0f);
      EXPECT_FLOAT_EQ(path.GetComputedPoint(path.GetComputedCount() - 1)->l, path.GetLength());
    }
  }
}

TEST(PathPoints, PositionsAlongThePath) {
  CPath closed;
  Build(closed, PATH_KIND_STRAIGHT, true, 4, {{0, 0, 100}, {100, 0, 100}});
  float x, y, speed;
  // The closed path is 200 long, so 0.75 lies 150 along it: 100 out and 50 of the way back, at x =
  // 50.
  closed.GetPosition(0.75f, &x, &y, &speed);
  EXPECT_FLOAT_EQ(x, 50);
  EXPECT_FLOAT_EQ(y, 0);

  CPath open;
  Build(open, PATH_KIND_STRAIGHT, false, 4, {{0, 0, 100}, {100, 0, 50}});
  open.GetPosition(0.5f, &x, &y, &speed);
  EXPECT_FLOAT_EQ(x, 50);
  EXPECT_FLOAT_EQ(speed, 75) << "the speed is interpolated too";
  // Positions outside 0 to 1 are held at the ends.
  EXPECT_FLOAT_EQ(open.GetX(-0.5f), 0);
  EXPECT_FLOAT_EQ(open.GetX(1.5f), 100);
  EXPECT_FLOAT_EQ(open.GetSpeed(1.0f), 50);
  // Speed is a percentage: the mean of 100 and 50 is 75, so a length of 100 takes 100 / 0.75,
  // about 133.3 steps.
  EXPECT_NEAR(open.GetTime(), 100 / 0.75, 1e-3);

  CPath single;
  // With a length of 0 there is no distance to divide by, so any position has to give the one
  // point and its speed.
  Build(single, PATH_KIND_SMOOTH, false, 4, {{7, 8, 30}});
  EXPECT_EQ(single.GetLength(), 0.0f);
  for (float f : {0.0f, 0.5f, 1.0f}) {
    single.GetPosition(f, &x, &y, &speed);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(7.0f, 8.0f));
    EXPECT_EQ(speed, 30);
  }
  CPath empty;
  empty.GetPosition(0.5f, &x, &y, &speed);
  // Without points the answer is the origin at speed 100, and all three outputs are still written.
  EXPECT_EQ(std::vector<float>({x, y, speed}), std::vector<float>({0, 0, 100}));

  // 100 points at speed 50 over a length of 400 take 800 steps.
  CPath slow;
  // Left open, because the way back of a closed path would double the length of 400.
  slow.SetClosed(false);
  for (int i = 0; i < 100; ++i) slow.AddPoint(400.0f * static_cast<float>(i) / 99.0f, 0, 50);
  EXPECT_NEAR(slow.GetLength(), 400, 1e-3);
  EXPECT_NEAR(slow.GetTime(), 800, 1e-2);
}

TEST(PathPoints, EditsAndTransformations) {
  CPath path;
  Build(path, PATH_KIND_STRAIGHT, false, 4, {{0, 0, 100}, {100, 0, 100}});
  // Precision is held between 0 and 8, whereas an unknown kind is refused and the old one stays.
  path.SetPrecision(12);
  EXPECT_EQ(path.GetPrecision(), 8);
  path.SetPrecision(-3);
  EXPECT_EQ(path.GetPrecision(), 0);
  path.SetKind(5);
  EXPECT_EQ(path.GetKind(), PATH_KIND_STRAIGHT);

  // The new point takes index 1, and the one that stood there moves to 2.
  path.InsertPoint(1, 50, 20, 100);
  path.InsertPoint(4, 1, 1, 1);  // past the count: nothing
  path.ChangePoint(3, 9, 9, 9);  // likewise
  ExpectPoints(Controls(path), {{0, 0}, {50, 20}, {100, 0}});
  ExpectPoints(Computed(path), Controls(path));  // every change recomputes
  path.DeletePoint(1);
  path.DeletePoint(-1);
  ExpectPoints(Controls(path), {{0, 0}, {100, 0}});

  // The offset (50, 0) from the centre turns into (0, -50), which is counter-clockwise on a screen
  // whose y axis points down.
  path.Rotate(90);  // about the centre (50, 0)
  ExpectPoints(Controls(path), {{50, 50}, {50, -50}});
  // Scaling also works from the centre. Its y is 0 here, so 50 and -50 become 25 and -25.
  path.Scale(1, 0.5f);
  ExpectPoints(Controls(path), {{50, 25}, {50, -25}});
  path.Flip();
  ExpectPoints(Controls(path), {{50, -25}, {50, 25}});
  path.Shift(-50, 25);
  ExpectPoints(Controls(path), {{0, 0}, {0, 50}});
  path.Reverse();
  ExpectPoints(Controls(path), {{0, 50}, {0, 0}});
  path.ChangePoint(1, 30, 50, 100);
  path.Mirror();  // about x = 15
  ExpectPoints(Controls(path), {{30, 50}, {0, 50}});
  // Appending a path to itself must double the points it had at the start; a loop up to the
  // growing count would not end.
  path.Append(&path);
  ExpectPoints(Controls(path), {{30, 50}, {0, 50}, {30, 50}, {0, 50}});
  EXPECT_FLOAT_EQ(path.GetLength(), 90);

  CPath copy;
  copy.SetClosed(false);
  copy.Assign(path);
  ExpectPoints(Computed(copy), Computed(path));
  copy.Clear();
  EXPECT_EQ(copy.GetPointCount(), 0);
  EXPECT_EQ(copy.GetComputedCount(), 0);
  EXPECT_FALSE(copy.IsClosed()) << "the settings stay";
}

// The vertices the renderer was given.
Points Vertices(const FakeRenderer& renderer) {
  Points vertices;
  for (const FakeDrawCall& call : renderer.CallsOf("Draw_Vertex")) vertices.emplace_back(call.args[0], call.args[1]);
  return vertices;
}

TEST(PathPoints, DrawingIsALineStripMovedToItsStart) {
  // Has to exist before anything is drawn, as it records the calls.
  FakeRenderer renderer;
  CPath path;
  Build(path, PATH_KIND_STRAIGHT, false, 4, {{2, 3, 100}, {10, 3, 100}});
  path.Draw(100, 200, false);
  const std::vector<FakeDrawCall> begins = renderer.CallsOf("Draw_PrimitiveBegin");
  ASSERT_EQ(begins.size(), 1u);
  EXPECT_EQ(begins[0].args, std::vector<double>{3}) << "a line strip";
  EXPECT_EQ(begins[0].texture, -1);
  EXPECT_EQ(renderer.CallsOf("Draw_PrimitiveEnd").size(), 1u);
  EXPECT_EQ(renderer.calls.back().name, "Draw_PrimitiveEnd");
  // The path is 8 long and gets a vertex every 4 units, so two steps make three vertices. With the
  // last argument false, the path's first point (2, 3) is moved to (100, 200).
  ExpectPoints(Vertices(renderer), {{100, 200}, {104, 200}, {108, 200}});
  renderer.calls.clear();
  path.Draw(1, 1, true);
  // With true, the position is added to the path's own coordinates, so (2, 3) becomes (3, 4).
  ExpectPoints(Vertices(renderer), {{3, 4}, {7, 4}, {11, 4}});

  CPath tiny;
  Build(tiny, PATH_KIND_STRAIGHT, false, 4, {{0, 0, 100}, {1, 0, 100}});
  renderer.calls.clear();
  tiny.Draw(0, 0, true);
  EXPECT_TRUE(renderer.calls.empty()) << "a length under 2 rounds to no steps";
}

class Paths : public ResourceTest {};

TEST_F(Paths, TableFromTheChunkAndItsOperations) {
  ASSERT_TRUE(Load([](Writer& w) {
    // After the name come kind, closed, precision and the points. The empty entry takes up index
    // 1, so the curve stands at 2 and the count is 3.
    w.AddPath({Path{"pth_line", 0, true, 4, {{0, 0, 100}, {100, 0, 100}}}, std::nullopt,
               Path{"pth_curve", 1, false, 2, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}}});
  }));
  EXPECT_EQ(Path_Count(), 3);
  EXPECT_FALSE(Path_Exists(1));
  EXPECT_STREQ(Path_Name(2), "pth_curve");
  EXPECT_STREQ(Path_Name(1), "<undefined>");
  EXPECT_EQ(Path_FindIndex("pth_curve"), 2);
  EXPECT_EQ(Path_FindIndex("pth_none"), -1);
  ExpectPoints(Computed(*Path_Data(2)), {{0, 0}, {71.875f, 3.125f}, {87.5f, 12.5f}, {96.875f, 28.125f}, {100, 100}});

  // What instances see of the paths.
  CPath* line = Path_Data(0);
  ASSERT_EQ(line, Path_Data(0));
  EXPECT_FLOAT_EQ(CPath_GetLength(line), 200);
  float x, y, speed;
  CPath_GetPosition(line, 0.75f, &x, &y, &speed);
  EXPECT_FLOAT_EQ(x, 50);
  EXPECT_EQ(Path_Data(7), nullptr);

  // New paths go behind the last index and do not fill the empty slot 1.
  EXPECT_EQ(Path_Create(), 3);
  EXPECT_STREQ(Path_Name(3), "__newpath3");
  EXPECT_TRUE(Path_Delete(0));
  EXPECT_FALSE(Path_Exists(0));
  EXPECT_FALSE(Path_Delete(0));
  EXPECT_STREQ(Path_Name(2), "pth_curve") << "later paths keep their indices";
  EXPECT_EQ(Path_Duplicate(2), 4);
  EXPECT_STREQ(Path_Name(4), "__newpath4");
  ExpectPoints(Computed(*Path_Data(4)), Computed(*Path_Data(2)));
  // Path 0 was deleted above, so there is nothing to copy and no new index is used up.
  EXPECT_EQ(Path_Duplicate(0), -1);

  {
    // Lives in its own block, so it covers this one refused call. The message is reported as not
    // fatal.
    FakeErrorReport report;
    EXPECT_FALSE(Path_Assign(3, 3));
    EXPECT_EQ(report.messages, (std::vector<std::string>{"ERROR: Can not assign a path to itself!"}));
    EXPECT_EQ(report.fatal, (std::vector<bool>{false}));
  }
  EXPECT_EQ(Path_Data(3)->GetPointCount(), 0) << "nothing changed";
  EXPECT_TRUE(Path_Assign(0, 2));
  ASSERT_TRUE(Path_Exists(0)) << "an empty target slot gets a new path";
  EXPECT_EQ(Path_Data(0)->GetPointCount(), 3);
  // Index 9 lies outside the table, unlike the empty slot 0 above, and in the next line it is the
  // source that is missing.
  EXPECT_FALSE(Path_Assign(9, 2));
  EXPECT_FALSE(Path_Assign(3, 1));

  Path_Init();
  EXPECT_EQ(Path_Count(), 0);
}

TEST_F(Paths, BrokenChunksFailTheLoad) {
  test_support::ConsoleCapture log;
  EXPECT_FALSE(Load([](Writer& w) {
    gamedata::ChunkBuilder& c = w.BeginChunk("PATH");
    std::vector<gamedata::Label> slots = c.OffsetList(1);
    c.Define(slots[0]);
    c.String("pth_long");
    // Kind, closed and precision, then the point count; the chunk ends straight after it.
    for (uint32_t word : {0u, 0u, 4u, 50u}) c.U32(word);  // 50 points that are not there
  }));
  EXPECT_TRUE(log.Has("Broken game data in chunk PATH: path 0 at offset")) << log.text;
  EXPECT_TRUE(log.Has("path points")) << log.text;
}

}  // namespace
