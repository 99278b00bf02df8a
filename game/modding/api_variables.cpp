// The mods' access to instance variables: a guard in front of the generic
// variable read and write that refuses the names a mod must not touch and
// shows resource indexes as names without their "obj_" / "spr_" prefixes.
// A target that names no live instance reads as 0 and writes nothing.
#include <string>

#include <cmath>

#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "modding/api_support.h"

using game::Arg;
using game::Value;

namespace {

enum class Key { kOther, kRefused, kObjectName, kSpriteName, kMaskName };

struct Guard {
  const char* name;
  Key key;
  const char* refusal;  // for every refused key, and for writes of object_name
};

// Tested in this order; the first match decides.
constexpr Guard kGuards[] = {
    {"persistent", Key::kRefused, "You're not allowed to change the persistency of in-game objects."},
    {"depth", Key::kRefused, "You're not allowed to access depth directly."},
    {"alarm", Key::kRefused, "Nice try, loser. You're not allowed to mess with the alarms."},
    {"object_index", Key::kRefused, "object_index variable does not work with OmbrelLua. Try object_name."},
    {"sprite_index", Key::kRefused, "sprite_index variable does not work with OmbrelLua. Try sprite_name."},
    {"mask_index", Key::kRefused, "mask_index variable does not work with OmbrelLua. Try mask_name."},
    {"object_name", Key::kObjectName, "object_name is a read only variable."},
    {"sprite_name", Key::kSpriteName, nullptr},
    {"mask_name", Key::kMaskName, nullptr},
};

const Guard* GuardOf(const SValue* key) {
  if (Value_Kind(key) != VALUE_STRING) return nullptr;
  const std::string text = game::TextOf(key);
  for (const Guard& guard : kGuards) {
    if (text == guard.name) return &guard;
  }
  return nullptr;
}

void Refuse(CInstance* self, CInstance* other, const char* message) {
  Value text(message);
  Value ignored;
  game::Call(self, other, ignored.get(), game::fn::lua_show_error, {text.get()});
}

constexpr const char kAddedSprite[] = "__newsprite";

// sprite_index or mask_index of the instance as a mod's name: "" for none,
// a sprite added at run time by its whole name, else without "spr_".
std::string SpriteName(CInstance* self, CInstance* other, CInstance* instance, int32_t builtin) {
  const double index = game::BuiltinReal(instance, builtin);
  if (std::abs(index + 1.0) <= g_MathEpsilon) return "";
  Value sprite(index), name;
  game::Call(self, other, name.get(), game::fn::sprite_get_name, {sprite.get()});
  std::string text = name.Text();
  if (text.find(kAddedSprite) != std::string::npos) return text;
  return text.erase(0, text.size() < 4 ? text.size() : 4);
}

// A mod's sprite name as a sprite index: "" none, else the resource.
double SpriteIndex(CInstance* self, CInstance* other, const SValue* value) {
  const std::string text = game::TextOf(value);
  if (Value_Kind(value) == VALUE_STRING && text.empty()) return -1.0;
  Value name(text.find(kAddedSprite) != std::string::npos ? text : "spr_" + text);
  Value index(-1.0);
  game::Call(self, other, index.get(), game::fn::asset_get_index, {name.get()});
  return index.Real();
}

// Why a value cannot be written under the key, or null: a table or a
// function (an array on this side) has no place among the game's
// variables, and a built-in variable holds a finite number.
const char* RefusedValue(const SValue* key, const SValue* value) {
  if (value == nullptr) return nullptr;
  if (Value_Kind(value) == VALUE_ARRAY) return "var_set: a table or a function cannot be stored in a game variable";
  if (Value_Kind(key) != VALUE_STRING || Variable_BuiltIn_Find(game::TextOf(key).c_str()) < 0) return nullptr;
  const int kind = Value_Kind(value);
  const bool number = kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64;
  if (!number || !std::isfinite(Value_ToReal(const_cast<SValue*>(value)))) {
    return "var_set: the game's built-in variables take a finite number";
  }
  return nullptr;
}

}  // namespace

// lua_var_get(instance, key): the variable of the instance, or the name of
// its object, sprite or mask; 0 after a refusal, -4 for an object name.
SValue* vdl_Script_lua_var_get(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_var_get");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  SValue* target = Arg(argc, args, 0);
  SValue* key = Arg(argc, args, 1);
  const Guard* guard = GuardOf(key);
  if (guard != nullptr && guard->key == Key::kRefused) {
    Refuse(self, other, guard->refusal);
    return result;
  }
  if (guard != nullptr && guard->key == Key::kObjectName) {
    SValue* object_args[] = {target};
    return vdl_Script_lua_object_get(self, other, result, 1, object_args);
  }
  if (guard == nullptr && Value_Kind(target) == VALUE_STRING) {
    game::SetResultReal(result, -4.0);
    return result;
  }
  CInstance* instance = modding::TargetInstance(self, other, target);
  if (guard != nullptr) {
    const int32_t builtin = guard->key == Key::kSpriteName ? game::bv::sprite_index : game::bv::mask_index;
    Value name(instance != nullptr ? SpriteName(self, other, instance, builtin) : std::string());
    game::Assign(result, name.get());
    return result;
  }
  if (instance == nullptr) return result;
  VD_LINE(2);
  Value id(static_cast<double>(instance->id));
  game::Call(self, other, result, game::fn::variable_instance_get, {id.get(), key});
  return result;
}

// lua_var_set(instance, key, value): writes the variable of the instance,
// or of every instance of exactly the named object; sprite_name and
// mask_name write every instance the target stands for. Gives 0.
SValue* vdl_Script_lua_var_set(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_var_set");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  SValue* target = Arg(argc, args, 0);
  SValue* key = Arg(argc, args, 1);
  SValue* value = Arg(argc, args, 2);
  const Guard* guard = GuardOf(key);
  if (guard != nullptr && guard->refusal != nullptr) {
    Refuse(self, other, guard->refusal);
    return result;
  }
  if (const char* refusal = RefusedValue(key, value)) {
    Refuse(self, other, refusal);
    return result;
  }
  Value ignored;
  if (guard != nullptr) {
    const int32_t builtin = guard->key == Key::kSpriteName ? game::bv::sprite_index : game::bv::mask_index;
    const double index = SpriteIndex(self, other, value);
    auto write = [&](CInstance* instance) {
      game::WriteBuiltin(instance, builtin, ARRAY_INDEX_WHOLE, index);
      return true;
    };
    if (Value_Kind(target) == VALUE_STRING) {
      modding::WalkExact(self, other, modding::NameToObject(self, other, target), write);
    } else if (int32_t selected = 0; modding::TargetNumber(target, &selected)) {
      game::With(self, other, selected, [&] { write(self); });
    }
    return result;
  }
  if (Value_Kind(target) == VALUE_STRING) {
    VD_LINE(2);
    modding::WalkExact(self, other, modding::NameToObject(self, other, target), [&](CInstance* instance) {
      Value id(static_cast<double>(instance->id));
      game::Call(self, other, ignored.get(), game::fn::variable_instance_set, {id.get(), key, value});
      return true;
    });
    return result;
  }
  CInstance* instance = modding::TargetInstance(self, other, target);
  if (instance == nullptr) return result;
  VD_LINE(3);
  Value id(static_cast<double>(instance->id));
  game::Call(self, other, ignored.get(), game::fn::variable_instance_set, {id.get(), key, value});
  return result;
}
