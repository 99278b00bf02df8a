// The mods' instance API: creating, finding, counting, moving and
// destroying instances by object name or target, the object name of an
// instance, the hero, and listing and defeating the enemies.
#include <cmath>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/instance_lists.h"
#include "core/vm/vm_exec.h"

#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "modding/api_support.h"
#include "modding/bridge.h"

using game::Arg;
using game::Value;

// lua_object_get(instance): the name of the instance's object without its
// "obj_" prefix; "" for a target that names no live instance.
SValue* vdl_Script_lua_object_get(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_object_get");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  CInstance* instance = modding::TargetInstance(self, other, Arg(argc, args, 0));
  std::string name;
  if (instance != nullptr) {
    Value object(static_cast<double>(instance->object_index));
    Value full;
    game::Call(self, other, full.get(), game::fn::object_get_name, {object.get()});
    name = full.Text();
    name.erase(0, name.size() < 4 ? name.size() : 4);
  }
  Value text(name);
  game::Assign(result, text.get());
  return result;
}

namespace {

bool IsNumber(const SValue* value) {
  const int kind = Value_Kind(value);
  return kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64;
}

// The instances a target selects, gathered before any is acted on: a name
// (a string) the live instances of exactly that object, a number the
// instances a with block over it visits. Anything else (nil, a table)
// selects nothing, rather than reading as 0, the root object, and so
// every object of the level.
std::vector<int32_t> Selected(CInstance* self, CInstance* other, const SValue* target) {
  std::vector<int32_t> ids;
  if (Value_Kind(target) == VALUE_STRING) {
    modding::WalkExact(self, other, modding::NameToObject(self, other, target), [&](CInstance* instance) {
      ids.push_back(instance->id);
      return true;
    });
    return ids;
  }
  int32_t selected = 0;
  if (!modding::TargetNumber(target, &selected)) return ids;
  game::With(self, other, selected, [&] { ids.push_back(self->id); });
  return ids;
}

// Each selected instance that is still alive as self, the caller as other.
template <typename Body>
void ForSelected(CInstance* self, CInstance* other, const SValue* target, Body body) {
  for (int32_t id : Selected(self, other, target)) {
    game::With(self, other, id, [&] { body(self, other); });
  }
}

// The ids of every live instance of the object and its descendants, each in
// decimal followed by one space.
std::string IdList(CInstance* self, CInstance* other, int32_t object) {
  std::string text;
  if (object < 0) return text;
  for (int32_t i = 0; i < Direct_InstanceNumber(self, other, object); ++i) {
    const double found = game::CallNumbers(self, other, game::fn::instance_find,
                                           {static_cast<double>(object), static_cast<double>(i)}, -4.0);
    text += std::to_string(static_cast<long long>(found)) + " ";
  }
  return text;
}

SValue* SetText(SValue* result, const std::string& text) {
  Value value(text);
  game::Assign(result, value.get());
  return result;
}

}  // namespace

namespace {

int s_callDepth = 0;
int64_t s_created = 0;
bool s_refusalTold = false;

int64_t CreationLimit() { return modding::LimitSetting("VD_MOD_CREATIONS", 5'000); }

}  // namespace

modding::ModCallScope::ModCallScope() {
  if (s_callDepth++ == 0) {
    s_created = 0;
    s_refusalTold = false;
  }
}

modding::ModCallScope::~ModCallScope() { --s_callDepth; }

bool modding::CountCreation(CInstance* self, CInstance* other) {
  if (s_callDepth == 0) return true;
  const int64_t limit = CreationLimit();
  if (s_created < limit) {
    ++s_created;
    return true;
  }
  if (!s_refusalTold) {
    s_refusalTold = true;
    Value text("mod code created more than " + std::to_string(limit) +
               " instances in one callback; no more are created until its next one"),
        ignored;
    game::Call(self, other, ignored.get(), game::fn::lua_show_error, {text.get()});
  }
  return false;
}

// lua_instance_create(name, x, y): a new instance of the named object
// through instance_create_ext (so the mods hear of it at the next alarm
// stage); -1, with nothing reported, when the name reaches no object, or
// when the callback has created as many as it may. The caller's `inst`, which instance_create_ext
// fills, stays as it was.
SValue* vdl_Script_lua_instance_create(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_instance_create");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  if (!modding::CountCreation(self, other)) {
    game::SetResultReal(result, -1.0);
    return result;
  }
  const int32_t found = modding::NameToObject(self, other, Arg(argc, args, 0));
  if (found < 0) {
    // The runner would refuse the creation with an error report, which in a
    // mod's request is the mod's error; the mod is told -1 instead.
    game::SetResultReal(result, -1.0);
    return result;
  }
  Value object(static_cast<double>(found));
  Value kept(game::Slot(self, game::iv::inst));
  game::CallScript(game::code::instance_create_ext, self, other, result,
                   {Arg(argc, args, 1), Arg(argc, args, 2), object.get()});
  game::Assign(game::Slot(self, game::iv::inst), kept.get());
  return result;
}

// lua_instance_destroy(target): destroys what the target selects, with
// destroy events; a stale target destroys nothing.
SValue* vdl_Script_lua_instance_destroy(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_instance_destroy");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  ForSelected(self, other, Arg(argc, args, 0),
              [](CInstance* instance, CInstance* opener) { Direct_InstanceDestroy(instance, opener, 0, nullptr); });
  return result;
}

// lua_instance_number(name): the live instances of exactly that object.
SValue* vdl_Script_lua_instance_number(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_instance_number");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  int32_t count = 0;
  if (Value_Kind(Arg(argc, args, 0)) == VALUE_STRING) {
    modding::WalkExact(self, other, modding::NameToObject(self, other, Arg(argc, args, 0)), [&](CInstance*) {
      ++count;
      return true;
    });
  }
  game::SetResultReal(result, count);
  return result;
}

// lua_instance_get(x, y): the first instance of any object whose collision
// area holds the point, or noone.
SValue* vdl_Script_lua_instance_get(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_instance_get");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  Value all(-3.0);
  game::Call(self, other, result, game::fn::instance_position, {Arg(argc, args, 0), Arg(argc, args, 1), all.get()});
  return result;
}

// lua_instance_get_all_string(name): the id list of the named object's
// instances, its descendants' included.
SValue* vdl_Script_lua_instance_get_all_string(CInstance* self, CInstance* other, SValue* result, int argc,
                                               SValue** args) {
  VD_FRAME("vdl_Script_lua_instance_get_all_string");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  return SetText(result, IdList(self, other, modding::NameToObject(self, other, Arg(argc, args, 0))));
}

// lua_instance_exists(target): 1 when a name has a live instance of exactly
// that object, or another target names a live instance; else 0.
SValue* vdl_Script_lua_instance_exists(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_instance_exists");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  const SValue* target = Arg(argc, args, 0);
  bool found = false;
  if (Value_Kind(target) == VALUE_STRING) {
    modding::WalkExact(self, other, modding::NameToObject(self, other, target), [&](CInstance*) {
      found = true;
      return false;
    });
  } else if (int32_t selected = 0; modding::TargetNumber(target, &selected)) {
    found = Direct_InstanceExists(self, other, selected);
  }
  game::SetResultReal(result, found ? 1.0 : 0.0);
  return result;
}

// lua_instance_add_motion(target, direction, speed): motion_add on each
// instance the target selects.
SValue* vdl_Script_lua_instance_add_motion(CInstance* self, CInstance* other, SValue* result, int argc,
                                           SValue** args) {
  VD_FRAME("vdl_Script_lua_instance_add_motion");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  ForSelected(self, other, Arg(argc, args, 0), [&](CInstance* instance, CInstance* opener) {
    Value ignored;
    game::Call(instance, opener, ignored.get(), game::fn::motion_add, {Arg(argc, args, 1), Arg(argc, args, 2)});
  });
  return result;
}

// lua_player_instance(): the first hero instance, or noone.
SValue* vdl_Script_lua_player_instance(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  (void)argc;
  (void)args;
  VD_FRAME("vdl_Script_lua_player_instance");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  game::SetResultReal(result, game::CallNumbers(self, other, game::fn::instance_find,
                                                {static_cast<double>(game::obj::obj_player), 0.0}, -4.0));
  return result;
}

// lua_enemy_get_all_string(): the id list of the walking enemies, then of
// the physics enemies.
SValue* vdl_Script_lua_enemy_get_all_string(CInstance* self, CInstance* other, SValue* result, int argc,
                                            SValue** args) {
  (void)argc;
  (void)args;
  VD_FRAME("vdl_Script_lua_enemy_get_all_string");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  return SetText(result, IdList(self, other, game::obj::obj_enemyparent) +
                             IdList(self, other, game::obj::obj_enemyparent_physics));
}

// lua_enemy_kill(enemy, mode): mode 0 defeats the enemy (user event 1),
// 1 hits it as a projectile would (user event 2), 2 stomps it (user event
// 0), with the enemy as self and the caller as other. Other modes, other
// instances and a stale target do nothing.
SValue* vdl_Script_lua_enemy_kill(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_enemy_kill");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  CInstance* enemy = modding::TargetInstance(self, other, Arg(argc, args, 0));
  if (enemy == nullptr) return result;
  Value object(static_cast<double>(enemy->object_index));
  auto descends = [&](int32_t family) {
    Value parent(static_cast<double>(family)), is;
    game::Call(self, other, is.get(), game::fn::object_is_ancestor, {object.get(), parent.get()});
    return is.Real() > 0.5;
  };
  if (!descends(game::obj::obj_enemyparent) && !descends(game::obj::obj_enemyparent_physics)) return result;
  const SValue* mode = Arg(argc, args, 1);
  if (!IsNumber(mode)) return result;
  static constexpr struct {
    double mode;
    double event;
  } kModes[] = {{0, 1}, {1, 2}, {2, 0}};
  const double given = Value_ToReal(const_cast<SValue*>(mode));
  for (const auto& row : kModes) {
    if (std::fabs(given - row.mode) > g_MathEpsilon) continue;
    VD_LINE(3);
    int32_t selected = 0;
    modding::TargetNumber(Arg(argc, args, 0), &selected);
    game::With(self, other, selected, [&] {
      Value event(row.event), ignored;
      game::Call(self, other, ignored.get(), game::fn::event_user, {event.get()});
    });
    break;
  }
  return result;
}
