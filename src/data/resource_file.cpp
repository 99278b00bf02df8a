#include "data/resource_file.h"

#include "data/game_data.h"

namespace {

// The save-area path of the name, when the file is there. An absolute name
// is asked for too: the runner's mapper keeps a path inside the save area
// (a user level's images are named by their full path there) and maps
// those below the current and working directories into it.
bool SavePath(char* out, uint32_t capacity, const char* name) {
  const SGameDataServices& files = g_GameDataServices;
  return files.mapWritePath != nullptr && files.mapWritePath(out, capacity, name) && files.fileExists != nullptr &&
         files.fileExists(out);
}

bool BundlePath(char* out, uint32_t capacity, const char* name) {
  const SGameDataServices& files = g_GameDataServices;
  return files.mapReadPath != nullptr && files.mapReadPath(out, capacity, name) && files.fileExists != nullptr &&
         files.fileExists(out);
}

}  // namespace

bool ResourceFile_Exists(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  char path[1024];
  return SavePath(path, sizeof path, name) || BundlePath(path, sizeof path, name);
}

uint8_t* ResourceFile_Read(const char* name, uint32_t* size) {
  *size = 0;
  if (name == nullptr || name[0] == '\0' || g_GameDataServices.readFile == nullptr) return nullptr;
  char path[1024];
  if (SavePath(path, sizeof path, name)) {
    if (uint8_t* data = g_GameDataServices.readFile(path, size)) return data;
  }
  if (BundlePath(path, sizeof path, name)) return g_GameDataServices.readFile(path, size);
  return nullptr;
}
