#include "data/general_info.h"

#include <cstring>

#include "core/console.h"
#include "core/error_report.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/random.h"
#include "core/startup_globals.h"
#include "data/game_data.h"
#include "data/room.h"

SGeneralInfo g_GeneralInfo;

namespace {

// Replaces an owned copy with a copy of text (null stays null).
void ReplaceCopy(char** field, const char* text) {
  if (*field != nullptr) VD_FREE(*field);
  *field = nullptr;
  if (text == nullptr) return;
  const size_t length = std::strlen(text);
  *field = static_cast<char*>(VD_MALLOC(length + 1));
  std::memcpy(*field, text, length + 1);
}

// Sets the tag that chunk errors name for the reader's duration.
class TagScope {
 public:
  explicit TagScope(uint32_t tag) : m_previous(GameData_CurrentTag()) { GameData_SetCurrentTag(tag); }
  ~TagScope() { GameData_SetCurrentTag(m_previous); }
  TagScope(const TagScope&) = delete;
  TagScope& operator=(const TagScope&) = delete;

 private:
  uint32_t m_previous;
};

// The game name's word (offset 40). Below version 8 the room order starts at
// offset 36, so with a room in the order that word is the first room index,
// not a string: the game name is then absent.
const char* GameName(ChunkData& d, int32_t version) {
  if (version < 8 && d.U32(36) != 0) return nullptr;
  return d.String(40, "game name");
}

}  // namespace

uint32_t GeneralInfo_RoomOrderOffset(int32_t version) {
  if (version < 8) return 36;
  if (version <= 9) return 100;
  if (version == 10) return 104;
  if (version == 11) return 112;
  if (version == 12) return 120;
  if (version == 13) return 124;
  return 128;
}

bool GeneralInfo_RoomOrder(const uint8_t* body, uint32_t size, uint32_t* count, const uint8_t** indices) {
  ChunkData d(body, size);
  const uint32_t at = GeneralInfo_RoomOrderOffset(d.U8(1));
  const uint32_t n = d.U32(at);
  if (!d.Need(uint64_t{at} + 4, uint64_t{n} * 4, "room order")) return false;
  *count = n;
  *indices = body + at + 4;
  return true;
}

bool GameData_LoadStartupHeader(uint32_t tag, const uint8_t* body, uint32_t size, const uint8_t*) {
  TagScope scope(tag);
  ChunkData d(body, size);
  const uint8_t debug = d.U8(0);
  const int32_t version = d.U8(1);
  const char* config = d.String(8, "configuration name");
  const int32_t gameId = d.I32(20);
  const char* game = GameName(d, version);
  const int32_t major = d.I32(44);
  const char* display = version >= 10 ? d.String(100, "display name") : nullptr;
  if (version >= 11) d.U64(104);  // read, not used
  const uint64_t mask = version >= 12 ? d.U64(112) : ~uint64_t{0};
  const int32_t steam = version >= 13 ? d.I32(120) : g_GeneralInfo.steamAppId;
  const int32_t port = version >= 14 ? d.I32(124) : g_GeneralInfo.debuggerPort;
  int32_t width = 0, height = 0;
  uint32_t flags = 0;
  if (version >= 8) {
    width = d.I32(60);
    height = d.I32(64);
    flags = d.U32(68);
  }
  if (!d.Report()) return false;

  SGeneralInfo& g = g_GeneralInfo;
  g.debugByte = debug;
  g.version = version;
  ReplaceCopy(&g.configName, config);
  ReplaceCopy(&g.gameName, game);
  g.gameId = gameId;
  g.noExternalCalls = (version >= 8 && (flags & kInfoNoExternalCalls) != 0) || g_ReturnToGame || g_LoaderSwitches.steam;
  if (display != nullptr) ReplaceCopy(&g.displayName, display);
  g.featureMask = mask;
  g.steamAppId = steam;
  g.debuggerPort = port;
  if (version >= 8) {
    if (g_LoaderSwitches.inAWindow) flags &= ~kInfoFullScreen;
    g.windowWidth = width;
    g.windowHeight = height;
    g.infoFlags = flags;
    g.collector = (flags & kInfoCollector) != 0;
    g_GcEnabled = g.collector;
    g.rendererWidth = width;
    g.rendererHeight = height;
  }
  g.newFormat = version > 14;
  // The generation decides how some built-ins are registered, right after
  // this, so it comes from the tag here and not only in the later walk.
  g.dataGeneration = tag == ChunkTag("GEN7") || tag == ChunkTag("GENL") ? 700 : 800;
  g_LayerFormat = major > 1;
  return true;
}

bool GameData_LoadHeader(const uint8_t* body, uint32_t size, const uint8_t*) {
  ChunkData d(body, size);
  const int32_t version = d.U8(1);
  const int32_t instanceCounter = d.I32(12);
  const int32_t tileCounter = d.I32(16);
  const int32_t gameId = d.I32(20);
  d.Need(24, 16, "GUID");
  // The names were taken by the start-up pass; a broken one fails the walk.
  const char* fileName = d.String(4, "file name");
  d.String(8, "configuration name");
  GameName(d, version);
  if (version >= 10) d.String(100, "display name");
  int32_t width = 0, height = 0;
  uint32_t flags = 0;
  if (version >= 8) {
    width = d.I32(60);
    height = d.I32(64);
    flags = d.U32(68);
    d.Need(72, 28, "report data");
  }
  const uint32_t orderAt = GeneralInfo_RoomOrderOffset(version);
  const uint32_t order = d.U32(orderAt);
  d.Need(uint64_t{orderAt} + 4, uint64_t{order} * 4, "room order");
  const bool speedField = version >= 14 && g_LayerFormat;
  const uint64_t speedAt = uint64_t{orderAt} + 4 + uint64_t{order} * 4 + 40;
  const float speed = speedField ? d.F32(speedAt) : 0.0f;
  if (!d.Report()) return false;

  SGeneralInfo& g = g_GeneralInfo;
  g.body = body;
  g.bodySize = size;
  g.fileName = fileName;
  g.version = version;
  g.gameId = gameId;
  g.guid = body + 24;
  // One counter each for instance and tile ids, kept by the start-up globals.
  Instance_SetLastId(instanceCounter);
  Tile_SetLastId(tileCounter);
  if (version >= 8) {
    if (g_LoaderSwitches.inAWindow) flags &= ~kInfoFullScreen;
    g.windowWidth = width;
    g.windowHeight = height;
    g.infoFlags = flags;
    g.reportData = body + 72;
  } else {
    g.reportData = nullptr;
  }
  RoomOrder_Load(body, size);
  if (g.collector) JS_Init();
  if (speedField) {
    g.gameSpeed = speed;
    GameSpeed_SetFPS(&g_GameSpeed, speed);
    g.reportTail = body + speedAt;
  } else {
    g.reportTail = nullptr;
  }
  return true;
}

bool GameData_LoadOldHeader(const uint8_t* body, uint32_t size, const uint8_t* image) {
  g_GeneralInfo.dataGeneration = 700;
  return GameData_LoadHeader(body, size, image);
}
