// The platform function library: the built-ins through which scripts reach
// the device and the operating system (virtual keys, the system's identity
// and settings, URLs, string digests, the GUI size and device mouse, the
// application surface switches, the player that runs another game) and the
// stubbed services of other platforms (builtins/service_stubs.cpp), with
// the achievement cache (builtins/achievement_cache.h) they would feed.
// Older names carry the prefix "Tavrin_" and share the implementation of
// their plain names.
//
// Main thread only.
#pragma once

#include <cstdint>

struct SValue;
class CInstance;

// The library's registration, under "Tavrin..": the achievement cache's
// mutex and the callback lock made, the cache emptied and loaded, the
// achievement service started (switched off on this platform), the 370
// rows, then the script object library's operators (JS_RegisterOperators).
// The in-app purchase rows, which come before the library's, are
// registered by Tavrin_InitFunctions right before it.
void Function_Tavrin_Init();
// The number of rows Function_Tavrin_Init adds itself.
constexpr int32_t TAVRIN_FUNCTION_ROWS = 370;

// The six read-only built-in variables os_type, os_device, os_version,
// os_browser, browser_width and browser_height (after the global group).
void Variable_BuiltIn_AddPlatformVars();

// Once per game step, right after the input update: the platform's step
// hook, the achievement sender, then the pause event.
void Tavrin_FrameHook();
// Once at shut-down: the achievement cache saved (and freed).
void Tavrin_ShutDownHook();

// The pause event: a request (the window was deactivated in favour of
// another program) is taken by the next step, which then reads the event as
// set; the step after that clears it.
void Tavrin_RequestPauseEvent();
void Tavrin_UpdatePauseEvent();
// Both pause flags clear (the start of a run, tests).
void Tavrin_ResetPauseEvent();

// This platform's operating-system type code (the constant os_windows).
int32_t OS_GetType();

// ---- shared with the stubs

// The non-fatal run-time error report.
void Tavrin_ReportError(const char* text);
// The platform layer's fixed answer for a stubbed built-in of that name
// (Win32_FindStub): a number or a new string in the result; nothing for a
// hook that answers nothing.
void Tavrin_PlatformAnswer(SValue* result, const char* name);

enum TavrinStubGroup : int32_t {
  TAVRIN_STUBS_ACHIEVEMENTS,     // achievements and cloud saves
  TAVRIN_STUBS_ADS,              // ads, rating and clickables
  TAVRIN_STUBS_OPENFEINT,
  TAVRIN_STUBS_FACEBOOK,
  TAVRIN_STUBS_ANALYTICS_TILES,  // analytics and phone tiles
  TAVRIN_STUBS_OTHER_PLATFORMS,  // the extension stubs and the 183 other-platform names
};
// Registers one group of the stub table in its order.
void Tavrin_AddServiceStubRows(TavrinStubGroup group);

// A cloud service's answer {request id, status, data} as the map of an
// asynchronous cloud event (67), posted for the next asynchronous stage:
// "id", "status", and "errorString" (status below 0: the data as text),
// "description" and "resultString" (status 0: the data's two texts one
// after the other) or "resultString" (status above 0: the data as text);
// an entry without text is the number 0. The map's index, or -1.
int32_t Tavrin_CloudResult(int32_t id, int32_t status, const uint8_t* data, int32_t size);

// The digests' rows (builtins/platform_digests.cpp).
void F_Base64Encode(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_Base64Decode(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_Md5StringUnicode(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_Md5StringUtf8(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_Md5File(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_Sha1StringUnicode(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_Sha1StringUtf8(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_Sha1File(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
