/*
 * Keeps the table of shaders built from the game data and answers look-ups by id and name. A load
 * works in two passes: each listed entry is first read into a temporary record, and only when all
 * of them are readable is the old table freed and each shader added and compiled. A shader's id is
 * its position in the table, so entries are appended and are removed only all at once. Names,
 * sources and code blocks are kept as pointers to the caller's data, while the records, the
 * attribute-name arrays and the error texts belong to the table.
 */
#include "data/shader.h"

#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "data/code_constant.h"
#include "data/game_data.h"


namespace {

SShader** s_shaders = nullptr;
int32_t s_shaderCount = 0;

// The top bit of the kind word says that an extended part follows the attribute names. The other
// bits are the kind, so 0x80000002 is kind 2 with an extended part.
constexpr uint32_t kExtendedBit = 0x80000000u;

void FreeRecord(SShader* s) {
  if (s == nullptr) return;
  Shader_Release(s);
  if (s->errorText != nullptr) VD_FREE(s->errorText);
  // Only the array is freed. The strings it points to are not owned by the record.
  if (s->attributeNames != nullptr) VD_FREE(s->attributeNames);
  delete s;
}

// One entry as read from the chunk, before anything is kept.
struct ReadEntry {
  const char* name = nullptr;
  int32_t kind = 0;
  const char* sources[SHADER_SOURCE_COUNT] = {};
  const uint8_t* code[SHADER_CODE_COUNT] = {};
  uint32_t codeSize[SHADER_CODE_SIZES] = {};
  std::vector<const char*> attributes;
};

// Reads the entry at image offset `entry`; false with the fault in `image`.
bool ReadShaderEntry(ChunkData& image, uint32_t entry, ReadEntry* out) {
  // Widened to 64 bits so that the sums below cannot wrap for an offset near the top of the 32-bit
  // range.
  const uint64_t at = entry;
  out->name = image.String(at, "shader name");
  const uint32_t kindWord = image.U32(at + 4);
  out->kind = static_cast<int32_t>(kindWord & ~kExtendedBit);
  for (int32_t s = 0; s < SHADER_SOURCE_COUNT; ++s) out->sources[s] = image.String(at + 8 + 4 * uint64_t(s), "shader source");
  const uint32_t attributes = image.U32(at + 40);
  // The count is checked against the data before reserve, so a broken count cannot ask for a huge
  // allocation.
  if (!image.Need(at + 44, uint64_t{attributes} * 4, "attribute names")) return false;
  out->attributes.reserve(attributes);
  for (uint32_t a = 0; a < attributes && image.ok(); ++a) {
    out->attributes.push_back(image.String(at + 44 + 4 * uint64_t{a}, "attribute name"));
  }
  if ((kindWord & kExtendedBit) != 0) {
    // The extended part has no fixed place: with 3 attributes it starts at 44 + 12 = 56 bytes into
    // the entry.
    const uint64_t extended = at + 44 + 4 * uint64_t{attributes};
    const int32_t version = image.I32(extended);
    if (version >= 1) {
      for (int32_t k = 0; k < SHADER_CODE_SIZES; ++k) {
        // Each pair is an offset followed by a size, after the version word: pair 0 is at 4 and 8,
        // pair 1 at 12 and 16. The size is read first because the offset check needs it.
        const uint64_t pair = extended + 4 + 8 * uint64_t(k);
        out->codeSize[k] = image.U32(pair + 4);
        out->code[k] = image.Offset(pair, out->codeSize[k], "shader code");
      }
    }
    // A version 2 part has the version 1 pairs as well, so both blocks run for it. These two
    // blocks are looked up with a length of 0, and codeSize gets no value for them.
    if (version >= 2) {
      out->code[4] = image.Offset(extended + 36, 0, "shader code");
      (void)image.U32(extended + 40);
      out->code[5] = image.Offset(extended + 44, 0, "shader code");
    }
  }
  return image.ok();
}

}  // namespace

bool Shader_Load(const uint8_t* body, uint32_t size, const uint8_t*) {
  ChunkData d(body, size);
  const uint32_t count = d.U32(0);
  d.Need(4, uint64_t{count} * 4, "shader list");
  if (!d.Report()) {
    Shader_FreeAll();
    return false;
  }
  // Every entry is read and checked before the table changes.
  std::vector<ReadEntry> entries;
  ChunkData image = GameData_ImageData();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = d.U32(4 + 4 * uint64_t{i});
    // An empty slot adds no shader, so ids can differ from list positions: offsets {A, 0, B} give
    // ids 0 and 1.
    if (entry == 0) continue;
    ReadEntry read;
    if (!ReadShaderEntry(image, entry, &read)) {
      // A fault in any entry empties the table, including shaders from an earlier load.
      Shader_FreeAll();
      GameData_ChunkError("shader %u at offset %u: %s", i, entry, image.error());
      return false;
    }
    entries.push_back(std::move(read));
  }

  Shader_FreeAll();
  for (const ReadEntry& e : entries) {
    // Shader_Add copies the pointers out of the arrays, so the temporary entries can be dropped
    // after the loop.
    SShader* s = Shader_Add(e.name, e.kind, e.sources, e.code, e.codeSize, static_cast<int32_t>(e.attributes.size()),
                            e.attributes.data());
    const bool compiled = Shader_Compile(s);
    // A shader that fails to compile stays in the table, so the ids after it do not shift. The
    // general message is used only when the compile step left no text of its own.
    if (!compiled && s->errorText == nullptr) {
      g_DebugConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                             s->name != nullptr ? s->name : "");
      Shader_SetError(s, "Invalid shader", SHADER_STAGE_VERTEX);
    }
  }
  return true;
}

SShader* Shader_Add(const char* name, int32_t kind, const char* const sources[SHADER_SOURCE_COUNT],
                    const uint8_t* const code[SHADER_CODE_COUNT], const uint32_t codeSize[SHADER_CODE_SIZES],
                    int32_t attributeCount, const char* const* attributeNames) {
  auto* s = new SShader();
  s->id = s_shaderCount;
  s->name = name;
  s->kind = kind;
  // Each array may be null as a whole, which leaves its members null or zero.
  for (int32_t i = 0; i < SHADER_SOURCE_COUNT; ++i) s->sources[i] = sources != nullptr ? sources[i] : nullptr;
  for (int32_t i = 0; i < SHADER_CODE_COUNT; ++i) s->code[i] = code != nullptr ? code[i] : nullptr;
  for (int32_t i = 0; i < SHADER_CODE_SIZES; ++i) s->codeSize[i] = codeSize != nullptr ? codeSize[i] : 0;
  s->attributeCount = attributeCount > 0 ? attributeCount : 0;
  if (s->attributeCount > 0) {
    s->attributeNames = static_cast<const char**>(VD_CALLOC(sizeof(const char*) * uint64_t(s->attributeCount)));
    // attributeNames must hold attributeCount pointers whenever the count is above zero; unlike
    // the arrays above, it is not tested for null.
    for (int32_t i = 0; i < s->attributeCount; ++i) s->attributeNames[i] = attributeNames[i];
  }
  // The table grows by one entry per shader.
  s_shaders = static_cast<SShader**>(VD_REALLOC(s_shaders, sizeof(SShader*) * uint64_t(s_shaderCount + 1)));
  // The id was taken from the same count before this increment, so s_shaders[id] is the shader
  // with that id. Growing the table may move the array but not the records, so SShader pointers
  // stay valid.
  s_shaders[s_shaderCount++] = s;
  return s;
}

SShader* Shader_Get(int32_t id) { return id >= 0 && id < s_shaderCount ? s_shaders[id] : nullptr; }
bool Shader_Exists(int32_t id) { return Shader_Get(id) != nullptr; }
int32_t Shader_Count() { return s_shaderCount; }

int32_t Shader_FindByName(const char* name) {
  if (name == nullptr) return -1;
  // The first match wins, so of two shaders with the same name the lower id is returned.
  for (int32_t i = 0; i < s_shaderCount; ++i) {
    if (s_shaders[i]->name != nullptr && std::strcmp(s_shaders[i]->name, name) == 0) return i;
  }
  return -1;
}

void Shader_SetError(SShader* s, const char* text, uint8_t stage) {
  // The old text is freed before the new one is copied, so text must not point into s->errorText.
  // Null text clears the error and sets the stage back to vertex.
  if (s->errorText != nullptr) VD_FREE(s->errorText);
  s->errorText = text != nullptr ? String_Duplicate(text) : nullptr;
  s->failingStage = text != nullptr ? stage : uint8_t{SHADER_STAGE_VERTEX};
}

void Shader_FreeAll() {
  for (int32_t i = 0; i < s_shaderCount; ++i) FreeRecord(s_shaders[i]);
  if (s_shaders != nullptr) VD_FREE(s_shaders);
  // With the pointer null and the count 0, a second call does nothing and the next Shader_Add
  // starts a new array.
  s_shaders = nullptr;
  s_shaderCount = 0;
}

void Shader_Init() {
  GameData_RegisterChunk(ChunkTag("SHDR"), {&Shader_Load, &Shader_FreeAll, &Shader_FreeAll});
}
