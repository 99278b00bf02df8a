// Gesture recognition over scripted pointer timelines: a fake clock, the
// window's mouse (device 0) through the pending input and the commit, and a
// second finger (device 1) written into the committed state as a touch
// source would. Every gesture event an instance runs is recorded with the
// numbers of its event_data map.
#include "run/gesture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ds_link.h"
#include "core/timing.h"
#include "core/value.h"
#include "run/io_main.h"
#include "run/step_fixture.h"
#include "storage/ds_tables.h"

namespace gesture_test {

namespace {

constexpr int kLocalRow = 1;    // rows 1..13: local events 0..12
constexpr int kGlobalRow = 21;  // rows 21..33: global events 64..76

enum : int32_t { kObjTouch = 0, kObjAll = 1 };

struct Seen {
  int32_t number;  // the event number run
  int32_t self;
  std::map<std::string, double> data;
  int32_t map;
};

int64_t s_now = 0;
int64_t FakeClock() { return s_now; }

class Gestures : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    m_savedClock = g_pfnTimingCounter;
    DataStructures_Init();
    g_pfnTimingCounter = &FakeClock;
    s_now = 10'000'000;
    g_GestureSettings = SGestureSettings{};
  }
  void TearDown() override {
    Gesture_Shutdown();
    room.reset();
    DsShutdown();
    g_pfnTimingCounter = m_savedClock;
    g_GestureSettings = SGestureSettings{};
    StepTest::TearDown();
  }

  // A 32 x 32 precise box sprite; obj_touch handles every local gesture
  // event, obj_all every global one.
  void LoadWorld(bool layerFormat = true) {
    gamedata::Format format;
    format.layer_format = layerFormat;
    ASSERT_TRUE(Load(
        [](gamedata::Writer& w) {
          gamedata::Sprite box;
          box.name = "spr_box";
          box.width = box.height = 32;
          box.bbox_right = box.bbox_bottom = 31;
          box.frames = {gamedata::Label{}};
          box.masks = {std::vector<uint8_t>(32 * 32, 1)};
          w.AddSprt({box});
          std::vector<EventSpec> local, global;
          for (int k = 0; k <= 12; ++k) {
            local.push_back({EVENT_GESTURE, k, kLocalRow + k});
            global.push_back({EVENT_GESTURE, GESTURE_GLOBAL_OFFSET + k, kGlobalRow + k});
          }
          gamedata::Object touch = MakeObject("obj_touch", local);
          touch.sprite = 0;
          w.AddObjt({touch, MakeObject("obj_all", global)});
        },
        format));
    ASSERT_EQ(g_LayerFormat, layerFormat);
    room = std::make_unique<TestRoom>();
    for (int row = 1; row < kRows; ++row) {
      On(row, [this](CInstance* self, CInstance*) {
        Seen s{g_CurrentEventNumber, self->id, {}, g_EventDataMap};
        CDS_Map* map = DsMap_Get(g_EventDataMap);
        int32_t cursor = 0;
        SValue *key = nullptr, *value = nullptr;
        while (map != nullptr && CDS_Map_Next(map, &cursor, &key, &value))
          s.data[Value_GetText(key)] = value->real;
        seen.push_back(std::move(s));
      });
    }
  }

  // One step: the clock moves on, the mouse moves (and its left button goes
  // down or up), the input is committed and the recogniser runs.
  void Step(int64_t microseconds, bool down, int32_t x, int32_t y) {
    s_now += microseconds;
    IO_MouseMove(x, y);
    if (down != m_down) down ? IO_MouseDown(1, x, y) : IO_MouseUp(1, x, y);
    m_down = down;
    IO_Update();
    Gesture_Update();
  }
  // A second finger, device 1, as a touch source leaves it before a step.
  static void Finger(bool down, int32_t x, int32_t y) {
    g_IOCommitted.mouseDown[IO_MOUSE_BUTTONS * 1] = down ? 1 : 0;
    IO_SetDevicePosition(1, x, y);
  }

  // The events run since the last call, as "number@instance".
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    for (const Seen& s : seen) out.push_back(std::to_string(s.number) + "@" + std::to_string(s.self));
    taken = seen;
    seen.clear();
    return out;
  }
  // The data of the first taken event with that number.
  const std::map<std::string, double>& Data(int32_t number) {
    for (const Seen& s : taken) {
      if (s.number == number) return s.data;
    }
    static const std::map<std::string, double> none;
    ADD_FAILURE() << "no event " << number;
    return none;
  }
  static std::string At(int32_t number, const CInstance* instance) {
    return std::to_string(number) + "@" + std::to_string(instance->id);
  }

  std::unique_ptr<TestRoom> room;
  std::vector<Seen> seen, taken;

 private:
  int64_t (*m_savedClock)() = nullptr;
  bool m_down = false;
};

using V = std::vector<std::string>;
constexpr int64_t kFrame = 16'000;

TEST_F(Gestures, AQuickClickTapsTheInstanceUnderItAndEveryGlobalHandler) {
  LoadWorld();
  CInstance* under = room->Create(kObjTouch, 100, 100);
  CInstance* elsewhere = room->Create(kObjTouch, 300, 300);
  CInstance* all1 = room->Create(kObjAll);
  CInstance* all2 = room->Create(kObjAll);
  Step(kFrame, true, 110, 120);
  EXPECT_EQ(Take(), V{});
  Step(kFrame, false, 110, 120);
  EXPECT_EQ(Take(), (V{At(0, under), At(64, all1), At(64, all2)}));
  const auto& tap = Data(0);
  EXPECT_EQ(tap.at("tapcount"), 1);
  EXPECT_EQ(tap.at("touch"), 0);
  EXPECT_EQ(tap.at("rawposX"), 110);
  EXPECT_EQ(tap.at("rawposY"), 120);
  EXPECT_EQ(tap.at("posX"), 110);
  EXPECT_EQ(tap.at("guiposY"), 120);
  EXPECT_EQ(tap.at("rawstartposX"), 110);
  EXPECT_EQ(tap.at("diffX"), 0);
  EXPECT_EQ(tap.size(), 21u);
  EXPECT_EQ(g_EventDataMap, -1);
  const int32_t map = taken[0].map;
  EXPECT_NE(DsMap_Get(map), nullptr);
  // The tap waits out the double-tap time; its map goes at the next step.
  Step(kFrame, false, 110, 120);
  EXPECT_EQ(DsMap_Get(map), nullptr);
  Step(200'000, false, 110, 120);
  EXPECT_EQ(Take(), V{});
  (void)elsewhere;
}

TEST_F(Gestures, ASecondClickSoonAndCloseIsADoubleTapAndASecondTap) {
  LoadWorld();
  CInstance* all = room->Create(kObjAll);
  Step(kFrame, true, 50, 50);
  Step(kFrame, false, 50, 50);
  EXPECT_EQ(Take(), V{At(64, all)});
  Step(kFrame, true, 52, 51);  // 2 pixels away: well within 0.1 inch
  Step(kFrame, false, 52, 51);
  EXPECT_EQ(Take(), (V{At(64, all), At(65, all)}));
  EXPECT_EQ(Data(64).at("tapcount"), 2);
  EXPECT_EQ(Data(65).count("tapcount"), 0u);

  // Too late (0.1 s after the release) or too far (0.1 inch is 9.6 pixels
  // at 96 dots per inch): two single taps.
  for (const auto& [wait, dx] : {std::pair<int64_t, int32_t>{150'000, 0}, {kFrame, 12}}) {
    Step(200'000, false, 50, 50);
    Take();
    Step(kFrame, true, 50, 50);
    Step(kFrame, false, 50, 50);
    Step(wait, true, 50 + dx, 50);
    Step(kFrame, false, 50 + dx, 50);
    const V events = Take();
    EXPECT_EQ(events, (V{At(64, all), At(64, all)})) << wait << " " << dx;
    EXPECT_EQ(Data(64).at("tapcount"), 1);
  }
}

TEST_F(Gestures, WithoutTapCountingTheTapWaitsForTheDoubleTap) {
  LoadWorld();
  g_GestureSettings.tapCount = false;
  CInstance* all = room->Create(kObjAll);
  Step(kFrame, true, 50, 50);
  Step(kFrame, false, 50, 50);
  EXPECT_EQ(Take(), V{});
  Step(kFrame, true, 50, 50);
  Step(kFrame, false, 50, 50);
  EXPECT_EQ(Take(), V{At(65, all)});
  // A single click taps once the double-tap time has passed.
  Step(kFrame, true, 50, 50);
  Step(kFrame, false, 50, 50);
  Step(50'000, false, 50, 50);
  EXPECT_EQ(Take(), V{});
  Step(60'000, false, 50, 50);
  EXPECT_EQ(Take(), V{At(64, all)});
  EXPECT_EQ(Data(64).at("tapcount"), 1);
}

TEST_F(Gestures, HoldingStillStartsADragThatReportsOnlyMovement) {
  LoadWorld();
  CInstance* under = room->Create(kObjTouch, 100, 100);
  CInstance* all = room->Create(kObjAll);
  Step(kFrame, true, 110, 110);
  for (int i = 0; i < 3; ++i) Step(50'000, true, 110, 110);  // 0.15 s: still undecided
  EXPECT_EQ(Take(), V{});
  Step(50'000, true, 110, 110);
  EXPECT_EQ(Take(), (V{At(2, under), At(66, all)}));
  EXPECT_EQ(Data(2).at("rawposX"), 110);
  Step(kFrame, true, 110, 110);
  EXPECT_EQ(Take(), V{});
  Step(kFrame, true, 113, 114);
  EXPECT_EQ(Take(), (V{At(3, under), At(67, all)}));
  EXPECT_EQ(Data(3).at("rawdiffX"), 3);
  EXPECT_EQ(Data(3).at("rawdiffY"), 4);
  EXPECT_EQ(Data(3).at("rawstartposX"), 110);
  Step(kFrame, true, 113, 114);
  Step(kFrame, false, 113, 114);
  EXPECT_EQ(Take(), (V{At(4, under), At(68, all)}));
  EXPECT_EQ(Data(4).at("isflick"), 0);
}

TEST_F(Gestures, AFastReleaseAddsAFlick) {
  LoadWorld();
  CInstance* under = room->Create(kObjTouch, 100, 100);
  CInstance* all = room->Create(kObjAll);
  Step(kFrame, true, 105, 105);
  Step(200'000, true, 105, 105);
  Take();
  // 20 pixels in one step of 16 ms: about 13 inches a second.
  Step(kFrame, true, 125, 105);
  EXPECT_EQ(Take(), (V{At(3, under), At(67, all)}));
  Step(kFrame, false, 125, 105);
  EXPECT_EQ(Take(), (V{At(4, under), At(68, all), At(5, under), At(69, all)}));
  EXPECT_EQ(Data(4).at("isflick"), 1);
  EXPECT_EQ(Data(5).at("rawposX"), 125);
}

TEST_F(Gestures, TwoFingersMovingApartPinchOut) {
  LoadWorld();
  CInstance* middle = room->Create(kObjTouch, 140, 90);  // holds the midpoint (150, 100)
  CInstance* all = room->Create(kObjAll);
  auto pinchEvents = [&] {
    V out;
    for (const std::string& e : Take()) {
      const int number = std::stoi(e);
      if ((number >= 6 && number <= 9) || (number >= 70 && number <= 73)) out.push_back(e);
    }
    return out;
  };
  Finger(true, 200, 100);
  Step(kFrame, true, 100, 100);
  Finger(true, 206, 100);
  Step(kFrame, true, 94, 100);  // 6 pixels each way: not yet past 0.1 inch
  EXPECT_EQ(pinchEvents(), V{});
  Finger(true, 212, 100);
  Step(kFrame, true, 88, 100);  // the pinch starts here, its first event next step
  EXPECT_EQ(pinchEvents(), V{});
  Finger(true, 224, 100);
  Step(kFrame, true, 76, 100);
  EXPECT_EQ(pinchEvents(), (V{At(6, middle), At(70, all)}));
  EXPECT_EQ(Data(6).at("relativescale"), 1);
  EXPECT_EQ(Data(6).at("rawmidpointX"), 150);
  EXPECT_EQ(Data(6).at("touch2"), 1);
  Finger(true, 236, 100);
  Step(kFrame, true, 64, 100);
  EXPECT_EQ(pinchEvents(), (V{At(8, middle), At(72, all)}));
  EXPECT_NEAR(Data(8).at("relativescale"), 172.0 / 148.0, 1e-6);
  EXPECT_NEAR(Data(8).at("absolutescale"), 172.0 / 148.0, 1e-6);
  EXPECT_EQ(Data(8).at("rawposX2"), 236);
  EXPECT_EQ(Data(8).at("rawmidpointX"), 150);
  Finger(true, 230, 100);
  Step(kFrame, true, 64, 100);
  EXPECT_EQ(pinchEvents(), (V{At(7, middle), At(71, all)}));
  Finger(false, 230, 100);
  Step(kFrame, true, 64, 100);
  EXPECT_EQ(pinchEvents(), (V{At(9, middle), At(73, all)}));
}

TEST_F(Gestures, ARotationAcrossTheWrapTurnsInSmallSteps) {
  LoadWorld();
  room->Create(kObjAll);
  // The line between the fingers turns about (200, 200) from 30 degrees on
  // one side of the y axis to 30 on the other, 3 degrees a step.
  auto place = [&](double degrees) {
    const double a = degrees * M_PI / 180.0;
    const int32_t dx = static_cast<int32_t>(std::lround(50 * std::sin(a)));
    const int32_t dy = static_cast<int32_t>(std::lround(50 * std::cos(a)));
    Finger(true, 200 + dx, 200 + dy);
    Step(20'000, true, 200 - dx, 200 - dy);
  };
  for (int d = 30; d >= -30; d -= 3) place(d);
  Finger(false, 200, 250);
  Step(20'000, true, 200, 150);
  double relative = 0, absolute = 0;
  int start = 0, rotating = 0, end = 0;
  for (const Seen& s : seen) {
    if (s.number == 74) ++start;
    if (s.number == 76) {
      ++end;
      absolute = s.data.at("absoluteangle");
    }
    if (s.number != 75) continue;
    ++rotating;
    relative = s.data.at("relativeangle");
    EXPECT_LT(std::fabs(relative), 6.0) << "a step of " << relative << " degrees";
  }
  EXPECT_EQ(start, 1);
  EXPECT_GE(rotating, 5);
  EXPECT_EQ(end, 1);
  // Turning from +y towards -x: the angle falls through 0 into 2 pi.
  EXPECT_LT(absolute, -15.0);
  EXPECT_GT(absolute, -60.0);
}

TEST_F(Gestures, OlderGameDataRaisesNothing) {
  LoadWorld(false);
  room->Create(kObjTouch, 100, 100);
  room->Create(kObjAll);
  Step(kFrame, true, 110, 110);
  Step(kFrame, false, 110, 110);
  Step(kFrame, true, 110, 110);
  Step(300'000, true, 130, 110);
  Step(kFrame, false, 150, 110);
  EXPECT_EQ(Take(), V{});
}

TEST_F(Gestures, EventsGoOnlyToInstancesThatStillQualify) {
  LoadWorld();
  CInstance* a = room->Create(kObjTouch, 100, 100);
  CInstance* b = room->Create(kObjTouch, 100, 100);
  CInstance* all = room->Create(kObjAll);
  // Both lie under the point; the first to run its tap marks the other for
  // destruction, which the dispatch then skips.
  On(kLocalRow, [&](CInstance* self, CInstance*) {
    seen.push_back({g_CurrentEventNumber, self->id, {}, g_EventDataMap});
    (self == a ? b : a)->m_marked = true;
  });
  Step(kFrame, true, 110, 110);
  Step(kFrame, false, 110, 110);
  const V events = Take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0] == At(0, a) || events[0] == At(0, b)) << events[0];
  EXPECT_EQ(events[1], At(64, all));
}

}  // namespace
}  // namespace gesture_test
