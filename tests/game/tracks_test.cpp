// Tracks, their riders, the climbable rope and the expanding platforms in
// test mode on level folders the tests write (one room with a floor whose
// top row is 224; the hero starts at (96, 96) and drops onto it), with
// recorded keys where the hero climbs. The test sets a rider going by
// writing its `ready` and `direct` after the first step and reads where it
// went; the masks are read back through the riders' own probe; the picture
// of a saw on a ring of track is held against its kept reference.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/instance_lists.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/hero_support.h"
#include "game/input_support.h"
#include "game/level_play.h"
#include "game/level_support.h"
#include "game_constants.h"
#include "game_entries.h"
#include "run/room_run.h"
#include "support/code_row.h"
#include "support/level_writer.h"
#include "support/surface_picture.h"

void vdl_Object_obj_expandplatblock_Step_0(CInstance* self, CInstance* other);
void vdl_Object_obj_expandplatblock_Step_2(CInstance* self, CInstance* other);
void vdl_Object_obj_movingrope_Draw_0(CInstance* self, CInstance* other);

namespace tracks_test {

namespace {

using namespace game;
using hero_test::Builtin;
using hero_test::Get;
using hero_test::Set;
using test_support::GameRun;
using test_support::LevelObjectRecord;
using test_support::LevelWriter;

double Var(CInstance* self, int32_t slot) { return Value_ToReal(Slot(self, slot)); }
void SetVar(CInstance* self, int32_t slot, double number) { AssignReal(Slot(self, slot), number); }

std::vector<CInstance*> All(int32_t object) { return GameRun::Instances(object); }
CInstance* Hero() {
  const std::vector<CInstance*> found = All(obj::obj_player);
  return found.empty() ? nullptr : found[0];
}
// The instance of an object that the level placed at (x, y).
CInstance* PlacedAt(int32_t object, double x, double y) {
  for (CInstance* i : All(object))
    if (i->xstart == x && i->ystart == y) return i;
  return nullptr;
}
CInstance* Live(double id) {
  CInstance* i = Instance_FindById(static_cast<int32_t>(id));
  return i != nullptr && i->m_marked == 0 ? i : nullptr;
}

// The hero stands at the level's start, (96, 208).
struct Level : level_test::PlayedLevel {
  Level() {
    steps = 2;
    heroX = 96;
  }
};

void RunLevel(const Level& level) { level_test::PlayLevel("tracks", level); }

// A straight piece's line: the bottom row of obj_path_h, the right column
// of obj_path_v.
LevelObjectRecord HorizontalThrough(double x0, double row) { return {"obj_path_h", x0, row - 15, {}}; }
LevelObjectRecord VerticalThrough(double column, double y0) { return {"obj_path_v", column - 15, y0, {}}; }

// ------------------------------------------------------------------ masks

// The masks as the track's own table gives them: (column, row) pixels.
std::set<std::pair<int, int>> Runs(const std::vector<std::pair<int, int>>& per_row) {
  std::set<std::pair<int, int>> out;
  for (size_t r = 0; r < per_row.size(); ++r)
    for (int c = per_row[r].first; c <= per_row[r].second; ++c) out.insert({c, int(r)});
  return out;
}
std::set<std::pair<int, int>> Turned(const std::set<std::pair<int, int>>& base, int n, int quarter) {
  std::set<std::pair<int, int>> out;
  for (auto [c, r] : base) {
    if (quarter == 2) c = n - 1 - c;                          // mirrored left to right
    if (quarter == 3) c = n - 1 - c, r = n - 1 - r;           // half a turn
    if (quarter == 4) r = n - 1 - r;                          // mirrored top to bottom
    out.insert({c, r});
  }
  return out;
}

struct MaskCase {
  const char* object;
  int w, h;
  std::set<std::pair<int, int>> pixels;
};

std::vector<MaskCase> TrackTable() {
  std::vector<MaskCase> t;
  std::set<std::pair<int, int>> h, v, a1, a2, b1, b2, c1, c2;
  for (int i = 0; i < 16; ++i) {
    h.insert({i, 15});
    v.insert({15, i});
    a1.insert({i, 15 - i});
    a2.insert({i, i});
    b1.insert({2 * i, 15 - i}), b1.insert({2 * i + 1, 15 - i});
    b2.insert({2 * i, i}), b2.insert({2 * i + 1, i});
    c1.insert({15 - i, 2 * i}), c1.insert({15 - i, 2 * i + 1});
    c2.insert({i, 2 * i}), c2.insert({i, 2 * i + 1});
  }
  t = {{"obj_path_h", 16, 16, h},        {"obj_path_v", 16, 16, v},        {"obj_path_dia_a1", 16, 16, a1},
       {"obj_path_dia_a2", 16, 16, a2},  {"obj_path_dia_b1", 32, 16, b1},  {"obj_path_dia_b2", 32, 16, b2},
       {"obj_path_dia_c1", 16, 32, c1},  {"obj_path_dia_c2", 16, 32, c2}};
  const auto small = Runs({{12, 15}, {9, 11}, {8, 8}, {6, 7}, {5, 5}, {4, 4}, {3, 3}, {3, 3}, {2, 2}, {1, 1},
                           {1, 1}, {1, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}});
  const auto big = Runs({{27, 31}, {23, 26}, {20, 22}, {18, 19}, {16, 17}, {15, 15}, {13, 14}, {12, 12},
                         {11, 11}, {10, 10}, {9, 9},   {8, 8},   {7, 7},   {6, 6},   {6, 6},   {5, 5},
                         {4, 4},   {4, 4},   {3, 3},   {3, 3},   {2, 2},   {2, 2},   {2, 2},   {1, 1},
                         {1, 1},   {1, 1},   {1, 1},   {0, 0},   {0, 0},   {0, 0},   {0, 0},   {0, 0}});
  static const char* kSmall[] = {"obj_path_circle_a1", "obj_path_circle_a2", "obj_path_circle_a3",
                                 "obj_path_circle_a4"};
  static const char* kBig[] = {"obj_path_circle_b1", "obj_path_circle_b2", "obj_path_circle_b3",
                               "obj_path_circle_b4"};
  for (int q = 1; q <= 4; ++q) t.push_back({kSmall[q - 1], 16, 16, Turned(small, 16, q)});
  for (int q = 1; q <= 4; ++q) t.push_back({kBig[q - 1], 32, 32, Turned(big, 32, q)});
  return t;
}

// Every pixel in and one around each piece, probed as a rider probes:
// a single precise point against the track parent.
TEST(TrackPieces, TheProbedMasksAreTheTablesPixelForPixel) {
  const std::vector<MaskCase> table = TrackTable();
  Level level;
  std::vector<std::pair<double, double>> at;
  for (size_t k = 0; k < table.size(); ++k) {
    const double x = 8 + 52.0 * double(k % 8), y = 16 + 64.0 * double(k / 8);
    at.push_back({x, y});
    level.objects.push_back({table[k].object, x, y, {}});
  }
  level.objects.push_back({"obj_path", 8, 150, {}});
  level.after = [&](int32_t step) {
    if (step != 1) return;
    CInstance* self = Hero();
    ASSERT_NE(self, nullptr);
    for (size_t k = 0; k < table.size(); ++k) {
      const MaskCase& c = table[k];
      SCOPED_TRACE(c.object);
      int wrong = 0;
      for (int r = -1; r <= c.h; ++r)
        for (int col = -1; col <= c.w; ++col) {
          const double found = Builtin(self, "collision_point",
                                       {at[k].first + col, at[k].second + r, double(obj::obj_pathparent), 1, 0});
          const bool on = c.pixels.count({col, r}) > 0;
          if ((found > 0.5) != on) ++wrong;
        }
      EXPECT_EQ(wrong, 0);
    }
    // The marker is a whole square, but no part of any track.
    CInstance* marker = PlacedAt(obj::obj_path, 8, 150);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(Get(marker, bv::image_speed), 0.15f);
    EXPECT_GT(Builtin(self, "collision_point", {8, 150, double(obj::obj_path), 1, 0}), 0.5);
    EXPECT_GT(Builtin(self, "collision_point", {23, 165, double(obj::obj_path), 1, 0}), 0.5);
    EXPECT_LT(Builtin(self, "collision_point", {15, 157, double(obj::obj_pathparent), 1, 0}), 0.5);
    CInstance* h = PlacedAt(obj::obj_path_h, at[0].first, at[0].second);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Var(h, iv::endpath), 0);
  };
  RunLevel(level);
}

// ------------------------------------------------------------ following

// A moving rope set going after the first step, and where it is (relative
// to its place then) with its heading after each later step.
struct Ride {
  const char* name;
  double x, y;  // the rider; its probe centre is (x, y + 8)
  std::vector<LevelObjectRecord> pieces;
  double ready = 1, direct = 0;
  std::vector<std::array<double, 3>> expected;  // dx, dy, direct after level steps 2, 3, ...
  std::vector<std::pair<double, double>> deactivated;  // pieces put out of play after the first step
};

struct RideResult {
  std::vector<std::array<double, 3>> seen;
};

void RunRides(const std::vector<Ride>& rides, double width, int32_t steps,
              std::vector<RideResult>* results = nullptr, const std::function<void(int32_t)>& each = nullptr) {
  Level level;
  level.width = width;
  for (const Ride& r : rides) {
    level.objects.push_back({"obj_movingrope", r.x, r.y, {}});
    for (const LevelObjectRecord& p : r.pieces) level.objects.push_back(p);
  }
  int32_t longest = 0;
  for (const Ride& r : rides) longest = std::max(longest, int32_t(r.expected.size()) + 1);
  level.steps = std::max(steps, longest);
  std::vector<CInstance*> riders(rides.size(), nullptr);
  std::vector<RideResult> seen(rides.size());
  level.after = [&](int32_t step) {
    for (size_t k = 0; k < rides.size(); ++k) {
      const Ride& r = rides[k];
      if (step == 1) {
        riders[k] = PlacedAt(obj::obj_movingrope, r.x, r.y);
        ASSERT_NE(riders[k], nullptr) << r.name;
        EXPECT_EQ(riders[k]->x, r.x) << r.name;
        SetVar(riders[k], iv::ready, r.ready);
        SetVar(riders[k], iv::direct, r.direct);
        for (auto [px, py] : r.deactivated) {
          CInstance* piece = nullptr;
          for (CInstance* i : All(obj::obj_path_h))
            if (i->x == px && i->y == py) piece = i;
          ASSERT_NE(piece, nullptr) << r.name;
          Builtin(piece, "instance_deactivate_object", {double(piece->id)});
        }
        continue;
      }
      if (riders[k] == nullptr) continue;
      seen[k].seen.push_back({riders[k]->x - r.x, riders[k]->y - r.y, Var(riders[k], iv::direct)});
    }
    if (each) each(step);
  };
  RunLevel(level);
  for (size_t k = 0; k < rides.size(); ++k) {
    const Ride& r = rides[k];
    SCOPED_TRACE(r.name);
    ASSERT_GE(seen[k].seen.size(), r.expected.size());
    for (size_t s = 0; s < r.expected.size(); ++s)
      EXPECT_EQ(seen[k].seen[s], r.expected[s]) << "after level step " << s + 2;
  }
  if (results != nullptr) *results = seen;
}

// The order of the probes for each heading and the turns of the two side
// rules and of a dead end.
struct HeadingRow {
  double heading;
  std::array<std::pair<int, int>, 5> probes;
  double side1, side2, back;
};
constexpr HeadingRow kRules[] = {
    {0, {{{1, 0}, {1, -1}, {1, 1}, {0, -1}, {0, 1}}}, 90, 270, 180},
    {90, {{{0, -1}, {-1, -1}, {1, -1}, {-1, 0}, {1, 0}}}, 180, 0, 270},
    {180, {{{-1, 0}, {-1, -1}, {-1, 1}, {0, -1}, {0, 1}}}, 90, 270, 0},
    {270, {{{0, 1}, {-1, 1}, {1, 1}, {-1, 0}, {1, 0}}}, 180, 0, 90},
};

// For rule n of a heading, one straight piece through the pixel it probes
// that covers none of the pixels the rules before it probe.
std::vector<LevelObjectRecord> Neighbourhood(const HeadingRow& row, int rule, double cx, double cy) {
  if (rule == 5) return {};
  const double px = cx + row.probes[rule].first, py = cy + row.probes[rule].second;
  std::set<std::pair<double, double>> earlier;
  for (int k = 0; k < rule; ++k) earlier.insert({cx + row.probes[k].first, cy + row.probes[k].second});
  const auto clear = [&](bool horizontal, double from) {
    for (double t = from; t < from + 16; ++t)
      if (earlier.count(horizontal ? std::make_pair(t, py) : std::make_pair(px, t))) return false;
    return true;
  };
  for (double from : {px, px - 15})
    if (clear(true, from)) return {HorizontalThrough(from, py)};
  for (double from : {py, py - 15})
    if (clear(false, from)) return {VerticalThrough(px, from)};
  ADD_FAILURE() << "no piece for heading " << row.heading << " rule " << rule + 1;
  return {};
}

// Each heading against each neighbourhood: the first probe that hits
// decides; the rider moves onto its pixel, x before y, and the side rules
// turn it; with nothing around it turns back and stays.
TEST(TrackFollowing, TheRuleTableHeadingsByNeighbourhoods) {
  std::vector<Ride> rides;
  static std::vector<std::string> names;
  names.clear();
  for (size_t i = 0; i < 4; ++i)
    for (int rule = 0; rule < 6; ++rule)
      names.push_back("heading " + std::to_string(int(kRules[i].heading)) + " rule " + std::to_string(rule + 1));
  size_t n = 0;
  for (size_t i = 0; i < 4; ++i) {
    const HeadingRow& row = kRules[i];
    for (int rule = 0; rule < 6; ++rule) {
      const double cx = 48 + 64.0 * rule, cy = 32 + 48.0 * double(i);
      Ride r{names[n++].c_str(), cx, cy - 8, Neighbourhood(row, rule, cx, cy), 1, row.heading, {}, {}};
      if (rule < 5) {
        const double turned = rule == 3 ? row.side1 : rule == 4 ? row.side2 : row.heading;
        r.expected = {{double(row.probes[rule].first), double(row.probes[rule].second), turned}};
      } else {
        r.expected = {{0, 0, row.back}};
      }
      rides.push_back(r);
    }
  }
  RunRides(rides, 427, 2);
}

// The gate wants ready equal to 1; the heading is direct's integer part,
// which the straight rules leave as it was.
TEST(TrackFollowing, GateAndHeadingValues) {
  const std::vector<Ride> rides = {
      {"ready 2 stays", 40, 20, {HorizontalThrough(24, 28), HorizontalThrough(40, 28)}, 2, 0,
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {}},
      {"ready 0.99999 runs", 120, 20, {HorizontalThrough(104, 28), HorizontalThrough(120, 28)}, 0.999999, 0,
       {{1, 0, 0}, {2, 0, 0}}, {}},
      {"direct 90.7 goes up", 200, 40, {VerticalThrough(200, 24), VerticalThrough(200, 40)}, 1, 90.7,
       {{0, -1, 90.7}, {0, -2, 90.7}}, {}},
      {"direct -0.5 goes right", 280, 20, {HorizontalThrough(264, 28), HorizontalThrough(280, 28)}, 1, -0.5,
       {{1, 0, -0.5}, {2, 0, -0.5}}, {}},
      {"direct 45 stops", 360, 20, {HorizontalThrough(344, 28), HorizontalThrough(360, 28)}, 1, 45,
       {{0, 0, 45}, {0, 0, 45}}, {}},
      {"no track flips", 40, 100, {}, 1, 0, {{0, 0, 180}, {0, 0, 0}, {0, 0, 180}}, {}},
      {"the marker carries nothing", 120, 100, {{"obj_path", 112, 100, {}}}, 1, 0,
       {{0, 0, 180}, {0, 0, 0}, {0, 0, 180}}, {}},
  };
  RunRides(rides, 427, 4);
}

// A T-junction, a dead end, a deactivated piece and a ring of quarter
// circles.
TEST(TrackFollowing, JunctionDeadEndDeactivatedPieceAndLoop) {
  // Up a vertical line into a horizontal one that goes on both sides: onto
  // it, then left.
  Ride tee{"T-junction", 215, 116, {VerticalThrough(215, 116), HorizontalThrough(184, 115),
                                    HorizontalThrough(200, 115), HorizontalThrough(216, 115)}, 1, 90, {}, {}};
  for (int k = 1; k <= 9; ++k) tee.expected.push_back({0, double(-k), 90});
  tee.expected.push_back({-1, -9, 180});
  tee.expected.push_back({-2, -9, 180});
  // To the end of a line: one still step turning back, then back again.
  const std::vector<std::array<double, 3>> end = {{1, 0, 0}, {2, 0, 0}, {2, 0, 180}, {1, 0, 180}, {0, 0, 180}};
  Ride dead{"dead end", 293, 132, {HorizontalThrough(280, 140)}, 1, 0, end, {}};
  // The line goes on, but its second piece is out of play (outside the
  // region the level manager keeps active).
  Ride gone{"deactivated piece", 653, 132, {HorizontalThrough(640, 140), HorizontalThrough(656, 140)}, 1, 0,
            end, {{656, 125}}};
  // Four big quarter circles: clockwise from the top heading right, and back
  // at the start after 176 one-pixel steps.
  const double rx = 40, ry = 40;
  Ride ring{"ring",
            rx + 32,
            ry - 8,
            {{"obj_path_circle_b1", rx, ry, {}},
             {"obj_path_circle_b2", rx + 32, ry, {}},
             {"obj_path_circle_b3", rx + 32, ry + 32, {}},
             {"obj_path_circle_b4", rx, ry + 32, {}}},
            1,
            0,
            {},
            {}};
  std::vector<RideResult> results;
  RunRides({tee, dead, gone, ring}, 800, 190, &results);
  const std::vector<std::array<double, 3>>& path = results[3].seen;
  ASSERT_GE(path.size(), 176u);
  EXPECT_EQ(path[175], (std::array<double, 3>{0, 0, 0})) << "back at the start after 176 steps";
  for (size_t s = 0; s + 1 < 176; ++s) {
    EXPECT_FALSE(path[s][0] == 0 && path[s][1] == 0) << "at the start early, step " << s + 2;
    EXPECT_LE(std::fabs(path[s + 1][0] - path[s][0]), 1);
    EXPECT_LE(std::fabs(path[s + 1][1] - path[s][1]), 1);
  }
  // Clockwise: the right end, then the bottom, then the left end.
  size_t right = 0, bottom = 0, left = 0;
  for (size_t s = 0; s < 176; ++s) {
    if (path[s][0] == 31 && right == 0) right = s;
    if (path[s][1] == 63 && bottom == 0) bottom = s;
    if (path[s][0] == -32 && left == 0) left = s;
  }
  EXPECT_GT(right, 0u);
  EXPECT_GT(bottom, right);
  EXPECT_GT(left, bottom);
}

// ---------------------------------------------------------------- rope

// Counts the plays of each sound by name while the object lives.
class SoundCount {
 public:
  SoundCount() : row_("vdl_Script_play_sound", CodeEntry_FromScript(&Counted)) { Counts().clear(); }
  int operator[](const std::string& name) const { return Counts()[name]; }

 private:
  static std::map<std::string, int>& Counts() {
    static std::map<std::string, int> counts;
    return counts;
  }
  static SValue* Counted(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
    if (argc > 0 && Value_Kind(args[0]) == VALUE_STRING) ++Counts()[Value_GetText(args[0])];
    SetResultReal(result, 0);
    return result;
  }
  test_support::CodeRow row_;
};

// The hero lands in the rope hanging from a rider at (96, 144) and stands
// in it for a while; then "up" is held and he climbs. The rider starts in
// the end step of the first climbing touch, moves from the next step, and
// carries hero and rope from then on.
TEST(MovingRope, StartsOnAClimbingTouchAndCarriesTheHero) {
  Level level;
  level.objects.push_back({"obj_movingrope", 96, 144, {}});
  for (double x = 80; x < 320; x += 16) level.objects.push_back(HorizontalThrough(x, 152));
  constexpr size_t kUpFrom = 60;
  hero_test::HoldKeys(level.keys, {hero_test::kUp}, kUpFrom, kUpFrom + 40);
  level.steps = 100;
  SoundCount sounds;
  struct Seen {
    double ready, ison, rider_x, rope_x, rope_y, hero_x, action;
    int engine;
  };
  std::vector<Seen> seen;
  CInstance* rider = nullptr;
  double rope_scale = NAN, rope_parent = NAN, rider_id = NAN;
  level.after = [&](int32_t step) {
    if (step == 1) rider = PlacedAt(obj::obj_movingrope, 96, 144);
    ASSERT_NE(rider, nullptr);
    rider_id = rider->id;
    CInstance* rope = Live(Var(rider, iv::rope));
    CInstance* hero = Hero();
    if (rope != nullptr && std::isnan(rope_scale)) {
      rope_scale = Get(rope, bv::image_yscale);
      rope_parent = Var(rope, iv::parent);
    }
    seen.push_back({Var(rider, iv::ready), rope ? Var(rope, iv::ison) : NAN, rider->x, rope ? rope->x : NAN,
                    rope ? rope->y : NAN, hero ? hero->x : NAN, hero ? Var(hero, iv::action) : NAN,
                    sounds["engine"]});
  };
  RunLevel(level);
  ASSERT_EQ(seen.size(), 100u);
  EXPECT_EQ(rope_scale, 4);
  EXPECT_EQ(rope_parent, rider_id);
  // The rope is made in the second step, under the rider.
  EXPECT_TRUE(std::isnan(seen[0].rope_x));
  EXPECT_EQ(seen[1].rope_x, 96);
  EXPECT_EQ(seen[1].rope_y, 158);
  // Standing in the rope without climbing starts nothing.
  for (size_t s = 1; s + 1 < kUpFrom; ++s) {
    EXPECT_EQ(seen[s].ison, 0) << s + 1;
    EXPECT_EQ(seen[s].ready, 0) << s + 1;
    EXPECT_EQ(seen[s].rider_x, 96) << s + 1;
  }
  EXPECT_EQ(seen[kUpFrom - 2].engine, 0) << "no engine while waiting";
  EXPECT_LT(std::fabs(seen[kUpFrom - 2].hero_x - 96), 1) << "the hero stands in the rope";
  // The first climbing touch.
  size_t touch = 0;
  for (size_t s = 0; s < seen.size() && touch == 0; ++s)
    if (seen[s].ison == 1) touch = s;
  ASSERT_GT(touch, 0u) << "the climbing hero never marked the rope";
  EXPECT_EQ(seen[touch].action, 5);
  EXPECT_EQ(seen[touch].ready, 1) << "started in the end step that saw the mark";
  EXPECT_EQ(seen[touch].rider_x, 96) << "but not moved in it";
  EXPECT_EQ(seen[touch].rope_x, 96);
  ASSERT_LT(touch + 4, seen.size());
  for (size_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(seen[touch + k].rider_x, 96 + double(k)) << k;
    EXPECT_EQ(seen[touch + k].rope_x, 96 + double(k)) << "the rope follows from the next end step";
    EXPECT_EQ(seen[touch + k].rope_y, 158);
    EXPECT_EQ(seen[touch + k].hero_x - seen[touch + k - 1].hero_x, 1) << "the hero is carried along";
  }
  EXPECT_GT(seen.back().engine, 0) << "the running rope's engine is heard";
}

// The rope's length is the rope's mask scale and the number of segments
// drawn: none for 0, three for 2.5 with no end segment among them.
TEST(MovingRope, RopeLengthsReadBack) {
  Level level;
  level.objects = {{"obj_movingrope", 40, 40, {}}, {"obj_movingrope", 120, 40, {}}, {"obj_movingrope", 200, 40, {}}};
  level.steps = 3;
  const double lengths[] = {0, 2.5, 4};
  std::vector<double> scales(3, NAN);
  std::vector<std::vector<bool>> drawn(3);  // a segment at y + 14, 30, 46, 62
  std::vector<std::vector<bool>> ends(3);   // the end segment's knot there
  level.after = [&](int32_t step) {
    for (int k = 0; k < 3; ++k) {
      CInstance* rider = PlacedAt(obj::obj_movingrope, 40 + 80.0 * k, 40);
      ASSERT_NE(rider, nullptr);
      if (step == 1) {
        SetVar(rider, iv::ropelength, lengths[k]);
        continue;
      }
      if (step != 3) continue;
      CInstance* rope = Live(Var(rider, iv::rope));
      ASSERT_NE(rope, nullptr);
      scales[k] = Get(rope, bv::image_yscale);
      const test_support::Pixels p = test_support::SurfacePicture(rider, 427, 240, [&] {
        vdl_Object_obj_movingrope_Draw_0(rider, rider);
      });
      for (int seg = 0; seg < 4; ++seg) {
        const int32_t top = 40 + 14 + 16 * seg;
        drawn[k].push_back(test_support::PixelAt(p, 427, int32_t(rider->x), top + 2) != 0);
        ends[k].push_back(test_support::PixelAt(p, 427, int32_t(rider->x) - 3, top + 10) != 0);
      }
    }
  };
  RunLevel(level);
  EXPECT_EQ(scales, (std::vector<double>{0, 2.5, 4}));
  EXPECT_EQ(drawn[0], (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(drawn[1], (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(ends[1], (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(drawn[2], (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(ends[2], (std::vector<bool>{false, false, false, true}));
}

// ----------------------------------------------------------------- saws

// Where the saws set off to, from the hero standing at x 96 (or with no
// hero at all when alarm 10 fires), and where each keeps its blade.
TEST(MovingSaw, StartsTowardsTheHeroAndPlacesItsBlade) {
  struct Start {
    const char* name;
    double x, y;
    bool hero;
    double direct;
  };
  const Start starts[] = {
      {"the hero one pixel right", 95, 24, true, 0},
      {"the hero level with it", 96, 56, true, 180},
      {"the hero one pixel left", 97, 88, true, 180},
      {"no hero", 40, 24, false, 180},
      {"the hero far right", 40, 120, true, 0},
  };
  for (bool with_hero : {true, false}) {
    SCOPED_TRACE(with_hero ? "with the hero" : "without a hero");
    Level level;
    std::vector<const Start*> used;
    for (const Start& s : starts) {
      if (s.hero != with_hero) continue;
      used.push_back(&s);
      level.objects.push_back({"obj_movingsaw", s.x, s.y, {}});
      for (double x = s.x - 48; x < s.x + 48; x += 16) level.objects.push_back(HorizontalThrough(x, s.y + 8));
    }
    // Blades above, below and left where they were; the last saw goes down
    // a diagonal while its blade keeps its height.
    if (with_hero) {
      level.objects.push_back({"obj_movingsaw", 250, 40, {}});
      for (double x = 202; x < 298; x += 16) level.objects.push_back(HorizontalThrough(x, 48));
      level.objects.push_back({"obj_movingsaw", 330, 40, {}});
      level.objects.push_back({"obj_path_dia_a1", 322, 41, {}});
      level.objects.push_back({"obj_path_dia_a1", 306, 57, {}});
    }
    level.steps = 5;
    std::map<std::string, std::vector<double>> ready, direct, dx;
    std::vector<std::array<double, 4>> blade_below, blade_kept;  // x, y, sprite, saw y
    double hero_x = NAN, first_blade_y = NAN;
    level.after = [&](int32_t step) {
      CInstance* hero = Hero();
      if (step == 1) {
        ASSERT_NE(hero, nullptr);
        if (!with_hero) Builtin(hero, "instance_deactivate_object", {double(obj::obj_player)});
      }
      if (step == 2 && with_hero) hero_x = hero->x;
      for (const Start* s : used) {
        CInstance* saw = PlacedAt(obj::obj_movingsaw, s->x, s->y);
        ASSERT_NE(saw, nullptr) << s->name;
        ready[s->name].push_back(Var(saw, iv::ready));
        direct[s->name].push_back(Var(saw, iv::direct));
        dx[s->name].push_back(saw->x - s->x);
        CInstance* blade = Live(Var(saw, iv::saw));
        ASSERT_NE(blade, nullptr) << s->name;
        EXPECT_EQ(blade->x, saw->x) << s->name;
        EXPECT_EQ(blade->y, saw->y - 28) << s->name;
        EXPECT_EQ(blade->sprite_index, spr::spr_movingsaw) << s->name;
        EXPECT_EQ(Var(blade, iv::parent), saw->id) << s->name;
      }
      if (!with_hero) return;
      CInstance* below = PlacedAt(obj::obj_movingsaw, 250, 40);
      CInstance* kept = PlacedAt(obj::obj_movingsaw, 330, 40);
      ASSERT_NE(below, nullptr);
      ASSERT_NE(kept, nullptr);
      if (step == 1) {
        SetVar(below, iv::sawdir, 1);
        SetVar(kept, iv::sawdir, 2);
        first_blade_y = Live(Var(kept, iv::saw))->y;
        return;
      }
      CInstance* b = Live(Var(below, iv::saw));
      CInstance* k = Live(Var(kept, iv::saw));
      blade_below.push_back({b->x - below->x, b->y - below->y, double(b->sprite_index), below->y});
      blade_kept.push_back({k->x - kept->x, k->y, double(k->sprite_index), kept->y});
    };
    RunLevel(level);
    if (with_hero) {
      EXPECT_EQ(hero_x, 96) << "the cases need the hero at 96";
    }
    for (const Start* s : used) {
      SCOPED_TRACE(s->name);
      // Alarm 10 fires in the second step; the step after it moves the saw.
      EXPECT_EQ(ready[s->name], (std::vector<double>{0, 1, 1, 1, 1}));
      EXPECT_EQ(direct[s->name][1], s->direct);
      const double sign = s->direct == 0 ? 1 : -1;
      EXPECT_EQ(dx[s->name], (std::vector<double>{0, sign, 2 * sign, 3 * sign, 4 * sign}));
    }
    if (!with_hero) continue;
    ASSERT_EQ(blade_below.size(), 4u);
    for (const auto& b : blade_below) {
      EXPECT_EQ(b[0], 0);
      EXPECT_EQ(b[1], 14);
      EXPECT_EQ(b[2], spr::spr_movingsaw_down);
    }
    ASSERT_EQ(blade_kept.size(), 4u);
    EXPECT_EQ(first_blade_y, 12);
    for (const auto& b : blade_kept) {
      EXPECT_EQ(b[0], 0);
      EXPECT_EQ(b[1], first_blade_y) << "sideways only";
      EXPECT_EQ(b[2], spr::spr_movingsaw);
    }
    EXPECT_GT(blade_kept.back()[3], 40) << "the saw went down its diagonal";
  }
}

// A rider whose blade or rope is gone goes on without it.
TEST(MovingSaw, ARiderWithoutItsCarriedInstanceGoesOn) {
  Level level;
  level.objects = {{"obj_movingsaw", 40, 24, {}}, {"obj_movingrope", 200, 24, {}}};
  for (double x = 0; x < 96; x += 16) level.objects.push_back(HorizontalThrough(x, 32));
  for (double x = 184; x < 280; x += 16) level.objects.push_back(HorizontalThrough(x, 32));
  level.steps = 8;
  double saw_x = NAN, rope_x = NAN;
  level.after = [&](int32_t step) {
    CInstance* saw = PlacedAt(obj::obj_movingsaw, 40, 24);
    CInstance* rider = PlacedAt(obj::obj_movingrope, 200, 24);
    ASSERT_NE(saw, nullptr);
    ASSERT_NE(rider, nullptr);
    if (step == 3) {
      level_test::Remove(Live(Var(saw, iv::saw)));
      level_test::Remove(Live(Var(rider, iv::rope)));
      SetVar(rider, iv::ready, 1);
    }
    saw_x = saw->x;
    rope_x = rider->x;
  };
  RunLevel(level);
  EXPECT_EQ(saw_x, 47) << "it ran on from step 2";
  EXPECT_EQ(rope_x, 205) << "it ran on from step 4";
}

// A saw going round a ring of small quarter circles, its blade over it.
TEST(MovingSaw, PictureOnARingOfTrack) {
  constexpr int32_t kW = 64, kH = 80;
  constexpr double kX = 216, kY = 120;  // the picture's top-left corner in the room
  constexpr double rx = 232, ry = 156;   // the ring's top-left corner
  Level level;
  level.objects = {{"obj_path_circle_a1", rx, ry, {}},
                   {"obj_path_circle_a2", rx + 16, ry, {}},
                   {"obj_path_circle_a3", rx + 16, ry + 16, {}},
                   {"obj_path_circle_a4", rx, ry + 16, {}},
                   {"obj_movingsaw", rx + 16, ry - 8, {}}};
  level.steps = 24;
  test_support::Pixels picture;
  level.after = [&](int32_t step) {
    if (step != 24) return;
    CInstance* saw = All(obj::obj_movingsaw).at(0);
    CInstance* blade = Live(Var(saw, iv::saw));
    ASSERT_NE(blade, nullptr);
    picture = test_support::SurfacePicture(saw, kW, kH, [&] {
      for (int32_t object : {obj::obj_path_circle_a1, obj::obj_path_circle_a2, obj::obj_path_circle_a3,
                             obj::obj_path_circle_a4})
        for (CInstance* p : All(object))
          Builtin(p, "draw_sprite", {double(p->sprite_index), 0, p->x - kX, p->y - kY});
      Builtin(saw, "draw_sprite", {double(saw->sprite_index), saw->image_index, saw->x - kX, saw->y - kY});
      Builtin(blade, "draw_sprite", {double(blade->sprite_index), blade->image_index, blade->x - kX, blade->y - kY});
    });
  };
  RunLevel(level);
  ASSERT_EQ(picture.size(), size_t(kW) * kH);
  EXPECT_EQ(test_support::AgainstReference(VD_TRACKS_REFERENCES, "VD_TRACKS_REFERENCE_OUT", "saw_ring.png", picture,
                                           kW, kH),
            0);
}

// ------------------------------------------------------------ expanding

// The pieces of an expanding platform: the square and its four blocks.
struct Pieces {
  CInstance* square = nullptr;
  std::array<CInstance*, 4> blocks{};
};
Pieces PiecesOf(int32_t object, double x, double y) {
  Pieces p;
  p.square = PlacedAt(object, x, y);
  if (p.square == nullptr) return p;
  SValue* array = Slot(p.square, iv::myblock);
  for (int k = 1; k <= 4; ++k) p.blocks[size_t(k - 1)] = Live(Value_ToReal(Value_IndexArray(array, k)));
  return p;
}

// Where the four blocks of a platform are after a step: offsets from the
// square along x and y.
struct Offsets {
  std::array<double, 4> x, y;
};
Offsets OffsetsOf(const Pieces& p) {
  Offsets o{};
  for (size_t k = 0; k < 4; ++k) {
    o.x[k] = p.blocks[k]->x - p.square->x;
    o.y[k] = p.blocks[k]->y - p.square->y;
  }
  return o;
}
constexpr std::array<double, 4> kIn{0, 0, 0, 0}, kFirst{1, 0.5, -0.5, -1}, kSecond{2, 1, -1, -2},
    kLast{31, 15.5, -15.5, -31}, kOut{32, 16, -16, -32};

// The x and y platforms at chosen steps of their 301-step cycle, with the
// hero shoved by block 4, then by block 1 of a second x platform made 30
// steps later, and standing on the square while the blocks slide back
// under it.
TEST(ExpandingPlatforms, TheCycleTheShovesAndTheHeldHero) {
  Level level;
  level.objects = {{"obj_platform_expand_h", 160, 208, {}}, {"obj_platform_expand_v", 300, 120, {}}};
  level.steps = 302;
  struct At {
    int32_t step;
    std::array<double, 4> along;  // the h platform's x offsets and the v platform's y offsets
  };
  const At table[] = {
      {1, kIn},    {119, kIn},    {120, kFirst}, {121, kSecond}, {150, kLast},
      {151, kOut}, {269, kOut},   {270, kLast},  {300, kFirst},  {301, kIn},
  };
  std::map<int32_t, std::pair<Offsets, Offsets>> seen;
  std::vector<double> depths;
  std::vector<double> hero_left_x, hero_on_x, hero_right_x;
  std::vector<double> gap_left, gap_right;
  CInstance* second = nullptr;
  level.after = [&](int32_t step) {
    const Pieces h = PiecesOf(obj::obj_platform_expand_h, 160, 208);
    const Pieces v = PiecesOf(obj::obj_platform_expand_v, 300, 120);
    for (const Pieces* p : {&h, &v}) {
      ASSERT_NE(p->square, nullptr);
      for (CInstance* b : p->blocks) ASSERT_NE(b, nullptr);
    }
    if (step == 1) {
      depths.push_back(Get(h.square, bv::depth));
      for (CInstance* b : h.blocks) depths.push_back(Get(b, bv::depth));
    }
    seen[step] = {OffsetsOf(h), OffsetsOf(v)};
    CInstance* hero = Hero();
    ASSERT_NE(hero, nullptr);
    if (step >= 119 && step <= 150) {
      hero_left_x.push_back(hero->x);
      gap_left.push_back(Get(h.blocks[3], bv::bbox_left) - Get(hero, bv::bbox_right) - 1);
    }
    // The hero put beside the square on the left (no gap), then beside the
    // second platform's square on the right, then on the first square.
    if (step == 31) {
      second = level_test::Make(obj::obj_platform_expand_h, 300, 208);
      ASSERT_NE(second, nullptr);
    }
    if (step == 118) hero->SetPosition(155, 208), hero->SetHSpeed(0), hero->SetVSpeed(0);
    if (step == 150) hero->SetPosition(321, 208), hero->SetHSpeed(0), hero->SetVSpeed(0);
    if (step == 200) hero->SetPosition(168, 192), hero->SetHSpeed(0), hero->SetVSpeed(0);
    if (step >= 269 && step <= 302) hero_on_x.push_back(hero->x);
    if (step >= 150 && step <= 181) {
      const Pieces b = PiecesOf(obj::obj_platform_expand_h, 300, 208);
      ASSERT_NE(b.blocks[0], nullptr);
      hero_right_x.push_back(hero->x);
      gap_right.push_back(Get(hero, bv::bbox_left) - Get(b.blocks[0], bv::bbox_right) - 1);
    }
  };
  RunLevel(level);
  EXPECT_EQ(depths, (std::vector<double>{0, 2, 1, 1, 2}));
  for (const At& a : table) {
    SCOPED_TRACE("step " + std::to_string(a.step));
    ASSERT_TRUE(seen.count(a.step));
    const auto& [h, v] = seen[a.step];
    EXPECT_EQ(h.x, a.along);
    EXPECT_EQ(h.y, kIn);
    EXPECT_EQ(v.x, kIn);
    EXPECT_EQ(v.y, a.along);
  }
  // Shoved along each step of the extension, never left behind in the
  // block's way.
  ASSERT_EQ(hero_left_x.size(), 32u);
  EXPECT_EQ(hero_left_x[0], 155);
  for (size_t s = 1; s <= 31; ++s) {
    EXPECT_LE(hero_left_x[s] - hero_left_x[s - 1], -1) << "step " << 118 + s;
    EXPECT_GE(gap_left[s], 0) << "step " << 118 + s;
  }
  ASSERT_EQ(hero_right_x.size(), 32u);
  EXPECT_EQ(hero_right_x[0], 321);
  for (size_t s = 1; s <= 31; ++s) {
    EXPECT_GE(hero_right_x[s] - hero_right_x[s - 1], 1) << "step " << 150 + s;
    EXPECT_GE(gap_right[s], 0) << "step " << 150 + s;
  }
  // On the square while the blocks slide back under him: never carried.
  ASSERT_FALSE(hero_on_x.empty());
  for (double x : hero_on_x) EXPECT_EQ(x, 168);
}

// The x-then-y platform: never off both axes at once, a cycle of 601 steps.
// Its first Extend (120 steps after Create, as for the x platform above) is
// brought forward to step 2; every later alarm is its own.
TEST(ExpandingPlatforms, TheTwoAxisCycle) {
  Level level;
  level.objects = {{"obj_platform_expand_hv", 300, 100, {}}};
  level.steps = 484;
  struct At {
    int32_t step;
    std::array<double, 4> x, y;
  };
  const At table[] = {
      {1, kIn, kIn},      {2, kFirst, kIn},   {32, kLast, kIn},   {33, kOut, kIn},     {152, kLast, kIn},
      {183, kIn, kIn},    {301, kIn, kIn},    {302, kIn, kFirst}, {303, kIn, kSecond}, {333, kIn, kOut},
      {451, kIn, kOut},   {452, kIn, kLast},  {482, kIn, kFirst}, {483, kIn, kIn},     {484, kIn, kIn},
  };
  std::map<int32_t, Offsets> seen;
  double pending = NAN;
  level.after = [&](int32_t step) {
    const Pieces hv = PiecesOf(obj::obj_platform_expand_hv, 300, 100);
    ASSERT_NE(hv.square, nullptr);
    for (CInstance* b : hv.blocks) ASSERT_NE(b, nullptr);
    seen[step] = OffsetsOf(hv);
    if (step == 1) {
      pending = hv.square->GetAlarm(0);
      hv.square->SetAlarm(0, 1);
    }
  };
  RunLevel(level);
  EXPECT_EQ(pending, 119);
  for (const At& a : table) {
    SCOPED_TRACE("step " + std::to_string(a.step));
    ASSERT_TRUE(seen.count(a.step));
    EXPECT_EQ(seen[a.step].x, a.x);
    EXPECT_EQ(seen[a.step].y, a.y);
  }
  for (const auto& [step, o] : seen) {
    const bool off_x = o.x != kIn, off_y = o.y != kIn;
    EXPECT_FALSE(off_x && off_y) << "step " << step;
  }
}

// The block's own rules, run on a lone block with the hero put where each
// case wants him: which gaps the shove strips catch on either side, and
// when a standing hero is put on the block's top.
TEST(ExpandingPlatforms, TheBlocksShoveGapsAndVerticalHold) {
  Level level;
  level.objects = {{"obj_expandplatblock", 200, 150.5, {}}};
  level.steps = 2;
  struct Gap {
    double hspeed, gap;
    bool shoved;
  };
  const Gap gaps[] = {
      {1, 0, true},     {1, 1, true},     {1, 2, true},     {1, 3, false},   {0.5, 1, true},  {0.5, 2, false},
      {-1, 0, true},    {-1, 1, true},    {-1, 2, false},   {-0.5, 0, true}, {-0.5, 1, true}, {-0.5, 2, false},
      {0, 0, false},
  };
  struct Hold {
    const char* name;
    double vspeed, state;
    bool semisolid, held;
  };
  const Hold holds[] = {
      {"at rest", 0, 0, false, true},
      {"at rest over terrain", 0, 0, true, true},
      {"moving", 1, 0, false, true},
      {"moving over terrain", 1, 0, true, false},
      {"in the air", 0, 2, false, false},
  };
  level.after = [&](int32_t step) {
    if (step != 2) return;
    CInstance* block = All(obj::obj_expandplatblock).at(0);
    CInstance* hero = Hero();
    ASSERT_NE(hero, nullptr);
    const double left = Get(block, bv::bbox_left), right = Get(block, bv::bbox_right);
    const double top = Get(block, bv::bbox_top);
    const float keep_x = hero->x, keep_y = hero->y;
    for (const Gap& g : gaps) {
      SCOPED_TRACE("hspeed " + std::to_string(g.hspeed) + " gap " + std::to_string(g.gap));
      // The hero's box is x - 5 to x + 4, rows y + 6 to y + 15, level with
      // the block.
      const double x = g.hspeed >= 0 ? right + 1 + g.gap + 5 : left - 1 - g.gap - 4;
      hero->SetPosition(float(x), float(top - 6));
      block->SetHSpeed(float(g.hspeed));
      vdl_Object_obj_expandplatblock_Step_0(block, block);
      EXPECT_EQ(hero->x, float(g.shoved ? x + g.hspeed : x));
    }
    // Standing on the top edge itself: the strips start a row lower.
    hero->SetPosition(float(right + 3), float(top - 15));
    block->SetHSpeed(1);
    vdl_Object_obj_expandplatblock_Step_0(block, block);
    EXPECT_EQ(hero->x, float(right + 3)) << "not shoved from the top";
    block->SetHSpeed(0);
    for (const Hold& c : holds) {
      SCOPED_TRACE(c.name);
      hero->SetPosition(float(left + 8), float(top - 15 + 3));
      SetVar(hero, iv::state, c.state);
      block->SetVSpeed(float(c.vspeed));
      CInstance* ground = nullptr;
      if (c.semisolid) ground = level_test::Make(obj::obj_semisolid, left + 4, top - 16);
      vdl_Object_obj_expandplatblock_Step_2(block, block);
      EXPECT_EQ(hero->y, float(c.held ? std::ceil(top - 15) : top - 15 + 3));
      EXPECT_EQ(hero->x, float(left + 8));
      if (ground != nullptr) level_test::Remove(ground);
    }
    block->SetVSpeed(0);
    hero->SetPosition(keep_x, keep_y);
  };
  RunLevel(level);
}

}  // namespace
}  // namespace tracks_test
