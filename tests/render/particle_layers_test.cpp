// Particle systems in the layer format: their elements on the rooms'
// layers through room ends and starts, clearing, depth and layer changes,
// the preset effects' depths and the three layer built-ins.
#include <string>

#include "core/builtin_registry.h"
#include "render/effects.h"
#include "render/particle_functions.h"
#include "render/particles.h"
#include "run/layer_fixture.h"
#include "run/room_run.h"
#include "support/registry_call.h"

namespace {

// Runs particle systems in a game of two small rooms with layers and compares where their elements
// stand before and after a room change. SetUp writes and loads the rooms and starts room 0, and
// NextRoom ends it and starts room 1. Elements turns the current room's layer lists into one short
// string, so that a single comparison covers the layer, its depth and the order. The systems
// belong to the particle module and not to a room, which is why the fixture resets that module at
// both ends of a test.
class ParticleLayerTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    Particle_Install();
    Particle_ResetAll();
    roomOrder = {0, 1};
    // The format has to have layers, as the older one offers no layer built-ins. The assertion
    // stops the set-up before a room is started from data that did not load.
    ASSERT_TRUE(Load(&Write, gamedata::Format{16, true}));
    Room_Start(0, true);
    ASSERT_NE(Run_CurrentRoom, nullptr);
  }
  void TearDown() override {
    Particle_ResetAll();
    Function_FreeAll();
    LayerTest::TearDown();
  }

  // Room 0: layers 10 "Effects" at 20 and 11 "Other" at -5; room 1: layer
  // 10 "Effects" at 30.
  static void Write(gamedata::Writer& w) {
    auto layer = [](const char* name, int32_t id, int32_t depth) {
      gamedata::RoomLayer l;
      l.name = name;
      l.id = id;
      l.depth = depth;
      return l;
    };
    gamedata::Room first, second;
    first.name = "rm_first";
    second.name = "rm_second";
    first.layer_version = second.layer_version = 2;
    // Id 10 is in both rooms at different depths and id 11 only in the first. A system that
    // follows its layer therefore shows up at 30 instead of 20.
    first.layers = std::vector<gamedata::RoomLayer>{layer("Effects", 10, 20), layer("Other", 11, -5)};
    second.layers = std::vector<gamedata::RoomLayer>{layer("Effects", 10, 30)};
    w.AddRoom({first, second});
  }

  // The room's particle-system elements as "system@layer depth".
  static std::string Elements() {
    std::string text;
    // Layers and elements are written in list order, so a change of that order changes the text
    // too. A "d" after the depth marks a dynamic layer, one that does not come from the room data:
    // "1@0d" is system 1 on a dynamic layer at depth 0.
    for (const CLayer* l = Run_CurrentRoom->m_layers.first; l != nullptr; l = l->m_next) {
      for (const CLayerElement* e = l->m_elementsFirst; e != nullptr; e = e->m_next) {
        // The kind has to be checked first, since the cast below holds only for particle-system
        // elements.
        if (e->m_kind != eLayerElementType_ParticleSystem) continue;
        if (!text.empty()) text += " ";
        text += std::to_string(static_cast<const CLayerParticleElement*>(e)->m_systemId) + "@" +
                std::to_string(l->m_depth) + (l->m_dynamic ? "d" : "");
      }
    }
    return text;
  }
  static void NextRoom() {
    // The old room is ended before the next one starts: temporary systems go at the end, and the
    // others are placed at the start.
    Room_End(false);
    Room_Start(1, false);
  }
};

TEST_F(ParticleLayerTest, ATemporarySystemGoesAtRoomEndWhileAPersistentOneIsPlacedAgainInTheNextRoom) {
  const int32_t temporary = ParticleSystem_Create(10, false);
  const int32_t kept = ParticleSystem_Create(-1, true);
  const int32_t onLayer = ParticleSystem_Create(10, true);
  // System 1 was given no layer and stands on a dynamic one at its depth 0. On layer 10 the later
  // system 2 comes before system 0.
  EXPECT_EQ(Elements(), "1@0d 2@20 0@20");
  EXPECT_EQ(ParticleSystem_GetLayer(temporary), 10);
  EXPECT_EQ(ParticleSystem_Get(temporary)->depth, 20.0f);
  EXPECT_EQ(ParticleSystem_Create(99, true), -1) << "no such layer";
  EXPECT_TRUE(Consistent(Run_CurrentRoom));
  NextRoom();
  EXPECT_FALSE(ParticleSystem_Exists(temporary));
  EXPECT_TRUE(ParticleSystem_Exists(kept));
  // On its layer of the new room when there is one, else at its depth.
  EXPECT_EQ(Elements(), "1@0d 2@30");
  EXPECT_EQ(ParticleSystem_GetLayer(onLayer), 10);
  EXPECT_TRUE(Consistent(Run_CurrentRoom));
}

TEST_F(ParticleLayerTest, AClearedSystemIsOffTheLayersUntilTheNextRoomStart) {
  const int32_t s = ParticleSystem_Create(11, true);
  ParticleSystem_Clear(s);
  EXPECT_EQ(Elements(), "");
  // Clearing forgets the layer as well as the element, so the next room start places the system by
  // its depth, which is back at 0, and not at layer 11's -5.
  EXPECT_EQ(ParticleSystem_GetLayer(s), -1);
  NextRoom();
  EXPECT_EQ(Elements(), "0@0d");
}

TEST_F(ParticleLayerTest, DepthAndLayerChangesMoveTheElement) {
  const int32_t s = ParticleSystem_Create(-1, true);
  ParticleSystem_SetDepth(s, 40.7f);
  // The depth 40.7 loses its fraction when the dynamic layer is chosen.
  EXPECT_EQ(Elements(), "0@40d");
  ParticleSystem_SetLayer(s, 11);
  EXPECT_EQ(Elements(), "0@-5");
  EXPECT_EQ(ParticleSystem_GetLayer(s), 11);
  // A layer the room does not have: placed at the system's depth.
  ParticleSystem_SetLayer(s, 12);
  // Still 40 and not -5: moving to layer 11 did not overwrite the depth the system had been given.
  // Creating a system on a layer does take the layer's depth.
  EXPECT_EQ(Elements(), "0@40d");
  EXPECT_TRUE(Consistent(Run_CurrentRoom));
}

TEST_F(ParticleLayerTest, ThePresetEffectsSystemsStandAtFiftyAndMinus15000) {
  Effect_EnsureSystems();
  EXPECT_EQ(Elements(), "1@-15000d 0@50d");
  EffectCreate(false, EF_STAR, 0.0f, 0.0f, 0, 0);
  NextRoom();
  EXPECT_EQ(ParticleSystem_ParticleCount(Effect_AboveSystem()), 0) << "cleared at room start";
  // Both systems outlive the room change with their ids and depths, though the particles are gone.
  EXPECT_EQ(Elements(), "1@-15000d 0@50d");
}

TEST_F(ParticleLayerTest, TheLayerBuiltInsFindLayersByNameOrIdAndPartSystemLayerAnswersMinusOne) {
  Function_FreeAll();
  Function_Particle_Init();
  // These are the 61 rows of the older format and the three layer rows. The family has to be
  // registered after the load, because the format decides which rows it adds.
  EXPECT_EQ(g_BuiltinFunctionCount, 64);
  // The lower-case text finds the layer "Effects", so the name is matched without regard to case.
  TestValue effects("effects"), other("Other");
  // One argument: a temporary system.
  const double temporary = CallRegistered("part_system_create_layer", {effects.value})->get()->real;
  EXPECT_EQ(temporary, 0.0);
  EXPECT_EQ(ParticleSystem_Get(0)->temporary, 1);
  EXPECT_EQ(CallRegistered("part_system_create_layer", {MakeReal(11), MakeReal(1)})->get()->real, 1.0);
  EXPECT_EQ(ParticleSystem_Get(1)->temporary, 0);
  // The failed call uses up no slot: the next system made below gets id 2.
  EXPECT_EQ(CallRegistered("part_system_create_layer", {MakeReal(12)})->get()->real, -1.0);
  // The answer is -1 although the move succeeds, as the layer read on the next line shows.
  EXPECT_EQ(CallRegistered("part_system_layer", {MakeReal(0), other.value})->get()->real, -1.0);
  EXPECT_EQ(CallRegistered("part_system_get_layer", {MakeReal(0)})->get()->real, 11.0);
  // part_system_create makes a persistent system.
  EXPECT_EQ(CallRegistered("part_system_create")->get()->real, 2.0);
  NextRoom();
  // System 0 stayed temporary when it changed layers, so it goes with the room.
  EXPECT_FALSE(ParticleSystem_Exists(0));
  EXPECT_TRUE(ParticleSystem_Exists(1));
  EXPECT_TRUE(ParticleSystem_Exists(2));
}

}  // namespace
