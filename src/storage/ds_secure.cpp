#include "storage/ds_secure.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/digest.h"
#include "core/ibuffer.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "storage/buffer.h"
#include "storage/ds_builtin_args.h"
#include "storage/ds_slots.h"
#include "storage/json_convert.h"
#include "storage/load_save.h"

namespace {

constexpr int32_t kHeaderLength = 80;
// The longest mapped path a load looks at.
constexpr size_t kDsSecurePathCapacity = 1024;

}  // namespace

char* SecureSave_MakeHeader() {
  char* identity = SecureSave_MachineIdentity();
  const char* id = identity != nullptr ? identity : "NOT SUPPORTED";
  char tag[16];
  const int32_t gameId = SecureSave_GameId();
  std::snprintf(tag, sizeof tag, "%u", static_cast<uint32_t>(gameId));

  Sha1Context bound;
  Sha1Init(&bound);
  Sha1Update(&bound, id, std::strlen(id));
  Sha1Update(&bound, tag, std::strlen(tag));
  Sha1Final(&bound);
  Sha1Context tagged;
  Sha1Init(&tagged);
  Sha1Update(&tagged, tag, std::strlen(tag));
  Sha1Final(&tagged);
  if (identity != nullptr) VD_FREE(identity);

  auto* header = static_cast<char*>(VD_MALLOC(kHeaderLength + 1));
  for (int i = 0; i < 5; ++i)
    std::snprintf(header + 16 * i, 17, "%08x%08x", bound.state[i], tagged.state[i]);
  return header;
}

bool SecureSave_CheckHeader(const uint8_t* bytes) {
  char* header = SecureSave_MakeHeader();
  const bool same = std::memcmp(header, bytes, kHeaderLength) == 0;
  VD_FREE(header);
  return same;
}

namespace {

// The header and the base64 of the map's JSON text with its zero ("{ }" for
// an index that names no map).
std::string SecureContent(int32_t mapIndex) {
  char* json = nullptr;
  DsMap_ToJsonText(mapIndex, &json);
  const char* text = json != nullptr ? json : "{ }";
  const int64_t length = static_cast<int64_t>(std::strlen(text)) + 1;
  char* header = SecureSave_MakeHeader();
  std::string content(header, kHeaderLength);
  VD_FREE(header);
  content.resize(kHeaderLength + 4 * ((length + 2) / 3) + 1);
  Base64_Encode(text, length, content.data() + kHeaderLength);
  content.pop_back();  // the encoder's terminator
  if (json != nullptr) VD_FREE(json);
  return content;
}

// A new map from the base64 text after a header already checked; -1 when
// its JSON does not parse as an object.
int32_t MapFromContent(const char* base64, size_t length) {
  const size_t size = length * 3 / 4 + 4;
  auto* decoded = static_cast<char*>(VD_CALLOC(size));
  Base64_Decode(base64, decoded, static_cast<int64_t>(size), true);
  const int32_t map = JsonDecode_TextToMap(decoded, -1);
  VD_FREE(decoded);
  return map;
}

}  // namespace

void F_DsMapSecureSave(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DsOut_SetNumber(result, 0.0);
  const int32_t map = BuiltinArgs(argc, args).Index(0);
  const char* name = BuiltinArgs(argc, args).String(1);
  const std::string content = SecureContent(map);
  // The result stays 0; a write that fails is only logged.
  if (!LoadSave_WriteSaveFile(name, content.data(), static_cast<int32_t>(content.size())))
    g_RunnerLog->Output("ds_map_secure_save: could not write \"%s\"\n", name != nullptr ? name : "");
}

void F_DsMapSecureLoad(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DsOut_SetNumber(result, -1.0);
  const char* name = BuiltinArgs(argc, args).String(0);
  char path[kDsSecurePathCapacity];
  // Found where the save put it: through the write mapping.
  if (name == nullptr || !LoadSave_MapWritePath(path, sizeof path, name)) return;
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadWholeFile(path, &size);
  if (data == nullptr) return;
  if (size >= kHeaderLength && SecureSave_CheckHeader(data)) {
    const std::string base64(reinterpret_cast<const char*>(data) + kHeaderLength,
                             static_cast<size_t>(size - kHeaderLength));
    DsOut_SetNumber(result, MapFromContent(base64.c_str(), base64.size()));
  }
  VD_FREE(data);
}

void F_DsMapSecureLoadBuffer(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DsOut_SetNumber(result, -1.0);
  IBuffer* buffer = Buffer_Get(BuiltinArgs(argc, args).Index(0));
  if (buffer == nullptr) return;
  uint8_t header[kHeaderLength];
  if (buffer->ReadBlock(header, 1, kHeaderLength) != kHeaderLength || !SecureSave_CheckHeader(header)) return;
  // The rest from there: at most the buffer's size less 79 bytes, as far as
  // the buffer's reads go.
  const int32_t wanted = buffer->GetSize() - (kHeaderLength - 1);
  std::string base64(wanted > 0 ? static_cast<size_t>(wanted) : 0, '\0');
  const int32_t got = wanted > 0 ? buffer->ReadBlock(base64.data(), 1, wanted) : 0;
  base64.resize(static_cast<size_t>(got > 0 ? got : 0));
  DsOut_SetNumber(result, MapFromContent(base64.c_str(), base64.size()));
}

void F_DsMapSecureSaveBuffer(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const std::string content = SecureContent(a.Index(0));
  SValue text = g_DsUndefined;
  Value_SetString(&text, content.c_str());
  const int written = Buffer_WriteByIndex(a.Index(1), eBuffer_Text, &text);
  Value_Free(&text);
  DsOut_SetNumber(result, written);
}
