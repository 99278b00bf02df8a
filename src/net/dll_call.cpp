#include "net/dll_call.h"

#include <strings.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/ds_link.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "core/value_text.h"
#include "net/dll_shapes.h"
#include "platform/os.h"
#include "run/command_line.h"
#include "run/step_events.h"
#include "storage/ds_map.h"
#include "storage/ds_tables.h"
#include "storage/load_save.h"

namespace {

using dll_shapes::Returned;
using dll_shapes::ShapeCall;
using dll_shapes::Staging;

// The table: record pointers, grown by 5 places whenever it is full.
DllRecord** s_records = nullptr;
int32_t s_count = 0;
int32_t s_capacity = 0;

constexpr int32_t kTableGrowth = 5;

DllRecord* RecordAt(int32_t index) { return index >= 0 && index < s_count ? s_records[index] : nullptr; }

void DeleteRecord(DllRecord* record) {
  if (record->path != nullptr) VD_FREE(record->path);
  if (record->functionName != nullptr) VD_FREE(record->functionName);
  delete record;
}

// ------------------------------------------------------------- callbacks

// What a library receives through its "RegisterCallbacks" export. Each
// takes the data-structure lock, so a library may call them from threads of
// its own.

void PostEventLocked(int32_t map, int32_t eventNumber) {
  DsMutexGuard lock;
  Async_PostEvent(map, eventNumber);
}

// (pair count, then per pair: key text, double, value text) -> map index;
// each pair holds the text when it is not null, else the double.
int32_t CreateMapFromPairs(int32_t count, ...) {
  DsMutexGuard lock;
  const int32_t index = DsMap_Create();
  CDS_Map* map = DsMap_Get(index);
  va_list pairs;
  va_start(pairs, count);
  for (int32_t i = 0; i < count; ++i) {
    const char* key = va_arg(pairs, const char*);
    const double number = va_arg(pairs, double);
    const char* text = va_arg(pairs, const char*);
    if (map != nullptr && key != nullptr) map->AddCString(key, number, text);
  }
  va_end(pairs);
  return index;
}

void AddRealLocked(int32_t mapIndex, const char* key, double value) {
  DsMutexGuard lock;
  CDS_Map* map = DsMap_Get(mapIndex);
  if (map != nullptr && key != nullptr) map->AddCString(key, value, nullptr);
}

void AddStringLocked(int32_t mapIndex, const char* key, const char* value) {
  DsMutexGuard lock;
  CDS_Map* map = DsMap_Get(mapIndex);
  // A null text is the empty string, so the entry is a string all the same.
  if (map != nullptr && key != nullptr) map->AddCString(key, 0.0, value != nullptr ? value : "");
}

void GiveCallbacks(const DllRecord* record) {
  void* callbacks[4] = {reinterpret_cast<void*>(&PostEventLocked), reinterpret_cast<void*>(&CreateMapFromPairs),
                        reinterpret_cast<void*>(&AddRealLocked), reinterpret_cast<void*>(&AddStringLocked)};
  if (record->returnType == DLL_TYPE_STRING) {
    using Register = const char* (*)(void*, void*, void*, void*);
    reinterpret_cast<Register>(record->procedure)(callbacks[0], callbacks[1], callbacks[2], callbacks[3]);
  } else {
    using Register = double (*)(void*, void*, void*, void*);
    reinterpret_cast<Register>(record->procedure)(callbacks[0], callbacks[1], callbacks[2], callbacks[3]);
  }
}

// ------------------------------------------------------------- the calls

void StoreResult(const DllRecord* record, const Returned& returned, SValue* result) {
  if (record->returnType == DLL_TYPE_STRING) {
    result->str = nullptr;
    result->kind = VALUE_STRING;
    if (returned.text != nullptr) Value_SetString(result, returned.text);
  } else {
    result->real = returned.real;
  }
}

// Each routine leaves the real 0 under "-ext"; otherwise the result takes
// the record's result type and what the call returned.
void CallMixed(int32_t index, const Staging& staged, SValue* result) {
  if (g_RunnerOptions.extensionCallsDisabled) return;
  const DllRecord* record = s_records[index];
  result->kind = record->returnType == DLL_TYPE_STRING ? VALUE_STRING : VALUE_REAL;
  const ShapeCall call =
      dll_shapes::FindMixedShape(DLL_ShapeCode(record->argumentCount, record->argumentTypes, record->returnType));
  Returned returned;
  if (call != nullptr) call(record->procedure, staged, &returned);
  StoreResult(record, returned, result);
}

void CallReals(int32_t index, const Staging& staged, SValue* result) {
  if (g_RunnerOptions.extensionCallsDisabled) return;
  const DllRecord* record = s_records[index];
  result->kind = record->returnType == DLL_TYPE_STRING ? VALUE_STRING : VALUE_REAL;
  const ShapeCall call = dll_shapes::FindRealsShape(record->argumentCount, record->returnType == DLL_TYPE_STRING);
  Returned returned;
  if (call != nullptr) call(record->procedure, staged, &returned);
  StoreResult(record, returned, result);
}

void DLL_CallCdeclMixed(int32_t index, const Staging& staged, SValue* result) { CallMixed(index, staged, result); }
void DLL_CallCdeclReals(int32_t index, const Staging& staged, SValue* result) { CallReals(index, staged, result); }
// The callee-cleans convention does not exist here: the same placement.
void DLL_CallStdcallMixed(int32_t index, const Staging& staged, SValue* result) { CallMixed(index, staged, result); }
void DLL_CallStdcallReals(int32_t index, const Staging& staged, SValue* result) { CallReals(index, staged, result); }

// ------------------------------------------------------------- the path

bool EndsWithIgnoringCase(const std::string& text, const char* suffix) {
  const size_t length = std::strlen(suffix);
  return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, suffix) == 0;
}

// The game's folder as an absolute path without links, or "".
std::string GameFolder() {
  const char* folder = Win32_GetGameDirectory();
  if (folder == nullptr || folder[0] == '\0') folder = ".";
  char* resolved = realpath(folder, nullptr);
  if (resolved == nullptr) return std::string();
  std::string absolute = resolved;
  std::free(resolved);
  return absolute;
}

// The messages of a library that is not loaded: why on the runner log, the
// system's code on the debug console.
int32_t NotLoaded(const char* library, const std::string& why, int errorCode) {
  g_RunnerLog->Output("DLL_Define :: library \"%s\" not loaded: %s\n", library, why.c_str());
  g_DebugConsole->Output("LoadLibraryA failed with error code %d\n", errorCode);
  return -1;
}

}  // namespace

bool DLL_ResolvePath(const char* name, std::string* path, int* errorCode, std::string* why) {
  path->clear();
  const std::string given = name != nullptr ? name : "";
  if (given.empty() || given.find_first_of("/\\") != std::string::npos || given.find("..") != std::string::npos ||
      given == ".") {
    *errorCode = EACCES;
    *why = "only a library file of the game's own folder is loaded, by its plain file name";
    return false;
  }
  std::string file = given;
  if (EndsWithIgnoringCase(file, ".dll")) file.replace(file.size() - 4, 4, ".so");
  const std::string folder = GameFolder();
  if (folder.empty()) {
    *errorCode = ENOENT;
    *why = "the game's folder cannot be found";
    return false;
  }
  std::string found;
  if (!os::FindFileInFolder(folder.c_str(), file.c_str(), &found)) {
    *errorCode = ENOENT;
    *why = "there is no file " + file + " in " + folder;
    return false;
  }
  // The file may be a link: what is loaded is the file it leads to, and that
  // must lie in the game's folder too.
  const std::string inside = folder + (folder.back() == '/' ? "" : "/");
  char* real = realpath((inside + found).c_str(), nullptr);
  if (real == nullptr) {
    *errorCode = ENOENT;
    *why = "the file " + found + " in " + folder + " leads nowhere";
    return false;
  }
  const std::string target = real;
  std::free(real);
  if (target.compare(0, inside.size(), inside) != 0) {
    *errorCode = EACCES;
    *why = "the file " + found + " in " + folder + " leads out of the game's folder";
    return false;
  }
  *path = target;
  return true;
}

int32_t DLL_ShapeCode(int32_t argumentCount, const int32_t* argumentTypes, int32_t returnType) {
  int32_t code = returnType == DLL_TYPE_STRING ? 2 : 1;
  int32_t place = 10;
  for (int32_t i = 0; i < argumentCount; ++i, place *= 10) {
    code += place * (argumentTypes[i] == DLL_TYPE_STRING ? 2 : 1);
  }
  return code;
}

int32_t DLL_Define(const char* dllName, const char* functionName, int32_t /*callingConvention*/,
                   int32_t argumentCount, const int32_t* argumentTypes, int32_t returnType) {
  const char* shownName = functionName != nullptr ? functionName : "";
  if (argumentCount > DLL_MAX_ARGUMENTS) {
    g_RunnerLog->Output("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n",
                        shownName, argumentCount);
    return -1;
  }
  if (argumentCount < 0) argumentCount = 0;
  if (argumentCount > 4) {
    for (int32_t i = 0; i < argumentCount; ++i) {
      if (argumentTypes[i] != DLL_TYPE_REAL) {
        g_RunnerLog->Output(
            "ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n",
            shownName);
        return -1;
      }
    }
  }
  if (functionName == nullptr || functionName[0] == '\0') return -1;

  std::string path;
  int errorCode = 0;
  std::string why;
  if (!DLL_ResolvePath(dllName, &path, &errorCode, &why)) {
    return NotLoaded(dllName != nullptr ? dllName : "", why, errorCode);
  }
  void* module = nullptr;
  for (int32_t i = 0; i < s_count; ++i) {
    if (std::strcmp(s_records[i]->path, path.c_str()) == 0) module = s_records[i]->module;
  }
  if (module == nullptr) {
    module = os::LibraryOpen(path.c_str(), &errorCode, &why);
    if (module == nullptr) return NotLoaded(path.c_str(), why, errorCode);
  }
  if (s_count == s_capacity) {
    s_capacity = s_count + kTableGrowth;
    s_records = static_cast<DllRecord**>(VD_REALLOC(s_records, sizeof(DllRecord*) * static_cast<uint32_t>(s_capacity)));
  }
  void* procedure = os::LibrarySymbol(module, functionName);
  int32_t stdcall = 0;
  if (procedure == nullptr) {
    int32_t bytes = 0;
    for (int32_t i = 0; i < argumentCount; ++i) bytes += argumentTypes[i] == DLL_TYPE_STRING ? 4 : 8;
    std::string decorated = "_" + std::string(functionName) + "@" + std::to_string(bytes);
    procedure = os::LibrarySymbol(module, decorated.c_str());
    stdcall = 1;
  }
  if (procedure == nullptr) return -1;

  auto* record = new DllRecord();
  record->path = String_Duplicate(path.c_str());
  record->module = module;
  record->functionName = String_Duplicate(functionName);
  record->procedure = procedure;
  record->stdcall = stdcall;
  record->argumentCount = argumentCount;
  for (int32_t i = 0; i < argumentCount; ++i) {
    record->argumentTypes[i] = argumentTypes[i] == DLL_TYPE_STRING ? DLL_TYPE_STRING : DLL_TYPE_REAL;
  }
  record->returnType = returnType == DLL_TYPE_STRING ? DLL_TYPE_STRING : DLL_TYPE_REAL;
  const int32_t index = s_count;
  s_records[s_count++] = record;
  if (std::strstr(functionName, "RegisterCallbacks") != nullptr) GiveCallbacks(record);
  return index;
}

void DLL_Call(int32_t index, int32_t argc, const SValue* args, SValue* result) {
  result->v64 = 0;
  result->kind = VALUE_REAL;
  const DllRecord* record = RecordAt(index);
  if (record == nullptr || argc != record->argumentCount || record->module == nullptr) return;
  Staging staged{};
  for (int32_t i = 0; i < argc; ++i) {
    const SValue* arg = &args[i];
    switch (Value_Kind(arg)) {
      case VALUE_REAL:
      case VALUE_STRING:
      case VALUE_OBJECT:
      case VALUE_INT32:
      case VALUE_INT64:
      case VALUE_BOOL:
        staged.reals[i] = Arg_GetReal(args, i);
        break;
      default:
        break;
    }
    if (arg->kind == VALUE_PTR) {
      staged.texts[i] = static_cast<const char*>(arg->ptr);
    } else if (Value_Kind(arg) == VALUE_STRING) {
      staged.texts[i] = Value_GetText(arg);
    }
  }
  const bool mixed = argc <= 4;
  if (record->stdcall == 0) {
    if (mixed) DLL_CallCdeclMixed(index, staged, result);
    else DLL_CallCdeclReals(index, staged, result);
  } else {
    if (mixed) DLL_CallStdcallMixed(index, staged, result);
    else DLL_CallStdcallReals(index, staged, result);
  }
}

void DLL_Free(const char* dllName) {
  if (dllName == nullptr) return;
  // Definitions store absolute paths; a script names the library as it
  // defined it, so a name that resolves to a stored path frees that one.
  std::string resolved;
  int errorCode = 0;
  std::string why;
  DLL_ResolvePath(dllName, &resolved, &errorCode, &why);
  bool released = false;
  for (int32_t i = 0; i < s_count; ++i) {
    DllRecord* record = s_records[i];
    if (record->module == nullptr) continue;
    if (std::strcmp(record->path, dllName) != 0 && (resolved.empty() || resolved != record->path)) continue;
    if (!released) os::LibraryClose(record->module);
    released = true;
    record->module = nullptr;
  }
}

void DLL_ClearAll() {
  for (int32_t i = 0; i < s_count; ++i) DeleteRecord(s_records[i]);
  if (s_records != nullptr) VD_FREE(s_records);
  s_records = nullptr;
  s_count = 0;
  s_capacity = 0;
}

int32_t DLL_Count() { return s_count; }

const DllRecord* DLL_GetRecord(int32_t index) { return RecordAt(index); }
