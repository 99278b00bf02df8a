// What the step's walks over the instances let an event see: animation end
// and the stage's handlers found through the parent chain as it stands when
// the instance's turn comes, a sprite's frames as an earlier animation end
// left them, an instance changed to another object during a stage, the
// motion stage between the step and end step events, and destroyed
// instances removed only once the end step is over, however they got the
// destroy mark.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/sprite.h"
#include "run/step_fixture.h"
#include "support/fake_buffer.h"

using gamedata::Writer;

namespace {

// A row of an image-advance table: an instance of the object and sprite at
// the index and speed, the index it has after one step, and whether its
// animation ends in that step.
struct ImageCase {
  int32_t object, sprite;
  float index, speed, after;
  bool ends;
};

class StepWalks : public StepTest {
 protected:
  // A sprite of that many frames (no masks).
  static gamedata::Sprite Frames(const char* name, int frames) {
    gamedata::Sprite sprite;
    sprite.name = name;
    sprite.precise = false;
    sprite.frames.assign(static_cast<size_t>(frames), gamedata::Label{});
    return sprite;
  }

  // One instance per row, in order, then one step. Each index is the row's,
  // and animation end has run for the rows that end, in their order.
  template <size_t N>
  void ExpectImageAdvance(const ImageCase (&cases)[N]) {
    TestRoom room;
    std::vector<CInstance*> instances;
    for (const ImageCase& c : cases) {
      CInstance* instance = room.Create(c.object);
      instance->sprite_index = c.sprite;
      instance->image_index = c.index;
      instance->image_speed = c.speed;
      instances.push_back(instance);
    }
    Run_GameStep();
    std::vector<std::string> ended;
    for (size_t n = 0; n < N; ++n) {
      SCOPED_TRACE(n);
      if (std::isnan(cases[n].after)) EXPECT_TRUE(std::isnan(instances[n]->image_index));
      else EXPECT_FLOAT_EQ(instances[n]->image_index, cases[n].after);
      if (cases[n].ends) ended.push_back("1@" + std::to_string(instances[n]->id));
    }
    EXPECT_EQ(RowsWithIds(), ended);
  }
};

// obj_child (1) has no animation end of its own; a step event gives it the
// parent (0) that has one, a later one takes it away again. An instance of
// no sprite ends its animation every step while a handler is found.
TEST_F(StepWalks, AnimationEndFollowsTheParentChainAsTheStageFindsIt) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj_parent", {{EVENT_OTHER, EV_OTHER_ANIMATION_END, 2}}),
               MakeObject("obj_child", {{EVENT_STEP, EV_STEP_NORMAL, 1}})});
  }));
  TestRoom room;
  CInstance* a = room.Create(1);
  CInstance* b = room.Create(1);
  CObject* child = Object_FindByIndex(1);
  CObject* parent = Object_FindByIndex(0);
  auto setParent = [&](CObject* to) {
    child->m_parentIndex = to != nullptr ? to->m_index : -1;
    child->m_parent = to;
    ObjectLists_Rebuild();  // as object_set_parent does
  };
  On(1, [&](CInstance* self, CInstance*) {
    if (self == a) setParent(parent);
  });
  const std::string ida = std::to_string(a->id), idb = std::to_string(b->id);
  Run_GameStep();
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"1@" + ida, "1@" + idb}));
  ClearLog();
  On(1, [&](CInstance* self, CInstance*) {
    if (self == b) setParent(nullptr);
  });
  Run_GameStep();
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"2@" + ida, "2@" + idb, "1@" + ida, "1@" + idb}));
  EXPECT_EQ(s_log[0].object, 0) << "the parent's handler runs as the parent's event";
  ClearLog();
  Run_GameStep();
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"1@" + ida, "1@" + idb}));
}

// The frames of a sprite are read at each instance's turn; the animation
// end of the first instance gives the sprite both share more frames (as
// sprite_assign does), so the second no longer wraps.
TEST_F(StepWalks, AnimationEndThatChangesASpriteIsSeenByTheNextInstance) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddSprt({Frames("spr_one", 1), Frames("spr_five", 5)});
    w.AddObjt({MakeObject("obj", {{EVENT_OTHER, EV_OTHER_ANIMATION_END, 1}})});
  }));
  TestRoom room;
  CInstance* first = room.Create(0);
  CInstance* second = room.Create(0);
  CInstance* third = room.Create(0);
  for (CInstance* instance : {first, second, third}) {
    instance->sprite_index = 0;
    instance->image_index = 0.0f;
    instance->image_speed = 1.0f;
  }
  third->image_index = 4.0f;
  On(1, [&](CInstance* self, CInstance*) {
    if (self == first) ASSERT_TRUE(Sprite_Assign(0, 1));
  });
  Run_GameStep();
  // 1 frame: the first wraps to 0; then 5: the second stays at 1, the third wraps from 5 to 0.
  EXPECT_EQ(RowsWithIds(),
            (std::vector<std::string>{"1@" + std::to_string(first->id), "1@" + std::to_string(third->id)}));
  EXPECT_FLOAT_EQ(first->image_index, 0.0f);
  EXPECT_FLOAT_EQ(second->image_index, 1.0f);
  EXPECT_FLOAT_EQ(third->image_index, 0.0f);
}

// The image advance of a run of instances of one sprite (three frames) and
// of instances of none (no frames), one after another and mixed: the index
// wraps once by the frame count when it reaches it or falls below 0, and
// animation end runs then; for no frames every index that is a number
// ends the animation.
TEST_F(StepWalks, TheImageWrapsOnceAtTheFrameCountAndBelowZero) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddSprt({Frames("spr_three", 3)});
    w.AddObjt({MakeObject("obj", {{EVENT_OTHER, EV_OTHER_ANIMATION_END, 1}})});
  }));
  const float nan = std::nanf("");
  // All of the one object.
  const ImageCase cases[] = {
      {0, 0, 1.5f, 1.0f, 2.5f, false},   {0, 0, 2.0f, 1.0f, 0.0f, true},    {0, 0, 2.9999998f, 0.0f, 2.9999998f, false},
      {0, 0, 5.5f, 0.0f, 2.5f, true},    {0, 0, 0.0f, -1.0f, 2.0f, true},   {0, 0, nan, 0.0f, nan, false},
      {0, -1, -1.0f, 0.0f, -1.0f, true}, {0, -1, -0.5f, 0.0f, -0.5f, true}, {0, -1, 7.0f, 0.0f, 7.0f, true},
      {0, -1, nan, 0.0f, nan, false},    {0, 0, 3.0f, 0.0f, 0.0f, true},    {0, -1, -3.0f, 0.0f, -3.0f, true},
      {0, 0, -0.5f, 0.0f, 2.5f, true},
  };
  ExpectImageAdvance(cases);
}

// Instances of an object with no animation end and of one with it, mixed,
// of no sprite and of a sprite of three frames: each index advances the
// same way whichever came before, and animation end runs for the second
// object's instances that wrap, the no-sprite ones whose index is a number.
TEST_F(StepWalks, AnimationEndRunsForTheWrappingInstancesOfTheObjectThatHandlesIt) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddSprt({Frames("spr_three", 3)});
    w.AddObjt({MakeObject("obj_quiet", {}), MakeObject("obj_ends", {{EVENT_OTHER, EV_OTHER_ANIMATION_END, 1}})});
  }));
  const float nan = std::nanf("");
  const ImageCase cases[] = {
      {0, -1, 0.0f, 0.0f, 0.0f, false},  {0, -1, 2.0f, 0.5f, 2.5f, false},  {1, -1, 0.0f, 0.0f, 0.0f, true},
      {0, -1, -4.0f, 0.0f, -4.0f, false}, {1, -1, nan, 0.0f, nan, false},   {1, -1, -4.0f, 1.0f, -3.0f, true},
      {0, 0, 2.5f, 1.0f, 0.5f, false},   {1, 0, 2.5f, 1.0f, 0.5f, true},    {1, 0, 1.0f, 0.0f, 1.0f, false},
      {0, 0, 1.0f, -1.5f, 2.5f, false},  {1, -1, 5.0f, 0.0f, 5.0f, true},   {0, -1, 5.0f, 0.0f, 5.0f, false},
      {0, 0, -0.0f, 0.0f, -0.0f, false}, {1, 0, -0.5f, 0.0f, 2.5f, true},
  };
  ExpectImageAdvance(cases);
}

// An animation end that gives an object a parent with a handler (and the
// next step takes it away) is seen by the instances of that object that
// come later in the same walk, not by those before.
TEST_F(StepWalks, AnAnimationEndThatChangesAnObjectsHandlerIsSeenLaterInTheWalk) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj_parent", {{EVENT_OTHER, EV_OTHER_ANIMATION_END, 2}}),
               MakeObject("obj_giver", {{EVENT_OTHER, EV_OTHER_ANIMATION_END, 1}}), MakeObject("obj_child", {})});
  }));
  TestRoom room;
  CInstance* before = room.Create(2);
  CInstance* giver = room.Create(1);
  CInstance* after = room.Create(2);
  CInstance* last = room.Create(2);
  CObject* child = Object_FindByIndex(2);
  bool give = true;
  On(1, [&](CInstance*, CInstance*) {
    child->m_parentIndex = give ? 0 : -1;
    child->m_parent = give ? Object_FindByIndex(0) : nullptr;
    ObjectLists_Rebuild();  // as object_set_parent does
  });
  auto id = [](const CInstance* instance) { return std::to_string(instance->id); };
  Run_GameStep();
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"1@" + id(giver), "2@" + id(after), "2@" + id(last)}));
  ClearLog();
  give = false;
  Run_GameStep();
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"2@" + id(before), "1@" + id(giver)}));
}

// Each handler of a stage starts with the actions' relative flag cleared,
// whatever the one before left, and the stage puts back the flag it found.
TEST_F(StepWalks, EachHandlerStartsWithTheRelativeFlagCleared) {
  ASSERT_TRUE(Load([](Writer& w) { w.AddObjt({MakeObject("obj", {{EVENT_STEP, EV_STEP_NORMAL, 1}})}); }));
  TestRoom room;
  for (int i = 0; i < 3; ++i) room.Create(0);
  std::vector<bool> seen;
  On(1, [&](CInstance*, CInstance*) {
    seen.push_back(g_ActionRelative);
    g_ActionRelative = true;
  });
  for (bool found : {true, false}) {
    SCOPED_TRACE(found);
    seen.clear();
    g_ActionRelative = found;
    Event_DoStep(EV_STEP_NORMAL);
    EXPECT_EQ(seen, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(g_ActionRelative, found);
  }
  g_ActionRelative = false;
}

// Every step handler of a walk over two objects' instances runs one level
// deep as its own object's step event, whatever the handler before it left
// in the current event and the nesting depth; once the walk is over they
// are as before it. An instance of an object without a step event is not
// in the walk.
TEST_F(StepWalks, EachHandlerSeesItsOwnEventWhateverTheOneBeforeLeft) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj_a", {{EVENT_STEP, EV_STEP_NORMAL, 1}}),
               MakeObject("obj_b", {{EVENT_STEP, EV_STEP_NORMAL, 2}}), MakeObject("obj_c", {})});
  }));
  TestRoom room;
  for (int32_t object : {0, 1, 2, 0, 1}) room.Create(object);
  std::vector<std::vector<int32_t>> seen;
  const Action look = [&](CInstance* self, CInstance*) {
    seen.push_back({self->object_index, g_EventDepth, g_CurrentEventObject, g_CurrentEventType, g_CurrentEventNumber});
    g_EventDepth = 9;
    g_CurrentEventObject = 7;
    g_CurrentEventType = EVENT_DRAW;
    g_CurrentEventNumber = 5;
  };
  On(1, look);
  On(2, look);
  g_CurrentEventObject = 2;
  g_CurrentEventType = EVENT_OTHER;
  g_CurrentEventNumber = 4;
  Event_DoStep(EV_STEP_NORMAL);
  const std::vector<std::vector<int32_t>> expected = {
      {0, 1, 0, EVENT_STEP, EV_STEP_NORMAL},
      {0, 1, 0, EVENT_STEP, EV_STEP_NORMAL},
      {1, 1, 1, EVENT_STEP, EV_STEP_NORMAL},
      {1, 1, 1, EVENT_STEP, EV_STEP_NORMAL},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(g_EventDepth, 0);
  EXPECT_EQ(g_CurrentEventObject, 2);
  EXPECT_EQ(g_CurrentEventType, EVENT_OTHER);
  EXPECT_EQ(g_CurrentEventNumber, 4);
}

// An instance on a path (straight and open, 100 pixels along x) moves along
// it in the motion stage with no speed of its own, and gets end of path when
// the path ends.
TEST_F(StepWalks, AnInstanceOnAPathMovesWithoutSpeedsOfItsOwn) {
  ASSERT_TRUE(Load([](Writer& w) {
    gamedata::Path line;
    line.name = "path_line";
    line.closed = false;
    line.points = {{0, 0, 100}, {100, 0, 100}};
    w.AddPath({line});
    w.AddObjt({MakeObject("obj", {{EVENT_OTHER, EV_OTHER_END_OF_PATH, 1}})});
  }));
  TestRoom room;
  CInstance* idle = room.Create(0, 5.0f, 5.0f);
  CInstance* walker = room.Create(0);
  walker->StartPath(0, 50.0f, 1.0f, 0.0f, false, PATH_END_STOP);
  ASSERT_EQ(walker->path_index, 0);
  ASSERT_EQ(walker->hspeed, 0.0f);
  Run_GameStep();
  EXPECT_FLOAT_EQ(walker->x, 50.0f);
  EXPECT_TRUE(Rows().empty());
  Run_GameStep();
  EXPECT_FLOAT_EQ(walker->x, 100.0f);
  EXPECT_EQ(walker->path_index, -1);
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"1@" + std::to_string(walker->id)}));
  EXPECT_FLOAT_EQ(idle->x, 5.0f);
  EXPECT_FLOAT_EQ(idle->y, 5.0f);
}

// An instance changed to another object keeps its place in the lists of
// its old object until the upkeep, but the stage runs its new object's
// handler; it is not visited twice.
TEST_F(StepWalks, AnInstanceChangedDuringAStageRunsItsNewObjectsHandler) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj_a", {{EVENT_STEP, EV_STEP_NORMAL, 1}}),
               MakeObject("obj_b", {{EVENT_STEP, EV_STEP_NORMAL, 3}, {EVENT_STEP, EV_STEP_END, 4}})});
  }));
  TestRoom room;
  CInstance* first = room.Create(0);
  CInstance* second = room.Create(0);
  On(1, [&](CInstance* self, CInstance*) {
    if (self == first) second->SetObjectIndex(1);
  });
  Run_GameStep();
  const std::string id1 = std::to_string(first->id), id2 = std::to_string(second->id);
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"1@" + id1, "3@" + id2, "4@" + id2}));
  EXPECT_EQ(s_log[1].object, 1);
  ClearLog();
  Run_GameStep();
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"1@" + id1, "3@" + id2, "4@" + id2}));
}

// A step handler that marks a later instance for destruction, deactivates
// another or asks for a room change holds back those instances' step
// events in the same walk; the instances before are not visited again.
TEST_F(StepWalks, AStepHandlerHoldsBackTheLaterInstancesItMarksOrAllOnARoomChange) {
  ASSERT_TRUE(Load([](Writer& w) { w.AddObjt({MakeObject("obj", {{EVENT_STEP, EV_STEP_NORMAL, 1}})}); }));
  TestRoom room;
  CInstance* all[5];
  for (CInstance*& instance : all) instance = room.Create(0);
  auto id = [](const CInstance* instance) { return "1@" + std::to_string(instance->id); };
  On(1, [&](CInstance* self, CInstance*) {
    if (self == all[0]) all[1]->SetMarked(true);
    if (self == all[2]) all[3]->m_deactivated = 1;
  });
  Event_DoStep(EV_STEP_NORMAL);
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{id(all[0]), id(all[2]), id(all[4])}));
  all[1]->SetMarked(false);
  all[3]->m_deactivated = 0;
  ClearLog();
  On(1, [&](CInstance* self, CInstance*) {
    if (self == all[1]) Run_RoomRequest = 3;
  });
  Event_DoStep(EV_STEP_NORMAL);
  Run_RoomRequest = ROOM_REQUEST_NONE;
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{id(all[0]), id(all[1])}));
}

// The parent whose step event the child's instances inherit is deleted by
// the first of them: the second finds no handler any more.
TEST_F(StepWalks, AHandlerLostDuringAStageIsNotRunForTheLaterInstances) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj_parent", {{EVENT_STEP, EV_STEP_NORMAL, 1}}), MakeObject("obj_child", {}, 0)});
  }));
  TestRoom room;
  CInstance* first = room.Create(1);
  room.Create(1);
  On(1, [&](CInstance* self, CInstance*) {
    if (self == first) Object_Delete(0);
  });
  Run_GameStep();
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"1@" + std::to_string(first->id)}));
}

// Begin step sees the position of the step's start as the previous one;
// the motion stage moves by the speeds the step events left, after the
// step and before the end step; friction and gravity change the speeds
// first. An instance without speed stays put.
TEST_F(StepWalks, MotionMovesBetweenTheStepAndTheEndStep) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj", {{EVENT_STEP, EV_STEP_BEGIN, 1},
                                  {EVENT_STEP, EV_STEP_NORMAL, 2},
                                  {EVENT_STEP, EV_STEP_END, 3}})});
  }));
  TestRoom room;
  CInstance* pushed = room.Create(0, 10.0f, 20.0f);
  CInstance* braking = room.Create(0, 0.0f, 0.0f);
  braking->SetSpeed(3.0f);
  braking->friction = 1.0f;
  CInstance* falling = room.Create(0, 5.0f, 5.0f);
  falling->gravity = 2.0f;
  falling->gravity_direction = 270.0f;
  CInstance* still = room.Create(0, 7.0f, 8.0f);
  std::vector<std::string> seen;
  auto note = [&](const char* stage, CInstance* self) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %d: %g,%g prev %g,%g", stage, self->id, self->x, self->y, self->xprevious,
                  self->yprevious);
    seen.emplace_back(text);
  };
  On(1, [&](CInstance* self, CInstance*) { note("begin", self); });
  On(2, [&](CInstance* self, CInstance*) {
    if (self == pushed) {
      self->hspeed = 4.0f;
      self->x += 1.0f;  // moved by the step event itself too
    }
    // A later instance's step sees the earlier one not yet moved.
    if (self == still) note("step", pushed);
  });
  On(3, [&](CInstance* self, CInstance*) { note("end", self); });
  Run_GameStep();
  const std::vector<std::string> expected = {
      "begin 100001: 10,20 prev 10,20", "begin 100002: 0,0 prev 0,0",  "begin 100003: 5,5 prev 5,5",
      "begin 100004: 7,8 prev 7,8",     "step 100001: 11,20 prev 10,20", "end 100001: 15,20 prev 10,20",
      "end 100002: 2,0 prev 0,0",       "end 100003: 5,7 prev 5,5",     "end 100004: 7,8 prev 7,8"};
  EXPECT_EQ(seen, expected);
  EXPECT_FLOAT_EQ(braking->speed, 2.0f);
}

// The walks over the room's list follow it as it stands when each
// instance's turn comes, across steps and within one: an instance removed
// at the end of a step is not visited in the next, one created in an
// earlier stage or behind the current instance in the same walk is (the
// animation walk's end events show its order; motion moves every instance).
TEST_F(StepWalks, TheWalksFollowTheListAsItChanges) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj_walker", {{EVENT_OTHER, EV_OTHER_ANIMATION_END, 1}, {EVENT_STEP, EV_STEP_NORMAL, 2}}),
               MakeObject("obj_front", {{EVENT_OTHER, EV_OTHER_ANIMATION_END, 1}}, -100, false, -10),
               MakeObject("obj_back", {{EVENT_OTHER, EV_OTHER_ANIMATION_END, 1}}, -100, false, 10),
               MakeObject("obj_middle", {{EVENT_OTHER, EV_OTHER_ANIMATION_END, 1}}, -100, false, 5)});
  }));
  TestRoom room;
  CInstance* a = room.Create(0);
  CInstance* b = room.Create(0);
  CInstance* c = room.Create(0);
  CInstance *d = nullptr, *e = nullptr, *f = nullptr;
  for (CInstance* instance : {a, b, c}) instance->hspeed = 1.0f;
  int step = 1;
  On(2, [&](CInstance* self, CInstance*) {
    if (self != a) return;
    if (step == 1) {
      Run_MarkDead(b);
      d = room.Create(1);
    } else {
      f = room.Create(3);
      f->hspeed = 1.0f;
    }
  });
  On(1, [&](CInstance* self, CInstance*) {
    if (step == 2 && self == d) {
      e = room.Create(2);
      e->hspeed = 1.0f;
    }
  });
  auto id = [](const CInstance* instance) { return std::to_string(instance->id); };
  const std::string ia = id(a), ib = id(b), ic = id(c);
  Run_GameStep();
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"1@" + ia, "1@" + ib, "1@" + ic, "2@" + ia, "2@" + ic}));
  ASSERT_NE(d, nullptr);
  ClearLog();
  step = 2;
  d->hspeed = 1.0f;
  Run_GameStep();
  ASSERT_NE(e, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(RowsWithIds(),
            (std::vector<std::string>{"1@" + id(d), "1@" + ia, "1@" + ic, "1@" + id(e), "2@" + ia, "2@" + ic}));
  std::vector<CInstance*> order;
  for (CInstance* at = room.active.first; at != nullptr; at = at->m_next) order.push_back(at);
  EXPECT_EQ(order, (std::vector<CInstance*>{d, a, c, f, e}));
  EXPECT_FLOAT_EQ(a->x, 2.0f);
  EXPECT_FLOAT_EQ(c->x, 2.0f);
  for (CInstance* moved : {d, e, f}) EXPECT_FLOAT_EQ(moved->x, 1.0f);
}

// Motion leaves a position alone only when adding the speeds leaves it
// equal: speeds of -0 too, but a position that is not a number is set
// again (and its box marked for recomputation) by speeds of 0 as well.
TEST_F(StepWalks, MotionSetsAPositionAgainUnlessTheSpeedsLeaveItEqual) {
  ASSERT_TRUE(Load([](Writer& w) { w.AddObjt({MakeObject("obj", {})}); }));
  TestRoom room;
  const float nan = std::nanf("");
  const float inf = INFINITY;
  struct Case {
    float x, y, hspeed, vspeed;
    bool set;
  };
  const Case cases[] = {{3.0f, 4.0f, 0.0f, 0.0f, false}, {3.0f, 4.0f, -0.0f, -0.0f, false},
                        {-0.0f, 0.0f, 0.0f, -0.0f, false}, {3.0f, 4.0f, 0.5f, 0.0f, true},
                        {3.0f, 4.0f, 0.0f, -2.0f, true},  {nan, 4.0f, 0.0f, 0.0f, true},
                        {3.0f, nan, -0.0f, 0.0f, true},   {1e30f, 4.0f, 1.0f, 0.0f, false},
                        {nan, nan, 0.0f, 0.0f, true},     {-nan, 4.0f, 0.0f, 0.0f, true},
                        {inf, -inf, 0.0f, 0.0f, false},   {3.0f, -inf, 0.0f, 0.0f, false}};
  for (const Case& c : cases) {
    CInstance* instance = room.Create(0);
    instance->x = c.x;
    instance->y = c.y;
    instance->hspeed = c.hspeed;
    instance->vspeed = c.vspeed;
  }
  for (CInstance* instance = room.active.first; instance != nullptr; instance = instance->m_next)
    instance->m_bboxDirty = 0;
  Run_DoMotion(false);
  int32_t row = 0;
  for (CInstance* instance = room.active.first; instance != nullptr; instance = instance->m_next, ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(instance->m_bboxDirty, cases[row].set ? 1 : 0);
  }
  EXPECT_EQ(row, static_cast<int32_t>(std::size(cases)));
}

// The previous position and path position, and the image index after the
// image speed, are the values they come from bit for bit: the signs of
// zeros and the payloads of NaNs too, whatever they held before.
TEST_F(StepWalks, ThePreviousPositionAndTheImageIndexTakeTheirValuesBitForBit) {
  ASSERT_TRUE(Load([](Writer& w) { w.AddObjt({MakeObject("obj", {})}); }));
  TestRoom room;
  const auto bits = [](float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
  };
  const auto nanWith = [](uint32_t payload) {
    const uint32_t word = 0x7fc00000u | payload;
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
  };
  struct Case {
    float now, before;  // x, y and the path position; their previous values
    float index, speed;
  };
  const Case cases[] = {{-0.0f, 0.0f, -0.0f, 0.0f},        {0.0f, -0.0f, 0.0f, -0.0f},
                        {nanWith(1), nanWith(2), -0.0f, -0.0f}, {3.0f, 3.0f, 0.0f, 0.0f},
                        {3.0f, -3.0f, -0.0f, 0.0f}};
  for (const Case& c : cases) {
    CInstance* instance = room.Create(0);
    instance->x = instance->y = instance->path_position = c.now;
    instance->xprevious = instance->yprevious = instance->path_positionprevious = c.before;
    instance->image_index = c.index;
    instance->image_speed = c.speed;
  }
  Run_GameStep();
  int32_t row = 0;
  for (CInstance* instance = room.active.first; instance != nullptr; instance = instance->m_next, ++row) {
    SCOPED_TRACE(row);
    const Case& c = cases[row];
    EXPECT_EQ(bits(instance->xprevious), bits(c.now));
    EXPECT_EQ(bits(instance->yprevious), bits(c.now));
    EXPECT_EQ(bits(instance->path_positionprevious), bits(c.now));
    EXPECT_EQ(bits(instance->image_index), bits(c.index + c.speed));
  }
  EXPECT_EQ(row, static_cast<int32_t>(std::size(cases)));
}

// Destroyed in the step: still moved by the motion stage, skipped by the
// end step, gone once the step is over; another destroyed in the end step
// goes with it.
TEST_F(StepWalks, DestroyedInstancesLeaveAfterTheEndStep) {
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddObjt({MakeObject("obj", {{EVENT_STEP, EV_STEP_NORMAL, 1}, {EVENT_STEP, EV_STEP_END, 2}})});
  }));
  TestRoom room;
  CInstance* inStep = room.Create(0);
  inStep->hspeed = 3.0f;
  CInstance* inEnd = room.Create(0);
  CInstance* kept = room.Create(0);
  const int32_t stepId = inStep->id, endId = inEnd->id;
  float movedTo = -1.0f;
  On(1, [&](CInstance* self, CInstance*) {
    if (self == inStep) Run_MarkDead(self);
  });
  On(2, [&](CInstance* self, CInstance*) {
    if (self == inEnd) {
      movedTo = inStep->x;
      Run_MarkDead(self);
    }
  });
  Run_GameStep();
  EXPECT_EQ(RowsWithIds(), (std::vector<std::string>{"1@" + std::to_string(stepId), "1@" + std::to_string(endId),
                                                     "1@" + std::to_string(kept->id), "2@" + std::to_string(endId),
                                                     "2@" + std::to_string(kept->id)}));
  EXPECT_FLOAT_EQ(movedTo, 3.0f);
  EXPECT_EQ(Instance_FindById(stepId), nullptr);
  EXPECT_EQ(Instance_FindById(endId), nullptr);
  EXPECT_EQ(room.active.count, 1);
  EXPECT_EQ(room.active.first, kept);
}

// The destroy mark reaches an instance of the room in other ways than a
// destroy: a copy of a marked instance, a saved record that carries the
// mark, a marked instance coming back from deactivation. Each is removed at
// the end of the step that follows, one way at a time, after a step that
// had nothing to remove.
TEST_F(StepWalks, InstancesMarkedAnyWayLeaveAtTheEndOfTheStep) {
  ASSERT_TRUE(Load([](Writer& w) { w.AddObjt({MakeObject("obj", {{EVENT_STEP, EV_STEP_NORMAL, 1}})}); }));
  TestRoom room;
  CInstance* kept = room.Create(0);
  // Marked outside the room: its record and its copies carry the mark.
  CInstance outside(0, 0, 99, 0, false);
  Run_MarkDead(&outside);
  FakeBuffer record;
  outside.Serialise(&record);
  auto leavesWithTheStep = [&](CInstance* marked) {
    EXPECT_EQ(room.active.count + room.deactivated.count, 2);
    EXPECT_EQ(marked->m_marked, 1);
    Run_GameStep();
    EXPECT_EQ(room.active.count, 1);
    EXPECT_EQ(room.active.first, kept);
    EXPECT_EQ(room.deactivated.count, 0);
  };
  Run_GameStep();

  CInstance* copy = room.Create(0);
  const int32_t copyId = copy->id;
  copy->AssignFrom(&outside, false);
  copy->id = copyId;  // as instance_copy keeps it
  leavesWithTheStep(copy);

  Run_GameStep();
  auto* loaded = new CInstance(0, 0, 0, 0, false);
  ASSERT_TRUE(loaded->Deserialise(&record, true));
  InstanceList_InsertByDepth(&room.active, loaded);
  g_InstanceHash.Insert(loaded->id, loaded);
  leavesWithTheStep(loaded);

  // Marked while deactivated: out of the walk's reach until it is back.
  CInstance* asleep = room.Create(0);
  asleep->SetDeactivated(true);
  Run_QueueActivation();
  Run_GameStep();
  ASSERT_EQ(room.deactivated.first, asleep);
  Run_MarkDead(asleep);
  Run_GameStep();
  ASSERT_EQ(room.deactivated.first, asleep);
  asleep->SetDeactivated(false);
  Run_QueueActivation();
  leavesWithTheStep(asleep);
}

}  // namespace
