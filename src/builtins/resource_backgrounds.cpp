// The background rows of the "Resource.." family. Every create form first
// appends an empty background "__newbackground%d" and gives its index, then
// fills it; the background stays whatever happens after that.
#include <cstdint>
#include <vector>

#include "builtins/resource_functions.h"
#include "core/render_link.h"
#include "data/background.h"
#include "data/bitmap.h"
#include "data/bitmap32.h"
#include "data/image_decode.h"
#include "data/texture_pages.h"
#include "render/readback.h"
#include "render/surfaces.h"
#include "render/textures.h"

namespace {

// Carries out the script calls that create, load, change, save and delete backgrounds, and those
// that move their textures to and from the device. Each handler wraps its raw arguments in
// BuiltinArgs, finds the background by index and passes the work to CBackground or the Background_
// functions. The background list is the shared state: a script holds only an index, and each call
// looks it up anew. Handlers with optional arguments tell their forms apart by the argument count,
// so they depend on the counts in the table at the end.
CBackground* BackgroundAt(const BuiltinArgs& a, int i) { return Background_Data(a.Int32(i)); }

// A number read from the background; -1 when it is missing.
template <auto Get>
constexpr BuiltinFunction F_BackgroundGet = &Resource_Get<&Background_Data, Get>;

// A named array and not a literal in the table, because C++ does not accept a string literal as a
// template argument and Resource_Delete takes the message as one.
constexpr char kDeleteMissing[] = "Trying to delete non-existing background.";

// Argument 0 is changed and argument 1 is only read. If either index has no background the call
// ends without a report, and the result is not written in any case.
void F_BackgroundSetAlphaFromBackground(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CBackground* target = BackgroundAt(a, 0);
  const CBackground* source = BackgroundAt(a, 1);
  if (target == nullptr || source == nullptr) return;
  target->SetAlphaFrom(source);  // logs when either has no bitmap of its own
}

// background_create_color (width, height, colour [, preload]).
void F_BackgroundCreateColour(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The index goes into the result before the fill, so the script gets a number whatever
  // CreateFilled does. The new entry is looked up by that index without a null check, which relies
  // on Background_AddEmpty having just made it.
  const int32_t index = Background_AddEmpty();
  Result_SetReal(result, index);
  // The fourth argument may only be read when it was passed: with 3 arguments preload is true,
  // with 4 it is whatever argument 3 says.
  const bool preload = a.Count() >= 4 ? a.Bool(3) : true;
  // The cast keeps the bits of the colour, so -1 arrives as 0xFFFFFFFF.
  Background_Data(index)->CreateFilled(a.Int32(0), a.Int32(1), static_cast<uint32_t>(a.Int32(2)), preload);
}

// background_create_gradient (width, height, colour 1, colour 2, kind
// [, preload]).
void F_BackgroundCreateGradient(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t index = Background_AddEmpty();
  Result_SetReal(result, index);
  // Argument 5 is read for every count but 5, which fits the two registered forms of 5 and 6
  // arguments. A further form with fewer arguments would need another test here.
  const bool preload = a.Count() == 5 ? true : a.Bool(5);
  Background_Data(index)->CreateGradient(a.Int32(0), a.Int32(1), static_cast<uint32_t>(a.Int32(2)),
                                         static_cast<uint32_t>(a.Int32(3)), a.Int32(4), preload);
}

// background_create_from_screen (x, y, width, height, remove background,
// smooth), or with 7 arguments (x, y, width, height, transparent, smooth,
// preload); other counts grab and keep nothing.
void F_BackgroundCreateFromScreen(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t index = Background_AddEmpty();
  Result_SetReal(result, index);
  IBitmap* bitmap = Graphics_GrabScreenBitmap(a.Int32(0), a.Int32(1), a.Int32(2), a.Int32(3));
  // The result already holds the new index, so after a failed grab the script has the number of an
  // empty background, not -1.
  if (bitmap == nullptr) return;
  CBackground* b = Background_Data(index);
  if (a.Count() == 6) {
    // The last argument is the opposite of the removal flag, and preload is off in this form. With
    // removal on the flags are true, smooth, false, false; with removal off they are false,
    // smooth, false, true.
    const bool removeback = Resource_Flag(a, 4);
    b->CreateFromBitmap(bitmap, removeback, Resource_Flag(a, 5), false, !removeback);
  } else if (a.Count() == 7) {
    // Here the script chooses preload itself, and the last argument stays false even when
    // transparency is off, unlike in the 6-argument form.
    b->CreateFromBitmap(bitmap, Resource_Flag(a, 4), Resource_Flag(a, 5), Resource_Flag(a, 6), false);
  }
  // The grabbed bitmap belongs to this function and is freed for every argument count, including
  // those that used nothing of it. CreateFromBitmap must therefore not keep the pointer.
  delete bitmap;
}

// background_create_from_surface (surface, x, y, width, height, remove
// background, smooth [, preload]).
void F_BackgroundCreateFromSurface(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t index = Background_AddEmpty();
  Result_SetReal(result, index);
  IBitmap* bitmap = Surface_GrabPixels(a.Int32(0), a.Int32(1), a.Int32(2), a.Int32(3), a.Int32(4));
  // Leaving here skips both the fill and the delete, as there is no bitmap to free.
  if (bitmap == nullptr) return;
  const bool removeback = a.Bool(5);
  // With 7 arguments the last index is 6 (smooth), so preload defaults to true; with 8 it is read
  // from index 7.
  const bool preload = a.Count() == 7 ? true : a.Bool(7);
  Background_Data(index)->CreateFromBitmap(bitmap, removeback, a.Bool(6), preload, !removeback);
  delete bitmap;
}

// background_add (file, remove background, smooth [, preload]).
void F_BackgroundAdd(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const bool preload = a.Count() == 3 ? true : a.Bool(3);
  Result_SetReal(result, Background_Add(a.String(0), a.Bool(1), a.Bool(2), preload));
}

// background_replace (background, file, remove background, smooth
// [, preload]).
void F_BackgroundReplace(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t index = a.Int32(0);
  // Checked before the file name is read, so a bad index never reaches Background_Replace. The
  // result is a truth value, which is why this failure gives 0 and not -1.
  if (!Background_Exists(index)) {
    Builtin_ReportError("Trying to replace non-existing background.");
    Result_SetReal(result, 0);
    return;
  }
  const bool preload = a.Count() == 4 ? true : a.Bool(4);
  Result_SetTruth(result, Background_Replace(index, a.String(1), a.Bool(2), a.Bool(3), preload));
}

// A missing source gives -1, since 0 could be the index of a real background.
void F_BackgroundDuplicate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t index = BuiltinArgs(argc, args).Int32(0);
  if (!Background_Exists(index)) {
    Builtin_ReportError("Trying to duplicate non-existing background.");
    Result_SetReal(result, -1);
    return;
  }
  Result_SetReal(result, Background_Duplicate(index));
}

void F_BackgroundAssign(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The || stops at a missing target, so Background_Assign runs only for an existing one. A
  // failure inside it, for instance over the source, ends in the same message, and no result is
  // written either way.
  if (!Background_Exists(a.Int32(0)) || !Background_Assign(a.Int32(0), a.Int32(1)))
    Builtin_ReportError("Error assigning a background.");
}

// The bitmap's pixels go out as bytes red, green, blue, alpha, to where the
// save area's write mapping puts the name (a refused name writes nothing).
void F_BackgroundSave(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const CBackground* b = BackgroundAt(a, 0);
  const char* file = a.String(1);
  // A missing background and a file argument that is no text share one message.
  if (b == nullptr || file == nullptr) {
    Builtin_ReportError("Trying to save non-existing background bitmap.");
    return;
  }
  const CBitmap32* bitmap = b->GetBitmap();
  // A background can exist without pixels in memory; that case goes to the runner log only and is
  // not raised as a script error.
  if (bitmap == nullptr || !bitmap->IsValid()) {
    g_RunnerLog->Output("background_save() failed - no bitmap data available\n");
    return;
  }
  const uint32_t* words = bitmap->GetPixelsPtr();
  // Both sides are widened before the multiplication, so the product is not first formed in a
  // narrower integer type.
  const size_t count = size_t(bitmap->GetWidth()) * size_t(bitmap->GetHeight());
  std::vector<uint8_t> pixels(count * 4);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = words[i];  // 0xAARRGGBB
    // Shifts, not a byte copy, set the order, so it does not depend on how the machine stores a
    // word. For example 0x80FF4020 goes out as FF, 40, 20, 80.
    pixels[i * 4] = static_cast<uint8_t>(p >> 16);
    pixels[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
    pixels[i * 4 + 2] = static_cast<uint8_t>(p);
    pixels[i * 4 + 3] = static_cast<uint8_t>(p >> 24);
  }
  write_png_file(file, pixels.data(), bitmap->GetWidth(), bitmap->GetHeight());
}

// The texture of a background: its page's, else its own (-1 none).
int32_t TextureOf(const CBackground* b) {
  const STexturePageEntry* e = b->GetPageEntry();
  return e != nullptr ? e->texture : b->GetTexture();
}

// Makes or releases the device copy of the background's texture; false
// (logged) for a missing background.
bool Residency(int32_t index, const char* name, bool flush) {
  const CBackground* b = Background_Data(index);
  if (b == nullptr) {
    g_RunnerLog->Output("%s: Background id %d not found\n", name, index);
    return false;
  }
  // For a background on a texture page this is the id of the page, so the call acts on the whole
  // page texture and on whatever else is drawn from it.
  const int32_t id = TextureOf(b);
  if (id >= 0 && flush) Texture_Flush(id);
  if (id >= 0 && !flush) Texture_Preload(id);
  // True means only that the background was found: one without a texture (id -1) passes both tests
  // above, and nothing is done.
  return true;
}

// The outcome of Residency is dropped, so the script gets 0 for a missing background too; the log
// line is the only sign.
void F_BackgroundPrefetch(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Residency(BuiltinArgs(argc, args).Int32(0), "background_prefetch", false);
  Result_SetReal(result, 0);
}

void F_BackgroundFlush(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // Comes before the texture is released, and runs even for a missing background, because the
  // index is only looked up in the next call.
  Graphics_Flush();
  Residency(BuiltinArgs(argc, args).Int32(0), "background_flush", true);
  Result_SetReal(result, 0);
}

void F_BackgroundPrefetchMulti(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Resource_WalkIndexArray(BuiltinArgs(argc, args).At(0), "background_prefetch_multi",
                                                 [](int32_t index, const char* name) {
                                                   Residency(index, name, false);
                                                   // The walk is told true for each entry, even where
                                                   // Residency found no background, so a missing index
                                                   // is logged but not passed on as a failure.
                                                   return true;
                                                 }));
}

void F_BackgroundFlushMulti(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // One flush covers the whole array and comes before the first release. An argument that is no
  // array causes no flush, but still goes to the walk, which supplies the result. Has(0) comes
  // first so that At(0) is not inspected without an argument.
  if (a.Has(0) && Value_Kind(a.At(0)) == VALUE_ARRAY) Graphics_Flush();
  Result_SetReal(result, Resource_WalkIndexArray(a.At(0), "background_flush_multi", [](int32_t index, const char* name) {
                   Residency(index, name, true);
                   return true;
                 }));
}

}  // namespace

// A name with an optional argument has one row per count, both leading to the same function:
// background_create_color is listed with 3 and with 4. The handlers choose defaults by these
// counts, so a new count needs a look at the handler's Count() test as well.
void Resource_AddBackgroundFunctions() {
  static constexpr SBuiltinRow kRows[] = {
      {"background_exists", &Resource_Exists<&Background_Exists>, 1, 0},
      {"background_name", &Resource_Name<&Background_Name>, 1, 0},
      {"background_get_name", &Resource_Name<&Background_Name>, 1, 0},
      {"background_get_width", F_BackgroundGet<[](const CBackground& b) { return b.GetWidth(); }>, 1, 0},
      {"background_get_height", F_BackgroundGet<[](const CBackground& b) { return b.GetHeight(); }>, 1, 0},
      {"background_get_transparent", F_BackgroundGet<[](const CBackground& b) { return b.GetTransparent(); }>, 1, 0},
      {"background_get_smooth", F_BackgroundGet<[](const CBackground& b) { return b.GetSmooth(); }>, 1, 0},
      {"background_get_preload", F_BackgroundGet<[](const CBackground& b) { return b.GetPreload(); }>, 1, 0},
      {"background_set_alpha_from_background", &F_BackgroundSetAlphaFromBackground, 2, 1},
      {"background_create_color", &F_BackgroundCreateColour, 3, 1},
      {"background_create_color", &F_BackgroundCreateColour, 4, 1},
      {"background_create_colour", &F_BackgroundCreateColour, 3, 1},
      {"background_create_colour", &F_BackgroundCreateColour, 4, 1},
      {"background_replace", &F_BackgroundReplace, 4, 1},
      {"background_replace", &F_BackgroundReplace, 5, 1},
      {"background_create_from_screen", &F_BackgroundCreateFromScreen, 6, 1},
      {"background_create_from_screen", &F_BackgroundCreateFromScreen, 7, 1},
      {"background_create_from_surface", &F_BackgroundCreateFromSurface, 7, 1},
      {"background_create_from_surface", &F_BackgroundCreateFromSurface, 8, 1},
      {"background_create_gradient", &F_BackgroundCreateGradient, 5, 1},
      {"background_create_gradient", &F_BackgroundCreateGradient, 6, 1},
      {"background_add", &F_BackgroundAdd, 3, 1},
      {"background_add", &F_BackgroundAdd, 4, 1},
      {"background_add_background", &Resource_Unsupported, 1, 1},
      {"background_replace_background", &Resource_Unsupported, 2, 1},
      {"background_delete", &Resource_Delete<&Background_Exists, &Background_Delete, kDeleteMissing>, 1, 1},
      {"background_duplicate", &F_BackgroundDuplicate, 1, 1},
      {"background_assign", &F_BackgroundAssign, 2, 1},
      {"background_save", &F_BackgroundSave, 2, 1},
      {"background_prefetch", &F_BackgroundPrefetch, 1, 1},
      {"background_prefetch_multi", &F_BackgroundPrefetchMulti, 1, 1},
      {"background_flush", &F_BackgroundFlush, 1, 1},
      {"background_flush_multi", &F_BackgroundFlushMulti, 1, 1},
  };
  Function_AddRows(kRows);
}
