// Asynchronous buffer saves and loads. buffer_save_async and
// buffer_load_async queue entries; with no group open each call makes its
// own request under the group "default", and between
// buffer_async_group_begin and buffer_async_group_end the entries wait and
// make one request under the group's name. A request joins the
// asynchronous request list (core/async_request.h) as it is made; the next
// asynchronous stage of a game step does all its file work on the main
// thread (AsyncSaveLoad_Process) and performs the save/load event 72 with a
// map {"id", "status", "error"} (AsyncSaveLoad_MakeEventMap), which the
// stage frees afterwards.
//
// Files go to and come from the folder named after the group: a save writes
// "<group>/<file>" in the save area; a load reads "<group>/<file>" (the save
// area first, then the game's own files) and, when that is missing, the
// file name alone.
//
// A save copies its region when it is queued; a load keeps the buffer's
// index and looks the buffer up again when the file is read, so a buffer
// deleted in between fails the request instead of being written to. Main
// thread only.
#pragma once

#include <cstdint>

#include "core/async_request.h"

struct SValue;
class CInstance;

// The asynchronous save and load event.
constexpr int32_t ASYNC_EVENT_SAVE_LOAD = 72;

struct SAsyncSaveLoadEntry {
  SAsyncSaveLoadEntry* next = nullptr;  // the next (older) entry
  int32_t buffer = -1;                  // load: the index of the buffer to fill
  uint64_t bufferSerial = 0;            // load: the buffer that index named when queued
  char* fileName = nullptr;             // a copy (engine allocator)
  uint8_t* bytes = nullptr;             // save: the copy of the region (engine allocator)
  int32_t size = 0;                     // save: bytes copied; load: bytes to copy in, -1 the whole file
  int32_t offset = 0;                   // save: where the region began; load: where the bytes go
};

struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
  // Listed after the records already in the list; its result is the event
  // map (AsyncSaveLoad_MakeEventMap).
  ASYNC_SAVE_LOAD_REQ_CONTEXT();
  // Releases the entries with their names and bytes, and the group name.
  ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;
  SAsyncSaveLoadEntry* m_entries = nullptr;  // owned
  char* m_groupName = nullptr;               // owned; also the folder of the files
  bool m_isSave = false;
  int32_t m_fileStatus = 1;  // the event's "status": 1 every entry succeeded, 0 one or more failed
  int32_t m_error = 0;       // the event's "error"
  bool m_fromGroup = false;  // made by buffer_async_group_end, not by a single call
};

// Makes a request of the entries (which it takes over, emptying both
// pending lists) and lists it; its id, or -1 when none was made. For a load
// every file is first looked for among the game's own files ("LOAD:
// checking file %s" and "LOAD: numFiles %d, numBundleFiles %d" on the
// runner log); a group with some but not all of them there is refused with
// the fatal "Do not mix buffer loads from bundle and savedata in one group.".
int32_t AsyncSaveLoad_Start(bool isSave, SAsyncSaveLoadEntry* entries, const char* groupName, bool fromGroup);
// The request's poll: on its first call every file operation, in list
// order; a failed entry sets the status to 0 and the next is tried. Then the
// request is finished.
void AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* request);
// The request's result: a new ds_map {"id", "status", "error"} in *map; 72.
int32_t AsyncSaveLoad_MakeEventMap(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map);

// The options buffer_async_group_option records. Other platforms' save
// dialogs and slots read them; nothing here does.
struct SAsyncGroupOptions {
  char* subtitle = nullptr;
  char* slotTitle = nullptr;
  bool showDialog = true;
  // "temprloc": recorded only. It is never put on the save whitelist, so a
  // file in that folder is written only where the ordinary write mapping
  // puts it inside the save area.
  char* temporaryLocation = nullptr;
  int32_t savePadIndex = -1;
  int32_t saveSlotSize = -1;
  int32_t outOfSpaceMessage = 0;
};
const SAsyncGroupOptions& AsyncSaveLoad_Options();
// Closes the group and frees the pending entries and the recorded options
// (shut-down).
void AsyncSaveLoad_Reset();

// The built-ins, registered with the other buffer built-ins.
void F_BUFFER_Save_Async(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_BUFFER_Load_Async(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_BUFFER_Async_Group_Begin(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_BUFFER_Async_Group_End(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_BUFFER_Async_Group_Option(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
