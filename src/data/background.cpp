#include "data/background.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "data/game_data.h"
#include "data/texture_pages.h"

namespace {

CBackground** g_Backgrounds = nullptr;
char** g_BackgroundNames = nullptr;
int32_t g_BackgroundCount = 0;

char* CopyText(const char* s) {
  size_t n = strlen(s) + 1;
  char* c = static_cast<char*>(malloc(n));
  memcpy(c, s, n);
  return c;
}

int32_t Grow() {
  const int32_t index = g_BackgroundCount;
  g_Backgrounds = static_cast<CBackground**>(realloc(g_Backgrounds, sizeof(CBackground*) * (index + 1)));
  g_BackgroundNames = static_cast<char**>(realloc(g_BackgroundNames, sizeof(char*) * (index + 1)));
  g_Backgrounds[index] = nullptr;
  g_BackgroundNames[index] = nullptr;
  g_BackgroundCount = index + 1;
  return index;
}

}  // namespace

CBackground::CBackground() { Free(); }
CBackground::~CBackground() { Free(); }

void CBackground::Free() {
  m_width = m_height = 0;
  m_transparent = m_smooth = m_preload = false;
  if (m_ownsPageEntry) free(m_pageEntry);
  m_pageEntry = nullptr;
  m_ownsPageEntry = false;
  m_texture = -1;
  m_tileWidth = m_tileHeight = 0;
  m_tileFields[0] = m_tileFields[1] = m_tileFields[2] = 0;
  m_framesPerTile = m_tileCount = 0;
  m_frameLength = 0;
  m_framesTable = nullptr;
}

bool CBackground::LoadFromChunk(uint32_t recordOffset, char* error, unsigned errorSize) {
  Free();
  ChunkData r = GameData_Record(recordOffset);
  const bool transparent = r.I32(4) != 0, smooth = r.I32(8) != 0, preload = r.I32(12) != 0;
  auto* entry = reinterpret_cast<STexturePageEntry*>(
      const_cast<uint8_t*>(r.Offset(16, sizeof(STexturePageEntry), "background page entry")));
  const bool tiles = g_LayerFormat && r.I32(20) >= 2;
  if (tiles) r.Need(0, 64, "tile-set fields");
  if (!r.ok()) {
    snprintf(error, errorSize, "%s", r.error());
    return false;
  }
  m_transparent = transparent;
  m_smooth = smooth;
  m_preload = preload;
  m_pageEntry = entry;
  if (entry != nullptr) {
    m_width = entry->fullWidth;
    m_height = entry->fullHeight;
  }
  if (tiles) {
    m_tileWidth = r.I32(24);
    m_tileHeight = r.I32(28);
    for (int i = 0; i < 3; ++i) m_tileFields[i] = r.I32(32 + 4 * i);
    m_framesPerTile = r.I32(44);
    m_tileCount = r.I32(48);
    m_frameLength = static_cast<int64_t>(r.U64(56));
    m_framesTable = r.body() + 64;
  }
  return true;
}

bool Background_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t*) {
  Background_Clear();
  ChunkData d(body, size);
  const uint32_t count = d.U32(0);
  d.Need(4, uint64_t{count} * 4, "background list");
  if (!d.Report()) return false;
  if (count == 0) return true;
  g_Backgrounds = static_cast<CBackground**>(calloc(count, sizeof(CBackground*)));
  g_BackgroundNames = static_cast<char**>(calloc(count, sizeof(char*)));
  g_BackgroundCount = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = d.U32(4 + 4 * uint64_t{i});
    if (entry == 0) continue;
    ChunkData r = GameData_Record(entry);
    const char* name = r.String(0, "background name");
    char error[200] = "";
    auto* bg = new CBackground();
    if (!r.ok() || !bg->LoadFromChunk(entry, error, sizeof error)) {
      delete bg;
      GameData_ChunkError("background %u at offset %u: %s", i, entry, r.ok() ? error : r.error());
      Background_Clear();
      return false;
    }
    g_Backgrounds[i] = bg;
    g_BackgroundNames[i] = CopyText(name != nullptr ? name : "");
  }
  return true;
}

int32_t Background_Count() { return g_BackgroundCount; }
bool Background_Exists(int32_t i) { return i >= 0 && i < g_BackgroundCount && g_Backgrounds[i] != nullptr; }
const char* Background_Name(int32_t i) {
  return (Background_Exists(i) && g_BackgroundNames[i] != nullptr) ? g_BackgroundNames[i] : "<undefined>";
}
int32_t Background_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_BackgroundCount; ++i)
    if (g_Backgrounds[i] != nullptr && g_BackgroundNames[i] != nullptr && strcmp(g_BackgroundNames[i], name) == 0)
      return i;
  return -1;
}
CBackground* Background_Data(int32_t i) { return (i >= 0 && i < g_BackgroundCount) ? g_Backgrounds[i] : nullptr; }

int32_t Background_AddEmpty() {
  const int32_t index = Grow();
  g_Backgrounds[index] = new CBackground();
  char buf[40];
  snprintf(buf, sizeof buf, "__newbackground%d", index);
  g_BackgroundNames[index] = CopyText(buf);
  return index;
}

bool Background_Delete(int32_t i) {
  if (!Background_Exists(i)) return false;
  delete g_Backgrounds[i];
  g_Backgrounds[i] = nullptr;
  free(g_BackgroundNames[i]);
  g_BackgroundNames[i] = nullptr;
  return true;
}

void Background_Clear() {
  for (int32_t i = 0; i < g_BackgroundCount; ++i) {
    delete g_Backgrounds[i];
    free(g_BackgroundNames[i]);
  }
  free(g_Backgrounds);
  free(g_BackgroundNames);
  g_Backgrounds = nullptr;
  g_BackgroundNames = nullptr;
  g_BackgroundCount = 0;
}

void Background_Shutdown() { Background_Clear(); }

void Background_RegisterModule() {
  GameData_RegisterChunk(ChunkTag("BGND"), {&Background_LoadChunk, &Background_Clear, &Background_Shutdown});
}
