// Slot operations of the sprite table that the run-time additions and the
// vector module build on (not for other callers).
#pragma once

#include <cstdint>

class CSprite;

// Appends a slot holding the sprite (may be null), named "__newsprite%d"
// with its index and entered in the name map; the sprite takes the name and
// index. Returns the index.
int32_t Sprite_AppendSlot(CSprite* sprite);
// Takes the last slot away again: its sprite deleted, its name out of the
// map and freed, the count one less.
void Sprite_DropLastSlot();
// Puts the sprite in the slot (the old one is the caller's).
void Sprite_SetSlot(int32_t index, CSprite* sprite);
// The slot's sprite takes the slot's name and index; the name is entered in
// the map again.
void Sprite_BindName(int32_t index);
// Deletes the slot's sprite and takes its name out of the map; the slot
// stays, empty.
void Sprite_ClearSlot(int32_t index);
