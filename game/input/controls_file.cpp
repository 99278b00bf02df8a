// The controls file: one line of JSON naming every input with its key and
// gamepad button,
//   {"input": { "keyboard": {"up":38},"gamepad": {"up":32781}}}
// with an empty JSON string for a missing binding, optionally scrambled
// byte by byte with a caller's key. The loader creates the inputs the file
// names and rebinds those that exist; the k-th gamepad value belongs to the
// k-th keyboard name.
//
// As the game's scripts do, the writer and the reader keep their working
// values (_json_string, _map, _key, _val) in the calling instance.
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/builtin_registry.h"
#include "game_entries.h"
#include "input/ex_input.h"
#include "storage/ds_map.h"
#include "storage/ds_tables.h"
#include "storage/load_save.h"

using namespace ex_input;
namespace fn = game::fn;
namespace iv = game::iv;

namespace {

constexpr int32_t kU8 = 1;      // buffer_u8
constexpr int32_t kString = 11; // buffer_string

void Keep(CInstance* self, int32_t slot, const SValue* value) {
  if (self != nullptr) Assign(game::Slot(self, slot), value);
}

// A key takes effect unless it is the empty string.
bool KeyTakesEffect(const SValue* key) { return !IsText(key, ""); }

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static const char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

// A binding as the file holds it: the marker as the empty string, another
// text as a JSON string, a number as `string` renders it.
std::string BindingText(const Ctx& ctx, const SValue* value) {
  if (IsUnbound(value)) return "\"\"";
  if (Value_Kind(value) == VALUE_STRING) return JsonString(Text(ctx, value));
  return Text(ctx, value);
}

std::string TrimCommas(const Ctx& ctx, const std::string& text) {
  Val result(0.0), in(text), set(",");
  SValue* args[] = {in.get(), set.get()};
  vdl_Script_ex_input_string_trim_right(ctx.self, ctx.other, result.get(), 2, args);
  return Text(ctx, result);
}

// Scrambles the buffer's bytes from its start with the key: the character
// positions cycle 2, 3, ..., length, 1, 2, ... (always 1 for a one-character
// key); encoding adds the character's code to each byte, decoding takes it
// away, both modulo 256.
void Scramble(const Ctx& ctx, const SValue* buffer, const SValue* key, bool decode) {
  const double length = Num(Fn(ctx, fn::string_length, {key}));
  const Val u8(kU8), relative(1);
  const Val back(-Num(Fn(ctx, fn::buffer_sizeof, {u8})));
  int32_t write = -1;
  Function_ResolveName("buffer_write", &write);
  double position = 1;
  while (Num(Fn(ctx, fn::buffer_tell, {buffer})) < Num(Fn(ctx, fn::buffer_get_size, {buffer}))) {
    position = position >= length ? 1 : position + 1;
    const Val character = Fn(ctx, fn::string_char_at, {key, Val(position)});
    const int32_t c = Direct_Ord(Value_GetText(character));
    const int32_t b = Value_ToInt32(Fn(ctx, fn::buffer_read, {buffer, u8}).get());
    Fn(ctx, fn::buffer_seek, {buffer, relative, back});
    const int32_t out = decode ? (((b - c) % 256) + 256) % 256 : ((b + c) % 256 + 256) % 256;
    FnNumber(ctx, write, {buffer, u8, Val(out)});
  }
}

SValue* ScrambleFile(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args, bool decode) {
  const Ctx ctx{self, other};
  const SValue* file = Arg(argc, args, 0);
  if (!Truthy(Fn(ctx, fn::file_exists, {file}))) return Return(result, 0);
  const Val buffer = Fn(ctx, fn::buffer_load, {file});
  if (!Truthy(Fn(ctx, fn::buffer_exists, {buffer}))) return Return(result, 0);
  Scramble(ctx, buffer, Arg(argc, args, 1), decode);
  const Val zero(0.0);
  Fn(ctx, fn::buffer_save_ext, {buffer, file, zero, Fn(ctx, fn::buffer_tell, {buffer})});
  Fn(ctx, fn::buffer_delete, {buffer});
  return Return(result, 1);
}

// The map that a decoded JSON object holds under the key, or undefined when
// the member is missing or is no object: a member's number that happens to
// name some other map is never taken for it.
Val NestedMap(const Ctx& ctx, const SValue* map, const char* key) {
  const Val name(key);
  bool nested = false;
  DsMutex_Lock();
  if (const CDS_Map* structure = g_DsMaps.Get(Value_ToInt32(const_cast<SValue*>(map)))) {
    const SDsMapEntry* entry = structure->Find(name);
    nested = entry != nullptr && Value_Kind(&entry->value) == VALUE_REAL && (entry->value.kind & VALUE_MARK_MAP) != 0;
  }
  DsMutex_Unlock();
  return nested ? Fn(ctx, fn::ds_map_find_value, {map, name}) : Val();
}

bool IsMap(const SValue* value) { return Value_Kind(value) != VALUE_UNDEFINED; }

// The members of a decoded JSON object in the map's order: names and
// values, the empty string read as the marker.
void ReadMembers(const Ctx& ctx, const SValue* map, const char* message, std::vector<Val>* names,
                 std::vector<Val>* values) {
  const double size = Num(Fn(ctx, fn::ds_map_size, {map}));
  if (size < 1) return;
  Val name = Fn(ctx, fn::ds_map_find_first, {map});
  for (double k = 0; k < size; k += 1) {
    Val value = Fn(ctx, fn::ds_map_find_value, {map, name});
    if (IsText(value, "")) value = Val(kUnbound);
    Keep(ctx.self, iv::_key, name);
    Keep(ctx.self, iv::_val, value);
    Say(std::string(message) + Text(ctx, name) + "=" + Text(ctx, value));
    if (names != nullptr) names->push_back(name);
    values->push_back(value);
    name = Fn(ctx, fn::ds_map_find_next, {map, name});
  }
}

// Steps 3-9 of the load: the decoded text into the table. 1 loaded, 0 not.
int32_t LoadText(const Ctx& ctx, const Val& text) {
  Keep(ctx.self, iv::_json_string, text);
  const Val map = Fn(ctx, fn::json_decode, {text});
  Keep(ctx.self, iv::_map, map);
  if (EqNum(map, -1)) {
    Say("exInput: Error while reading config, invalid JSON or wrong decryption key");
    return 0;
  }
  Say("exInput: Reading config...");
  const Val input = NestedMap(ctx, map, "input");
  const Val keyboard = IsMap(input) ? NestedMap(ctx, input, "keyboard") : Val();
  const Val gamepad = IsMap(input) ? NestedMap(ctx, input, "gamepad") : Val();
  if (!IsMap(keyboard) || !IsMap(gamepad) || Num(Fn(ctx, fn::ds_map_size, {keyboard})) > kMaxControlsInputs ||
      Num(Fn(ctx, fn::ds_map_size, {gamepad})) > kMaxControlsInputs) {
    Say("exInput: Error while reading config, invalid file format");
    Fn(ctx, fn::ds_map_destroy, {map});
    return 0;
  }
  std::vector<Val> names, keys, buttons;
  ReadMembers(ctx, keyboard, "exInput: Keyboard Key -> ", &names, &keys);
  ReadMembers(ctx, gamepad, "exInput: Gamepad button -> ", nullptr, &buttons);
  Fn(ctx, fn::ds_map_destroy, {map});
  for (size_t k = 0; k < names.size(); ++k) {
    const Val button = k < buttons.size() ? buttons[k] : Val(kUnbound);
    SValue* args[] = {names[k].get(), keys[k].get(), const_cast<SValue*>(button.get())};
    Val exists(0.0), done(0.0);
    vdl_Script_ex_input_exists(ctx.self, ctx.other, exists.get(), 1, args);
    if (Truthy(exists)) {
      vdl_Script_ex_input_reassign(ctx.self, ctx.other, done.get(), 3, args);
    } else {
      vdl_Script_ex_input_create(ctx.self, ctx.other, done.get(), 3, args);
    }
  }
  return 1;
}

}  // namespace

namespace ex_input {

bool ControlsFileUsable(const Ctx& ctx, const SValue* file) {
  if (!Truthy(Fn(ctx, fn::file_exists, {file}))) return false;
  const int64_t size = LoadSave_FileSize(LoadSave_FoundPath(Text(ctx, file).c_str()).c_str());
  return size > 0 && size <= kMaxControlsBytes;
}

}  // namespace ex_input

SValue* vdl_Script_ex_input_config_save(CInstance* self, CInstance* other, SValue* result, int argc,
                                        SValue** args) {
  VD_FRAME("vdl_Script_ex_input_config_save");
  const Ctx ctx{self, other};
  const SValue* file = Arg(argc, args, 0);
  const Val key = argc >= 2 ? Val(Arg(argc, args, 1)) : Val("");
  const Val table = Manager(iv::_ex_input_data);
  const double height = Num(Fn(ctx, fn::ds_grid_height, {table}));
  Say("exInput: Saving config...");
  if (height < 2 && IsText(Cell(table, 0, 0), "")) {
    Say("exInput: Error, input list is empty, can't save anything to file");
    return Return(result, 0);
  }
  const Val handle = Fn(ctx, fn::file_text_open_write, {file});
  // The row left empty by destroying every input is no input: it is not
  // written, so the file stays one the reader accepts.
  auto entries = [&](double column) {
    std::string text;
    for (double row = 0; row < height; row += 1) {
      const Val name = Cell(table, 0, row);
      if (IsText(name, "")) continue;
      text += JsonString(Text(ctx, name)) + ":" + BindingText(ctx, Cell(table, column, row)) + ",";
    }
    return text;
  };
  std::string json = "{\"input\": { \"keyboard\": {" + entries(1);
  json = TrimCommas(ctx, json) + "},\"gamepad\": {" + entries(2);
  json = TrimCommas(ctx, json) + "}}}";
  const Val text(json);
  Keep(self, iv::_json_string, text);
  Say("exInput: Writing config...");
  Fn(ctx, fn::file_text_write_string, {handle, text});
  Fn(ctx, fn::file_text_close, {handle});
  if (!Truthy(Fn(ctx, fn::file_exists, {file}))) {
    Say("exInput: Error while writing config");
    return Return(result, 0);
  }
  if (KeyTakesEffect(key)) {
    Say("exInput: Encoding config using key...");
    Val done(0.0);
    SValue* encrypt[] = {const_cast<SValue*>(file), const_cast<SValue*>(key.get())};
    vdl_Script_ex_input_file_encrypt(self, other, done.get(), 2, encrypt);
  }
  Say("exInput: Saved config to file \"" + Text(ctx, file) + "\"");
  return Return(result, 1);
}

SValue* vdl_Script_ex_input_config_load(CInstance* self, CInstance* other, SValue* result, int argc,
                                        SValue** args) {
  VD_FRAME("vdl_Script_ex_input_config_load");
  const Ctx ctx{self, other};
  const SValue* file = Arg(argc, args, 0);
  const Val key = argc >= 2 ? Val(Arg(argc, args, 1)) : Val("");
  Say("exInput: Loading config...");
  if (!Truthy(Fn(ctx, fn::file_exists, {file}))) {
    Say("exInput: Error, cannot find config file");
    return Return(result, 0);
  }
  if (!ControlsFileUsable(ctx, file)) {
    Say("exInput: Error while reading config, the file is empty or larger than " + std::to_string(kMaxControlsBytes) +
        " bytes");
    return Return(result, 0);
  }
  const Val buffer = Fn(ctx, fn::buffer_load, {file});
  // A keyed file is decoded in memory: the file itself is never rewritten,
  // so no failure can leave it decoded.
  const bool keyed = KeyTakesEffect(key);
  if (keyed) Say("exInput: Decoding config using key...");
  Val text("");
  if (Truthy(Fn(ctx, fn::buffer_exists, {buffer}))) {
    if (keyed) {
      Scramble(ctx, buffer, key, true);
      Fn(ctx, fn::buffer_seek, {buffer, Val(0.0), Val(0.0)});
    }
    text = Fn(ctx, fn::buffer_read, {buffer, Val(kString)});
    Fn(ctx, fn::buffer_delete, {buffer});
  }
  if (LoadText(ctx, text) == 0) return Return(result, 0);
  Say("exInput: Loaded config from file \"" + Text(ctx, file) + "\"");
  return Return(result, 1);
}

SValue* vdl_Script_ex_input_file_encrypt(CInstance* self, CInstance* other, SValue* result, int argc,
                                         SValue** args) {
  VD_FRAME("vdl_Script_ex_input_file_encrypt");
  return ScrambleFile(self, other, result, argc, args, false);
}

SValue* vdl_Script_ex_input_file_decrypt(CInstance* self, CInstance* other, SValue* result, int argc,
                                         SValue** args) {
  VD_FRAME("vdl_Script_ex_input_file_decrypt");
  return ScrambleFile(self, other, result, argc, args, true);
}
