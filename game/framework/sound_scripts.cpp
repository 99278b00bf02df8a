// Sounds and music by name: every .ogg file of the "sounds" and "music"
// folders beside the game is opened as a stream and kept in a global named
// after the file ("sound_jump" for sounds/jump.ogg), and played by that name.
#include <string>

#include "builtins/direct_calls.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"

using game::Arg;
using game::Value;

namespace {

// The two globals that hold the last handles played; no file may take
// their names.
constexpr const char* kSoundPlaying = "sound_playing";
constexpr const char* kMusicPlaying = "music_playing";

struct SoundFolder {
  const char* mask;    // after working_directory
  const char* folder;  // after working_directory, before the file name
  const char* prefix;  // of the globals
};

// Opens every file of one folder as a stream, one global per file.
void LoadFolder(CInstance* self, CInstance* other, const SoundFolder& pass) {
  Value directory;
  game::ReadBuiltin(self, game::bv::working_directory, ARRAY_INDEX_WHOLE, &directory);
  const std::string base = directory.Text();
  Value mask(base + pass.mask), attributes(0.0), found;
  game::Call(self, other, found.get(), game::fn::file_find_first, {mask.get(), attributes.get()});
  while (found.IsString() && !found.Text().empty()) {
    const std::string file = found.Text();
    std::string name = file;
    Value one(1.0), first, letters;
    game::Call(self, other, first.get(), game::fn::string_copy, {found.get(), one.get(), one.get()});
    game::Call(self, other, letters.get(), game::fn::string_letters, {first.get()});
    if (file == "switch.ogg" || letters.Text().empty()) name = "_" + name;
    Value named(name), length, stem;
    game::Call(self, other, length.get(), game::fn::string_length, {named.get()});
    Value keep(length.Real() - 4.0);
    game::Call(self, other, stem.get(), game::fn::string_copy, {named.get(), one.get(), keep.get()});
    const std::string global = std::string(pass.prefix) + stem.Text();
    if (global == kSoundPlaying || global == kMusicPlaying) {
      Value notice("init_sounds: skipped " + std::string(pass.folder) + file + ": " + global +
                   " holds the handle last played");
      Direct_ShowDebugMessage(notice.get());
    } else {
      Value path(base + pass.folder + file), stream, r;
      game::Call(self, other, stream.get(), game::fn::audio_create_stream, {path.get()});
      Value globalName(global);
      game::Call(self, other, r.get(), game::fn::variable_global_set, {globalName.get(), stream.get()});
    }
    Value next;
    game::Call(self, other, next.get(), game::fn::file_find_next, {});
    found.Set(next.get());
  }
}

// The value of the global prefix + name; a name that is not a string adds
// nothing.
void Lookup(CInstance* self, CInstance* other, SValue* result, const char* prefix, const SValue* name) {
  Value global(std::string(prefix) + game::TextOf(name)), value;
  game::Call(self, other, value.get(), game::fn::variable_global_get, {global.get()});
  Value_Free(result);
  Value_Copy(result, value.get());
}

// Stops every instance of the named stream, plays it once more at priority
// 0 (looping when asked) and keeps the handle in the "last played" global;
// -1 when no stream has that name, and that -1 is kept too.
void Play(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args, int32_t lookup,
          const char* playing) {
  Value loop(0.0);
  if (argc > 1) loop.Set(Arg(argc, args, 1));
  Value stream;
  game::CallScript(lookup, self, other, stream.get(), {Arg(argc, args, 0)});
  Value handle(-1.0);
  // A name whose file was not found beside the game has no stream: nothing
  // plays (the game goes on, without that sound).
  if (Value_Kind(stream.get()) != VALUE_REAL) {
    Value notice("no stream is loaded for \"" + game::TextOf(Arg(argc, args, 0)) + "\": nothing is played");
    Direct_ShowDebugMessage(notice.get());
  } else {
    Value stopped, priority(0.0);
    game::Call(self, other, stopped.get(), game::fn::audio_stop_sound, {stream.get()});
    game::Call(self, other, handle.get(), game::fn::audio_play_sound, {stream.get(), priority.get(), loop.get()});
  }
  Value global(playing), r;
  game::Call(self, other, r.get(), game::fn::variable_global_set, {global.get(), handle.get()});
  Value_Free(result);
  Value_Copy(result, handle.get());
}

}  // namespace

// init_sounds(): the streams of the sounds folder, then of the music folder.
SValue* vdl_Script_init_sounds(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  (void)argc;
  (void)args;
  VD_FRAME("vdl_Script_init_sounds");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  LoadFolder(self, other, {"\\sounds\\*.ogg", "\\sounds\\", "sound_"});
  VD_LINE(2);
  LoadFolder(self, other, {"\\music\\*.ogg", "\\music\\", "music_"});
  return result;
}

SValue* vdl_Script_sound(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_sound");
  VD_LINE(1);
  Lookup(self, other, result, "sound_", Arg(argc, args, 0));
  return result;
}

SValue* vdl_Script_music(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_music");
  VD_LINE(1);
  Lookup(self, other, result, "music_", Arg(argc, args, 0));
  return result;
}

SValue* vdl_Script_play_sound(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_play_sound");
  VD_LINE(1);
  Play(self, other, result, argc, args, game::code::sound, kSoundPlaying);
  return result;
}

SValue* vdl_Script_play_music(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_play_music");
  VD_LINE(1);
  Play(self, other, result, argc, args, game::code::music, kMusicPlaying);
  return result;
}
