// The sprite rows of the "Resource.." family, the refresh of the instances
// that use a changed sprite, and the helpers the family's sources share.
//
// Sprites added at run time take new slots at the end of the table, named
// "__newsprite%d"; deleting one leaves its slot empty for good. Several rows
// take an older argument layout too, recognised by the number of arguments
// passed; their second row registers the older count.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "builtins/builtins.h"
#include "builtins/resource_functions.h"
#include "core/instance.h"
#include "core/instance_link.h"
#include "core/render_link.h"
#include "data/bitmap.h"
#include "data/bitmap32.h"
#include "data/image_decode.h"
#include "data/room.h"
#include "data/sprite.h"
#include "data/texture_pages.h"
#include "render/readback.h"
#include "render/surfaces.h"
#include "render/textures.h"

namespace {

// Script calls arrive here as handlers that unpack their arguments, look the sprite up by index,
// refuse the kinds of sprite they cannot serve, and pass the work on to CSprite or the Sprite_
// functions. Setters that change the origin, the box or the precise flag then mark the instances
// using that sprite dirty. Grabbed or copied bitmaps are owned by the handler or helper that asked
// for them and are deleted there. Resource_AddSpriteFunctions puts the handlers in the function
// table, and the speed rows join them only when g_LayerFormat is set by then. The lookup gives
// null for a missing sprite, so callers test the pointer before using it.
CSprite* SpriteAt(const BuiltinArgs& a, int i) { return Sprite_Data(a.Int32(i)); }

// Neither kind test checks for null, so both come after the caller's own check of the pointer.
bool IsVector(const CSprite* s) { return s->m_type == SPRITE_TYPE_VECTOR; }
bool IsSkeleton(const CSprite* s) { return s->m_type == SPRITE_TYPE_SKELETON; }
// Frames held as bitmaps of its own (sprites made or copied at run time).
bool HasOwnFrames(const CSprite* s) { return !s->IsGameDataSprite() && s->m_bitmaps != nullptr && s->m_bitmapCount > 0; }

// The texture id of each frame: a game-data frame's page, a run-time frame's
// own texture (-1 none).
std::vector<int32_t> FrameTextures(const CSprite* s) {
  std::vector<int32_t> ids;
  // The two kinds of sprite keep their texture ids in different places. A run-time sprite without
  // a texture array matches neither branch and gives an empty list.
  if (s->IsGameDataSprite()) {
    for (int32_t f = 0; f < s->m_pageEntryCount; ++f) {
      const STexturePageEntry* e = s->m_pageEntries[f];
      // A frame without a page entry still takes its place in the list as -1, so position f stays
      // frame f. Prefetch skips the negative ids.
      ids.push_back(e != nullptr ? e->texture : -1);
    }
  } else if (s->m_textures != nullptr) {
    ids.assign(s->m_textures, s->m_textures + s->m_textureCount);
  }
  return ids;
}

// Call this after the sprite's fields are written, with the same index the script passed, because
// instances are matched by index and not by pointer.
void RefreshAfterChange(int32_t index) { Sprite_RefreshInstanceBBoxes(index); }

// ---- getters

// A number read from the sprite; -1 when it is missing.
template <auto Get>
constexpr BuiltinFunction F_SpriteGet = &Resource_Get<&Sprite_Data, Get>;

// The playback speed and its type: -1 and a log line when missing.
template <auto Get>
void F_SpriteGetSpeed(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // The index is kept apart from the pointer because the log line needs it when the lookup fails.
  const int32_t index = BuiltinArgs(argc, args).Int32(0);
  const CSprite* s = Sprite_Data(index);
  if (s == nullptr) {
    g_RunnerLog->Output("Sprite id %d not found\n", index);
    Result_SetReal(result, -1);
    return;
  }
  // Get may return the speed or its type, which need not share a C++ type, so the cast brings both
  // to the double a script number holds.
  Result_SetReal(result, static_cast<double>(Get(*s)));
}

// ---- setters

void F_SpriteSetOffset(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CSprite* s = SpriteAt(a, 0);
  // The plain setters ignore a missing sprite without a report or a log line.
  if (s == nullptr) return;
  s->m_originX = a.Int32(1);
  s->m_originY = a.Int32(2);
  // The refresh comes last, when both halves of the origin are in place, so no instance is marked
  // against a half-changed sprite.
  RefreshAfterChange(a.Int32(0));
}

void F_SpriteSetBBoxMode(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CSprite* s = SpriteAt(a, 0);
  if (s == nullptr) return;
  // The sprite works out what the mode means for its box; the refresh has to follow, since the box
  // may differ afterwards.
  s->SetBoundingBoxMode(a.Int32(1));
  RefreshAfterChange(a.Int32(0));
}

void F_SpriteSetBBox(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CSprite* s = SpriteAt(a, 0);
  if (s == nullptr) return;
  // The four edges go on in the order the script gave them, with no sorting or clamping here.
  s->SetBoundingBox(a.Int32(1), a.Int32(2), a.Int32(3), a.Int32(4));
  RefreshAfterChange(a.Int32(0));
}

void F_SpriteSetPrecise(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CSprite* s = SpriteAt(a, 0);
  if (s == nullptr) return;
  const bool precise = Resource_Flag(a, 1);
  // Only switching precise on is refused for a vector sprite without masks. Switching it off goes
  // through, and so does either value once m_maskCount is at least 1.
  if (precise && IsVector(s) && s->m_maskCount <= 0) {
    Builtin_ReportError(
        "sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated");
    return;
  }
  s->SetPrecise(precise);
  RefreshAfterChange(a.Int32(0));
}

void F_SpriteCollisionMask(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CSprite* s = SpriteAt(a, 0);
  // A sprite without frames has nothing to build a mask from, so it is skipped as quietly as a
  // missing one.
  if (s == nullptr || s->m_frameCount < 1) return;
  if (IsVector(s)) {
    Builtin_ReportError("sprite_collision_mask: not supported for vector sprites");
    return;
  }
  // The flag is written directly and whatever the other arguments say, so sprite_get_precise gives
  // true after this call.
  s->m_precise = 1;
  // Arguments 3 to 6 are the box. Argument 1 (a flag) and 2 come before it, 7 and 8 after it,
  // which accounts for the nine in the table row.
  const int32_t box[4] = {a.Int32(3), a.Int32(4), a.Int32(5), a.Int32(6)};
  s->SetCollisionMask(Resource_Flag(a, 1), a.Int32(2), box, a.Int32(7), a.Int32(8));
}

void F_SpriteSetSpeed(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t index = a.Int32(0);
  CSprite* s = Sprite_Data(index);
  // Unlike the other setters, this one logs a missing sprite, with the same text as the speed
  // getters.
  if (s == nullptr) {
    g_RunnerLog->Output("Sprite id %d not found\n", index);
    return;
  }
  s->m_playbackSpeed = a.Float(1);
  s->m_playbackSpeedType = a.Int32(2);
}

void F_SpriteSetAlphaFromSprite(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CSprite* target = SpriteAt(a, 0);
  const CSprite* source = SpriteAt(a, 1);
  // One missing sprite is enough to stop, again without a report. The target is the only one of
  // the two that gets changed, hence the const source.
  if (target == nullptr || source == nullptr) return;
  if (IsVector(target)) {
    Builtin_ReportError(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
    return;
  }
  if (IsVector(source)) {
    Builtin_ReportError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                        "transparency from is a vector sprite");
    return;
  }
  // This has to stand before the ownership tests: HasOwnFrames is false for a sprite with no
  // frames, so an empty source would otherwise be reported as not duplicated instead of being
  // ignored.
  if (source->m_frameCount <= 0) return;
  // The alpha is written into the target's own bitmaps. Game-data frames are entries on texture
  // pages and have none, so the script must duplicate such a sprite first.
  if (!HasOwnFrames(target)) {
    Builtin_ReportError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
    return;
  }
  if (!HasOwnFrames(source)) {
    Builtin_ReportError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
    return;
  }
  target->SetAlphaFromSprite(source);
}

// ---- creating

// sprite_add (file, frames, remove background, smooth, x origin, y origin),
// or with any other count (file, frames, precise, transparent, smooth,
// preload, x origin, y origin).
void F_SpriteAdd(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Set before anything else, then overwritten by whatever index Sprite_Add returns.
  Result_SetReal(result, -1);
  const char* file = a.String(0);
  int32_t index = -1;
  // The short layout has no precise or preload argument, so both are passed as false. For example
  // (file, 4, 1, 0, 16, 8) becomes four frames, not precise, transparent, not smooth, no preload,
  // origin 16, 8.
  if (a.Count() == 6) {
    index = Sprite_Add(file, a.Int32(1), false, Resource_Flag(a, 2), Resource_Flag(a, 3), false, a.Int32(4),
                       a.Int32(5));
  } else {
    index = Sprite_Add(file, a.Int32(1), Resource_Flag(a, 2), Resource_Flag(a, 3), Resource_Flag(a, 4),
                       Resource_Flag(a, 5), a.Int32(6), a.Int32(7));
  }
  Result_SetReal(result, index);
}

// sprite_create_from_screen (x, y, width, height, remove background, smooth,
// x origin, y origin); other counts: (x, y, width, height, precise,
// transparent, smooth, preload, x origin, y origin). The new sprite's index
// is the result even when the grab fails.
void F_SpriteCreateFromScreen(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The slot is taken before the grab, so a failed grab still uses up an index and leaves an empty
  // sprite there.
  const int32_t index = Sprite_AddEmpty();
  Result_SetReal(result, index);
  IBitmap* bitmap = Graphics_GrabScreenBitmap(a.Int32(0), a.Int32(1), a.Int32(2), a.Int32(3));
  if (bitmap == nullptr) return;
  // No null check is made, because the index was handed out by Sprite_AddEmpty a few lines above.
  CSprite* s = Sprite_Data(index);
  // The short layout fixes precise and preload to true and takes its origin from arguments 6 and
  // 7. The long one reads all four flags from 4 to 7, which moves the origin to 8 and 9.
  if (a.Count() == 8) {
    const bool removeback = Resource_Flag(a, 4);
    s->CreateFromBitmap(bitmap, true, removeback, Resource_Flag(a, 5), true, a.Int32(6), a.Int32(7), !removeback);
  } else {
    s->CreateFromBitmap(bitmap, Resource_Flag(a, 4), Resource_Flag(a, 5), Resource_Flag(a, 6), Resource_Flag(a, 7),
                        a.Int32(8), a.Int32(9), false);
  }
  // The grab gave this function ownership of the bitmap, so it is freed once the sprite has been
  // built from it. The early return above has nothing to free.
  delete bitmap;
}

// sprite_create_from_surface (surface, x, y, width, height, remove
// background, smooth, x origin, y origin); other counts: precise,
// transparent, smooth and preload in place of remove background and smooth.
void F_SpriteCreateFromSurface(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t index = Sprite_AddEmpty();
  Result_SetReal(result, index);
  // The surface id comes first, so every later argument sits one place further on than in
  // sprite_create_from_screen.
  IBitmap* bitmap = Surface_GrabPixels(a.Int32(0), a.Int32(1), a.Int32(2), a.Int32(3), a.Int32(4));
  if (bitmap == nullptr) return;
  CSprite* s = Sprite_Data(index);
  // The constants are not those of the screen version: preload is false in the short layout, and
  // the last flag is true in the long one. Keep them apart if the two functions are ever folded
  // together.
  if (a.Count() == 9) {
    const bool removeback = Resource_Flag(a, 5);
    s->CreateFromBitmap(bitmap, true, removeback, Resource_Flag(a, 6), false, a.Int32(7), a.Int32(8), !removeback);
  } else {
    s->CreateFromBitmap(bitmap, Resource_Flag(a, 5), Resource_Flag(a, 6), Resource_Flag(a, 7), Resource_Flag(a, 8),
                        a.Int32(9), a.Int32(10), true);
  }
  delete bitmap;
}

// One frame appended from a grabbed rectangle; `first` is the position of
// the rectangle's x among the arguments.
void AddFrameFrom(const BuiltinArgs& a, const char* caller, IBitmap* (*grab)(const BuiltinArgs&), int first) {
  CSprite* s = SpriteAt(a, 0);
  if (s == nullptr) return;
  // The kind is tested before the grab, so a refused call reads no pixels and has no bitmap to
  // free.
  if (IsVector(s)) {
    char text[96];
    std::snprintf(text, sizeof text, "%s: not supported with vector sprites", caller);
    Builtin_ReportError(text);
    return;
  }
  IBitmap* bitmap = grab(a);
  if (bitmap == nullptr) return;
  // The rectangle fills four arguments from `first`, so the background flag is at first + 4 and
  // the next one at first + 5. With first = 1 (screen) these are 5 and 6, seven arguments in all;
  // with first = 2 (surface) they are 6 and 7, eight in all.
  const bool removeback = Resource_Flag(a, first + 4);
  s->AddFrameFromBitmap(bitmap, removeback, a.Int32(first + 5) >= 1, !removeback, caller);
  delete bitmap;
}

void F_SpriteAddFromScreen(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // The lambda captures nothing, which is what lets it convert to the plain function pointer
  // AddFrameFrom takes; it must get everything from the arguments.
  AddFrameFrom(
      BuiltinArgs(argc, args), "sprite_add_from_screen",
      [](const BuiltinArgs& a) { return Graphics_GrabScreenBitmap(a.Int32(1), a.Int32(2), a.Int32(3), a.Int32(4)); },
      1);
}

void F_SpriteAddFromSurface(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  AddFrameFrom(
      BuiltinArgs(argc, args), "sprite_add_from_surface",
      [](const BuiltinArgs& a) {
        // Argument 1 is the surface and 2 to 5 the rectangle, so `first` is 2 here.
        return Surface_GrabPixels(a.Int32(1), a.Int32(2), a.Int32(3), a.Int32(4), a.Int32(5));
      },
      2);
}

void F_SpriteDuplicate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const CSprite* s = SpriteAt(BuiltinArgs(argc, args), 0);
  // A missing sprite gives -1 without a report. The two refusals below report instead and leave
  // the result as it arrived.
  if (s == nullptr) {
    Result_SetReal(result, -1);
    return;
  }
  if (IsVector(s)) {
    Builtin_ReportError("sprite_duplicate: not supported for vector sprites");
    return;
  }
  if (IsSkeleton(s)) {
    Builtin_ReportError("sprite_duplicate: not supported for skeleton based sprites");
    return;
  }
  Result_SetReal(result, Sprite_Duplicate(BuiltinArgs(argc, args).Int32(0)));
}

// ---- replacing and combining

// sprite_replace (sprite, file, frames, remove background, smooth, x origin,
// y origin), or with 9 arguments (sprite, file, frames, precise,
// transparent, smooth, preload, x origin, y origin); other counts -1.
void F_SpriteReplace(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  // The count is checked before any argument is read, so the two layouts below can index theirs
  // freely.
  if (a.Count() != 7 && a.Count() != 9) return;
  const int32_t index = a.Int32(0);
  // From here on the result is true or false, so a script can tell -1 (wrong count or no such
  // sprite) from a replacement that failed.
  if (!Sprite_Exists(index)) return;
  const char* file = a.String(1);
  bool replaced = false;
  // The short layout passes true for precise and preload, where sprite_add passes false for both.
  // Its origin is in arguments 5 and 6; the long layout has it in 7 and 8.
  if (a.Count() == 7) {
    replaced = Sprite_Replace(index, file, a.Int32(2), true, Resource_Flag(a, 3), Resource_Flag(a, 4), true,
                              a.Int32(5), a.Int32(6));
  } else {
    replaced = Sprite_Replace(index, file, a.Int32(2), Resource_Flag(a, 3), Resource_Flag(a, 4), Resource_Flag(a, 5),
                              Resource_Flag(a, 6), a.Int32(7), a.Int32(8));
  }
  Result_SetTruth(result, replaced);
}

// The refusals sprite_assign and sprite_merge share, in their order; false
// after a report.
bool KindsAllowCopy(const char* caller, const CSprite* target, const CSprite* source) {
  const char* problem = nullptr;
  // The first match wins, so one call gives one report. Vector is tested before skeleton, and
  // destination before source within each: a skeleton destination with a vector source is reported
  // as a vector source.
  if (IsVector(target)) problem = "not supported for vector sprites - destination sprite is a vector sprite";
  else if (IsVector(source)) problem = "not supported for vector sprites - source sprite is a vector sprite";
  else if (IsSkeleton(target)) problem = "not supported for skeleton based sprites - destination sprite is a skeleton sprite";
  else if (IsSkeleton(source)) problem = "not supported for skeleton based sprites - source sprite is a skeleton sprite";
  if (problem == nullptr) return true;
  char text[160];
  // The longest message with its caller's name stays under 100 characters, so it fits; snprintf
  // would cut a longer one short and still end it properly.
  std::snprintf(text, sizeof text, "%s: %s", caller, problem);
  Builtin_ReportError(text);
  return false;
}

void F_SpriteAssign(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const CSprite* target = SpriteAt(a, 0);
  const CSprite* source = SpriteAt(a, 1);
  // Must come before KindsAllowCopy, which reads both sprites without a null check. Here a missing
  // sprite is reported, not ignored.
  if (target == nullptr || source == nullptr) {
    Builtin_ReportError("Cannot assign to or from non-existing sprite");
    return;
  }
  if (!KindsAllowCopy("sprite_assign", target, source)) return;
  if (!Sprite_Assign(a.Int32(0), a.Int32(1))) Builtin_ReportError("Error assigning a sprite.");
}

// Appends copies of the source's frames. A sprite whose frames are not its
// own bitmaps cannot take part: the report, and nothing changes.
void F_SpriteMerge(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CSprite* target = SpriteAt(a, 0);
  const CSprite* source = SpriteAt(a, 1);
  if (target == nullptr || source == nullptr) {
    Builtin_ReportError("Cannot merge to or from non-existing sprite");
    return;
  }
  if (!KindsAllowCopy("sprite_merge", target, source)) return;
  // A destination with no frames is let through, since it holds nothing that would first need
  // turning into bitmaps. That allows merging into an empty sprite.
  if (target->m_frameCount > 0 && !HasOwnFrames(target)) {
    Builtin_ReportError("sprite_merge() requires the destination sprite to have been duplicated");
    return;
  }
  // The source gets no such exception: HasOwnFrames needs at least one frame, so an empty source
  // is refused with this report too.
  if (!HasOwnFrames(source)) {
    Builtin_ReportError("sprite_merge() requires the source sprite to have been duplicated");
    return;
  }
  target->Merge(source);
}

// ---- deleting and saving

void F_SpriteDelete(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t index = BuiltinArgs(argc, args).Int32(0);
  // Gives -1 when there is no such sprite, otherwise the truth value of what Sprite_Delete
  // returns.
  if (!Sprite_Exists(index)) {
    Result_SetReal(result, -1);
    return;
  }
  Result_SetTruth(result, Sprite_Delete(index));
}

// The pixels of a frame as bytes red, green, blue, alpha, top row first;
// false when the frame has no bitmap.
bool FramePixels(const CSprite* s, int32_t frame, std::vector<uint8_t>* pixels, int32_t* width, int32_t* height) {
  // GetFrameBitmap hands over a bitmap that must be deleted here, which happens below whether or
  // not the pixels could be read.
  IBitmap* bitmap = s->GetFrameBitmap(frame);
  if (bitmap == nullptr) return false;
  void* row = nullptr;
  int32_t stride = 0;
  // The returned pointer is used twice: as the start of the pixel rows and as the value Unlock
  // takes back.
  void* lock = bitmap->Lock(0, &row, &stride);
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  // A row must hold at least four bytes per pixel, or the copy would read past it. A width of 10
  // needs a stride of 40 or more; a smaller or negative stride makes the function return false.
  const bool ok = lock != nullptr && w > 0 && h > 0 && stride >= w * 4;
  if (ok) {
    // Output rows are packed without padding. With width 10 and stride 48, row 2 is read from byte
    // 96 and written at byte 80. The factors are widened to size_t first, so the product is not
    // formed in 32 bits.
    pixels->resize(size_t(w) * size_t(h) * 4);
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(pixels->data() + size_t(y) * size_t(w) * 4, static_cast<const uint8_t*>(lock) + size_t(y) * size_t(stride),
                  size_t(w) * 4);
    *width = w;
    *height = h;
  }
  // Unlocking depends on the lock alone and not on ok, so a bitmap rejected for its size or stride
  // is released as well, and before it is deleted.
  if (lock != nullptr) bitmap->Unlock(lock);
  delete bitmap;
  return ok;
}

// The file goes where the save area's write mapping puts it; a name the
// mapping refuses writes nothing (write_png_file).
void F_SpriteSave(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const CSprite* s = SpriteAt(a, 0);
  if (s == nullptr) return;
  if (IsVector(s)) {
    Builtin_ReportError("sprite_save: not supported for vector sprites");
    return;
  }
  std::vector<uint8_t> pixels;
  int32_t w = 0, h = 0;
  // Also fails when the bitmap cannot be locked or its size or stride is unusable; the same log
  // line covers all these cases.
  if (!FramePixels(s, a.Int32(1), &pixels, &w, &h)) {
    g_RunnerLog->Output("sprite_save() failed - no bitmap data available\n");
    return;
  }
  const char* file = a.String(2);
  if (file != nullptr) write_png_file(file, pixels.data(), w, h);
}

// Every frame side by side in one image of frame count x width by height,
// opaque black where a frame does not cover it.
void F_SpriteSaveStrip(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const CSprite* s = SpriteAt(a, 0);
  if (s == nullptr) return;
  if (IsVector(s)) {
    Builtin_ReportError("sprite_save_strip: not supported for vector sprites");
    return;
  }
  const char* file = a.String(1);
  // Skeleton sprites, sprites without frames and a null file name end the call with no file and no
  // message.
  if (IsSkeleton(s) || s->m_frameCount < 1 || file == nullptr) return;
  // Worked out in 64 bits because the product can pass the 32-bit range: 70000 frames of width
  // 40000 make 2,800,000,000.
  const int64_t stripWidth = int64_t{s->m_frameCount} * s->m_width;
  // The order matters: the width is compared with kMaxImageSide before it is narrowed to 32 bits
  // for Bitmap_SizeIsValid. Past this point the sizes are positive and the later narrowing loses
  // nothing.
  if (s->m_width < 1 || s->m_height < 1 || stripWidth > kMaxImageSide ||
      !Bitmap_SizeIsValid(static_cast<int32_t>(stripWidth), s->m_height)) {
    g_RunnerLog->Output("sprite_save_strip() failed - the strip would be %lld x %d pixels\n",
                        static_cast<long long>(stripWidth), s->m_height);
    return;
  }
  const size_t rowBytes = size_t(stripWidth) * 4;
  std::vector<uint8_t> strip(rowBytes * size_t(s->m_height));
  // Filling first gives the uncovered parts their colour, as a frame smaller than the sprite
  // overwrites just part of its cell.
  for (size_t i = 0; i < strip.size(); i += 4) {
    strip[i] = strip[i + 1] = strip[i + 2] = 0;
    strip[i + 3] = 0xFF;
  }
  for (int32_t f = 0; f < s->m_frameCount; ++f) {
    std::vector<uint8_t> pixels;
    int32_t w = 0, h = 0;
    // One unreadable frame abandons the whole strip. Nothing has been written to disk yet, so no
    // partial file is left.
    if (!FramePixels(s, f, &pixels, &w, &h)) {
      g_RunnerLog->Output("sprite_save_strip() failed - Missing bitmap data\n");
      return;
    }
    // Clipping to the sprite's size keeps a larger frame from running into its neighbour's cell or
    // past the end of the buffer.
    const int32_t copyW = std::min(w, s->m_width), copyH = std::min(h, s->m_height);
    // Each frame starts f cells into the row: with a sprite 32 wide, frame 2 begins at byte 2 x 32
    // x 4 = 256. The source rows step by the frame's own width w, not by the clipped one.
    for (int32_t y = 0; y < copyH; ++y)
      std::memcpy(strip.data() + size_t(y) * rowBytes + size_t(f) * size_t(s->m_width) * 4,
                  pixels.data() + size_t(y) * size_t(w) * 4, size_t(copyW) * 4);
  }
  write_png_file(file, strip.data(), static_cast<int32_t>(stripWidth), s->m_height);
}

// ---- texture residency

// The device copies of a sprite's frames made or released; false (logged)
// for a vector sprite.
bool Prefetch(const CSprite* s, int32_t index, const char* name, bool flush) {
  if (IsVector(s)) {
    g_RunnerLog->Output("%s: not supported for vector sprites (sprite id %d)\n", name, index);
    return false;
  }
  // Frames that share a texture page repeat its id in the list, so the call below can be made
  // several times for one texture.
  for (int32_t id : FrameTextures(s)) {
    if (id < 0) continue;
    if (flush) {
      Texture_Flush(id);
    } else {
      Texture_Preload(id);
    }
  }
  return true;
}

void PrefetchOne(SValue* result, int argc, SValue* args, const char* name, bool flush) {
  const int32_t index = BuiltinArgs(argc, args).Int32(0);
  // This -1 survives only for a vector sprite, where Prefetch returns false. A missing sprite and
  // a success both end as 0.
  Result_SetReal(result, -1);
  // Runs before the lookup, so it happens even if the sprite turns out to be missing, and always
  // ahead of the texture releases.
  if (flush) Graphics_Flush();
  const CSprite* s = Sprite_Data(index);
  if (s == nullptr) {
    g_RunnerLog->Output("%s: Sprite id %d not found\n", name, index);
    Result_SetReal(result, 0);
    return;
  }
  if (Prefetch(s, index, name, flush)) Result_SetReal(result, 0);
}

void F_SpritePrefetch(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  PrefetchOne(result, argc, args, "sprite_prefetch", false);
}

void F_SpriteFlush(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  PrefetchOne(result, argc, args, "sprite_flush", true);
}

bool PrefetchEach(int32_t index, const char* name, bool flush) {
  const CSprite* s = Sprite_Data(index);
  if (s == nullptr) {
    g_RunnerLog->Output("%s: Sprite id %d not found\n", name, index);
    // True means carry on: a missing sprite is logged and the walk continues, while a vector
    // sprite makes Prefetch return false and ends it. For an array of good, missing, vector, good,
    // the last is never reached, the first stays handled, and the result is -1.
    return true;
  }
  return Prefetch(s, index, name, flush);
}

void F_SpritePrefetchMulti(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The callback type carries only an index and a name, so the choice between preloading and
  // flushing is fixed inside the lambda.
  Result_SetReal(result, Resource_WalkIndexArray(a.At(0), "sprite_prefetch_multi", [](int32_t index, const char* name) {
                   return PrefetchEach(index, name, false);
                 }));
}

void F_SpriteFlushMulti(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Done once for the whole array, not per sprite, and skipped when the argument is no array.
  // Has(0) comes first so that the kind is read only from an argument that was passed.
  if (a.Has(0) && Value_Kind(a.At(0)) == VALUE_ARRAY) Graphics_Flush();
  Result_SetReal(result, Resource_WalkIndexArray(a.At(0), "sprite_flush_multi", [](int32_t index, const char* name) {
                   return PrefetchEach(index, name, true);
                 }));
}

}  // namespace

// ---------------------------------------------------------------- shared

void Resource_ReturnZero(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, 0); }

// Stands in for rows whose names exist but do nothing here: it ignores its arguments, logs, and
// gives -1.
void Resource_Unsupported(SValue* result, CInstance*, CInstance*, int, SValue*) {
  g_RunnerLog->Output("unsupported function\n");
  Result_SetReal(result, -1);
}

// Booleans count as numbers; strings, arrays and any other kind do not.
bool Resource_IsNumber(const SValue* value) {
  switch (Value_Kind(value)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      return true;
    default:
      return false;
  }
}

// Calls `each` for every numeric entry in order and stops at the first false. The result is 0
// after a full walk and -1 after a stop or a bad array; entries handled before a stop are not
// undone.
int32_t Resource_WalkIndexArray(const SValue* array, const char* name, bool (*each)(int32_t index, const char* name)) {
  if (array == nullptr || Value_Kind(array) != VALUE_ARRAY) {
    g_RunnerLog->Output("%s: parameter should be array of sprite indices\n", name);
    return -1;
  }
  const SArrayRef* ref = array->arr;
  // These tests run left to right, so rows[0] is touched only once a first row is known to exist.
  if (ref == nullptr || ref->rows == nullptr || ref->rowCount < 1 || ref->rows[0].values == nullptr) {
    g_RunnerLog->Output("%s: array parameter invalid\n", name);
    return -1;
  }
  const SArrayRow& row = ref->rows[0];
  // Only the first row is walked, so further rows of a two-dimensional array are ignored. A row of
  // length 0 skips the loop and counts as success.
  for (int32_t i = 0; i < row.length; ++i) {
    SValue* element = &row.values[i];
    if (!Resource_IsNumber(element)) {
      g_RunnerLog->Output("%s: array entry %d has wrong type\n", name, i);
      // An entry of the wrong type is logged and skipped; it does not fail the walk.
      continue;
    }
    if (!each(Value_ToInt32(element), name)) return -1;
  }
  return 0;
}

void Sprite_RefreshInstanceBBoxes(int32_t index) {
  CRoom* room = Run_CurrentRoom;
  // Without a current room there are no lists to go through.
  if (room == nullptr) return;
  // Deactivated instances are marked as well, so one that is activated later does not come back
  // with a box from the sprite's old shape.
  for (CInstanceList* list : {&room->m_active, &room->m_deactivated}) {
    for (CInstance* instance = list->first; instance != nullptr; instance = instance->m_next)
      if (instance->sprite_index == index) instance->MarkDirty();
  }
}

void Resource_AddSpriteFunctions() {
  // A row gives the script name, the handler, the argument count and a flag. Names that appear
  // twice share one handler, which picks the layout by a.Count(), so a count changed here must be
  // changed in the handler too.
  static constexpr SBuiltinRow kRows[] = {
      {"sprite_exists", &Resource_Exists<&Sprite_Exists>, 1, 0},
      {"sprite_name", &Resource_Name<&Sprite_Name>, 1, 0},
      {"sprite_get_name", &Resource_Name<&Sprite_Name>, 1, 0},
      {"sprite_get_number", F_SpriteGet<[](const CSprite& s) { return s.m_frameCount; }>, 1, 0},
      {"sprite_get_width", F_SpriteGet<[](const CSprite& s) { return s.m_width; }>, 1, 0},
      {"sprite_get_height", F_SpriteGet<[](const CSprite& s) { return s.m_height; }>, 1, 0},
      {"sprite_get_transparent", F_SpriteGet<[](const CSprite& s) { return s.m_transparent != 0; }>, 1, 0},
      {"sprite_get_smooth", F_SpriteGet<[](const CSprite& s) { return s.m_smooth != 0; }>, 1, 0},
      {"sprite_get_preload", F_SpriteGet<[](const CSprite& s) { return s.m_preload != 0; }>, 1, 0},
      {"sprite_get_xoffset", F_SpriteGet<[](const CSprite& s) { return s.m_originX; }>, 1, 0},
      {"sprite_get_yoffset", F_SpriteGet<[](const CSprite& s) { return s.m_originY; }>, 1, 0},
      {"sprite_get_bbox_mode", F_SpriteGet<[](const CSprite& s) { return s.m_bboxMode; }>, 1, 0},
      {"sprite_get_bbox_left", F_SpriteGet<[](const CSprite& s) { return s.m_bbox.left; }>, 1, 0},
      {"sprite_get_bbox_right", F_SpriteGet<[](const CSprite& s) { return s.m_bbox.right; }>, 1, 0},
      {"sprite_get_bbox_top", F_SpriteGet<[](const CSprite& s) { return s.m_bbox.top; }>, 1, 0},
      {"sprite_get_bbox_bottom", F_SpriteGet<[](const CSprite& s) { return s.m_bbox.bottom; }>, 1, 0},
      {"sprite_get_precise", F_SpriteGet<[](const CSprite& s) { return s.m_precise != 0; }>, 1, 0},
      {"sprite_collision_mask", &F_SpriteCollisionMask, 9, 0},
      {"sprite_set_cache_size", &Resource_ReturnZero, 2, 0},
      {"sprite_set_cache_size_ext", &Resource_ReturnZero, 3, 0},
      {"font_set_cache_size", &Resource_ReturnZero, 2, 0},
      {"sprite_get_tpe", &Resource_ReturnZero, 2, 0},
      {"sprite_set_offset", &F_SpriteSetOffset, 3, 1},
      {"sprite_set_bbox_mode", &F_SpriteSetBBoxMode, 2, 1},
      {"sprite_set_bbox", &F_SpriteSetBBox, 5, 1},
      {"sprite_set_precise", &F_SpriteSetPrecise, 2, 1},
      {"sprite_set_alpha_from_sprite", &F_SpriteSetAlphaFromSprite, 2, 1},
      {"sprite_add", &F_SpriteAdd, 6, 1},
      {"sprite_add", &F_SpriteAdd, 8, 1},
      {"sprite_create_from_screen", &F_SpriteCreateFromScreen, 8, 1},
      {"sprite_create_from_screen", &F_SpriteCreateFromScreen, 10, 1},
      {"sprite_add_from_screen", &F_SpriteAddFromScreen, 7, 1},
      {"sprite_create_from_surface", &F_SpriteCreateFromSurface, 9, 1},
      {"sprite_create_from_surface", &F_SpriteCreateFromSurface, 11, 1},
      {"sprite_add_from_surface", &F_SpriteAddFromSurface, 8, 1},
      {"sprite_replace", &F_SpriteReplace, 7, 1},
      {"sprite_replace", &F_SpriteReplace, 9, 1},
      {"sprite_add_sprite", &Resource_Unsupported, 1, 1},
      {"sprite_replace_sprite", &Resource_Unsupported, 2, 1},
      {"sprite_save_strip", &F_SpriteSaveStrip, 2, 1},
      {"sprite_delete", &F_SpriteDelete, 1, 1},
      {"sprite_duplicate", &F_SpriteDuplicate, 1, 1},
      {"sprite_assign", &F_SpriteAssign, 2, 1},
      {"sprite_merge", &F_SpriteMerge, 2, 1},
      {"sprite_save", &F_SpriteSave, 3, 1},
      {"sprite_prefetch", &F_SpritePrefetch, 1, 1},
      {"sprite_prefetch_multi", &F_SpritePrefetchMulti, 1, 1},
      {"sprite_flush", &F_SpriteFlush, 1, 1},
      {"sprite_flush_multi", &F_SpriteFlushMulti, 1, 1},
  };
  Function_AddRows(kRows);
  // g_LayerFormat must already have its final value when this function is called; if it is false,
  // the three speed functions are not registered at all.
  if (!g_LayerFormat) return;
  static constexpr SBuiltinRow kLayerRows[] = {
      {"sprite_set_speed", &F_SpriteSetSpeed, 3, 1},
      {"sprite_get_speed_type", &F_SpriteGetSpeed<[](const CSprite& s) { return s.m_playbackSpeedType; }>, 1, 1},
      {"sprite_get_speed", &F_SpriteGetSpeed<[](const CSprite& s) { return s.m_playbackSpeed; }>, 1, 1},
  };
  Function_AddRows(kLayerRows);
}
