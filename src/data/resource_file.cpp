#include "data/resource_file.h"

#include "data/game_data.h"
#include "data/save_area.h"

namespace {

// The save-area path of the name, when the file is there. An absolute name
// is asked for too: the runner's mapper keeps a path inside the save area
// (a user level's images are named by their full path there) and maps
// those below the current and working directories into it.
bool SavePath(char* out, uint32_t capacity, const char* name) {
  return SaveArea_MapWritePath(out, capacity, name) && GameData_FileExists(out);
}

bool BundlePath(char* out, uint32_t capacity, const char* name) {
  return GameData_MapReadPath(out, capacity, name) && GameData_FileExists(out);
}

}  // namespace

bool ResourceFile_Exists(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  char path[1024];
  return SavePath(path, sizeof path, name) || BundlePath(path, sizeof path, name);
}

uint8_t* ResourceFile_Read(const char* name, uint32_t* size) {
  *size = 0;
  if (name == nullptr || name[0] == '\0') return nullptr;
  char path[1024];
  if (SavePath(path, sizeof path, name)) {
    if (uint8_t* data = GameData_ReadFile(path, size)) return data;
  }
  if (BundlePath(path, sizeof path, name)) return GameData_ReadFile(path, size);
  return nullptr;
}
