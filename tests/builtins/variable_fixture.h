// The built-in variable table as the runner makes it, over a real room
// (the current room) and the fake game world's objects, sprites and
// physics; instances made here are in no room list unless placed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../core/vm_harness.h"
#include "builtin_fixture.h"
#include "builtins/builtin_variables.h"
#include "core/instance.h"
#include "core/variables.h"
#include "data/room.h"
#include "support/fake_game_world.h"
#include "support/value_builders.h"

class VariableTest : public BuiltinTest {
 protected:
  VariableTest() {
    Variable_BuiltIn_Init();
    Run_CurrentRoom = &room;
  }
  ~VariableTest() override {
    while (room.m_active.first != nullptr) InstanceList_Unlink(&room.m_active, room.m_active.first);
    m_instances.clear();
    Run_CurrentRoom = nullptr;
    Variable_BuiltIn_Clear();
  }

  // An instance of the object (ids from 100001); placed: in the room's list.
  CInstance* Make(int32_t objectIndex = 0, bool placed = false) {
    m_instances.push_back(
        std::make_unique<CInstance>(0.0f, 0.0f, 100001 + static_cast<int32_t>(m_instances.size()), objectIndex, false));
    CInstance* instance = m_instances.back().get();
    if (placed) InstanceList_InsertByDepth(&room.m_active, instance);
    return instance;
  }

  static int32_t Id(const char* name) {
    const int32_t id = Variable_BuiltIn_Find(name);
    EXPECT_GE(id, 0) << name << " is not registered";
    return id;
  }
  // The variable read on the instance as VMDescribe gives it, or "failed".
  static std::string Get(const char* name, CInstance* on = nullptr, int32_t index = ARRAY_INDEX_WHOLE) {
    TestValue out;
    if (!Variable_GetValue(on, Id(name), index, out.get())) return "failed";
    return VMDescribe(out.value);
  }
  // Assigns the value (freed afterwards); the setter's answer.
  static bool Set(const char* name, SValue value, CInstance* on = nullptr, int32_t index = ARRAY_INDEX_WHOLE) {
    const bool ok = Variable_SetValue(on, Id(name), index, &value);
    Value_Free(&value);
    return ok;
  }

  FakeGameWorld world;
  CRoom room;

 private:
  std::vector<std::unique_ptr<CInstance>> m_instances;
};
