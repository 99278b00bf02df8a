// Controller mappings: lines of the game-controller database text format,
//
//   <guid>,<name>,<key>:<value>,<key>:<value>,...
//
// that say which object of a joystick (axis "a<n>", button "b<n>" or hat
// "h<n>.<mask>") is which standard control ("a", "b", ..., "back"), for one
// platform ("platform:Windows", "Mac OS X" or "Linux"). One list, newest
// first, holds every mapping of the run: a built-in text, the file
// "gamecontrollerdb.txt" (save area, else the game's folder), the
// environment variable "SDL_GAMECONTROLLERCONFIG" (one line) and what the
// gamepad_add_hardware_mapping_* built-ins add. The joysticks of gamepad
// slots 4-11 (run/gamepad_dinput.h) are looked up in it by their SDL GUID
// under the Linux platform code.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t GAMEPAD_MAPPING_ENTRIES = 21;

// Platform codes; -1 for a line that names none.
constexpr int32_t GAMEPAD_PLATFORM_WINDOWS = 0;
constexpr int32_t GAMEPAD_PLATFORM_MAC = 1;
constexpr int32_t GAMEPAD_PLATFORM_LINUX = 6;

enum : int32_t {
  MAPPING_NONE = 0,
  MAPPING_AXIS = 1,
  MAPPING_BUTTON = 2,
  MAPPING_HAT = 3,
};

struct SGamepadMappingEntry {
  int32_t kind = MAPPING_NONE;
  int32_t index = -1;
  int32_t hatMask = -1;  // -1 when not a hat
};

struct SGamepadMapping {
  SGamepadMapping* next = nullptr;
  std::string guid;  // as written
  std::string name;
  int32_t platform = -1;
  SGamepadMappingEntry entries[GAMEPAD_MAPPING_ENTRIES];
};

// The entries' names, in entry order: "a", "b", "x", "y", "leftshoulder",
// "rightshoulder", "lefttrigger", "righttrigger", "guide", "start",
// "leftstick", "rightstick", "dpup", "dpdown", "dpleft", "dpright", "leftx",
// "lefty", "rightx", "righty", "back".
extern const char* const kGamepadMappingNames[GAMEPAD_MAPPING_ENTRIES];

// The list, newest first.
extern SGamepadMapping* g_GamepadMappings;

// Adds the mapping of one line (UTF-8): false, nothing added, for a line
// without the two commas after the GUID and the name. The key:value pairs
// are read up to the first one without a colon; keys in any case; an entry
// value other than a<n>, b<n> or h<n>.<m> is logged and leaves the entry
// unset.
bool GamepadMapping_Parse(const char* line);
// Adds the mappings of a text of lines (CR, LF or both end a line; lines
// beginning with "#" are skipped); logs each line that adds nothing.
// Returns the number added.
int32_t GamepadMapping_ParseText(const char* text, int32_t length);
// The mappings of a file of the save area, else of the game's folder; 0
// when it is in neither.
int32_t GamepadMapping_LoadFile(const char* name);
// The newest mapping of this platform whose GUID is the text (any case);
// null when there is none.
const SGamepadMapping* GamepadMapping_Find(const char* guid);
// Every mapping as one line of the text format, in list order.
std::string GamepadMapping_List();
// The start-up sources in order: the built-in text, the file, the
// environment variable.
void GamepadMapping_LoadSources();
void GamepadMapping_FreeAll();

// The built-in text: a comment line and 46 mappings, each for Windows.
extern const char kGamepadBuiltinMappings[];
