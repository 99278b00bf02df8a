// The room table (rooms and their names by index), the room order, and the
// registration of the "ROOM" reader.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/instance_link.h"
#include "core/memory_manager.h"
#include "data/code_load.h"
#include "data/game_data.h"
#include "data/general_info.h"
#include "data/room.h"
#include "data/room_internal.h"

namespace {

std::vector<CRoom*> s_rooms;
std::vector<char*> s_roomTableNames;  // MemoryManager texts
std::vector<int32_t> s_order;

char* RoomTableCopyText(const char* text) {
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(VD_MALLOC(n));
  std::memcpy(copy, text, n);
  return copy;
}

void FreeTable() {
  for (CRoom* room : s_rooms) delete room;
  for (char* name : s_roomTableNames) {
    if (name != nullptr) VD_FREE(name);
  }
  std::vector<CRoom*>().swap(s_rooms);
  std::vector<char*>().swap(s_roomTableNames);
}

int32_t AppendRoom(CRoom* room) {
  const int32_t index = static_cast<int32_t>(s_roomTableNames.size());
  char name[128];
  std::snprintf(name, sizeof name, "__newroom%d", index);
  s_roomTableNames.push_back(RoomTableCopyText(name));
  s_rooms.push_back(room);
  return index;
}

}  // namespace

CInstanceList* CRoom_GetActiveList(CRoom* room) { return &room->m_active; }
CInstanceList* CRoom_GetDeactivatedList(CRoom* room) { return &room->m_deactivated; }
CPhysicsWorld* CRoom_GetPhysicsWorld(CRoom* room) { return room->m_world; }

void Room_Init() {
  FreeTable();
  std::vector<int32_t>().swap(s_order);
  Draw_ResetViewGlobals();
}

bool Room_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t* image) {
  FreeTable();
  ChunkData d(body, size);
  const uint32_t count = d.U32(0);
  d.Need(4, uint64_t{count} * 4, "room list");
  if (!d.Report()) return false;
  // The placed instances of an image walked before already carry code-table
  // positions.
  RoomInternal_SetCodeMapping(g_CodeLoad.roomCodesMapped != image);
  s_rooms.assign(count, nullptr);
  s_roomTableNames.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = d.U32(4 + 4 * uint64_t{i});
    if (offset == 0) continue;
    auto* room = new CRoom();
    char error[256] = "";
    if (!room->LoadFromChunk(image + offset, image, error, sizeof error)) {
      delete room;
      GameData_ChunkError("room %u at offset %u: %s", i, offset, error);
      FreeTable();
      return false;
    }
    s_rooms[i] = room;
    s_roomTableNames[i] = RoomTableCopyText(room->m_name);
  }
  g_CodeLoad.roomCodesMapped = image;
  return true;
}

bool RoomOrder_Load(const uint8_t* body, uint32_t size) {
  uint32_t count = 0;
  const uint8_t* indices = nullptr;
  std::vector<int32_t>().swap(s_order);
  if (!GeneralInfo_RoomOrder(body, size, &count, &indices)) return true;
  s_order.resize(count);
  if (count > 0) std::memcpy(s_order.data(), indices, sizeof(int32_t) * count);
  return true;
}

int32_t Room_Count() { return static_cast<int32_t>(s_rooms.size()); }

bool Room_Exists(int32_t index) { return index >= 0 && index < Room_Count() && s_rooms[index] != nullptr; }

const char* Room_Name(int32_t index) {
  return Room_Exists(index) && s_roomTableNames[index] != nullptr ? s_roomTableNames[index] : "<undefined>";
}

CRoom* Room_Data(int32_t index) { return index >= 0 && index < Room_Count() ? s_rooms[index] : nullptr; }

int32_t Room_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < Room_Count(); ++i) {
    if (s_rooms[i] != nullptr && s_roomTableNames[i] != nullptr && std::strcmp(s_roomTableNames[i], name) == 0) return i;
  }
  return -1;
}

int32_t Room_OrderCount() { return static_cast<int32_t>(s_order.size()); }
int32_t Room_First() { return s_order.empty() ? -1 : s_order.front(); }
int32_t Room_Last() { return s_order.empty() ? -1 : s_order.back(); }

int32_t Room_Previous(int32_t room) {
  const int32_t n = Room_OrderCount();
  for (int32_t i = 1; i < n; ++i)
    if (s_order[i] == room) return s_order[i - 1];
  return -1;
}

int32_t Room_Next(int32_t room) {
  const int32_t n = Room_OrderCount();
  for (int32_t i = n - 2; i >= 0; --i)
    if (s_order[i] == room) return s_order[i + 1];
  return -1;
}

int32_t Room_Add() {
  auto* room = new CRoom();
  // The room owns the record it is given, so that clearing it frees it.
  room->CreateEmptyRecord();
  return AppendRoom(room);
}

int32_t Room_Duplicate(int32_t source) {
  if (!Room_Exists(source)) return -1;
  auto* room = new CRoom();
  room->m_privateRecord = true;
  room->CopyForRun(s_rooms[source], false);
  return AppendRoom(room);
}

bool Room_Assign(int32_t destination, int32_t source) {
  if (!Room_Exists(destination) || !Room_Exists(source)) return false;
  auto* room = new CRoom();
  // The table room takes the source's record and its lists, but no live
  // instances: those are made, with their create events and creation
  // codes, when the room is started.
  room->CopyForRun(s_rooms[source], false);
  delete s_rooms[destination];
  s_rooms[destination] = room;
  return true;
}

// The run's copies of these rooms were freed before, by the shut-down's
// release of the run-time rooms, while the records they read were here.
void Room_Shutdown() {
  Run_CurrentRoom = nullptr;
  FreeTable();
  std::vector<int32_t>().swap(s_order);
}

void Room_RegisterModule() {
  GameData_RegisterChunk(ChunkTag("ROOM"), {&Room_LoadChunk, &Room_Init, &Room_Shutdown});
}
