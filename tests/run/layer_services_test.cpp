// What the room layers give other subsystems: a saved background record
// read from a buffer (flags above 0, -3 for what lies past the end of the
// buffer) and the room layer operations act on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data/room.h"
#include "run/layers.h"
#include "run/step_fixture.h"
#include "storage/buffer.h"
#include "support/value_builders.h"

namespace layer_services_test {

namespace {

// A buffer of the type holding the s32 and f32 fields in record order and
// nothing more: `cut` bytes in all, the position at 0.
std::unique_ptr<Buffer_Standard> Record(int type, const std::vector<double>& fields, int32_t cut = 52) {
  auto buffer = std::make_unique<Buffer_Standard>(cut, type, 1);
  static const bool kFloat[13] = {false, false, false, false, false, true, true,
                                  false, false, true,  true,  true,  false};
  for (size_t i = 0; i < fields.size() && int32_t(4 * i + 4) <= cut; ++i) {
    SValue v = MakeReal(fields[i]);
    buffer->Poke(static_cast<int32_t>(4 * i), kFloat[i] ? eBuffer_F32 : eBuffer_S32, &v);
  }
  return buffer;
}

std::string Describe(const SLayerBackground& b) {
  char text[256];
  std::snprintf(text, sizeof text, "%d %d %d %d %d %g %g %d %d %g %g %g %d", b.visible, b.foreground, b.sprite,
                b.htiled, b.vtiled, b.xscale, b.yscale, b.stretch, b.blend, b.alpha, b.imageIndex, b.imageSpeed,
                b.speedType);
  return text;
}

TEST(LayerServices, BackgroundRecordsReadFlagsAboveZeroAndFailPastTheEnd) {
  const std::vector<double> full = {-1, 2, 7, 1, 0, 1.5, 2.5, 3, 0xFF00FF, 0.5, 2, 0.25, 9};
  const struct {
    const char* what;
    int type;
    std::vector<double> fields;
    int32_t size;
    bool all;
    const char* read;
  } cases[] = {
      {"whole", eBuffer_Fixed, full, 52, true, "0 1 7 1 0 1.5 2.5 1 16711935 0.5 2 0.25 9"},
      {"20 bytes in a grow buffer", eBuffer_Grow, full, 20, false, "0 1 7 1 0 -3 -3 0 -3 -3 -3 -3 -3"},
      {"20 bytes in a fixed buffer", eBuffer_Fixed, full, 20, false, "0 1 7 1 0 -3 -3 0 -3 -3 -3 -3 -3"},
      {"not finite floats become 0", eBuffer_Fixed, {1, 0, 0, 0, 0, NAN, INFINITY, 0, 0, 1, 0, 0, 0}, 52, true,
       "1 0 0 0 0 0 0 0 0 1 0 0 0"},
  };
  for (const auto& c : cases) {
    auto buffer = Record(c.type, c.fields, c.size);
    SLayerBackground b{};
    EXPECT_EQ(Layer_ReadBackgroundElement(&b, buffer.get()), c.all) << c.what;
    EXPECT_EQ(Describe(b), c.read) << c.what;
    EXPECT_EQ(buffer->Tell(), std::min(c.size, 52)) << c.what;
  }
  // A wrap buffer goes on at its start instead of failing.
  auto wrap = Record(eBuffer_Wrap, full, 20);
  SLayerBackground b{};
  EXPECT_TRUE(Layer_ReadBackgroundElement(&b, wrap.get()));
  EXPECT_EQ(b.xscale, 0.0f) << "the stored -1 read again as a float's bits";
}

class LayerTargetRoom : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    Room_Init();
    Room_Add();
    Room_Add();
    running = Run_CurrentRoom;
  }
  void TearDown() override {
    g_LayerSystem.targetRoom = -1;
    Run_CurrentRoom = running;
    Room_Init();
    StepTest::TearDown();
  }
  CRoom* running = nullptr;
};

TEST_F(LayerTargetRoom, TheTargetIndexNamesARoomOrFallsBackToTheRunningOne) {
  CRoom copy;  // the running room: a run-time copy of room 1
  Run_CurrentRoom = &copy;
  const struct {
    int32_t target;
    CRoom* room;
  } cases[] = {{-1, &copy}, {-5, &copy}, {2, &copy}, {0, Room_Data(0)}, {1, Room_Data(1)}};
  for (const auto& c : cases) {
    g_LayerSystem.targetRoom = c.target;
    EXPECT_EQ(Layer_GetTargetRoom(), c.room) << c.target;
  }
  // The index outlives a change of running room.
  g_LayerSystem.targetRoom = 1;
  CRoom other;
  Run_CurrentRoom = &other;
  EXPECT_EQ(Layer_GetTargetRoom(), Room_Data(1));
  g_LayerSystem.targetRoom = -1;
  Run_CurrentRoom = nullptr;
  EXPECT_EQ(Layer_GetTargetRoom(), nullptr);
}

}  // namespace
}  // namespace layer_services_test
