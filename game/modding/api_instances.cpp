// The mods' questions about instances and objects.
#include <string>

#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "modding/api_support.h"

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
