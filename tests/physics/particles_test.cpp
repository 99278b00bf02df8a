// Particles through their built-ins: the slot and shape rules of groups,
// region deletes, the buffer read-out, the solver judged by outcomes, the
// quads drawn and the rows' no-world messages.
#include <cstring>

#include "core/ibuffer.h"
#include "data/sprite.h"
#include "data/texture_pages.h"
#include "physics_test_fixture.h"
#include "render/batch.h"
#include "render/render_fixtures.h"
#include "render/textures.h"
#include "storage/buffer.h"
#include "storage/ds_sequence.h"
#include "storage/ds_tables.h"

namespace {

// Sends scripts' particle calls through Call and checks them against the particle system's own
// arrays of positions, flags, colours and categories. Scripts work in pixels and the arrays in
// metres, so PixelsOf converts before a comparison. A group is made in three calls, begin, shape
// and end, which the Box and Circle helpers wrap. Deleted particles leave the arrays at the next
// step, so the tests step before they look. Fresh replaces the room and its world, after which
// pointers taken earlier must not be used.
class Particles : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    StandardWorld();
  }
  // Looked up on every use and not stored, as Fresh puts another world in place.
  CParticleSystem* System() const { return World()->m_particles; }
  int32_t Count() { return static_cast<int32_t>(Call("physics_particle_count")); }
  // At 0.1 metres per pixel the factor is 10, so a stored 1.5 reads as 15.
  b2Vec2 PixelsOf(int32_t i) const { return (1.0f / Scale()) * System()->Positions()[i]; }
  // A group of the given shape call; its slot.
  int32_t Group(uint32_t flags, uint32_t groupFlags, float x, float y, float angle = 0.0f) {
    // Only opens the definition; the slot comes from physics_particle_group_end, which Box and
    // Circle call after their shape. A test may also add its own shape calls after this one.
    Call("physics_particle_group_begin", {double(flags), double(groupFlags), x, y, angle, 0, 0, 0, 0xFFFFFF, 1, 1, 0});
    return -2;
  }
  // Hides the base class's Box, which makes a body fixture. Tests that want the fixture have to
  // write PhysicsTest::Box, and likewise for Circle.
  int32_t Box(uint32_t flags, uint32_t groupFlags, float x, float y, float hw, float hh, float angle = 0.0f) {
    Group(flags, groupFlags, x, y, angle);
    Call("physics_particle_group_box", {hw, hh});
    return static_cast<int32_t>(Call("physics_particle_group_end"));
  }
  int32_t Circle(float x, float y, float radius) {
    Group(0, 0, x, y);
    Call("physics_particle_group_circle", {radius});
    return static_cast<int32_t>(Call("physics_particle_group_end"));
  }
  // A new room and world in place of the current ones.
  void Fresh() {
    // Cleared after the delete so that nothing in MakeRoom can meet the old pointer.
    delete room;
    room = nullptr;
    MakeRoom();
  }
  // A static box body (density 0) of half extents in pixels.
  void StaticBox(float x, float y, float hw, float hh) { Body(kWall, x, y, PhysicsTest::Box(hw, hh, 0.0f)); }
  // Floor at y = 200 and walls at x = 0 and x = 200.
  void Container() {
    // The inner faces follow from centre and half extent: 210 - 10 = 200 for the floor, -10 + 10 =
    // 0 and 210 - 10 = 200 for the walls. The half length of 120 makes the pieces overlap at the
    // corners, so no particle slips through there.
    StaticBox(100, 210, 120, 10);
    StaticBox(-10, 100, 10, 120);
    StaticBox(210, 100, 10, 120);
  }
  // How far across the floor a column of particles of the flags on the floor.
  float Spread(uint32_t flags) {
    // Each measurement gets a new world, so the particles of the previous one cannot mix in.
    Fresh();
    Call("physics_particle_set_radius", {3});
    Container();
    // 90 particles at x = 96, 100 and 104 and y = 80 to 196, 4 pixels apart. That is less than
    // their diameter of 6, so they start in contact.
    for (int32_t r = 0; r < 30; ++r) {
      for (int32_t c = 0; c < 3; ++c) Call("physics_particle_create", {double(flags), 96.0 + 4 * c, 80.0 + 4 * r, 0, 0, 0, 1, 0});
    }
    Steps(240);
    // The standard deviation of x.
    const int32_t n = World()->m_particles->Count();
    double sum = 0, squares = 0;
    for (int32_t i = 0; i < n; ++i) {
      const double x = World()->m_particles->Positions()[i].x / World()->m_scale;
      sum += x;
      squares += x * x;
    }
    // The root of the mean square less the squared mean. The column starts at about 3.3 pixels
    // (the root of 32 / 3), so a larger result is the spreading.
    return static_cast<float>(std::sqrt(squares / n - (sum / n) * (sum / n)));
  }
};

// ------------------------------------------------------------ data model

TEST_F(Particles, GroupSlotsReuseTheFirstFreeAndGrowByHalfAgainPlusOne) {
  // The sizes follow (n + 1) * 3 / 2 in whole numbers: 0 gives 1, 1 gives 3, 3 gives 6 and 6 gives
  // 10. The table grows only when no slot is free.
  const int32_t expectedSlots[] = {1, 3, 3, 6, 6, 6, 10};
  for (int32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(Circle(50.0f * i, 0, 10), i);
    EXPECT_EQ(World()->m_groupSlotCount, expectedSlots[i]) << "after group " << i;
  }
  Call("physics_particle_group_delete", {1});
  // Slot 1 is the gap left by the delete and is filled before the table's end is used.
  EXPECT_EQ(Circle(0, 300, 10), 1);
  // Slots 0 to 6 are taken again, so the next is 7, which the 10 slots still hold without growing.
  EXPECT_EQ(Circle(0, 400, 10), 7);
  // The pending definition stays: a bare end makes the same circle again.
  const double before = Call("physics_particle_group_count", {7});
  EXPECT_EQ(Call("physics_particle_group_end"), 8);
  EXPECT_EQ(Call("physics_particle_group_count", {8}), before);
  // Shows that the equal counts above are not both zero.
  EXPECT_GT(before, 0);
}

TEST_F(Particles, GroupShapes) {
  // The particles of a shape sit on a grid three quarters of a diameter apart: 0.75 * 4 = 3
  // pixels.
  Call("physics_particle_set_radius", {2});  // stride 3 px
  EXPECT_FLOAT_EQ(Call("physics_particle_get_radius"), 2.0f);

  // Half width 0 counts as 1 px: one column at x = 0.
  const int32_t thin = Box(0, 0, 0, 0, 0, 10);
  const CParticleGroup* g = World()->GroupAt(thin);
  ASSERT_NE(g, nullptr);
  // Grid rows at -9, -6, -3, 0, 3, 6 and 9 fit within a half height of 10, and the half width of 1
  // leaves room for the column at 0 alone.
  EXPECT_EQ(g->Count(), 7);
  // A group's particles are one unbroken run of indices, so First and Count are enough to visit
  // them.
  for (int32_t i = g->First(); i < g->First() + g->Count(); ++i) EXPECT_NEAR(PixelsOf(i).x, 0.0f, 1e-3f);

  // A point after the box: the hull of the corners and the point.
  Group(0, 0, 100, 100);
  Call("physics_particle_group_box", {10, 10});
  const int32_t plain = static_cast<int32_t>(Call("physics_particle_group_end"));
  // Adds to the definition that the previous end left pending, so the point joins the box already
  // there. It is relative to the group's position.
  Call("physics_particle_group_add_point", {0, -40});
  const int32_t peaked = static_cast<int32_t>(Call("physics_particle_group_end"));
  const CParticleGroup* p = World()->GroupAt(peaked);
  EXPECT_GT(p->Count(), World()->GroupAt(plain)->Count());
  float top = 1e9f;
  for (int32_t i = p->First(); i < p->First() + p->Count(); ++i) top = std::min(top, PixelsOf(i).y);
  // The tip is at y = 100 - 40 = 60 and the plain box ends at 90, so a particle above 70 can only
  // come from the added point.
  EXPECT_LT(top, 100 - 30);

  // A polygon of two points makes no group and is reported.
  Call("physics_particle_group_polygon", {});
  Call("physics_particle_group_add_point", {0, 0});
  Call("physics_particle_group_add_point", {10, 0});
  EXPECT_EQ(Call("physics_particle_group_end"), -1);
  // Reading the reports here also empties them before the cases below.
  EXPECT_EQ(Reports().size(), 1u);

  // Points that span no area are refused the same way, not made a 1 m box.
  const struct {
    const char* what;
    std::vector<std::pair<double, double>> points;
  } flat[] = {
      {"three on a line", {{0, 0}, {10, 0}, {20, 0}}},
      {"four on a slanted line, one twice", {{0, 0}, {10, 10}, {10, 10}, {-30, -30}}},
      {"two of three welded into one", {{0, 0}, {10, 0}, {10, 0.001}}},
  };
  // In the last case the points are 0.001 pixels apart, or 0.0001 metres, which is under the
  // distance at which the library merges polygon points. Two points remain and span nothing.
  for (const auto& c : flat) {
    const int32_t before = Count();
    const size_t reports = Reports().size();
    Call("physics_particle_group_polygon", {});
    for (const auto& [x, y] : c.points) Call("physics_particle_group_add_point", {x, y});
    EXPECT_EQ(Call("physics_particle_group_end"), -1) << c.what;
    // A refusal must come before any particle is made; otherwise particles without a group would
    // be left behind.
    EXPECT_EQ(Count(), before) << c.what;
    EXPECT_EQ(Reports().size(), reports + 1) << c.what;
  }
  // A polygon of area is still made.
  Call("physics_particle_group_polygon", {});
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {20.0, 0.0}, {0.0, 20.0}}) Call("physics_particle_group_add_point", {x, y});
  // A refused shape does not spoil the pending definition for good: beginning a polygon anew
  // works.
  EXPECT_GE(Call("physics_particle_group_end"), 0);
}

TEST_F(Particles, GroupReadOuts) {
  const double slot = Box(0, 0, 100, 50, 20, 20, 30);
  // Given as 30 and read as -30: the read-out turns the sign.
  EXPECT_NEAR(Call("physics_particle_group_get_angle", {slot}), -30.0, 1e-3);
  // x and y give back the position of the definition. The centre is the mean of the particles,
  // which the grid can shift slightly, hence its wider margin.
  EXPECT_NEAR(Call("physics_particle_group_get_x", {slot}), 100.0, 1e-3);
  EXPECT_NEAR(Call("physics_particle_group_get_y", {slot}), 50.0, 1e-3);
  EXPECT_NEAR(Call("physics_particle_group_get_centre_x", {slot}), 100.0, 2.0);
  EXPECT_GT(Call("physics_particle_group_get_mass", {slot}), 0.0);
  EXPECT_GT(Call("physics_particle_group_get_inertia", {slot}), 0.0);
  // Free and out-of-range slots answer 0.
  for (double s : {-1.0, 5.0}) {
    // With one group made, -1 lies before the table and 5 names no group. Both must answer without
    // a report or a read outside the slots.
    EXPECT_EQ(Call("physics_particle_group_count", {s}), 0);
    EXPECT_EQ(Call("physics_particle_group_get_x", {s}), 0);
    EXPECT_EQ(Call("physics_particle_get_group_flags", {s}), 0);
  }
  Call("physics_particle_set_group_flags", {slot, 2});
  EXPECT_EQ(Call("physics_particle_get_group_flags", {slot}), 2);
}

// A group emptied by deaths keeps its slot with count 0 until the script
// lets it go; its read-outs answer 0.
TEST_F(Particles, AnEmptiedGroupKeepsItsSlotAndReadsZero) {
  const double slot = Box(0, 0, 100, 50, 20, 20);
  // The far corners of the box are about 28 pixels from its middle, so the circle of 100 takes in
  // the whole group.
  Call("physics_particle_delete_region_circle", {100, 50, 100});
  Steps(3);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Call("physics_particle_group_count", {slot}), 0);
  EXPECT_EQ(Call("physics_particle_group_get_x", {slot}), 0);
  EXPECT_EQ(Call("physics_particle_group_get_mass", {slot}), 0);
  // Slot 0 is still held although its group is empty, so the new group gets 1. Reusing it here
  // would make an id the script still holds mean another group.
  EXPECT_EQ(Circle(0, 0, 10), 1);
  Call("physics_particle_group_delete", {slot});
  // Once the script deletes the group the slot is free and is the first to be reused.
  EXPECT_EQ(Circle(0, 0, 10), slot);
}

// An index is a place in the arrays and not an identity: when a death is carried out, the
// particles behind it move up.
TEST_F(Particles, DeathsMoveIndicesAtTheNextStepAndTheLimitRefusesCreation) {
  for (int32_t c = 1; c <= 3; ++c) EXPECT_EQ(Call("physics_particle_create", {0, 50.0 * c, 0, 0, 0, 0, 1, double(c)}), c - 1);
  Call("physics_particle_delete", {0});
  Call("physics_particle_delete", {7});  // ignored
  // The delete has only marked the particle. An index of 7 with three particles changes nothing.
  EXPECT_EQ(Count(), 3);
  Steps(1);
  EXPECT_EQ(Count(), 2);
  // Index 0 now holds the particle made with category 2, which was at index 1 before the step.
  EXPECT_EQ(System()->UserData()[0], 2);
  // Flags by index and by category (0: every particle).
  Call("physics_particle_set_flags", {0, 32});
  EXPECT_EQ(System()->Flags()[0], 32u);
  // Category 3 belongs to the last particle made, which the death moved from index 2 to index 1.
  Call("physics_particle_set_category_flags", {3, 64});
  EXPECT_EQ(System()->Flags()[1], 64u);
  Call("physics_particle_set_category_flags", {0, 4});
  // The two particles had 32 and 64, with no bit in common, so the shared 4 can only come from the
  // call for category 0.
  EXPECT_EQ(System()->Flags()[0] & System()->Flags()[1], 4u);

  Call("physics_particle_set_max_count", {3});
  EXPECT_EQ(Call("physics_particle_get_max_count"), 3);
  // Two particles are left, so a limit of 3 admits one more, at index 2. The next is refused with
  // -1.
  EXPECT_EQ(Call("physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 0}), 2);
  EXPECT_EQ(Call("physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 0}), -1);
}

TEST_F(Particles, RegionDeletes) {
  struct Case {
    const char* row;
    std::vector<double> args;
    std::vector<int32_t> left;  // categories
  };
  // Particles stand at x = 0, 50 and 100. The box arguments are a centre and half extents: 50 with
  // 60 covers -10 to 110 and takes all three, 75 with 30 covers 45 to 105 and spares the first.
  const std::vector<Case> cases = {
      {"physics_particle_delete_region_circle", {0, 0, 15}, {2, 3}},
      {"physics_particle_delete_region_box", {50, 0, 60, 5}, {}},
      {"physics_particle_delete_region_box", {75, 0, 30, 5}, {1}},
  };
  for (const Case& c : cases) {
    // A new world for each case, so that every one starts with three particles.
    Fresh();
    for (int32_t k = 0; k < 3; ++k) Call("physics_particle_create", {0, 50.0 * k, 0, 0, 0, 0, 1, double(k + 1)});
    Call(c.row, c.args);
    Steps(1);
    // With no particles left the two pointers are equal and the list is empty, as the second case
    // expects.
    std::vector<int32_t> left(System()->UserData(), System()->UserData() + System()->Count());
    EXPECT_EQ(left, c.left) << c.row << " " << c.args[0];
  }
}

// The ninth and tenth points would stretch the region to x = 200 and over the particle at 100, so
// its survival shows that they were not used.
TEST_F(Particles, APolygonRegionUsesTheFirstEightPoints) {
  Call("physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 1});
  Call("physics_particle_create", {0, 100, 0, 0, 0, 0, 1, 2});
  const int32_t list = DsList_Create();
  // Eight points round the origin, then two that would reach x = 200.
  const double points[] = {-10, -10, 0, -12, 10, -10, 12, 0, 10, 10, 0, 12, -10, 10, -12, 0, 200, -10, 200, 10};
  // The list is flat, x then y, so 20 numbers make 10 points.
  for (double p : points) {
    SValue v = MakeReal(p);
    g_DsLists.Get(list)->Add(&v);
  }
  Call("physics_particle_delete_region_poly", {double(list)});
  Steps(1);
  // Must hold before element 0 is read below.
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(System()->UserData()[0], 2);
  // An empty list does nothing; no list is reported.
  g_DsLists.Get(list)->Clear();
  Call("physics_particle_delete_region_poly", {double(list)});
  EXPECT_TRUE(Reports().empty());
  Call("physics_particle_delete_region_poly", {99});
  EXPECT_EQ(Reports(), std::vector<std::string>{"Data structure with index does not exist."});
  // The list is in a global table, so the test removes what it put there.
  DsList_DestroyAt(list);
}

// ------------------------------------------------------------- read-out

TEST_F(Particles, DataIntoABufferAtTheFirstValueWritten) {
  // Colours are given with red in the low byte, so 0x0000FF is red.
  Call("physics_particle_create", {1, 10, 20, 0, 0, 0x0000FF, 0.5, 0});
  Call("physics_particle_create", {0, 30, 40, 0, 0, 0xFF8000, 1.0, 0});
  const int32_t index = Buffer_Create(64, eBuffer_Grow, 1);
  IBuffer* buffer = Buffer_Get(index);
  SValue marker = MakeReal(7);
  // Moves the write position to 1, so the data must start at an odd offset and not at the start of
  // the buffer.
  buffer->Write(eBuffer_U8, &marker);
  // 2 asks for positions and 8 for colours, 12 bytes a particle. The row gives -1 even when it has
  // written, so the result does not tell success from failure.
  EXPECT_EQ(Call("physics_particle_get_data", {double(index), 2 | 8}), -1);
  // The data goes in at the write position but does not advance it.
  EXPECT_EQ(buffer->Tell(), 1);
  struct Row {
    float x, y;
    uint32_t colour;
  } rows[2];
  // Copied out, because an offset of 1 is not aligned for floats.
  std::memcpy(rows, buffer->GetData() + 1, sizeof(rows));
  EXPECT_FLOAT_EQ(rows[0].x, 10);
  EXPECT_FLOAT_EQ(rows[0].y, 20);
  // Written with alpha on top and red next. Alpha is 0.5 * 255 = 127.5, cut to 0x7F. The second
  // colour, 0xFF8000, swaps its ends in the same way to 0x0080FF.
  EXPECT_EQ(rows[0].colour, 0x7FFF0000u);
  EXPECT_FLOAT_EQ(rows[1].x, 30);
  EXPECT_EQ(rows[1].colour, 0xFF0080FFu);

  // One particle: flags, velocity, category in that order.
  buffer->Seek(eSeek_Start, 0);
  Call("physics_particle_get_data_particle", {1, double(index), 1 | 4 | 16});
  // 4 bytes of flags, 8 of velocity and 4 of category.
  uint32_t words[4];
  std::memcpy(words, buffer->GetData(), sizeof(words));
  // Particle 0 was made with flag 1 and particle 1 with none, so a 0 shows that the right one was
  // read.
  EXPECT_EQ(words[0], 0u);
  // An index beyond the particles writes nothing.
  buffer->Seek(eSeek_Start, 0);
  // A known byte, so that any write by the refused call would show.
  std::memset(buffer->GetData(), 0xAB, 4);
  Call("physics_particle_get_data_particle", {2, double(index), 1});
  EXPECT_EQ(buffer->GetData()[0], 0xAB);

  EXPECT_EQ(Call("physics_particle_get_data", {99, 2}), -1);
  EXPECT_EQ(Call("physics_particle_group_get_data", {0, 99, 2}), -1);
  // Both rows look for the buffer and report it; the second does so although there is no group 0
  // either.
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Illegal Buffer Index", "Illegal Buffer Index"}));
  Buffer_Free(index);
}

// --------------------------------------------------------------- solver

TEST_F(Particles, WaterDroppedIntoABoxSettlesInside) {
  // Must come before the particles, as the radius decides how close together they rest.
  Call("physics_particle_set_radius", {5});
  Container();
  float startY = 0;
  for (int32_t r = 0; r < 10; ++r) {
    for (int32_t c = 0; c < 10; ++c) {
      // A block from (60, 20) to (132, 92) inside the container, which is open at the top.
      Call("physics_particle_create", {0, 60.0 + 8 * c, 20.0 + 8 * r, 0, 0, 0xFFFFFF, 1, 0});
      startY += 20.0f + 8 * r;
    }
  }
  // The mean starting height is 20 + 8 * 4.5 = 56, so the check at the end asks for a mean below y
  // = 136.
  startY /= 100;
  Steps(180);
  // Nothing may die or be added on the way, or the loop below would read beyond the particles.
  ASSERT_EQ(Count(), 100);
  float meanY = 0;
  for (int32_t i = 0; i < 100; ++i) {
    const b2Vec2 p = PixelsOf(i);
    // There is no upper bound on height, since the container has no lid and a splash may rise.
    EXPECT_TRUE(p.x > 0 && p.x < 200 && p.y < 200) << i << ": " << p.x << ", " << p.y;
    meanY += p.y / 100;
  }
  EXPECT_GT(meanY, startY + 80);
}

TEST_F(Particles, WallsStayAndZombiesGo) {
  Call("physics_particle_set_radius", {5});
  // Flag 4 makes a wall particle and flag 2, used below, one that dies at the next step. The wall
  // is made first, so it is index 0.
  Call("physics_particle_create", {4, 100, 100, 0, 0, 0, 1, 0});
  for (int32_t k = 0; k < 5; ++k) Call("physics_particle_create", {0, 96.0 + 2 * k, 60, 0, 0, 0, 1, 0});
  Steps(60);
  // Compared exactly: a wall particle may not drift at all under gravity or when water lands on
  // it.
  EXPECT_EQ(PixelsOf(0), b2Vec2(100, 100));
  // The water landed on the wall particle and stayed above it or beside it.
  Call("physics_particle_create", {2, 0, 0, 0, 0, 0, 1, 0});
  // One wall, five water and the doomed one, which is still counted until the step.
  EXPECT_EQ(Count(), 7);
  Steps(1);
  EXPECT_EQ(Count(), 6);
}

TEST_F(Particles, PowderHeapsWhereWaterSpreads) {
  const float water = Spread(PARTICLE_WATER);
  const float powder = Spread(PARTICLE_POWDER);
  // Compares the two against each other and not with fixed widths, so tuning the solver does not
  // break it as long as powder stays clearly narrower.
  EXPECT_LT(powder, water * 0.7f) << "powder " << powder << ", water " << water;
}

TEST_F(Particles, ParticlesPushADynamicBody) {
  // With no gravity the ball can only be moved by the particles that hit it.
  Call("physics_world_gravity", {0, 0});
  // The ball's near edge is at 140 and the group's at 110, so the particles have to cross 30
  // pixels first.
  CInstance* ball = Body(kBall, 150, 100, PhysicsTest::Circle(10));
  Group(0, 0, 100, 100);
  // Begins again with a velocity of 300 in x, which the helper cannot pass. This definition is the
  // one that is ended.
  Call("physics_particle_group_begin", {0, 0, 100, 100, 0, 300, 0, 0, 0, 1, 1, 0});
  Call("physics_particle_group_box", {10, 10});
  Call("physics_particle_group_end");
  Steps(30);
  EXPECT_GT(BodyOf(ball)->GetLinearVelocity().x, 0.1f);
}

TEST_F(Particles, ARigidGroupKeepsItsShapeWhereWaterDoesNot) {
  // Drops a tilted box of the given group flags into the container and returns how much the
  // distance between two of its particles changed, as a fraction of the start.
  auto landed = [this](uint32_t groupFlags) {
    Fresh();
    Call("physics_particle_set_radius", {3});
    Container();
    const CParticleGroup* g = World()->GroupAt(Box(0, groupFlags, 100, 100, 30, 12, 20));
    // The indices are taken at once and stay good, as no particle dies during the steps.
    const int32_t a = g->First(), b = g->First() + g->Count() - 1;
    const float before = b2Distance(System()->Positions()[a], System()->Positions()[b]);
    Steps(120);
    // Being a ratio, it needs no conversion from metres.
    return std::fabs(b2Distance(System()->Positions()[a], System()->Positions()[b]) - before) / before;
  };
  EXPECT_LT(landed(PARTICLE_GROUP_RIGID), 0.01f);
  // The control: the same drop without the rigid flag must deform, or the first check would prove
  // nothing.
  EXPECT_GT(landed(0), 0.05f);
}

// Two touching particles, the second moving away: springs and elastic
// pairs hold their creation distance, others part; colour mixers meet
// half way, others keep their colours.
TEST_F(Particles, PairsHoldTheirDistanceAndMixersMixColours) {
  struct Case {
    uint32_t flags;
    bool held, mixed;
  } cases[] = {{PARTICLE_WATER, false, false},
               {PARTICLE_SPRING, true, false},
               {PARTICLE_ELASTIC, true, false},
               {PARTICLE_COLOUR_MIXING, false, true}};
  // The particles have a diameter of 6 and stand 4 apart, so they touch when made. This is what
  // ties springs and elastic pairs together.
  for (const Case& c : cases) {
    Fresh();
    Call("physics_world_gravity", {0, 0});
    Call("physics_particle_set_radius", {3});
    Call("physics_particle_create", {double(c.flags), 0, 0, 0, 0, 0x0000FF, 1, 0});
    // Mixers stay at rest, since they need to remain in contact for their colours to meet; the
    // others are pulled apart.
    Call("physics_particle_create", {double(c.flags), 4, 0, c.mixed ? 0.0 : 60.0, 0, 0xFF0000, 1, 0});
    Steps(60);
    const float distance = b2Distance(PixelsOf(0), PixelsOf(1));
    if (c.held) {
      // A held pair may stretch by a pixel; the others must be over 20 apart from a start of 4.
      EXPECT_NEAR(distance, 4.0f, 1.0f) << c.flags;
    } else if (!c.mixed) {
      EXPECT_GT(distance, 20.0f) << c.flags;
    }
    const SParticleColour a = System()->Colours()[0], b = System()->Colours()[1];
    if (c.mixed) {
      // Red and blue start at 255 and 0 the other way round in the two particles, so near equality
      // in both means that each gave to the other.
      EXPECT_NEAR(a.r, b.r, 8) << c.flags;
      EXPECT_NEAR(a.b, b.b, 8) << c.flags;
    } else {
      // Without mixing the first stays pure red and the second pure blue.
      EXPECT_EQ(a.r, 255) << c.flags;
      EXPECT_EQ(b.b, 255) << c.flags;
    }
  }
}

// -------------------------------------------------------------- drawing

class ParticleQuads : public Particles {
 protected:
  // The parts of a vertex that the tests compare. colour, u and v must stay together and in this
  // order, because Drawn copies them as one block of 12 bytes.
  struct SDrawn {
    float x, y;
    uint32_t colour;
    float u, v;
  };
  void SetUp() override {
    Particles::SetUp();
    // Installed before the texture page is made, which is created from a device texture.
    device = InstallRecordingDevice();
    pageTexture.width = 16;
    pageTexture.height = 8;
    page = Texture_CreateFromDevice(&pageTexture, 16, 8);
    ASSERT_GE(page, 0);
    // A 4 x 2 frame 1 right and 1 down in its 6 x 4 image, at (8, 0) on the
    // page; origin (2, 1).
    entry = STexturePageEntry{8, 0, 4, 2, 1, 1, 4, 2, 6, 4, static_cast<int16_t>(page)};
    entries[0] = &entry;
    sprite = Sprite_AddEmpty();
    CSprite* s = Sprite_Data(sprite);
    s->m_frameCount = 1;
    // The sprite points at an array inside this test object and does not own it.
    s->m_pageEntries = entries;
    s->m_pageEntryCount = 1;
    s->m_originX = 2;
    s->m_originY = 1;
  }
  void TearDown() override {
    // The borrowed entries are taken back first, so nothing that later frees or reads the sprite
    // reaches into the test object.
    if (CSprite* s = Sprite_Data(sprite)) {
      s->m_pageEntries = nullptr;
      s->m_pageEntryCount = 0;
      s->m_frameCount = 0;
    }
    Texture_FreeAll();
    Graphics_FreeVertexBuffers();
    // Deleted after the textures and vertex buffers, which are released while their device still
    // exists.
    delete device;
    ResetRendererGlobals();
    Particles::TearDown();
  }
  std::vector<SDrawn> Drawn() {
    // Quads are gathered in a batch, so without the flush the last ones would not have reached the
    // device.
    Graphics_Flush();
    std::vector<SDrawn> out;
    size_t bytes = 0;
    for (const DeviceCall& call : device->calls) {
      if (call.name != "DrawPrimitive" && call.name != "DrawPrimitiveUP") continue;
      // drawnBytes has an entry for a draw call and none for other calls, so it needs an index of
      // its own.
      const std::vector<uint8_t>& data = device->drawnBytes[bytes++];
      // A vertex is 24 bytes: x and y at 0, a third coordinate at 8 that is skipped, colour at 12,
      // u at 16 and v at 20.
      for (size_t at = 0; at + 24 <= data.size(); at += 24) {
        SDrawn d{};
        std::memcpy(&d.x, &data[at], 8);
        std::memcpy(&d.colour, &data[at + 12], 12);
        out.push_back(d);
      }
    }
    // Makes the next call return only what is drawn after this one.
    device->ClearCalls();
    return out;
  }
  RecordingDevice* device = nullptr;
  SDeviceTexture pageTexture{};
  int32_t page = -1;
  STexturePageEntry entry{};
  STexturePageEntry* entries[1] = {};
  int32_t sprite = -1;
};

TEST_F(ParticleQuads, SixVerticesPerParticleAtTheFrameOffsetAndCrop) {
  Call("physics_particle_create", {0, 20, 10, 0, 0, 0x0000FF, 1, 0});
  // Frame 3 is asked of a sprite with one frame and must still draw that frame.
  Call("physics_particle_draw", {0, 0, double(sprite), 3});
  const std::vector<SDrawn> v = Drawn();
  // Two triangles a particle: top left, top right, bottom right, then bottom right, bottom left,
  // top left.
  ASSERT_EQ(v.size(), 6u);
  // left = 20 + (1 - 2), top = 10 + (1 - 1); 4 x 2.
  const float xs[6] = {19, 23, 23, 23, 19, 19}, ys[6] = {10, 10, 12, 12, 12, 10};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, xs[i]) << i;
    EXPECT_FLOAT_EQ(v[i].y, ys[i]) << i;
    EXPECT_EQ(v[i].colour, 0xFFFF0000u);
  }
  // The frame is at (8, 0) on a 16 x 8 page: 8 / 16 = 0.5 on the left, 12 / 16 = 0.75 on the right
  // and 2 / 8 = 0.25 at the bottom.
  EXPECT_FLOAT_EQ(v[0].u, 0.5f);
  EXPECT_FLOAT_EQ(v[1].u, 0.75f);
  EXPECT_FLOAT_EQ(v[2].v, 0.25f);
}

TEST_F(ParticleQuads, TheTypeMaskAndCategoryChooseParticles) {
  Call("physics_particle_create", {0, 10, 10, 0, 0, 0, 1, 1});
  Call("physics_particle_create", {4, 20, 10, 0, 0, 0, 1, 2});
  struct Case {
    double mask, category;
    size_t vertices;
  } cases[] = {{0, 0, 6}, {8, 0, 6}, {4, 0, 12}, {4, 2, 6}, {0, 2, 0}};
  // A particle without flags passes both masks 0 and 8, while the one with flag 4 needs 4 in the
  // mask. Category 0 means any. The last case picks category 2 but its mask lacks 4, so nothing is
  // drawn.
  for (const Case& c : cases) {
    Call("physics_particle_draw", {c.mask, c.category, double(sprite), 0});
    EXPECT_EQ(Drawn().size(), c.vertices) << c.mask << " " << c.category;
  }
  // No such sprite: nothing.
  Call("physics_particle_draw", {0, 0, 999, 0});
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(ParticleQuads, TheExtFormScalesRotatesAndTints) {
  Call("physics_particle_create", {0, 20, 10, 0, 0, 0x0000FF, 1, 0});
  // The offsets are scaled before the turn: left (1 - 2) * 2 = -2, right -2 + 4 * 2 = 6, top 0 and
  // bottom 2 * 3 = 6.
  Call("physics_particle_draw_ext", {0, 0, double(sprite), 0, 2, 3, 90, 0x00FF00, 0.5});
  const std::vector<SDrawn> v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  // Top-left offset (-2, 0) turned by 90 degrees: (cos dx + sin dy, -sin dx + cos dy) = (0, 2).
  EXPECT_NEAR(v[0].x, 20.0f, 1e-4f);
  EXPECT_NEAR(v[0].y, 12.0f, 1e-4f);
  // Top-right offset (6, 0): (0, -6).
  EXPECT_NEAR(v[1].x, 20.0f, 1e-4f);
  EXPECT_NEAR(v[1].y, 4.0f, 1e-4f);
  // Bottom-right offset (6, 6): (6, -6).
  EXPECT_NEAR(v[2].x, 26.0f, 1e-4f);
  EXPECT_NEAR(v[2].y, 4.0f, 1e-4f);
  // The green of the call replaces the particle's red; multiplying the two would give black. The
  // alpha of 0.5 becomes 0x7F.
  EXPECT_EQ(v[0].colour, 0x7F00FF00u);
}

// ----------------------------------------------------------------- rows

TEST_F(Particles, WithoutAWorldEachRowReportsItsName) {
  delete room->room.m_world;
  // Cleared at once, as the rows test this pointer and would otherwise use the deleted world.
  room->room.m_world = nullptr;
  struct Case {
    const char* row;
    std::vector<double> args;
    // The name in the message need not be the row's: both draw rows say physics_particles_draw,
    // and physics_particle_get_data says physics_particle_data. A name derived from the row would
    // not match.
    const char* name;  // null: the plain message
    double result;     // NaN: none
  } cases[] = {
      {"physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 0}, "physics_particle_create", -1},
      {"physics_particle_draw", {0, 0, 0, 0}, "physics_particles_draw", NAN},
      {"physics_particle_draw_ext", {0, 0, 0, 0, 1, 1, 0, 0, 1}, "physics_particles_draw", NAN},
      {"physics_particle_get_data", {0, 2}, "physics_particle_data", -1},
      {"physics_particle_group_end", {}, "physics_particle_group_end", -1},
      {"physics_particle_group_get_angle", {0}, "physics_particle_group_get_angle", -1},
      {"physics_particle_group_get_ang_vel", {0}, nullptr, -1},
      {"physics_particle_get_max_count", {}, "physics_particle_max_count", -1},
      {"physics_particle_get_radius", {}, "physics_particle_radius", -1},
      {"physics_particle_set_radius", {1}, "physics_particle_set_radius", NAN},
      {"physics_particle_set_density", {1}, nullptr, NAN},
      {"physics_particle_set_flags", {0, 1}, nullptr, NAN},
  };
  for (const Case& c : cases) {
    const double result = Call(c.row, c.args);
    if (std::isnan(c.result)) EXPECT_TRUE(std::isnan(result)) << c.row;
    else EXPECT_EQ(result, c.result) << c.row;
    // A named row gives the name, "() " and the common text; the others give the common text
    // alone.
    const std::string expected = c.name != nullptr ? std::string(c.name) + "() " + PHYSICS_NO_WORLD : PHYSICS_NO_WORLD;
    EXPECT_EQ(Reports(), std::vector<std::string>{expected}) << c.row;
  }
}

}  // namespace
