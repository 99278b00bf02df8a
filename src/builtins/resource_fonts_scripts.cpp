// The legacy sound, font and script rows of the "Resource.." family.
//
// Legacy sounds live in the sound layer, whose functions core/sound_link.h
// declares: with the new audio system on (the options' new-audio
// flag) the rows that only the legacy system has do nothing and leave the
// result unwritten.
#include <algorithm>
#include <cstdint>

#include "builtins/resource_functions.h"
#include "core/error_report.h"
#include "core/instance.h"
#include "core/object_link.h"
#include "core/sound_link.h"
#include "core/vm/vm_exec.h"
#include "data/font.h"
#include "data/general_info.h"
#include "data/options.h"
#include "data/script.h"
#include "data/sprite.h"

namespace {

// Serves the script calls for legacy sounds, fonts and scripts, and runs scripts on behalf of
// other code. The sound handlers first look at the new-audio option and then use the Audio_
// functions, use the legacy Sound_ functions or do nothing. The font handlers check their indexes
// and replace null texts before they call the font layer. script_execute gathers its arguments and
// goes through Script_RunWithArguments, which lends the script copies, moves its return value into
// the result and keeps the shared flag g_ErrorRaised correct across nested runs.
bool NewAudio() { return g_Options.flags[kOptionNewAudio]; }

bool LegacySoundExists(int32_t index) {
  return Sound_Exists(index);
}

// ---- legacy sounds

void F_SoundExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t index = BuiltinArgs(argc, args).Int32(0);
  if (NewAudio()) {
    Result_SetTruth(result, Audio_SoundExists(index));
  } else {
    Result_SetTruth(result, LegacySoundExists(index));
  }
}

void F_SoundName(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t index = BuiltinArgs(argc, args).Int32(0);
  // The option decides which sound list the index refers to; the index is not checked here, so the
  // chosen layer deals with a missing sound.
  Result_SetString(result, NewAudio() ? Audio_GetName(index) : Sound_GetName(index));
}

// Asks the legacy layer even when new audio is on, and gives -1 when that layer does not know the
// index.
void F_SoundGetKind(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t index = BuiltinArgs(argc, args).Int32(0);
  Result_SetReal(result, LegacySoundExists(index) ? Sound_GetKind(index) : -1);
}

// A missing sound answers false, the same as a sound that exists but is not preloaded; a script
// can tell them apart with sound_exists only while the legacy system is in use.
void F_SoundGetPreload(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t index = BuiltinArgs(argc, args).Int32(0);
  Result_SetTruth(result, LegacySoundExists(index) && Sound_GetPreload(index));
}

void F_SoundDiscard(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t index = BuiltinArgs(argc, args).Int32(0);
  if (!NewAudio() && LegacySoundExists(index)) Sound_Discard(index);
}

void F_SoundRestore(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t index = BuiltinArgs(argc, args).Int32(0);
  if (!NewAudio() && LegacySoundExists(index)) Sound_Restore(index);
}

// sound_add (file, kind, preload).
void F_SoundAdd(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (NewAudio()) return;
  const BuiltinArgs a(argc, args);
  const char* file = a.String(0);
  const int32_t kind = a.Int32(1);
  const bool preload = a.Bool(2);
  // Without a file name no sound is added, and -1 is the answer because 0 could be a real index.
  Result_SetReal(result, file != nullptr ? Sound_Add(file, kind, preload) : -1);
}

// sound_replace (sound, file, kind, preload).
void F_SoundReplace(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (NewAudio()) return;
  const BuiltinArgs a(argc, args);
  const int32_t index = a.Int32(0);
  const char* file = a.String(1);
  // The chain stops at the first failure, so Sound_Replace sees only an existing sound and a real
  // file name. Unlike sound_delete, this reports no error for a missing sound; the result is just
  // false.
  const bool replaced =
      LegacySoundExists(index) && file != nullptr && Sound_Replace(index, file, a.Int32(2), a.Bool(3));
  Result_SetTruth(result, replaced);
}

void F_SoundDelete(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (NewAudio()) return;
  const int32_t index = BuiltinArgs(argc, args).Int32(0);
  if (!LegacySoundExists(index)) {
    Builtin_ReportError("Trying to delete non-existing sound.");
    Result_SetReal(result, 0);
    return;
  }
  Result_SetTruth(result, Sound_Delete(index));
}

// ---- fonts

CFontVD* FontAt(const BuiltinArgs& a, int i) { return Font_Exists(a.Int32(i)) ? Font_Data(a.Int32(i)) : nullptr; }

// Gives the name held by the font data itself, whereas font_get_name goes through Font_Name. A
// missing font gives an empty text.
void F_FontGetFontName(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const CFontVD* f = FontAt(BuiltinArgs(argc, args), 0);
  Result_SetString(result, f != nullptr ? f->GetName() : "");
}

// A number read from the font, or `missing`.
template <auto Get, int missing>
constexpr BuiltinFunction F_FontGet = &Resource_Get<&Font_Data, Get, missing>;

constexpr char kFontDeleteMissing[] = "Trying to delete non-existing font.";

// Takes no font index: it is a single setting kept by the font layer, which font_add_get_enable_aa
// reads back.
void F_FontAddEnableAa(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Font_SetAddAntialias(BuiltinArgs(argc, args).Bool(0));
}

void F_FontAddGetEnableAa(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, Font_GetAddAntialias());
}

// font_add (name, size, bold, italic, first, last): always a new font, even
// when the file cannot be read (it then has no glyphs).
void F_FontAdd(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* name = a.String(0);
  Result_SetReal(result, Font_Add(name != nullptr ? name : "", a.Int32(1), a.Bool(2), a.Bool(3), a.Int32(4), a.Int32(5)));
}

// font_add_sprite (sprite, first, proportional, separation) and the _ext
// form with a text of characters in place of first.
void F_FontAddSprite(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t sprite = a.Int32(0);
  // Checked first because the font would be built from this sprite's images; on failure no font is
  // made and the index given is -1.
  if (!Sprite_Exists(sprite)) {
    Builtin_ReportError("Trying to create font from non-existing sprite.");
    Result_SetReal(result, -1);
    return;
  }
  Result_SetReal(result, Font_AddSprite(sprite, a.Int32(1), a.Bool(2), a.Int32(3)));
}

void F_FontAddSpriteExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t sprite = a.Int32(0);
  if (!Sprite_Exists(sprite)) {
    Builtin_ReportError("Trying to create font from non-existing sprite.");
    Result_SetReal(result, -1);
    return;
  }
  // An argument that is no text counts as an empty set of characters, so the font layer never
  // receives a null pointer.
  const char* characters = a.String(1);
  Result_SetReal(result, Font_AddSpriteExt(sprite, characters != nullptr ? characters : "", a.Bool(2), a.Int32(3)));
}

// The checks of the replace forms: a missing font is reported and the call
// goes on to the sprite; a missing sprite is reported and gives 0. A font
// slot left empty by font_delete counts as missing, and the replacement is
// then not made (0).
bool ReplaceAllowed(SValue* result, const BuiltinArgs& a) {
  const bool font = Font_Exists(a.Int32(0));
  if (!font) Builtin_ReportError("Trying to replace non-existing font.");
  if (!Sprite_Exists(a.Int32(1))) {
    Builtin_ReportError("Trying to replace font from non-existing sprite.");
    Result_SetReal(result, 0);
    return false;
  }
  // Tested only after the sprite, so that a call with both missing reports both errors and still
  // writes a single 0.
  if (!font) {
    Result_SetReal(result, 0);
    return false;
  }
  return true;
}

// ReplaceAllowed has already written the result when it returns false, so the handler just leaves.
void F_FontReplaceSprite(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (!ReplaceAllowed(result, a)) return;
  Result_SetTruth(result, Font_ReplaceSprite(a.Int32(0), a.Int32(1), a.Int32(2), a.Bool(3), a.Int32(4)));
}

void F_FontReplaceSpriteExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (!ReplaceAllowed(result, a)) return;
  const char* characters = a.String(2);
  Result_SetTruth(result, Font_ReplaceSpriteExt(a.Int32(0), a.Int32(1), characters != nullptr ? characters : "",
                                                a.Bool(3), a.Int32(4)));
}

void F_FontSetDynamicTextureSize(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Font_SetDynamicTextureSize(BuiltinArgs(argc, args).Int32(0));
}

void F_FontGetDynamicTextureSize(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, Font_GetDynamicTextureSize());
}

// ---- scripts

void F_ScriptGetText(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CScript* script = Script_GetByIndex(BuiltinArgs(argc, args).Int32(0));
  Result_SetString(result, script != nullptr ? script->GetText() : "");
}

// The first argument names the script (or, with object references, is a
// method value to call); at most 15 further arguments are passed on, the
// rest dropped.
constexpr int kMaxScriptArguments = 15;

void F_ScriptExecute(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Bit 15 of the header's info flags: values may be object references.
  const bool objectReferences = (g_GeneralInfo.infoFlags & kInfoCollector) != 0;
  // Has(0) must come before At(0) is inspected. With the flag off, or for an object that cannot be
  // called, control falls through and the argument is read as a script index.
  if (objectReferences && a.Has(0) && Value_Kind(a.At(0)) == VALUE_OBJECT && JS_IsCallable(a.At(0))) {
    // The count leaves out the method itself: 3 arguments pass 2 values starting at argument 1,
    // and a lone method passes 0 values and a null pointer. Only self is handed on here, not
    // other.
    JS_CallIfFunction(self, result, a.At(0), a.Count() - 1, a.Count() > 1 ? a.At(1) : nullptr);
    return;
  }
  const int32_t index = a.Int32(0);
  if (!Script_Exists(index)) {
    // The result is left as the caller set it.
    Builtin_ReportError("Trying to execute non-existing script.");
    return;
  }
  // Cuts off the script index and applies the limit: 20 arguments give min(20, 16) - 1 = 15, 1
  // gives 0, and the outer max turns the -1 of an empty call into 0.
  const int32_t count = std::max(0, std::min(a.Count(), kMaxScriptArguments + 1) - 1);
  const SValue* values[kMaxScriptArguments];
  for (int32_t i = 0; i < count; ++i) values[i] = a.At(i + 1);
  Script_RunWithArguments(result, index, self, other, count, values);
}

}  // namespace

// Runs a script with up to 15 values and puts its return value into the result. The caller keeps
// its own values, since the script works on copies. The result must hold a valid value on entry,
// because the old one is released before the new one is stored.
void Script_RunWithArguments(SValue* result, int32_t index, CInstance* self, CInstance* other, int32_t count,
                             const SValue* const* values) {
  if (count < 0) count = 0;
  if (count > kMaxScriptArguments) count = kMaxScriptArguments;
  SValue copies[kMaxScriptArguments];
  for (int32_t i = 0; i < count; ++i) {
    // Set first, so that a null entry in values reaches the script as undefined.
    copies[i] = Value_MakeUndefined();
    if (values[i] != nullptr) Value_Copy(&copies[i], values[i]);
  }
  // The row only borrows the copies, which live on this stack frame; it is valid just until this
  // function returns.
  SArrayRow row{count, count > 0 ? copies : nullptr};
  SValue local = Value_MakeUndefined();
  const bool raisedBefore = g_ErrorRaised;
  // Cleared so that the test after the run sees only an error from this script, not one left over
  // from before.
  g_ErrorRaised = false;
  Script_Execute(index, self, other, count, &local, &row);
  if (g_ErrorRaised) {
    const char* text = Runner_LastErrorText();
    Builtin_ReportError(text != nullptr ? text : "");
  }
  // Brings back an earlier error that was hidden during the run: if the flag was set before and
  // this script ran without error, it ends up set again.
  g_ErrorRaised = g_ErrorRaised || raisedBefore;
  // Only the first count entries were ever filled, so only those may be freed.
  for (int32_t i = 0; i < count; ++i) Value_Free(&copies[i]);
  // The old value goes first, then the plain assignment moves the new one over. Ownership passes
  // to the result, so local must not be freed as well.
  Value_Free(result);
  *result = local;
  // An array returned by the script may name local as its owner, an address that is gone once this
  // function returns. The owner is moved to the result, while an array owned by some other value
  // keeps its owner.
  if (Value_Kind(result) == VALUE_ARRAY && result->arr != nullptr && result->arr->owner == &local)
    result->arr->owner = result;
}

void Resource_AddSoundFunctions() {
  static constexpr SBuiltinRow kRows[] = {
      {"sound_exists", &F_SoundExists, 1, 0},
      {"sound_name", &F_SoundName, 1, 0},
      {"sound_get_name", &F_SoundName, 1, 0},
      {"sound_get_kind", &F_SoundGetKind, 1, 0},
      {"sound_get_preload", &F_SoundGetPreload, 1, 0},
      {"sound_discard", &F_SoundDiscard, 1, 0},
      {"sound_restore", &F_SoundRestore, 1, 0},
      {"sound_add", &F_SoundAdd, 3, 1},
      {"sound_replace", &F_SoundReplace, 4, 1},
      {"sound_delete", &F_SoundDelete, 1, 1},
      {"audio_delete", &F_SoundDelete, 1, 1},
  };
  Function_AddRows(kRows);
}

// The fallback for a missing font differs by row: size, bold and italic give 0, but first and last
// give -1, as 0 could be a real character code.
void Resource_AddFontFunctions() {
  static constexpr SBuiltinRow kRows[] = {
      {"font_exists", &Resource_Exists<&Font_Exists>, 1, 0},
      {"font_name", &Resource_Name<&Font_Name>, 1, 0},
      {"font_get_name", &Resource_Name<&Font_Name>, 1, 0},
      {"font_get_fontname", &F_FontGetFontName, 1, 0},
      {"font_get_size", F_FontGet<[](const CFontVD& f) { return f.GetSize(); }, 0>, 1, 0},
      {"font_get_bold", F_FontGet<[](const CFontVD& f) { return f.GetBold(); }, 0>, 1, 0},
      {"font_get_italic", F_FontGet<[](const CFontVD& f) { return f.GetItalic(); }, 0>, 1, 0},
      {"font_get_first", F_FontGet<[](const CFontVD& f) { return f.GetFirst(); }, -1>, 1, 0},
      {"font_get_last", F_FontGet<[](const CFontVD& f) { return f.GetLast(); }, -1>, 1, 0},
      {"font_add_enable_aa", &F_FontAddEnableAa, 1, 1},
      {"font_add_get_enable_aa", &F_FontAddGetEnableAa, 0, 1},
      {"font_add", &F_FontAdd, 6, 1},
      {"font_add_sprite", &F_FontAddSprite, 4, 1},
      {"font_add_sprite_ext", &F_FontAddSpriteExt, 4, 1},
      {"font_replace_sprite", &F_FontReplaceSprite, 5, 1},
      {"font_replace_sprite_ext", &F_FontReplaceSpriteExt, 5, 1},
      {"font_delete", &Resource_Delete<&Font_Exists, &Font_Delete, kFontDeleteMissing>, 1, 1},
      {"font_set_dynamic_texture_size", &F_FontSetDynamicTextureSize, 1, 1},
      {"font_get_dynamic_texture_size", &F_FontGetDynamicTextureSize, 0, 1},
  };
  Function_AddRows(kRows);
}

// script_execute is the one row with a count of -1, as it takes a varying number of arguments; its
// handler works from a.Count() and sets its own limit.
void Resource_AddScriptFunctions() {
  static constexpr SBuiltinRow kRows[] = {
      {"script_exists", &Resource_Exists<&Script_Exists>, 1, 0},
      {"script_name", &Resource_Name<&Script_GetName>, 1, 0},
      {"script_get_name", &Resource_Name<&Script_GetName>, 1, 0},
      {"script_get_text", &F_ScriptGetText, 1, 0},
      {"script_execute", &F_ScriptExecute, -1, 0},
  };
  Function_AddRows(kRows);
}
