// The game step over writer-built objects with native event bodies: the
// order of the stages, instances created during a stage, alarms, timelines,
// keyboard and mouse stages, a room request ending the step, the deferred
// list changes and image animation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/instance_link.h"
#include "core/timing.h"
#include "data/general_info.h"
#include "data/options.h"
#include "run/main_loop.h"
#include "run/step_fixture.h"
#include "run/timing_log.h"
#include "support/fake_builtins.h"
#include "support/fake_net.h"
#include "support/fake_renderer.h"

namespace game_step_test {

using gamedata::Writer;

namespace {

constexpr int kNet = -2, kCollision = -3, kDraw = -4, kParticles = -5, kReport = -6;

void LogService(int marker) { StepTest::s_log.push_back({marker, -1, -1, -1, -1}); }

// The stages of other modules are logged where they run: the sockets'
// service of the stand-in networking, the particle update and the draw
// pass of the stand-in renderer, and the collision stage by the profiler
// sample it opens.
class GameStep : public StepTest {
 protected:
  void InstallServiceLog() {
    FakeNet_Step().networkUpdate = [] { LogService(kNet); };
    m_profiler.emplace();
    FakeNet_Profiler().begin = [](int32_t category, int32_t index) {
      if (category == kProfileRunnerStage && index == kProfileHandleCollision) LogService(kCollision);
    };
    m_renderer = std::make_unique<FakeRenderer>();
    m_renderer->onCall = [](const FakeDrawCall& call) {
      if (call.name == "ParticleSystem_UpdateAll") LogService(kParticles);
      if (call.name == "Graphics_DrawFrame") LogService(kDraw);
    };
  }
  void TearDown() override {
    m_renderer.reset();
    FakeNet_Step() = {};
    FakeBuiltins_SetFrameHook(nullptr);
    m_profiler.reset();
    StepTest::TearDown();
  }

  // The profiler's section and entry of the collision stage.
  static constexpr int32_t kProfileRunnerStage = 6, kProfileHandleCollision = 0;
  std::unique_ptr<FakeRenderer> m_renderer;
  std::optional<FakeProfilerScope> m_profiler;
};

TEST_F(GameStep, StagesRunInTheirFixedOrderWithinOneStep) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj_log", {{EVENT_CREATE, 0, 0},
                                      {EVENT_OTHER, EV_OTHER_ANIMATION_END, 1},
                                      {EVENT_STEP, EV_STEP_BEGIN, 2},
                                      {EVENT_ALARM, 0, 3},
                                      {EVENT_KEYBOARD, 65, 4},
                                      {EVENT_KEYPRESS, 65, 5},
                                      {EVENT_KEYBOARD, 1, 6},
                                      {EVENT_MOUSE, EV_MOUSE_GLOBAL_LEFT, 7},
                                      {EVENT_STEP, EV_STEP_NORMAL, 8},
                                      {EVENT_OTHER, EV_OTHER_ASYNC_SYSTEM, 9},
                                      {EVENT_STEP, EV_STEP_END, 10},
                                      {EVENT_KEYRELEASE, 0, 11}})});
  }));
  TestRoom room;
  On(0, [](CInstance* self, CInstance*) { self->SetAlarm(0, 1); });
  room.Create(0);
  ClearLog();
  InstallServiceLog();
  IO_KeyDown(65, false);
  IO_MouseDown(1, 5, 5);
  Async_PostEvent(-1, EV_OTHER_ASYNC_SYSTEM);

  Run_GameStep();
  // The instance has no sprite, so its animation ends every step; no key was
  // released, so key release "no key" (0) runs last among the key events.
  EXPECT_EQ(Rows(), (std::vector<int>{1, 2, kNet, 3, 4, 5, 6, 11, 7, 8, 9, kCollision, 10, kParticles, kDraw}));
  EXPECT_EQ(Run_StepCounter, 1);
  EXPECT_EQ(s_log[3].type, EVENT_ALARM);
  EXPECT_EQ(s_log[3].number, 0);
  EXPECT_EQ(g_CurrentEventType, -1) << "the current event is restored after every dispatch";
}

// The step clock starts with the run: the first step's delta time counts from
// the run's start, also on a later pass whose clock started again.
TEST_F(GameStep, TheFirstStepOfARunCountsFromTheRunsStart) {
  ASSERT_TRUE(Load([](Writer& w) { w.AddObjt({MakeObject("obj", {})}); }));
  TestRoom room;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    Timing_Init();  // each pass starts the clock again
    Run_EnterMainLoop();
    Run_GameStep();
    EXPECT_GE(Run_DeltaTime, 0);
    EXPECT_LT(Run_DeltaTime, 1000000);
  }
}

TEST_F(GameStep, AnInstanceCreatedInAStepEventGetsEndStepButNotThatStep) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj_spawner", {{EVENT_STEP, EV_STEP_NORMAL, 1}}),
               MakeObject("obj_child", {{EVENT_STEP, EV_STEP_NORMAL, 2}, {EVENT_STEP, EV_STEP_END, 3}})});
  }));
  TestRoom room;
  CInstance* spawner = room.Create(0);
  int32_t childId = -1;
  On(1, [&](CInstance*, CInstance*) {
    if (childId < 0) childId = room.Create(1)->id;
  });
  Run_GameStep();
  const std::string child = std::to_string(childId);
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"1@" + std::to_string(spawner->id), "3@" + child}));
  ClearLog();
  Run_GameStep();
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"1@" + std::to_string(spawner->id), "2@" + child, "3@" + child}));
}

TEST_F(GameStep, AlarmsCountDownAndFireAtZero) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj_alarm", {{EVENT_CREATE, 0, 0}, {EVENT_ALARM, 0, 1}, {EVENT_ALARM, 11, 2}}),
               MakeObject("obj_nohandler", {})});
  }));
  TestRoom room;
  On(0, [](CInstance* self, CInstance*) { self->SetAlarm(0, 1); });
  CInstance* fromCreate = room.Create(0);
  On(0, nullptr);
  CInstance* zero = room.Create(0);
  zero->alarm[0] = 0;
  CInstance* three = room.Create(0);
  three->alarm[11] = 3;
  CInstance* unhandled = room.Create(1);
  unhandled->alarm[0] = 5;
  ClearLog();

  std::vector<std::vector<std::string>> steps;
  for (int i = 0; i < 4; ++i) {
    Run_GameStep();
    steps.push_back(RowsWithIds());
    ClearLog();
  }
  const std::string a = std::to_string(fromCreate->id), c = std::to_string(three->id);
  EXPECT_EQ(steps[0], (std::vector<std::string>{"1@" + a})) << "set in create: fires in the first step";
  EXPECT_TRUE(steps[1].empty());
  EXPECT_EQ(steps[2], (std::vector<std::string>{"2@" + c})) << "an alarm of n fires n steps later";
  EXPECT_TRUE(steps[3].empty());
  EXPECT_EQ(zero->alarm[0], -1) << "0 at the start of the stage cancels without firing";
  EXPECT_EQ(fromCreate->alarm[0], -1);
  EXPECT_EQ(unhandled->alarm[0], 5) << "without a handler the alarm is not counted down";
}

TEST_F(GameStep, ARoomRequestInBeginStepEndsTheStep) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj", {{EVENT_STEP, EV_STEP_BEGIN, 1},
                                  {EVENT_STEP, EV_STEP_NORMAL, 2},
                                  {EVENT_STEP, EV_STEP_END, 3}})});
  }));
  TestRoom room;
  room.Create(0);
  room.Create(0);
  InstallServiceLog();
  On(1, [](CInstance*, CInstance*) { Run_RoomRequest = 3; });
  Run_GameStep();
  // The second instance's begin step is filtered out: a room change is
  // pending and neither it nor the room is persistent.
  EXPECT_EQ(Rows(), (std::vector<int>{1}));
  EXPECT_EQ(Run_StepCounter, 0) << "the step did not complete";
}

TEST_F(GameStep, TimelinesRunTheMomentsTheirSpeedPasses) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj", {})});
    w.AddTmln({gamedata::TimeLine{"tl", {{0, {40}}, {1, {41}}, {2, {42}}, {3, {43}}}},
               gamedata::TimeLine{"tl_loop", {{0, {44}}, {2, {45}}}}});
  }));
  TestRoom room;
  CInstance* fast = room.Create(0);
  fast->timeline_index = 0;
  fast->timeline_running = 1;
  fast->timeline_speed = 2.0f;
  std::vector<std::vector<int>> steps;
  for (int i = 0; i < 3; ++i) {
    Run_GameStep();
    steps.push_back(Rows());
    ClearLog();
  }
  EXPECT_EQ(steps[0], (std::vector<int>{40, 41}));
  EXPECT_EQ(steps[1], (std::vector<int>{42, 43}));
  EXPECT_TRUE(steps[2].empty());
  EXPECT_EQ(s_log.size(), 0u);

  // A moment that sets the position stops the speed from being added.
  fast->timeline_position = 0.0f;
  On(40, [](CInstance* self, CInstance*) { self->timeline_position = 1.0f; });
  Run_GameStep();
  EXPECT_EQ(Rows(), (std::vector<int>{40, 41}));
  EXPECT_EQ(fast->timeline_position, 1.0f);
  EXPECT_EQ(s_log[0].type, EVENT_TIMELINE_MOMENT);
  EXPECT_EQ(s_log[1].number, 1) << "the moment's time is the event number";
  EXPECT_EQ(s_log[0].object, 0) << "the timeline index is the event object";
  ClearLog();

  // A looping timeline runs its last moment before wrapping to 0.
  fast->timeline_index = 1;
  fast->timeline_position = 0.0f;
  fast->timeline_speed = 1.0f;
  fast->timeline_loop = 1;
  std::vector<int> all;
  for (int i = 0; i < 5; ++i) {
    Run_GameStep();
    for (int row : Rows()) all.push_back(row);
    ClearLog();
  }
  // Moments at 0 and 2 with speed 1: the wrap follows the step that ran 2.
  EXPECT_EQ(all, (std::vector<int>{44, 45, 44}));
}

TEST_F(GameStep, KeyboardEventsForKeysAbove128NeverFire) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj", {{EVENT_KEYBOARD, 200, 1}, {EVENT_KEYBOARD, 66, 2}, {EVENT_KEYBOARD, 67, 3},
                                  {EVENT_KEYBOARD, 1, 4}, {EVENT_KEYRELEASE, 66, 5}})});
  }));
  TestRoom room;
  room.Create(0);
  IO_KeyDown(200, false);
  IO_KeyDown(67, false);
  IO_KeyDown(66, false);
  Run_GameStep();
  EXPECT_EQ(Rows(), (std::vector<int>{2, 3, 4})) << "two held keys in key-code order, then one any-key event";
  ClearLog();
  IO_KeyUp(66);
  Run_GameStep();
  EXPECT_EQ(Rows(), (std::vector<int>{5, 3, 4})) << "key-code order: the release of 66 before 67 held";
}

// With no key down, pressed or released, only the no-key events run; a key
// that is only released in a step still gets its release and any-key
// release, and no key is then held.
TEST_F(GameStep, KeyEventsWithNoKeyAndWithAKeyOnlyReleased) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj", {{EVENT_KEYBOARD, 0, 1}, {EVENT_KEYBOARD, 1, 2}, {EVENT_KEYBOARD, 65, 3},
                                  {EVENT_KEYPRESS, 0, 4}, {EVENT_KEYPRESS, 1, 5}, {EVENT_KEYRELEASE, 0, 6},
                                  {EVENT_KEYRELEASE, 1, 7}, {EVENT_KEYRELEASE, 250, 8}})});
  }));
  TestRoom room;
  room.Create(0);
  const std::vector<int> none{1, 4, 6};
  Run_GameStep();
  EXPECT_EQ(Rows(), none);
  ClearLog();
  IO_KeyDown(65, false);
  Run_GameStep();
  EXPECT_EQ(Rows(), (std::vector<int>{3, 2, 5, 6}));
  ClearLog();
  IO_KeyUp(65);
  Run_GameStep();
  EXPECT_EQ(Rows(), (std::vector<int>{1, 4, 7}));
  ClearLog();
  // The last key group too: a key above the listed numbers fires none of
  // its own events but counts for the any-key ones.
  IO_KeyDown(250, false);
  IO_KeyUp(250);
  Run_GameStep();
  EXPECT_EQ(Rows(), (std::vector<int>{2, 5, 7}));
  ClearLog();
  Run_GameStep();
  EXPECT_EQ(Rows(), none);
}

TEST_F(GameStep, ObjectAndDepthChangesWaitForTheUpkeep) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj_a", {{EVENT_STEP, EV_STEP_NORMAL, 1}}),
               MakeObject("obj_b", {{EVENT_STEP, EV_STEP_END, 2}}, -100, false, 5)});
  }));
  TestRoom room;
  CInstance* first = room.Create(0);
  CInstance* second = room.Create(0);
  bool observed = false;
  On(1, [&](CInstance* self, CInstance*) {
    if (self != first) return;
    self->SetObjectIndex(1);
    self->SetObjectIndex(1);
    // Until the upkeep the instance is still in its old object's list.
    observed = Object_FindByIndex(0)->m_instances.count == 2 && Object_FindByIndex(1)->m_instances.count == 0;
  });
  Run_GameStep();
  EXPECT_TRUE(observed);
  EXPECT_EQ(Object_FindByIndex(0)->m_instances.count, 1);
  EXPECT_EQ(Object_FindByIndex(1)->m_instances.count, 1) << "listed once although changed twice";
  EXPECT_EQ(room.active.first, second) << "the new object's depth 5 put it after the other";
  EXPECT_EQ(room.active.last, first);
  EXPECT_EQ(RowsWithIds().back(), "2@" + std::to_string(first->id)) << "the new object's end step runs";

  // A depth change re-sorts the list at the next upkeep.
  first->depth = -10.0f;
  Run_QueueDepthChange(first);
  Run_ApplyDeferred();
  EXPECT_EQ(room.active.first, first);
  EXPECT_EQ(g_DepthChangedList.count, 0);
}

TEST_F(GameStep, DestroyedInstancesAreSkippedAndFreedInTheDrawStage) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj", {{EVENT_STEP, EV_STEP_BEGIN, 1}, {EVENT_STEP, EV_STEP_NORMAL, 2}})});
  }));
  TestRoom room;
  CInstance* doomed = room.Create(0);
  const int32_t id = doomed->id;
  On(1, [](CInstance* self, CInstance*) { Run_MarkDead(self); });
  Run_QueueDepthChange(doomed);
  Run_GameStep();
  EXPECT_EQ(Rows(), (std::vector<int>{1})) << "marked in begin step: no step event";
  EXPECT_EQ(room.active.count, 0);
  EXPECT_EQ(Instance_FindById(id), nullptr);
  EXPECT_EQ(Run_DestroyedInstanceCount, 0);
}

TEST_F(GameStep, DeactivatedInstancesGetNoEventsAndReturnByDepth) {
  ASSERT_TRUE(Load([](Writer& w) { w.AddObjt({MakeObject("obj", {{EVENT_STEP, EV_STEP_NORMAL, 1}})}); }));
  TestRoom room;
  CInstance* a = room.Create(0);
  CInstance* b = room.Create(0);
  On(1, [&](CInstance* self, CInstance*) {
    if (self == a) {
      b->SetDeactivated(true);
      Run_QueueActivation();
    }
  });
  Run_GameStep();
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"1@" + std::to_string(a->id)}))
      << "deactivated during the stage: skipped before the upkeep moves it";
  EXPECT_EQ(room.active.count, 1);
  EXPECT_EQ(room.deactivated.first, b);
  EXPECT_EQ(Object_FindByIndex(0)->m_instances.count, 1);
  On(1, nullptr);
  b->SetDeactivated(false);
  Run_QueueActivation();
  Run_ApplyDeferred();
  EXPECT_EQ(room.active.count, 2);
  EXPECT_EQ(room.deactivated.count, 0);
  EXPECT_EQ(Object_FindByIndex(0)->m_instances.count, 2);
}

// An object change and a deactivation in one stage: the upkeep takes the
// instance out of its old object's lists and into none, its activation puts
// it into its new object's once, and once destroyed it is in no list.
TEST_F(GameStep, AnInstanceChangedAndDeactivatedInOneStageJoinsItsNewObjectsListsOnce) {
  ASSERT_TRUE(Load([](Writer& w) { w.AddObjt({MakeObject("old", {}), MakeObject("new", {})}); }));
  TestRoom room;
  CInstance* a = room.Create(0);
  CObject* old = Object_FindByIndex(0);
  CObject* changed = Object_FindByIndex(1);
  a->SetObjectIndex(1);
  a->SetDeactivated(true);
  Run_QueueActivation();
  Run_ApplyDeferred();
  EXPECT_EQ(old->m_recursiveInstances.count, 0);
  EXPECT_EQ(changed->m_recursiveInstances.count, 0) << "deactivated: in no object's lists";
  a->SetDeactivated(false);
  Run_QueueActivation();
  Run_ApplyDeferred();
  EXPECT_EQ(changed->m_instances.count, 1);
  EXPECT_EQ(changed->m_recursiveInstances.count, 1) << "active again: in its new object's lists once";
  a->SetMarked(true);
  Run_RemoveDead();
  EXPECT_EQ(changed->m_recursiveInstances.count, 0) << "no node of it is left behind";
}

// The step's named stages are timed for the frame's debug bars, each
// around its own work; a step paused by the lost focus times only the
// collector and the input.
TEST_F(GameStep, ItsNamedStagesAreTimedAroundTheirWork) {
  ASSERT_TRUE(Load([](Writer& w) { w.AddObjt({MakeObject("obj", {{EVENT_STEP, EV_STEP_NORMAL, 0}})}); }));
  TestRoom room;
  room.Create(0);
  On(0, [](CInstance*, CInstance*) { TimingLog::Note("step event"); });
  FakeBuiltins_SetFrameHook([] { TimingLog::Note("library step"); });
  {
    TimingLog timing;
    Run_GameStep();
    EXPECT_EQ(timing.lines, (std::vector<std::string>{"+Garbage Collector FF808080", "-", "+IO&Tavrin FF00FF00",
                                                      "library step", "-", "+Update FF0000FF", "-", "step event",
                                                      "+Draw FF00FFFF", "draw pass", "-", "+Scroll FF008080", "-"}));
  }
  const bool savedPause = g_Options.flags[kOptionPauseOnFocusLoss];
  g_Options.flags[kOptionPauseOnFocusLoss] = true;
  // The test program has no window, so it has no focus.
  {
    TimingLog timing;
    Run_GameStep();
    EXPECT_EQ(timing.lines, (std::vector<std::string>{"+Garbage Collector FF808080", "-", "+IO&Tavrin FF00FF00",
                                                      "library step", "-"}));
  }
  g_Options.flags[kOptionPauseOnFocusLoss] = savedPause;
}

// The usage report is the report's own business; the step only calls it,
// once, after the first draw, when the game data has its settings record.
TEST_F(GameStep, TheUsageReportIsCalledOnceWhenTheGameDataHasItsRecord) {
  ASSERT_TRUE(Load([](Writer& w) { w.AddObjt({MakeObject("obj", {})}); }));
  TestRoom room;
  InstallServiceLog();
  static int sends;
  sends = 0;
  FakeNet_Step().usageReport = [] {
    LogService(kReport);
    ++sends;
  };
  Run_UsageReportAttempted = false;
  Run_GameStep();
  EXPECT_EQ(sends, 0) << "no settings record";
  uint8_t record[24] = {};
  const uint8_t* saved = g_GeneralInfo.reportTail;
  g_GeneralInfo.reportTail = record;
  ClearLog();
  Run_GameStep();
  Run_GameStep();
  g_GeneralInfo.reportTail = saved;
  EXPECT_EQ(sends, 1);
  EXPECT_TRUE(Run_UsageReportAttempted);
  EXPECT_EQ(Rows(), (std::vector<int>{kNet, kCollision, kParticles, kDraw, kReport, kNet, kCollision, kParticles, kDraw}));
  Run_UsageReportAttempted = false;
}

}  // namespace

namespace {

TEST_F(GameStep, ImageIndexWrapsOnceByTheFrameCount) {
  ASSERT_TRUE(Load([](Writer& w) {
    gamedata::Sprite sprite;
    sprite.name = "spr_three";
    sprite.frames = {gamedata::Label{}, gamedata::Label{}, gamedata::Label{}};
    sprite.masks = {{1}, {1}, {1}};
    w.AddSprt({sprite});
    gamedata::Object object = MakeObject("obj", {{EVENT_OTHER, EV_OTHER_ANIMATION_END, 1}});
    object.sprite = 0;
    w.AddObjt({object});
  }));
  TestRoom room;
  CInstance* a = room.Create(0);
  ASSERT_EQ(a->GetImageNumber(), 3);
  struct Case {
    float index, speed, after;
    bool ends;
  };
  // The index truncated towards zero is what reaches the frame count; below
  // 0 wraps the other way, also from above -1. An instance of no sprite has
  // 0 frames: any index that is a number ends its animation, unchanged.
  CInstance* none = room.Create(0);
  none->SetSpriteIndex(-1);
  ASSERT_EQ(none->GetImageNumber(), 0);
  const float nan = std::nanf("");
  const Case cases[] = {{0.0f, -1.0f, 2.0f, true},  {5.0f, 0.5f, 2.5f, true},    {1.0f, 1.0f, 2.0f, false},
                        {2.5f, 0.25f, 2.75f, false}, {2.5f, 0.5f, 0.0f, true},    {2.9999f, 0.0f, 2.9999f, false},
                        {3.0f, 0.0f, 0.0f, true},    {-0.5f, 0.0f, 2.5f, true},   {-1.0f, 0.0f, 2.0f, true},
                        {nan, 1.0f, nan, false}};
  const Case noSprite[] = {{0.0f, 0.0f, 0.0f, true}, {-0.5f, 0.0f, -0.5f, true}, {-1.0f, 0.0f, -1.0f, true},
                           {7.5f, 1.0f, 8.5f, true}, {nan, 0.0f, nan, false}};
  auto check = [&](CInstance* instance, const Case& c) {
    SCOPED_TRACE(c.index);
    ClearLog();
    instance->image_index = c.index;
    instance->image_speed = c.speed;
    Instance_AdvanceImage(instance);
    if (std::isnan(c.after)) EXPECT_TRUE(std::isnan(instance->image_index));
    else EXPECT_FLOAT_EQ(instance->image_index, c.after) << "reduced once, not to its remainder";
    EXPECT_EQ(s_log.size(), c.ends ? 1u : 0u);
  };
  for (const Case& c : cases) check(a, c);
  for (const Case& c : noSprite) check(none, c);
}

}  // namespace
}  // namespace game_step_test
