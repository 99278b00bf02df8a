// The particle built-ins in process: their rows and order, the results
// only the answering rows set, and arguments read from the last to the
// first.
#include "render/particle_functions.h"

#include <string>

#include "core/builtin_families.h"
#include "core/builtin_registry.h"
#include "render/effects.h"
#include "render/particle_fixture.h"
#include "support/fake_error_report.h"
#include "support/registry_call.h"

namespace {

// Calls the particle built-ins by name through the registry, the way a script reaches them, and
// compares their ids, their results and the module state they leave. Each test starts with an
// empty function table that is filled by the particle family alone, so ids and counts can be
// written as plain numbers. Number and KindAfter tell a built-in that answers a real from one that
// leaves its result undefined. Systems, types and particles made by one call are the input of
// later calls in the same test, so the order of the lines matters.
class ParticleFunctionsTest : public ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    // The table is emptied first because the tests expect the family's first row at id 0 and
    // exactly 61 rows. Rows left by another test would shift every id.
    Function_FreeAll();
    Function_Particle_Init();
  }
  void TearDown() override {
    Function_FreeAll();
    ParticleTest::TearDown();
  }
  static int32_t IdOf(const char* name) {
    int32_t id = -1;
    // A name that is not found fails the test here but does not stop it. The id then stays -1 and
    // goes on to the caller.
    EXPECT_TRUE(Function_ResolveName(name, &id)) << name;
    return id;
  }
  static double Number(const char* name, std::vector<SValue> args = {}) {
    auto result = CallRegistered(name, std::move(args));
    // The kind is checked before the real is read, so an undefined result is reported under the
    // built-in's name.
    EXPECT_EQ(Value_Kind(result->get()), VALUE_REAL) << name;
    return result->get()->real;
  }
  static uint32_t KindAfter(const char* name, std::vector<SValue> args) {
    return Value_Kind(CallRegistered(name, std::move(args))->get());
  }
};

TEST_F(ParticleFunctionsTest, RowsComeInTheFamilysOrderWithColorSpellingsFirstAndNoLayerRowsInTheOlderFormat) {
  EXPECT_EQ(g_BuiltinFunctionCount, 61);
  EXPECT_EQ(IdOf("part_type_create"), 0);
  EXPECT_EQ(IdOf("effect_clear"), 60);
  EXPECT_LT(IdOf("part_type_gravity"), IdOf("part_type_color_mix"));
  // Neighbouring ids show where a pair of spellings meets the next row: the last of one group plus
  // one must be the first of the next.
  EXPECT_EQ(IdOf("part_type_color") + 1, IdOf("part_type_colour_mix"));
  EXPECT_EQ(IdOf("part_type_colour") + 1, IdOf("part_type_alpha1"));
  EXPECT_EQ(IdOf("part_particles_create_color") + 1, IdOf("part_particles_create_colour"));
  EXPECT_EQ(IdOf("part_system_drawit") + 1, IdOf("part_particles_create"));
  int32_t id = -1;
  EXPECT_FALSE(Function_ResolveName("part_system_create_layer", &id));
  struct Row {
    const char* name;
    int32_t count;
  } rows[] = {{"part_type_sprite", 5}, {"part_type_orientation", 6}, {"part_type_colour_hsv", 7},
              {"part_type_alpha", 4},  {"part_emitter_region", 8},   {"effect_create_below", 5}};
  for (const Row& r : rows) {
    // The row is looked up by id and not by position in this list, so the list may be in any
    // order.
    const SBuiltinFunction* f = Function_Row(IdOf(r.name));
    EXPECT_EQ(f->argumentCount, r.count) << r.name;
    EXPECT_EQ(f->flag, 1) << r.name;
  }
}

TEST_F(ParticleFunctionsTest, OnlyTheAnsweringRowsSetTheResult) {
  EXPECT_EQ(Number("part_system_create"), 0.0);
  EXPECT_EQ(Number("part_type_create"), 0.0);
  EXPECT_EQ(KindAfter("part_type_life", {MakeReal(0), MakeReal(3), MakeReal(3)}), VALUE_UNDEFINED);
  // The arguments are system 0, the point (4, 5), type 0 and a number of 2, which is why the count
  // below is 2 and particle 1 has x 4.
  EXPECT_EQ(KindAfter("part_particles_create", {MakeReal(0), MakeReal(4), MakeReal(5), MakeReal(0), MakeReal(2)}),
            VALUE_UNDEFINED);
  EXPECT_EQ(Number("part_particles_count", {MakeReal(0)}), 2.0);
  EXPECT_EQ(At(0, 1).x, 4.0f);
  EXPECT_EQ(Number("part_type_exists", {MakeReal(0)}), 1.0);
  EXPECT_EQ(Number("part_system_exists", {MakeReal(3)}), 0.0);
  // System 9 does not exist and gives -1. System 0 then gives its first emitter, 0.
  EXPECT_EQ(Number("part_emitter_create", {MakeReal(9)}), -1.0);
  EXPECT_EQ(Number("part_emitter_create", {MakeReal(0)}), 0.0);
  EXPECT_EQ(Number("part_emitter_exists", {MakeReal(0), MakeReal(0)}), 1.0);
  EXPECT_EQ(KindAfter("part_emitter_burst", {MakeReal(0), MakeReal(0), MakeReal(0), MakeReal(3)}), VALUE_UNDEFINED);
  // The burst of 3 joins the 2 particles made before it, so the count is 5.
  EXPECT_EQ(Number("part_particles_count", {MakeReal(0)}), 5.0);
  // The three-colour rows share one setter under all four names.
  CallRegistered("part_type_color", {MakeReal(0), MakeReal(1), MakeReal(2), MakeReal(3)});
  EXPECT_EQ(ParticleType_Get(0)->colourMode, PT_COLOUR_THREE);
  EXPECT_EQ(ParticleType_Get(0)->colours[2], 3);
  CallRegistered("effect_create_above", {MakeReal(EF_STAR), MakeReal(1), MakeReal(2), MakeReal(0), MakeReal(0xFF)});
  EXPECT_EQ(ParticleSystem_ParticleCount(Effect_AboveSystem()), 1);
  CallRegistered("effect_clear");
  EXPECT_EQ(ParticleSystem_ParticleCount(Effect_AboveSystem()), 0);
}

TEST_F(ParticleFunctionsTest, ArgumentsAreReadFromTheLastToTheFirst) {
  FakeErrorReport report;
  TestValue a("a"), b("b");
  // The texts stand as arguments 2 and 5. Reading from the end meets argument 5 first, so its
  // message comes first. Both messages arrive because the fake report lets the call go on after an
  // error.
  CallRegistered("part_type_size", {MakeReal(0), a.value, MakeReal(1), MakeReal(0), b.value});
  ASSERT_EQ(report.messages.size(), 2u);
  EXPECT_NE(report.messages[0].find("argument 5"), std::string::npos) << report.messages[0];
  EXPECT_NE(report.messages[1].find("argument 2"), std::string::npos) << report.messages[1];
}

}  // namespace
