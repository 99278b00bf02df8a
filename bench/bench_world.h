// What the benchmarks that run instances in a room share: loading a packed
// image into the runner's resource tables, and emptying the room again.
#pragma once

#include <cstdint>
#include <vector>

#include "core/instance.h"
#include "core/instance_lists.h"
#include "data/code_load.h"
#include "data/game_data.h"
#include "data/object.h"
#include "data/prepare_game.h"
#include "data/room.h"
#include "data/sprite.h"

// Loads the image (which the loader patches in place and which must outlive
// the run) and prepares its objects; false when it did not load.
inline bool Bench_LoadImage(std::vector<uint8_t>& image) {
  GameResources_Init();
  Sprite_Init();
  GameData_SetImage(image.data(), static_cast<uint32_t>(image.size()));
  Code_Load(image.data(), static_cast<uint32_t>(image.size()));
  return LoadGameData() && Object_PrepareAll();
}

// Deletes every active instance of the room and the room itself, which
// stops being the current room.
inline void Bench_DeleteRoom(CRoom* room) {
  while (room->m_active.first != nullptr) {
    CInstance* instance = room->m_active.first;
    g_InstanceHash.Remove(instance->id);
    InstanceList_Remove(&room->m_active, instance, HASH_DELETE);
  }
  Run_CurrentRoom = nullptr;
  delete room;
}
