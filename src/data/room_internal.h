// Shared by the room sources: record-list blocks and the private record.
#pragma once

#include <cstdint>

#include "data/room.h"

// The private record of a room made at run time: the 88-byte record header
// followed by the pointers to its instance list and its tile list; the
// header's list offsets (at 48 and 52) name those two places.
constexpr uint32_t ROOM_PRIVATE_INSTANCES_AT = 88;
constexpr uint32_t ROOM_PRIVATE_TILES_AT = 88 + sizeof(void*);
constexpr uint32_t ROOM_PRIVATE_RECORD_SIZE = 88 + 2 * sizeof(void*);

// A list block of count items whose records (recordSize bytes each, 0 for a
// list that points elsewhere) follow the pointers; zeroed, items null.
SRoomRecordList* RoomList_New(uint32_t count, uint32_t recordSize);
// Record `index` in place in the block.
uint8_t* RoomList_Record(SRoomRecordList* list, uint32_t index, uint32_t recordSize);
// A block holding copies of the source's records in order (empty slots stay
// empty) and `extra` zeroed records after them.
SRoomRecordList* RoomList_Copy(const SRoomRecordList* source, uint32_t extra, uint32_t recordSize);
// A new list of the same entries (the records are not copied); null for null.
SRoomRecordList* RoomList_SharePointers(const SRoomRecordList* source);

// Appends the instance at the tail of the list (no depth order), as the
// deactivated list keeps them.
void RoomInstanceList_Append(CInstanceList* list, CInstance* instance);

// Whether the loader maps the placed instances' code indices to code-table
// positions (off for an image already mapped).
void RoomInternal_SetCodeMapping(bool map);
