// The save area and file paths: the read and write mappings, the
// whitelists, whole-file operations and folders.
#include "storage/load_save.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "platform/os.h"

WhitelistEntry* g_ReadWhitelist = nullptr;
WhitelistEntry* g_SaveWhitelist = nullptr;

namespace {

// The longest path a mapping gives, with its zero byte.
constexpr size_t kPathCapacity = 4096;

// The first save-area write that failed since the last was taken, and the
// paths already taken: a file that keeps failing is told of once.
std::string s_writeFailure;
std::set<std::string> s_writeFailuresTold;

// ---- path text ----

bool CurrentDirectory(std::string* out) {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return false;
    buffer.resize(buffer.size() * 2);
  }
  *out = buffer.data();
  return !out->empty() && (*out)[0] == '/';
}

// The name as a full path: "\" read as "/", relative names taken from the
// base directory, empty and "." components dropped, ".." taking the one
// before it away (never above the root). A trailing separator is kept.
std::string FullPath(const std::string& name, const std::string& base) {
  std::string path = name;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const bool trailing = !path.empty() && path.back() == '/';
  if (path.empty() || path[0] != '/') path = base + "/" + path;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string full;
  for (const std::string& part : parts) full += "/" + part;
  if (full.empty()) return "/";
  if (trailing) full += '/';
  return full;
}

// The folder text without its trailing separators ("" for the root).
std::string Trimmed(const std::string& folder) {
  std::string text = folder;
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

// True when the folder contains the path (the path equals the folder or
// continues it with "/"); remainder gets the rest, "" or starting with "/".
bool LoadSaveContains(const std::string& folder, const std::string& path, std::string* remainder = nullptr) {
  const std::string base = Trimmed(folder);
  if (path.compare(0, base.size(), base) != 0) return false;
  if (path.size() != base.size() && path[base.size()] != '/') return false;
  if (remainder != nullptr) *remainder = path.substr(base.size());
  return true;
}

// The folder followed by the remainder, one "/" at the seam; an empty
// folder gives the remainder as a relative path.
std::string Join(const std::string& folder, const std::string& remainder) {
  size_t from = 0;
  while (from < remainder.size() && remainder[from] == '/') ++from;
  const std::string rest = remainder.substr(from);
  if (folder.empty()) return rest;
  std::string joined = Trimmed(folder) + "/";
  return joined + rest;
}

// A folder of the runner's as a full path with a trailing "/", or "" when
// it is unset.
std::string Folder(const char* text, const std::string& cwd) {
  if (text == nullptr || text[0] == '\0') return std::string();
  std::string full = FullPath(text, cwd);
  if (full.back() != '/') full += '/';
  return full;
}

bool Put(char* out, size_t capacity, const std::string& text) {
  if (out == nullptr || capacity == 0) return false;
  if (text.empty() || text.size() + 1 > capacity) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

// ---- whitelists ----

void LoadSaveAdd(WhitelistEntry** list, const char* path, bool prefix) {
  std::string cwd;
  if (path == nullptr || path[0] == '\0' || !CurrentDirectory(&cwd)) return;
  WhitelistEntry* entry = static_cast<WhitelistEntry*>(VD_MALLOC(sizeof(WhitelistEntry)));
  entry->next = *list;
  entry->text = String_Duplicate(FullPath(path, cwd).c_str());
  entry->prefix = prefix ? 1 : 0;
  *list = entry;
}

// A name taken from the current directory: neither "/" nor "\\" starts it.
bool IsRelative(const char* name) { return name[0] != '/' && name[0] != '\\'; }

void LoadSaveClear(WhitelistEntry** list) {
  while (*list != nullptr) {
    WhitelistEntry* entry = *list;
    *list = entry->next;
    VD_FREE(entry->text);
    VD_FREE(entry);
  }
}

}  // namespace

void LoadSave_AddReadWhitelist(const char* path) { LoadSaveAdd(&g_ReadWhitelist, path, false); }

void LoadSave_AddSaveWhitelist(const char* path, bool prefix) { LoadSaveAdd(&g_SaveWhitelist, path, prefix); }

void LoadSave_ClearWhitelists() {
  LoadSaveClear(&g_ReadWhitelist);
  LoadSaveClear(&g_SaveWhitelist);
}

bool LoadSave_IsAllowedFile(const WhitelistEntry* whitelist, const char* fullPath) {
  if (fullPath == nullptr) return false;
  const std::string path(fullPath);
  for (const WhitelistEntry* entry = whitelist; entry != nullptr; entry = entry->next) {
    if (entry->text == nullptr) continue;
    if (entry->prefix != 0 ? LoadSaveContains(entry->text, path) : path == entry->text) return true;
  }
  return false;
}

void LoadSave_AllowName(WhitelistEntry** list, const char* name, bool prefix) { LoadSaveAdd(list, name, prefix); }

void LoadSave_ClearList(WhitelistEntry** list) { LoadSaveClear(list); }

bool LoadSave_IsInAllowedFolder(const WhitelistEntry* list, const char* name) {
  std::string cwd;
  if (name == nullptr || name[0] == '\0' || !CurrentDirectory(&cwd)) return false;
  const std::string full = FullPath(name, cwd);
  for (const WhitelistEntry* entry = list; entry != nullptr; entry = entry->next) {
    if (entry->prefix != 0 && entry->text != nullptr && LoadSaveContains(entry->text, full)) return true;
  }
  return false;
}

// ---- the mappings ----

bool LoadSave_MapReadPath(char* out, size_t capacity, const char* name) {
  if (out != nullptr && capacity > 0) out[0] = '\0';
  std::string cwd;
  if (name == nullptr || name[0] == '\0' || !CurrentDirectory(&cwd)) return false;
  const std::string full = FullPath(name, cwd);
  std::string game = Folder(Win32_GetGameDirectory(), cwd);
  if (game.empty()) game = Join(cwd, "/");
  const std::string working = Folder(Runner_GetWorkingDirectory(), cwd);
  std::string remainder;
  std::string result;
  // As in the write mapping: a relative name keeps its own path, a full
  // path in the working directory is placed by its path below it whatever
  // the current directory is, and only then do full paths below the
  // current directory count.
  const bool fromCwd = LoadSaveContains(cwd, full, &remainder);
  if (fromCwd && IsRelative(name)) {
    result = LoadSaveContains(game, full) ? full : Join(game, remainder);
  } else if (!working.empty() && LoadSaveContains(working, full, &remainder)) {
    result = Join(game, remainder);
  } else if (fromCwd) {
    result = LoadSaveContains(game, full) ? full : Join(game, remainder);
  } else if (LoadSave_IsAllowedFile(g_ReadWhitelist, full.c_str())) {
    result = full;
  }
  return Put(out, capacity, result);
}

namespace {

// The folder of the whitelist entry that allows the full path: the entry's
// own folder, or the folder of the one file it names; "" when none does.
std::string WhitelistFolder(const std::string& full) {
  for (const WhitelistEntry* entry = g_SaveWhitelist; entry != nullptr; entry = entry->next) {
    if (entry->text == nullptr) continue;
    std::string folder;
    if (entry->prefix != 0 && LoadSaveContains(entry->text, full)) {
      folder = Trimmed(entry->text);
    } else if (entry->prefix == 0 && full == entry->text) {
      folder = full.substr(0, full.rfind('/'));
    } else {
      continue;
    }
    return folder.empty() ? std::string("/") : folder;
  }
  return std::string();
}

// Something (a file or a folder) is at the path.
bool LoadSaveExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The user has no save area at all (see Win32_GetSavePrePend).
bool NoSaveArea() { return Win32_GetSavePrePend() == nullptr; }

// The write mapping of the name into *result, with the folder it was mapped
// into (the save area, a whitelisted folder, the folder of a whitelisted
// file, or "." for a path left relative to the current directory when no
// save area is set) into *root. False when the name is refused (logged,
// unless the user has no save area).
bool MapWrite(const char* name, std::string* result, std::string* root) {
  result->clear();
  root->clear();
  std::string cwd;
  if (name == nullptr || name[0] == '\0' || !CurrentDirectory(&cwd)) {
    g_RunnerLog->Output("Error! not allowing save with filename '%s'\n", name != nullptr ? name : "");
    return false;
  }
  const std::string full = FullPath(name, cwd);
  const bool whitelisted = LoadSave_IsAllowedFile(g_SaveWhitelist, full.c_str());
  if (NoSaveArea()) {
    // Only a file the player chose is written; the rest is refused
    // without a word each time, since reads ask here first.
    if (!whitelisted || full.size() + 1 > kPathCapacity) return false;
    *result = full;
    *root = WhitelistFolder(full);
    return true;
  }
  const std::string save = Folder(Win32_GetSavePrePend(), cwd);
  const std::string working = Folder(Runner_GetWorkingDirectory(), cwd);
  std::string remainder;
  bool mapped = true;
  const bool relative = IsRelative(name);
  // A path already in the save area stays where it is, so mapping twice
  // changes nothing even when the current directory holds the save area.
  // A relative name keeps its own path below the save area. A full path in
  // the working directory (the game's own folder) is placed by its path
  // below that folder, before the current directory is looked at: the
  // current directory may hold the working directory (the game started
  // from a folder above its own), and the game's files must land in the
  // same place whatever folder it was started from. Without a save area the result is a path relative to the
  // current directory, so the current directory comes first, and nothing
  // outside the two directories is taken.
  if (!save.empty() && LoadSaveContains(save, full)) {
    *result = full;
  } else if ((relative || save.empty()) && LoadSaveContains(cwd, full, &remainder)) {
    *result = Join(save, remainder);
  } else if (!working.empty() && LoadSaveContains(working, full, &remainder)) {
    *result = Join(save, remainder);
    // Earlier starts from a folder above the game's own put the file by its
    // path below that folder; a file they left there is still used.
    std::string below;
    if (LoadSaveContains(cwd, full, &below)) {
      const std::string earlier = Join(save, below);
      if (earlier != *result && !LoadSaveExists(*result) && LoadSaveExists(earlier)) *result = earlier;
    }
  } else if (LoadSaveContains(cwd, full, &remainder)) {
    *result = Join(save, remainder);
  } else {
    mapped = false;
  }
  if (mapped && !result->empty()) {
    *root = save.empty() ? std::string(".") : Trimmed(save);
    if (whitelisted) g_RunnerLog->Output("Warning! Save location - redirected to: '%s'\n", result->c_str());
  } else if (whitelisted) {
    *result = full;
    *root = WhitelistFolder(full);
  } else {
    result->clear();
  }
  if (result->empty() || result->size() + 1 > kPathCapacity) {
    result->clear();
    g_RunnerLog->Output("Error! not allowing save with filename '%s'\n", full.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool LoadSave_MapWritePath(char* out, size_t capacity, const char* name) {
  if (out != nullptr && capacity > 0) out[0] = '\0';
  std::string result, root;
  if (!MapWrite(name, &result, &root)) return false;
  if (!Put(out, capacity, result)) {
    g_RunnerLog->Output("Error! not allowing save with filename '%s'\n", result.c_str());
    return false;
  }
  return true;
}

bool LoadSave_FindFile(char* out, size_t capacity, const char* name) {
  if (LoadSave_SaveFileExists(name)) return LoadSave_MapWritePath(out, capacity, name);
  if (LoadSave_BundleFileExists(name)) return LoadSave_MapReadPath(out, capacity, name);
  if (out != nullptr && capacity > 0) out[0] = '\0';
  return false;
}

uint8_t* LoadSave_ReadGameFile(const char* name, uint32_t* size) {
  if (size != nullptr) *size = 0;
  char path[4096];
  if (name == nullptr || !LoadSave_FindFile(path, sizeof path, name)) return nullptr;
  int32_t length = 0;
  uint8_t* data = LoadSave_ReadWholeFile(path, &length);
  if (data != nullptr && size != nullptr) *size = static_cast<uint32_t>(length);
  return data;
}

// ---- whole files by name ----

std::string LoadSave_WritePath(const char* name) {
  char path[kPathCapacity];
  return LoadSave_MapWritePath(path, sizeof path, name) ? std::string(path) : std::string();
}

std::string LoadSave_ReadPath(const char* name) {
  char path[kPathCapacity];
  return LoadSave_MapReadPath(path, sizeof path, name) ? std::string(path) : std::string();
}

std::string LoadSave_FoundPath(const char* name) {
  char path[kPathCapacity];
  return LoadSave_FindFile(path, sizeof path, name) ? std::string(path) : std::string();
}

uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* size) {
  const std::string path = LoadSave_WritePath(name);
  return path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), size);
}

uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size) {
  const std::string path = LoadSave_ReadPath(name);
  return path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), size);
}

bool LoadSave_SaveFileExists(const char* name) {
  const std::string path = LoadSave_WritePath(name);
  return !path.empty() && LoadSave_FileExistsUtf8(path.c_str());
}

bool LoadSave_SaveNameTaken(const char* name) {
  const std::string path = LoadSave_WritePath(name);
  return !path.empty() && LoadSaveExists(path);
}

bool LoadSave_BundleFileExists(const char* name) {
  const std::string path = LoadSave_ReadPath(name);
  return !path.empty() && LoadSave_FileExistsUtf8(path.c_str());
}

namespace {

// The mapped path below the folder it was mapped into, without a trailing
// "/" ("" for the folder itself).
std::string Below(std::string path, const std::string& root) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (root == ".") return path;
  if (path.size() <= root.size()) return std::string();
  return path.substr(root == "/" ? 1 : root.size() + 1);
}

// The write-mapped name as the folder it was mapped into and the path below
// it; false when the name is refused or names a folder.
bool MapBelow(const char* name, std::string* root, std::string* relative) {
  std::string path;
  if (!MapWrite(name, &path, root) || path.back() == '/') return false;
  *relative = Below(path, *root);
  return !relative->empty();
}

}  // namespace

bool LoadSave_MapWriteBelow(const char* name, std::string* root, std::string* relative) {
  std::string path;
  if (!MapWrite(name, &path, root)) return false;
  *relative = Below(path, *root);
  return true;
}

namespace {

// The first write of the process that fails is said on the error stream as
// well: a save area that cannot be written (a read-only or full disk, a
// file where its folder should be) would otherwise show only in the
// runner's log, the game going on without its settings. Said once.
bool s_writeFailureSaid = false;
void SayFirstWriteFailure(const std::string& root, const std::string& path, int error) {
  if (s_writeFailureSaid) return;
  s_writeFailureSaid = true;
  const char* save = Win32_GetSavePrePend();
  const bool saveArea = save != nullptr && save[0] != '\0' && Trimmed(save) == root;
  Console_WriteErrorStream("%s\"%s\": %s\n", saveArea ? "The save area cannot be written: " : "Could not write ",
                           path.c_str(), std::strerror(error));
}

}  // namespace

bool LoadSave_WriteSaveFile(const char* name, const void* data, int32_t size) {
  if (size < 0 || (data == nullptr && size > 0)) return false;
  // Below the folder the name was mapped into, no link is followed: a link
  // placed in the save area cannot lead the write outside it.
  std::string root, relative;
  if (!MapBelow(name, &root, &relative)) return false;
  if (os::WriteWholeFile(root.c_str(), relative.c_str(), data, static_cast<size_t>(size))) return true;
  const int error = errno;
  const std::string path = Join(root, relative);
  if (s_writeFailure.empty() && s_writeFailuresTold.count(path) == 0) s_writeFailure = path;
  SayFirstWriteFailure(root, path, error);
  errno = error;
  return false;
}

bool LoadSave_TakeWriteFailure(std::string* path) {
  if (s_writeFailure.empty()) return false;
  if (path != nullptr) *path = s_writeFailure;
  s_writeFailuresTold.insert(s_writeFailure);
  s_writeFailure.clear();
  return true;
}

bool LoadSave_DeleteSaveFile(const char* name) {
  std::string root, relative;
  return MapBelow(name, &root, &relative) && os::RemoveFileBelow(root.c_str(), relative.c_str());
}

// ---- paths used unchanged ----

uint8_t* LoadSave_ReadWholeFile(const char* path, int32_t* size) {
  return LoadSave_ReadWholeFileAtMost(path, size, INT32_MAX - 1);
}

uint8_t* LoadSave_ReadWholeFileAtMost(const char* path, int32_t* size, int32_t maxBytes) {
  if (size != nullptr) *size = 0;
  maxBytes = std::min(maxBytes, INT32_MAX - 1);
  FILE* file = LoadSave_OpenFile(path, "rb");
  if (file == nullptr) return nullptr;
  uint8_t* block = nullptr;
  long length = -1;
  if (setvbuf(file, nullptr, _IOFBF, 32768) == 0 && std::fseek(file, 0, SEEK_END) == 0 &&
      (length = std::ftell(file)) >= 0 && length <= maxBytes && std::fseek(file, 0, SEEK_SET) == 0) {
    block = static_cast<uint8_t*>(VD_CALLOC(length > 0 ? length : 1));
    if (length > 0 && std::fread(block, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
      VD_FREE(block);
      block = nullptr;
    }
  }
  std::fclose(file);
  if (block != nullptr && size != nullptr) *size = static_cast<int32_t>(length);
  return block;
}

int64_t LoadSave_FileSize(const char* path) {
  FILE* file = LoadSave_OpenFile(path, "rb");
  if (file == nullptr) return -1;
  struct stat info;
  const bool ok = fstat(fileno(file), &info) == 0;
  std::fclose(file);
  return ok ? static_cast<int64_t>(info.st_size) : -1;
}

bool LoadSave_FileExistsUtf8(const char* path) {
  FILE* file = LoadSave_OpenFile(path, "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

FILE* LoadSave_OpenFile(const char* path, const char* mode) { return os::OpenRegularFile(path, mode); }

void File_CreateDirectoriesFor(const char* filePath) {
  if (filePath == nullptr) return;
  const std::string path(filePath);
  const size_t cut = path.rfind('/');
  if (cut == std::string::npos) return;
  Directory_CreateRecursive(cut == 0 ? "/" : path.substr(0, cut).c_str());
}

bool Directory_CreateRecursive(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  std::string text(path);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (text == "/" || Directory_Exists(text.c_str())) return true;
  const size_t cut = text.rfind('/');
  if (cut != std::string::npos && !Directory_CreateRecursive(cut == 0 ? "/" : text.substr(0, cut).c_str()))
    return false;
  return Directory_CreateOne(text.c_str()) || Directory_Exists(text.c_str());
}

bool Directory_CreateOne(const char* path) { return path != nullptr && mkdir(path, 0777) == 0; }

bool Directory_Exists(const char* path) {
  struct stat info;
  return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool File_Exists(const char* path) {
  struct stat info;
  return path != nullptr && stat(path, &info) == 0 && !S_ISDIR(info.st_mode) && !S_ISCHR(info.st_mode) &&
         !S_ISBLK(info.st_mode);
}

char* File_GetWorkingDirectory() {
  std::string cwd;
  return CurrentDirectory(&cwd) ? String_Duplicate(cwd.c_str()) : nullptr;
}

const char* File_GetTempDirectory() {
  static char* s_newer = nullptr;
  static char* s_older = nullptr;
  const char* text = os::GetEnvironmentVariable("temp");
  if (text == nullptr) text = os::GetEnvironmentVariable("tmp");
  if (text == nullptr) text = "/tmp";
  if (s_older != nullptr) VD_FREE(s_older);
  s_older = s_newer;
  s_newer = String_Duplicate(text);
  return s_newer;
}
