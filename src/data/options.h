// The game's options: the "OPTN" chunk (two layouts) and the two readers of "options.ini" (sections "Windows" and "DEFAULT").
// The options come from the command line first, then "options.ini" (read
// before the window exists), then the "OPTN" chunk during the walk; before
// the walk every option takes its default (Option_ResetDefaults).
#pragma once

#include <cstdint>

class IOptionsIni;

// Option flags: bit n of the new layout's flags word, or the old layout's
// word for flag n.
enum OptionFlag : int {
  kOptionFullScreen = 0,
  kOptionNewAudio = 2,
  kOptionShowCursor = 4,
  kOptionSetDisplayMode = 7,
  kOptionAltEnterFullScreen = 9,
  kOptionPauseOnFocusLoss = 15,
  kOptionErrorsEndGame = 21,
  kOptionCollisionTree = 26,
  kOptionOldBoundingBoxes = 27,
  kOptionFlagCount = 28,
};

struct SOptions {
  bool flags[kOptionFlagCount] = {};  // flag 19 is never read
  int32_t valueA = 100;
  uint32_t windowColour = 0xFFFFFF;      // 0xBBGGRR
  uint32_t windowBackground = 0xFFFFFFFF;  // the colour the window background takes (colour | 0xFF000000)
  int32_t colourDepthCode = 0;
  int32_t resolutionCode = 0;
  int32_t frequencyCode = 0;
  // The display mode the codes ask for (-1: leave unchanged); used only
  // with kOptionSetDisplayMode.
  int32_t displayDepth = -1;
  int32_t displayWidth = -1;
  int32_t displayHeight = -1;
  int32_t displayFrequency = -1;
  int32_t valueB = 0;
  int32_t valueC = 0;
  const uint8_t* image = nullptr;  // kept from the chunk; not used here
  bool valueD = true;              // (value != 0), default 255
  // "@@DrawColour": the current draw colour and the one restored when the
  // first room starts (the renderer takes them from here).
  bool drawColourSet = false;
  uint32_t drawColour = 0;
  uint32_t startDrawColour = 0;
  // The option constants other than "@@SleepMargin" and "@@DrawColour",
  // texts in the image; registered as named constants.
  int32_t constantCount = 0;
  const char** constantNames = nullptr;
  const char** constantValues = nullptr;
  // "VersionMajor" and "VersionMinor", shown by the debug overlay.
  int32_t versionMajor = 0;
  int32_t versionMinor = 0;
};
extern SOptions g_Options;

// Every option the chunk sets, to its default: full screen off, show cursor
// on, value A 100, window colour 0xFFFFFF, display-mode flag and codes 0,
// Alt+Enter on, flags 10 to 14 on, pause on focus loss off, flag 16 on, flag
// 18 on, value D 255, errors end the game off, the constant list empty; the
// flags 1, 3, 5, 6, 8, 17, 20 and 22 off and values B and C 0. The new-audio
// flag and flags 23 to 27 keep their values.
void Option_ResetDefaults();
// Frees the option constant list.
void Option_Free();

// "OPTN". New layout (first word negative): the layout version must be 2,
// else nothing is read and the result is false. Old layout: one word per
// option. False also for a broken chunk (reported).
bool Option_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t* image);

// Display-mode codes: colour depth 1 -> 16, 2 -> 32; resolution 1 to 6 ->
// 320x240 ... 1600x1200; frequency 1 to 5 -> 60, 70, 85, 100, 120; any other
// code -> -1.
int32_t Option_DepthFromCode(int32_t code);
void Option_ResolutionFromCode(int32_t code, int32_t* width, int32_t* height);
int32_t Option_FrequencyFromCode(int32_t code);

// ---------------------------------------------------------------------------
// "options.ini"

// The settings "options.ini" may change besides the loader switches.
struct SOptionsIniSettings {
  bool createTexturesOnDemand = false;
  int32_t vertexBufferMethod = 0;  // 0 single buffer, 1 as "-multivb", 2 as "-novb"
  bool alternateSync = false;      // the manual frame synchronisation
  // The orientation keys (landscape, portrait, landscape flipped, portrait
  // flipped), handed to the orientation lock, which does nothing here.
  int32_t orientLandscape = 0;
  int32_t orientPortrait = 0;
  int32_t orientLandscapeFlipped = 0;
  int32_t orientPortraitFlipped = 0;
};
extern SOptionsIniSettings g_OptionsIniSettings;

// The "Windows" keys, then the "DEFAULT" keys ("OrientLandscape",
// "OrientLandscapeFlipped", "OrientPortrait", "OrientPortraitFlipped",
// "Debug", "Trace").
void OptionsIni_Load(const IOptionsIni* ini);
// "CreateTexturesOnDemand", "VertexBufferMethod" (ignored with "-multivb"
// or "-novb"), "AlternateSyncMethod" (ignored with "-manualvsync"),
// "SleepMargin" (ignored with "-sleepmargin"; below 1 becomes 0). A key
// that is missing or has no value changes nothing. Nothing for null.
void OptionsIni_LoadWindows(const IOptionsIni* ini);
