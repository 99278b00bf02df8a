// Save-area path mapping for the files the data layer writes.
#include "data/save_area.h"

#include <cstring>
#include <string>

#include "core/console.h"
#include "platform/os.h"

namespace {

std::string s_directory;
SaveAreaPathMapper s_mapper = &SaveArea_DefaultMapWritePath;
SaveAreaFileWriter s_writer = &SaveArea_DefaultWriteFile;

// Empties the output and logs the reason. The result is false in every case, so a caller can
// return this call directly as its own refusal.
bool Refuse(char* out, size_t capacity, const char* name, const char* why) {
  if (out != nullptr && capacity > 0) out[0] = '\0';
  g_RunnerLog->Output("Save area :: refusing \"%s\": %s\n", name != nullptr ? name : "", why);
  return false;
}

}  // namespace

void SaveArea_SetDirectory(const char* directory) { s_directory = directory != nullptr ? directory : ""; }

const char* SaveArea_GetDirectory() { return s_directory.c_str(); }

SaveAreaPathMapper SaveArea_SetWritePathMapper(SaveAreaPathMapper mapper) {
  SaveAreaPathMapper previous = s_mapper;
  s_mapper = mapper != nullptr ? mapper : &SaveArea_DefaultMapWritePath;
  return previous;
}

bool SaveArea_MapWritePath(char* out, size_t capacity, const char* name) { return s_mapper(out, capacity, name); }

bool SaveArea_DefaultMapWritePath(char* out, size_t capacity, const char* name) {
  if (name == nullptr || name[0] == '\0') return Refuse(out, capacity, name, "no file name");
  if (s_directory.empty()) return Refuse(out, capacity, name, "no save area is set");
  std::string relative(name);
  // Separators are unified before any check, so "\x" counts as absolute and "a\..\b" is split into
  // components like "a/../b".
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  // The letter and colon are enough, so "C:x.txt" is refused even without a slash after the colon.
  const bool driveLetter = relative.size() >= 2 && relative[1] == ':' &&
                           ((relative[0] >= 'A' && relative[0] <= 'Z') || (relative[0] >= 'a' && relative[0] <= 'z'));
  if (relative[0] == '/' || driveLetter) return Refuse(out, capacity, name, "an absolute path");
  // Every ".." component would leave the save area (or could, after links).
  size_t start = 0;
  // For "a/../b" the components are [0,1) "a" and then [2,4) "..", which is refused. A name such
  // as "a..b" passes, because only a whole component of exactly two dots matches.
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    if (relative.compare(start, end - start, "..") == 0 && end - start == 2)
      return Refuse(out, capacity, name, "a \"..\" component");
    start = end + 1;
  }
  std::string full = s_directory;
  if (full.back() != '/') full += '/';
  full += relative;
  // The extra one is for the terminator: "save" and "a.txt" give ten characters, so a capacity of
  // 10 is refused and 11 fits.
  if (out == nullptr || full.size() + 1 > capacity) return Refuse(out, capacity, name, "the path is too long");
  std::memcpy(out, full.c_str(), full.size() + 1);
  return true;
}

SaveAreaFileWriter SaveArea_SetFileWriter(SaveAreaFileWriter writer) {
  SaveAreaFileWriter previous = s_writer;
  s_writer = writer != nullptr ? writer : &SaveArea_DefaultWriteFile;
  return previous;
}

bool SaveArea_WriteFile(const char* name, const void* data, int32_t size) { return s_writer(name, data, size); }

bool SaveArea_DefaultWriteFile(const char* name, const void* data, int32_t size) {
  char path[4096];
  // This calls the default mapper itself, so a mapper installed with SaveArea_SetWritePathMapper
  // does not affect it. Success also means that s_directory is not empty, which the back() call
  // below needs.
  if (size < 0 || !SaveArea_DefaultMapWritePath(path, sizeof path, name)) return false;
  // The mapped path is the directory, one "/" and the name's own part.
  const size_t directory = s_directory.size() + (s_directory.back() == '/' ? 0 : 1);
  // With the directory "save" the skipped length is 5, so "save/a/b.txt" passes on "a/b.txt". The
  // root and the part below it stay separate arguments.
  return os::WriteWholeFile(s_directory.c_str(), path + directory, data, static_cast<size_t>(size));
}
