// Shared libraries through the dynamic loader, and the look-up of a file in
// one folder that falls back to a match ignoring case.
#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os.h"

namespace os {

void* LibraryOpen(const char* path, int* errorCode, std::string* errorText) {
  if (errorCode != nullptr) *errorCode = 0;
  if (errorText != nullptr) errorText->clear();
  if (path == nullptr || path[0] != '/') {
    if (errorCode != nullptr) *errorCode = EINVAL;
    if (errorText != nullptr) *errorText = "not an absolute path";
    return nullptr;
  }
  errno = 0;
  dlerror();
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const int code = errno;
    const char* text = dlerror();
    if (errorCode != nullptr) *errorCode = code;
    if (errorText != nullptr && text != nullptr) *errorText = text;
  }
  return library;
}

void* LibrarySymbol(void* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return dlsym(library, name);
}

void LibraryClose(void* library) {
  if (library != nullptr) dlclose(library);
}

bool LoadSystemLibrary(const char* soname, const SLibraryEntry* entries, size_t count, std::string* error) {
  auto fail = [&](const std::string& why) {
    for (size_t i = 0; i < count; ++i) *entries[i].slot = nullptr;
    if (error != nullptr) *error = why;
    return false;
  };
  dlerror();
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* text = dlerror();
    return fail(std::string("cannot load ") + soname + (text != nullptr ? std::string(": ") + text : ""));
  }
  for (size_t i = 0; i < count; ++i) {
    *entries[i].slot = dlsym(library, entries[i].name);
    if (*entries[i].slot == nullptr) return fail(std::string(soname) + " has no " + entries[i].name);
  }
  return true;
}

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool FindFileInFolder(const char* folder, const char* name, std::string* found) {
  if (folder == nullptr || name == nullptr || name[0] == '\0') return false;
  std::string base = folder;
  if (base.empty() || base.back() != '/') base += '/';
  if (IsRegularFile(base + name)) {
    *found = name;
    return true;
  }
  DIR* listing = opendir(folder);
  if (listing == nullptr) return false;
  bool matched = false;
  while (const dirent* entry = readdir(listing)) {
    if (strcasecmp(entry->d_name, name) == 0 && IsRegularFile(base + entry->d_name)) {
      *found = entry->d_name;
      matched = true;
      break;
    }
  }
  closedir(listing);
  return matched;
}

}  // namespace os
