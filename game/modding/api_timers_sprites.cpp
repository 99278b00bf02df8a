// The mods' timers (one obj_alarm per function name) and their sprites:
// replacing a sprite's frames with an image file, or adding a new sprite
// from one. Image files are read only from inside the mod's own folder.
#include <string>

#include "builtins/direct_calls.h"
#include "core/vm/vm_exec.h"
#include "framework/file_inside.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "modding/bridge.h"
#include "storage/value_compare.h"

using game::Arg;
using game::Value;

namespace {

bool SameValue(const SValue* a, const SValue* b) { return Value_Compare(a, b, g_MathEpsilon) == 0; }

// The timers whose function equals the name (every timer for null).
void StopTimers(CInstance* self, CInstance* other, const SValue* func) {
  if (!Direct_InstanceExists(self, other, game::obj::obj_alarm)) return;
  game::With(self, other, game::obj::obj_alarm, [&] {
    if (func == nullptr || SameValue(game::Slot(self, game::iv::func), func)) {
      Direct_InstanceDestroy(self, other, 0, nullptr);
    }
  });
}

// The file a mod names, inside the mod's folder; "" (after telling the mod
// why) when the name is no relative path below that folder: an absolute
// path, a drive letter, a ".." part or a link could reach any file of the
// machine.
std::string ModFile(CInstance* self, CInstance* other, const SValue* name) {
  const std::string path = game::TextOf(name);
  const char* problem = nullptr;
  if (Value_Kind(name) != VALUE_STRING || path.empty()) {
    problem = "a sprite file must be named by a path inside the mod's folder";
  } else if (path[0] == '/' || path[0] == '\\' || path.find(':') != std::string::npos) {
    problem = "a sprite file must not be named by an absolute path or a drive";
  } else if (modding::ModFolder().empty()) {
    problem = "sprite files are read from the mod's folder, and no mod file was found";
  } else {
    size_t start = 0;
    while (start <= path.size()) {
      const size_t end = path.find_first_of("/\\", start);
      const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (part == "..") {
        problem = "a sprite file must not be named with \"..\"";
        break;
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  std::string full = modding::ModFolder() + path;
  for (char& c : full) {
    if (c == '\\') c = '/';
  }
  if (problem == nullptr) {
    // A link inside the folder may point anywhere: the file must lie inside
    // the folder once every link is followed, and that is the path read. A
    // name that finds no file is passed on and gives no sprite.
    std::string resolved;
    switch (game::ResolveInside(modding::ModFolder(), full, &resolved)) {
      case game::Placement::Missing: break;
      case game::Placement::Inside: full = resolved; break;
      case game::Placement::Outside: problem = "a sprite file must lie inside the mod's folder"; break;
    }
  }
  if (problem != nullptr) {
    Value text(std::string(problem) + ": " + path), ignored;
    game::Call(self, other, ignored.get(), game::fn::lua_show_error, {text.get()});
    return std::string();
  }
  return full;
}

}  // namespace

// lua_alarm_set(function, delay): a new timer for the function, replacing
// any it had. The timer's instance counts against the instances a callback
// may create; past that bound the call changes nothing.
SValue* vdl_Script_lua_alarm_set(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_alarm_set");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  if (!modding::CountCreation(self, other)) return result;
  StopTimers(self, other, Arg(argc, args, 0));
  VD_LINE(2);
  const int32_t timer = Direct_InstanceCreate(0.0f, 0.0f, game::obj::obj_alarm);
  game::With(self, other, timer, [&] {
    game::Assign(game::Slot(self, game::iv::func), Arg(argc, args, 0));
    game::Assign(game::Slot(self, game::iv::delay), Arg(argc, args, 1));
  });
  return result;
}

// lua_alarm_stop(function): removes the function's timer.
SValue* vdl_Script_lua_alarm_stop(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_alarm_stop");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  StopTimers(self, other, Arg(argc, args, 0));
  return result;
}

// lua_alarm_stop_all(): removes every timer.
SValue* vdl_Script_lua_alarm_stop_all(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  (void)argc;
  (void)args;
  VD_FRAME("vdl_Script_lua_alarm_stop_all");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  StopTimers(self, other, nullptr);
  return result;
}

// lua_alarm_get(function): the delay the function's timer was set with
// (still after it fired), 0 when it has none.
SValue* vdl_Script_lua_alarm_get(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_alarm_get");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  if (!Direct_InstanceExists(self, other, game::obj::obj_alarm)) return result;
  const SValue* func = Arg(argc, args, 0);
  game::With(self, other, game::obj::obj_alarm, [&] {
    if (SameValue(game::Slot(self, game::iv::func), func)) game::Assign(result, game::Slot(self, game::iv::delay));
  });
  return result;
}

// lua_sprite_replace(sprite, file, frames, remove background, x origin,
// y origin): the sprite's frames from the mod's image file. A sprite added
// at run time goes by its whole "__newsprite" name, one of the game's
// without "spr_"; a name that finds no sprite changes nothing.
SValue* vdl_Script_lua_sprite_replace(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_sprite_replace");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  const std::string name = game::TextOf(Arg(argc, args, 0));
  Value lookup(name.find("__newsprite") != std::string::npos ? name : "spr_" + name);
  Value sprite(-1.0);
  game::Call(self, other, sprite.get(), game::fn::asset_get_index, {lookup.get()});
  VD_LINE(2);
  const std::string file = ModFile(self, other, Arg(argc, args, 1));
  if (file.empty()) return result;
  Value path(file), smooth(0.0), replaced;
  game::Call(self, other, replaced.get(), game::fn::sprite_replace,
             {sprite.get(), path.get(), Arg(argc, args, 2), Arg(argc, args, 3), smooth.get(), Arg(argc, args, 4),
              Arg(argc, args, 5)});
  return result;
}

// lua_sprite_add(file, frames, remove background, x origin, y origin): a
// new sprite from the mod's image file; its name ("__newsprite" and its
// index), or "<undefined>" when the file gives no sprite.
SValue* vdl_Script_lua_sprite_add(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_sprite_add");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  const std::string file = ModFile(self, other, Arg(argc, args, 0));
  Value sprite(-1.0);
  if (!file.empty()) {
    Value path(file), smooth(0.0);
    game::Call(self, other, sprite.get(), game::fn::sprite_add,
               {path.get(), Arg(argc, args, 1), Arg(argc, args, 2), smooth.get(), Arg(argc, args, 3),
                Arg(argc, args, 4)});
  }
  VD_LINE(2);
  game::Call(self, other, result, game::fn::sprite_get_name, {sprite.get()});
  return result;
}
