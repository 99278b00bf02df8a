// Buffer files: the raw bytes of a region, no header, written into the save
// area and read from the save area or the game's own files.
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "storage/buffer.h"
#include "storage/load_save.h"

void Buffer_LogFailedSave(const char* fileName) {
  g_RunnerLog->Output("Could not save the buffer file \"%s\"\n", fileName != nullptr ? fileName : "");
}

namespace {

bool IsNetworkName(const char* fileName) {
  return std::strncmp(fileName, "http://", 7) == 0 || std::strncmp(fileName, "https://", 8) == 0;
}

}  // namespace

bool Buffer_Standard::Save(const char* fileName, int32_t offset, int32_t size) {
  uint8_t* bytes = nullptr;
  int32_t length = 0;
  ExtractRegion(&bytes, &length, offset, size, false);
  const bool written = fileName != nullptr && LoadSave_WriteSaveFile(fileName, bytes, length);
  VD_FREE(bytes);
  if (!written) Buffer_LogFailedSave(fileName);
  return written;
}

bool Buffer_Standard::Load(const char* fileName, int32_t sourceOffset, int32_t sourceSize, int32_t destinationOffset) {
  // Buffers are not loaded from the network.
  if (fileName == nullptr || IsNetworkName(fileName)) return false;
  int32_t length = 0;
  uint8_t* bytes = nullptr;
  if (LoadSave_SaveFileExists(fileName)) {
    bytes = LoadSave_ReadSaveFile(fileName, &length);
  } else if (LoadSave_BundleFileExists(fileName)) {
    bytes = LoadSave_ReadBundleFile(fileName, &length);
  }
  if (bytes == nullptr) return false;
  const bool copied = CopyIn(bytes, length, sourceOffset, sourceSize, destinationOffset);
  VD_FREE(bytes);
  return copied;
}
