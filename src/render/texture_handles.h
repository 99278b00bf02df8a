// Texture handles: what the drawing, texture and shader built-ins take as
// their texture argument. -1 is no texture; a value below the texture
// table's count is a texture id (loaded or not); a larger value is taken as
// the address of a texture-page entry (a sprite frame, a background or a
// font sheet placed on a page), and is accepted only when it is the address
// of an entry that exists now: one of the game data's page table, or the
// entry a background or a font draws from. Any other value (a forged ptr(),
// one read back from a saved text, or left over from a deleted background,
// any other negative value) is invalid: nothing is read through it.
//
// Main thread only.
#pragma once

#include <cstdint>

struct SDeviceTexture;
struct STexturePageEntry;

struct STextureHandle {
  enum Kind { None, Texture, PageEntry, Invalid };
  Kind kind = Invalid;
  int32_t texture = -1;                      // the texture id (a page entry's: its page's)
  const STexturePageEntry* entry = nullptr;  // PageEntry only
};

STextureHandle Texture_ResolveHandle(intptr_t handle);
// The device texture a handle draws with: null for none, an invalid handle,
// a free texture id or a page whose texture is gone.
SDeviceTexture* Texture_HandleRecord(intptr_t handle);
