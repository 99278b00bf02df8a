// Asynchronous buffer saves and loads: the pending entries and the open
// group, the request record and its file work, and the five built-ins.
#include "storage/buffer_async.h"

#include <cstring>
#include <string>

#include "core/builtin.h"
#include "core/console.h"
#include "core/error_report.h"
#include "core/memory_manager.h"
#include "storage/buffer.h"
#include "storage/ds_map.h"
#include "storage/ds_tables.h"
#include "storage/load_save.h"

namespace {

// The state the built-ins share between calls. Whether group is null decides if a queued entry
// becomes a request at once or waits for the group's end. Both lists are pushed at the head, so
// the newest entry comes first, and AsyncSaveLoad_Start empties both when it takes entries over.
struct SAsyncState {
  char* group = nullptr;  // the open group's name, or null
  SAsyncSaveLoadEntry* saves = nullptr;
  SAsyncSaveLoadEntry* loads = nullptr;
  SAsyncGroupOptions options;
};
SAsyncState s_async;

// A null text becomes an empty copy, so file and group names made here can be joined into paths
// and logged without a null check.
char* BufferAsyncCopy(const char* text) { return String_Duplicate(text != nullptr ? text : ""); }

// The old text is released before the new one is copied, so text must not point into the field's
// own string. A null text just clears the field.
void BufferAsyncReplace(char** field, const char* text) {
  if (*field != nullptr) VD_FREE(*field);
  *field = text != nullptr ? String_Duplicate(text) : nullptr;
}

void BufferAsyncFreeEntries(SAsyncSaveLoadEntry* entry) {
  while (entry != nullptr) {
    // The link has to be read before the entry is deleted.
    SAsyncSaveLoadEntry* next = entry->next;
    if (entry->fileName != nullptr) VD_FREE(entry->fileName);
    if (entry->bytes != nullptr) VD_FREE(entry->bytes);
    delete entry;
    entry = next;
  }
}

// The whole file of the name from the save area when it is there, else
// from the game's own files; null when neither has it.
uint8_t* ReadEither(const std::string& name, int32_t* length) {
  // Existence alone picks the place: once the save area has the file, a failed read there gives
  // null and the game's own files are not tried.
  if (LoadSave_SaveFileExists(name.c_str())) return LoadSave_ReadSaveFile(name.c_str(), length);
  return LoadSave_ReadBundleFile(name.c_str(), length);
}

bool SaveEntry(const std::string& folder, const SAsyncSaveLoadEntry& entry) {
  const std::string name = folder + "/" + entry.fileName;
  if (LoadSave_WriteSaveFile(name.c_str(), entry.bytes, entry.size)) return true;
  Buffer_LogFailedSave(name.c_str());
  return false;
}

// For group "default" and file "a.buf" this tries "default/a.buf" in both places, then "a.buf" in
// both.
bool LoadEntry(const std::string& folder, const SAsyncSaveLoadEntry& entry) {
  int32_t length = 0;
  uint8_t* bytes = ReadEither(folder + "/" + entry.fileName, &length);
  if (bytes == nullptr) bytes = ReadEither(entry.fileName, &length);
  if (bytes == nullptr) return false;
  // The buffer of the index, if it is still the one the load was queued for.
  Buffer_Standard* buffer = Buffer_At(entry.buffer);
  // Indices are reused, as a new buffer takes the lowest empty slot. If buffer 3 was freed and
  // another created at 3, the index resolves again but the serial differs, and the load fails
  // instead of overwriting the newcomer.
  bool ok = buffer != nullptr && buffer->m_serial == entry.bufferSerial;
  // An empty file skips the copy and counts as a success; Buffer_CopyRegion would give -1 for a
  // source of size 0. Growth is on whatever the buffer's type: 20 bytes loaded at offset 10 into a
  // buffer of 16 resize it to 30.
  if (ok && length > 0)
    ok = Buffer_CopyRegion(buffer, bytes, length, 0, entry.size, entry.offset, true, false, false) >= 0;
  VD_FREE(bytes);
  return ok;
}

// With both slashes excluded, a name that passes adds no further folder levels to the path. An
// empty name has no character to refuse and passes.
bool IsGroupNameCharacter(char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\\' && c != '/'; }

}  // namespace

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT()
    : HTTP_REQ_CONTEXT(nullptr, 0, &AsyncSaveLoad_MakeEventMap, nullptr, nullptr, true) {}

// The copied bytes of a save stay in memory until the request is destroyed, not just until its
// file is written.
ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() {
  BufferAsyncFreeEntries(m_entries);
  if (m_groupName != nullptr) VD_FREE(m_groupName);
}

int32_t AsyncSaveLoad_Start(bool isSave, SAsyncSaveLoadEntry* entries, const char* groupName, bool fromGroup) {
  // The entries belong to the request from here; whatever else was pending
  // (only after a mixing error the game carried on from) goes.
  if (s_async.saves != entries) BufferAsyncFreeEntries(s_async.saves);
  if (s_async.loads != entries) BufferAsyncFreeEntries(s_async.loads);
  // Cleared before the checks below, so that the refusal can free the entries without leaving the
  // shared lists pointing at them.
  s_async.saves = s_async.loads = nullptr;
  if (!isSave) {
    int32_t files = 0, bundleFiles = 0;
    for (SAsyncSaveLoadEntry* e = entries; e != nullptr; e = e->next) {
      g_RunnerLog->Output("LOAD: checking file %s\n", e->fileName);
      ++files;
      // The plain file name is looked up here, without the group's folder that LoadEntry tries
      // first.
      if (LoadSave_BundleFileExists(e->fileName)) ++bundleFiles;
    }
    g_RunnerLog->Output("LOAD: numFiles %d, numBundleFiles %d\n", files, bundleFiles);
    // With three files, one or two found among the game's own refuse the group; none or all three
    // let it through.
    if (bundleFiles > 0 && bundleFiles < files) {
      Runtime_Error("Do not mix buffer loads from bundle and savedata in one group.");
      BufferAsyncFreeEntries(entries);
      return -1;
    }
  }
  // The record joins the request list as it is made (after the records
  // already listed), with the next id.
  auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT();
  // The record is already listed but still blank at this point. It is filled in before control
  // returns, and the poll runs in a later stage on the same thread.
  request->m_poll = &AsyncSaveLoad_Process;
  request->m_entries = entries;
  // The request needs its own copy, because the group's end frees the shared name right after this
  // call.
  request->m_groupName = BufferAsyncCopy(groupName);
  request->m_isSave = isSave;
  request->m_fromGroup = fromGroup;
  return request->m_id;
}

void AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* base) {
  auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
  // A further poll of a finished request must not repeat the file work.
  if (request->m_status == ASYNC_STATUS_FINISHED) return;
  // Loads use the group name as it stands; saves replace it below with the mapped path.
  std::string folder = request->m_groupName;
  if (request->m_isSave) {
    // The group's folder in the save area ("" when the name is refused,
    // which then refuses every file).
    char mapped[4096];
    LoadSave_MapWritePath(mapped, sizeof mapped, request->m_groupName);
    folder = mapped;
  }
  // The list runs newest first: files queued as A, B, C are handled as C, B, A, so of two saves to
  // one name the earlier queued is written last.
  for (SAsyncSaveLoadEntry* e = request->m_entries; e != nullptr; e = e->next) {
    const bool ok = request->m_isSave ? SaveEntry(folder, *e) : LoadEntry(folder, *e);
    if (!ok) request->m_fileStatus = 0;
  }
  // Finished means only that the work is over. Failures travel separately in m_fileStatus, which
  // goes from 1 to 0 and never back.
  request->m_status = ASYNC_STATUS_FINISHED;
}

int32_t AsyncSaveLoad_MakeEventMap(HTTP_REQ_CONTEXT* base, void* /*userData*/, int32_t* map) {
  auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
  DsLock lock;
  const int32_t index = DsMap_Create();
  if (CDS_Map* m = g_DsMaps.Get(index)) {
    m->AddCString("id", request->m_id, nullptr);
    m->AddCString("status", request->m_fileStatus, nullptr);
    m->AddCString("error", request->m_error, nullptr);
  }
  if (map != nullptr) *map = index;
  return ASYNC_EVENT_SAVE_LOAD;
}

// The reference is to the live state: its strings are freed when an option is set again or on
// reset, so callers must not keep the pointers.
const SAsyncGroupOptions& AsyncSaveLoad_Options() { return s_async.options; }

// Requests already listed are unaffected, since they own their entries and group name.
void AsyncSaveLoad_Reset() {
  BufferAsyncReplace(&s_async.group, nullptr);
  BufferAsyncFreeEntries(s_async.saves);
  BufferAsyncFreeEntries(s_async.loads);
  s_async.saves = s_async.loads = nullptr;
  SAsyncGroupOptions& o = s_async.options;
  BufferAsyncReplace(&o.subtitle, nullptr);
  BufferAsyncReplace(&o.slotTitle, nullptr);
  BufferAsyncReplace(&o.temporaryLocation, nullptr);
  // Only after the three strings are released, because the assignment overwrites their pointers
  // with null.
  o = SAsyncGroupOptions{};
}

// ---- the built-ins

void F_BUFFER_Save_Async(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // Set first so that every early return gives -1. It also stays -1 for a save queued inside a
  // group, where the id comes from the group's end.
  Result_SetReal(result, -1);
  const BuiltinArgs a(argc, args);
  // When the game goes on after the error, the save is queued all the same.
  if (s_async.loads != nullptr) Runtime_Error("mixing async save and loads in the same group");
  Buffer_Standard* buffer = Buffer_At(a.Int32(0));
  if (buffer == nullptr) return Buffer_ReportError("Illegal Buffer Index");
  // What the buffer holds now is what is saved: the region as buffer_save_ext
  // takes it, so it never reaches outside the buffer.
  auto* entry = new SAsyncSaveLoadEntry();
  entry->fileName = BufferAsyncCopy(a.String(1));
  entry->offset = a.Int32(2);
  buffer->ExtractRegion(&entry->bytes, &entry->size, entry->offset, a.Int32(3), false);
  entry->next = s_async.saves;
  s_async.saves = entry;
  if (s_async.group == nullptr) Result_SetReal(result, AsyncSaveLoad_Start(true, s_async.saves, "default", false));
}

void F_BUFFER_Load_Async(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  const BuiltinArgs a(argc, args);
  // Unlike a save, a load is not queued after this error.
  if (s_async.saves != nullptr) return Runtime_Error("mixing async save and loads in the same group");
  Buffer_Standard* buffer = Buffer_At(a.Int32(0));
  if (buffer == nullptr) return Buffer_ReportError("Illegal Buffer Index");
  auto* entry = new SAsyncSaveLoadEntry();
  entry->buffer = a.Int32(0);
  // Remembered with the index so that LoadEntry can tell whether the slot still holds this buffer.
  entry->bufferSerial = buffer->m_serial;
  entry->fileName = BufferAsyncCopy(a.String(1));
  entry->offset = a.Int32(2);
  entry->size = a.Int32(3);
  entry->next = s_async.loads;
  s_async.loads = entry;
  if (s_async.group == nullptr) Result_SetReal(result, AsyncSaveLoad_Start(false, s_async.loads, "default", false));
}

void F_BUFFER_Async_Group_Begin(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (s_async.group != nullptr) return Runtime_Error("only one buffer group at a time");
  const char* name = BuiltinArgs(argc, args).String(0);
  if (name == nullptr) name = "";
  for (const char* c = name; *c != '\0'; ++c) {
    if (!IsGroupNameCharacter(*c))
      return Runtime_Error("Group name should not contain whitespace or slash characters.");
  }
  // Assigned only after the whole name has passed, so a refused name leaves no group open.
  s_async.group = String_Duplicate(name);
}

void F_BUFFER_Async_Group_End(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, -1);
  if (s_async.group == nullptr) return Runtime_Error("no matching buffer_group_begin");
  // Loads take precedence. If saves are pending too, AsyncSaveLoad_Start frees them.
  if (s_async.loads != nullptr) {
    Result_SetReal(result, AsyncSaveLoad_Start(false, s_async.loads, s_async.group, true));
  } else if (s_async.saves != nullptr) {
    Result_SetReal(result, AsyncSaveLoad_Start(true, s_async.saves, s_async.group, true));
  } else {
    Runtime_Error("no content in group to save");
  }
  // The group closes on every path that gets here, also when it was empty or its request was
  // refused, so a new one can begin.
  BufferAsyncReplace(&s_async.group, nullptr);
}

void F_BUFFER_Async_Group_Option(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // The result becomes 1 only for "subtitle", "slottitle" and "showdialog". The other options are
  // recorded with 0, so 0 does not by itself mean an unknown name. Recorded values outlast the
  // group, until they are set again or reset.
  Result_SetReal(result, 0);
  const BuiltinArgs a(argc, args);
  const char* option = a.String(0);
  if (option == nullptr) return;
  SAsyncGroupOptions& o = s_async.options;
  const std::string name = option;
  if (name == "subtitle") {
    BufferAsyncReplace(&o.subtitle, a.String(1));
    Result_SetReal(result, 1);
  } else if (name == "slottitle") {
    BufferAsyncReplace(&o.slotTitle, a.String(1));
    Result_SetReal(result, 1);
  } else if (name == "showdialog") {
    o.showDialog = a.Bool(1);
    Result_SetReal(result, 1);
  } else if (name == "temprloc") {
    BufferAsyncReplace(&o.temporaryLocation, a.String(1));
  } else if (name == "savepadindex") {
    o.savePadIndex = a.Int32(1);
  } else if (name == "saveslotsize") {
    o.saveSlotSize = a.Int32(1);
  } else if (name == "vita_outofspace_msg") {
    o.outOfSpaceMessage = a.Int32(1);
  } else {
    g_RunnerLog->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
  }
}
