// Texture handles: what the drawing built-ins take as their texture
// argument. -1 is no texture; a value below the texture table's count is a
// texture id; a larger value is the address of a texture-page entry, and
// stands for that entry's page texture. A value of neither kind (a free
// texture id, any other negative value, an address that is no page entry
// of the game data) is invalid: nothing is read through it.
//
// Main thread only.
#pragma once

#include <cstdint>

struct SDeviceTexture;
struct STexturePageEntry;

struct STextureHandle {
  enum Kind { None, Texture, PageEntry, Invalid };
  Kind kind = Invalid;
  int32_t texture = -1;                     // the texture id (a page entry's: its page's)
  const STexturePageEntry* entry = nullptr;  // PageEntry only
};

STextureHandle Texture_ResolveHandle(intptr_t handle);
// The device texture a handle draws with: null for none, an invalid handle
// or a page whose texture is gone.
SDeviceTexture* Texture_HandleRecord(intptr_t handle);
