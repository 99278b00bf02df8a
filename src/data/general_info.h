// The general-information chunk ("GEN8"; the older tags "GEN7" and "GENL"
// have the same layout): format version, names, window size, behaviour
// flags, id counters and the room order. It is read twice: the start-up
// fields before the window exists (GameData_LoadStartupHeader, from the
// start-up pass over the image), the rest during the chunk walk
// (GameData_LoadHeader). The body stays in the image; later readers look
// fields up through g_GeneralInfo.body.
#pragma once

#include <cstdint>

// Info flags (offset 68, from version 8).
constexpr uint32_t kInfoFullScreen = 0x1;
constexpr uint32_t kInfoKeepAspect = 0x10;
constexpr uint32_t kInfoShowCursor = 0x20;
constexpr uint32_t kInfoNoExternalCalls = 0x1000;
constexpr uint32_t kInfoRoamingSaveArea = 0x2000;
constexpr uint32_t kInfoBorderless = 0x4000;
constexpr uint32_t kInfoCollector = 0x8000;
constexpr uint32_t kInfoSplashScreen = 0x10000;

// Feature mask bit: the XInput gamepads are polled.
constexpr uint64_t kFeatureXInput = 0x4;

struct SGeneralInfo {
  const uint8_t* body = nullptr;  // the chunk body in the image
  uint32_t bodySize = 0;
  uint8_t debugByte = 0;          // bit 0 set: runs without debugging
  int32_t version = 0;            // format version (byte 1)
  bool newFormat = false;         // version > 14
  int32_t dataGeneration = 800;   // 800, or 700 for "GEN7" and "GENL"
  const char* fileName = nullptr; // in the image; shown by the debug overlay
  char* configName = nullptr;     // copies (MemoryManager), null when absent
  char* gameName = nullptr;
  char* displayName = nullptr;
  int32_t gameId = 0;
  const uint8_t* guid = nullptr;  // 16 bytes in the image
  int32_t windowWidth = 0;        // from version 8
  int32_t windowHeight = 0;
  int32_t rendererWidth = 0;      // the renderer's copy of the window size
  int32_t rendererHeight = 0;
  uint32_t infoFlags = 0;
  bool collector = false;         // info flag 0x8000: collector and script objects on
  bool noExternalCalls = false;   // info flag 0x1000, the return-to flag or "-steam"
  uint64_t featureMask = ~uint64_t{0};  // every bit set before version 12
  int32_t steamAppId = 0;
  int32_t debuggerPort = 0;
  const uint8_t* reportData = nullptr;  // 28 bytes for the usage report
  float gameSpeed = 0;                  // version 14 with the layer format
  const uint8_t* reportTail = nullptr;  // the game-speed float and what follows
};
extern SGeneralInfo g_GeneralInfo;

// Byte offset of the room order's count word for a format version.
uint32_t GeneralInfo_RoomOrderOffset(int32_t version);
// The room order of a general-information body: the count and the address
// of the count u32 indices; false when the block does not lie inside the
// body.
bool GeneralInfo_RoomOrder(const uint8_t* body, uint32_t size, uint32_t* count, const uint8_t** indices);

// The start-up fields, in this order: debug byte; version; configuration and
// game name copies; game id; the no-external-calls flag; from version 10 the
// display name; 11 the unused u64; 12 the feature mask (else every bit); 13
// the Steam application id; 14 the debugger port; from version 8 the window
// size, info flags (bit 0 cleared for "-inawindow"), collector flag and the
// renderer's size; the new-format flag; the data generation from the tag
// (700 for "GEN7" and "GENL", else 800), so that it is known before the
// built-ins are registered; the layer-format flag (major version above 1).
// The caller then logs "InitVDLFunctions\n" and registers the built-ins.
// False, with the chunk named on the runner log, for a body too small for a
// field or a string offset that is not on a STRG entry; nothing is changed
// then.
bool GameData_LoadStartupHeader(uint32_t tag, const uint8_t* body, uint32_t size, const uint8_t* image);

// The walk's reader ("GEN8"): body position, file name, version, game id and GUID, the
// id counters, from version 8 the window size and info flags again, the
// report data, the room order (RoomOrder_Load), the script-object
// runtime when the collector flag is set, and from version 14 with the
// layer format the game speed (g_GameSpeed). The names of the start-up
// fields are checked again. True unless the body is broken (reported).
bool GameData_LoadHeader(const uint8_t* body, uint32_t size, const uint8_t* image);
// "GEN7" and "GENL": data generation 700, then GameData_LoadHeader.
bool GameData_LoadOldHeader(const uint8_t* body, uint32_t size, const uint8_t* image);
