// The game the instance, room and tile built-in tests run in: a
// writer-built image with a 16 x 16 box sprite, one background, objects
// with a parent and with events, and two rooms; the instance, room, game
// and tile rows registered; built-ins called by name as compiled code calls
// them. Error_Show texts land in `errors` ("fatal: " first for a fatal one),
// runtime error reports in `runtime`, the runner log in `log`. Instances
// have one variable slot, "hp".
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "call_values.h"
#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "run/step_fixture.h"
#include "support/console_capture.h"
#include "support/fake_error_report.h"

enum : int32_t {
  kObjParent = 0,  // sprite box; create 1, destroy 2, clean-up 3, pre-create 4, step 5
  kObjChild = 1,   // child of obj_parent, inheriting its events
  kObjOther = 2,   // sprite box; create 6, destroy 7
  kObjBare = 3,    // no sprite, no events
};

enum : int {
  kRowCreate = 1,
  kRowDestroy = 2,
  kRowCleanUp = 3,
  kRowPreCreate = 4,
  kRowStep = 5,
  kRowOtherCreate = 6,
  kRowOtherDestroy = 7,
};

class GameBuiltins : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    roomOrder = {0, 1};
    ASSERT_TRUE(Load(&WriteGame));
    Function_FreeAll();
    Game_InitFunctions();
    Graphic_InitFunctions();
    Misc_AddGameSpeedFunctions();
  }
  void TearDown() override {
    Function_FreeAll();
    StepTest::TearDown();
  }

  static void WriteGame(gamedata::Writer& w) {
    gamedata::Sprite box;
    box.name = "spr_box";
    box.width = box.height = 16;
    box.bbox_right = box.bbox_bottom = 15;
    box.frames = {gamedata::Label{}};
    w.AddSprt({box});
    gamedata::Background background;
    background.name = "bg_tiles";
    w.AddBgnd({background});
    gamedata::Object parent = MakeObject("obj_parent", {{EVENT_CREATE, 0, kRowCreate},
                                                        {EVENT_DESTROY, 0, kRowDestroy},
                                                        {EVENT_CLEANUP, 0, kRowCleanUp},
                                                        {EVENT_PRECREATE, 0, kRowPreCreate},
                                                        {EVENT_STEP, 0, kRowStep}});
    gamedata::Object child = MakeObject("obj_child", {}, kObjParent);
    gamedata::Object other =
        MakeObject("obj_other", {{EVENT_CREATE, 0, kRowOtherCreate}, {EVENT_DESTROY, 0, kRowOtherDestroy}});
    parent.sprite = child.sprite = other.sprite = 0;
    w.AddObjt({parent, child, other, MakeObject("obj_bare", {})});
    gamedata::Room first;
    first.name = "rm_first";
    first.instances = {{10, 10, kObjParent, 100001}};
    gamedata::Room last;
    last.name = "rm_last";
    w.AddRoom({first, last});
    // One instance variable, "hp".
    gamedata::Variables variables;
    variables.instances = 1;
    variables.entries = {{"hp", -1, 0, {}}};
    w.AddVari(variables);
  }

  // The built-in by name with self (and other) into the result.
  void CallInto(SValue* result, CInstance* self, const char* name, std::vector<SValue> args, CInstance* other) {
    CallBuiltinInto(result, self, other, name, std::move(args));
  }
  // The result described.
  std::string Call(CInstance* self, const char* name, std::vector<SValue> args = {}, CInstance* other = nullptr) {
    TestValue result;
    CallInto(result.get(), self, name, std::move(args), other);
    return Describe(result.get());
  }
  // A number result (NaN for any other kind).
  double Number(CInstance* self, const char* name, std::vector<SValue> args = {}) {
    TestValue result;
    CallInto(result.get(), self, name, std::move(args), nullptr);
    return Value_Kind(result.get()) == VALUE_REAL ? result.value.real : NAN;
  }

  // The rows run so far for the instance.
  std::vector<int> RowsOf(const CInstance* instance) const {
    std::vector<int> rows;
    for (const LoggedEvent& e : s_log)
      if (e.self == instance->id) rows.push_back(e.row);
    return rows;
  }

  FakeErrorReport runtime;
  test_support::ConsoleCapture log;  // the runner log
};
