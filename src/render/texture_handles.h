// Texture handles as scripts hold them: a texture id, or the address of a
// texture-page entry (a sprite frame, a background or a font sheet placed on
// a page). Ids run from 0 below the texture table's size; a value above the
// table's size is taken as an entry's address, and is accepted only when it
// is the address of an entry that exists now, so that a forged value (made
// with ptr(), read back from a saved text, or left over from a deleted
// background) is refused and never read through.
//
// Main thread only.
#pragma once

#include <cstdint>

struct STexturePageEntry;

struct STextureHandle {
  // The texture id: the handle itself, or the entry's page. May name no
  // texture (-1, an empty slot).
  int32_t texture = -1;
  // The entry, or null for a texture id.
  const STexturePageEntry* entry = nullptr;
};

// Reads a handle. Any value up to the table's size is a texture id (in use
// or not; -1 names none). A larger value must be the address of an entry of
// the game data's page table, of a background or of a font; anything else
// is an illegal texture: false, and *out names no texture.
bool TextureHandle_Resolve(intptr_t handle, STextureHandle* out);
