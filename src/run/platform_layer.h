// The platform layer the system built-ins stand on, in its Linux form:
// opening a URL with the desktop's opener, the system's version, the user's
// language and region, the screen's DPI, the network state, the display
// adapters, the keyboard focus, and the fixed answers for services this
// platform does not offer. The machine's identifier is Win32_GetMachineGuid
// (core/platform_services.h); starting programs, opening files and the
// folder search are platform/os_shell.h's.
//
// Nothing here hands text to a command interpreter: the desktop's opener
// gets the URL as its one argument.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system.h"

// What the layer reads of the renderer (render/display.h): the back
// buffer's size, and a new ds_map with five entries per display adapter
// (see Win32_GetVideoAdapterInfo), its index or -1.
void Display_GetBackBufferSize(int32_t* width, int32_t* height);
int32_t Display_BuildAdapterMap();

// ---- URLs

// The URL with every backslash made a slash and every run of slashes
// collapsed to one, except a pair that follows a colon ("http://a//b\c"
// gives "http://a/b/c", "file:///x" gives "file://x", "//a" gives "/a").
// A new MemoryManager string; null for null.
char* Url_Normalise(const char* url);
// Opens the URL with the desktop's opener ("xdg-open"), the normalised URL
// its one argument: 0 when the opener was started, 1 after a failure. Only
// the schemes http, https and mailto (any letter case), file URLs that name
// an existing file, and plain names of existing files are opened; a file is
// handed on as "file://" + its absolute path, %-escaped. A failure writes its
// reason on the runner log ("OpenURL: ..."), then reports the non-fatal
// run-time error "Could not launch openUrl".
double Win32_OpenURL(const char* url);

// ---- the system

// The kernel's version as major x 65536 + minor (0 when unknown).
double Win32_GetOSVersion();
// The GUI size this platform reports: the back buffer's.
double Win32_GetGuiWidth();
double Win32_GetGuiHeight();
// The two- or three-letter code of the user's language (the locale of
// LC_ALL, LC_MESSAGES or LANG) when it is one of the language table's codes
// (languages that share a code there, such as Norwegian Bokmål and Nynorsk
// as "no", take that code), else "--". A static text.
const char* Win32_GetLanguage();
// The code as Win32_GetLanguage finds it for a locale name.
const char* Win32_LanguageOfLocale(const char* localeName);
// The user's country: the locale's territory ("DE" of "de_DE.UTF-8"), ""
// when the locale names none. A new MemoryManager string the caller frees.
char* Win32_GetRegion();
// The screen's dots per inch; 96 when the video layer cannot tell.
double Win32_GetDpiX();
double Win32_GetDpiY();
// An interface other than the loopback one is up with an address.
bool Win32_IsNetworkConnected();
// A new ds_map describing the display adapters: for each adapter n from 0
// "video_adapter_%d_name", "video_adapter_%d_device_name",
// "video_adapter_%d_driver_version_high", "video_adapter_%d_driver_version_low"
// and "video_adapter_%d_device_identifier". Its index, or -1.
int32_t Win32_GetVideoAdapterInfo();
// Whether the main window has the keyboard focus.
bool Win32_HasFocus();

// ---- the machine description of the usage report (net/usage_report.h)

// A display as the description gives it.
struct SMachineDisplay {
  std::string name;
  int32_t width = 0, height = 0, bitsPerPixel = 0, refreshRate = 0;  // its current mode
  int64_t videoMemory = 0;  // megabytes; 0 when unknown
};
// The description's text, field after field:
//   "cpu" : "<the processor's name>",
//   "cpuN" : "<physical cores>,<logical processors>",
//   "w64" : "64" or "32",
//   "phyM" : "0x<bytes of memory, 16 hexadecimal digits>",
//   "ldM" : "<percent of memory in use>",
//   "mon" : "<displays>,(<width>,<height>,<refresh>,<bits>,<name>,<video memory>),...",
// with no blank after each comma. Quotes, backslashes and control bytes of
// a name become blanks, and so do commas and brackets of a display's name.
std::string Win32_FormatMachine(const os::MachineFacts& machine, const std::vector<SMachineDisplay>& displays);
// This machine's description: the processor and memory as the system gives
// them, the displays as the video layer sees them (none while it is not
// started). Linux tells no display's video memory: 0.
std::string Win32_DescribeMachine();

// ---- services this platform does not offer

// What a stubbed service's built-in is given by the platform.
enum PlatformStubResult : int32_t {
  PLATFORM_STUB_NOTHING = 0,  // nothing happens, no result
  PLATFORM_STUB_NUMBER = 1,   // the number
  PLATFORM_STUB_TEXT = 2,     // a new string of the text
};
struct SPlatformStub {
  const char* name;  // the built-in's name
  PlatformStubResult result;
  double number;
  const char* text;
};
// The platform's answer for a stubbed built-in (achievements, OpenFeint,
// social network, ads, rating, cloud saves, analytics, power saving,
// orientation, the device and processor queries); null for a name that is
// not a stubbed service.
const SPlatformStub* Win32_FindStub(const char* name);
// Posting a queued achievement update: never possible here.
bool Win32_PostAchievementUpdate();
// The player name of the achievements cache file.
const char* Win32_AchievementPlayerName();
// The achievement service's start-up: it switches the achievement queue
// off (its enabled flag false).
void Win32_AchievementsInit(bool* queueEnabled);
// The platform's per-step service hook: nothing.
void Win32_FrameHook();
