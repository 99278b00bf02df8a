// The platform function library's registration and the built-ins that do
// real work on this platform: virtual keys, URLs, the system's identity and
// settings, the GUI size and the device mouse, the pause event, the
// run-time checks switch, the application surface switches and the player.
// The stubbed services are in builtins/service_stubs.cpp, the digests in
// builtins/platform_digests.cpp.
#include "builtins/platform_library.h"

#include <cmath>
#include <cstring>
#include <string>

#include "builtins/achievement_cache.h"
#include "core/builtin.h"
#include "builtins/builtin_variables.h"
#include "core/console.h"
#include "core/ds_link.h"
#include "core/error_report.h"
#include "core/memory_manager.h"
#include "core/net_link.h"
#include "core/platform_services.h"
#include "core/timing.h"
#include "data/general_info.h"
#include "jsobjects/js_builtins.h"
#include "render/draw_pass.h"
#include "render/vertex_buffers.h"
#include "render/window_views.h"
#include "run/command_line.h"
#include "run/game_change.h"
#include "run/game_step.h"
#include "run/io_main.h"
#include "run/io_record.h"
#include "run/main_window.h"
#include "run/platform_layer.h"
#include "run/runner.h"
#include "run/virtual_keys.h"
#include "storage/ds_map.h"
#include "storage/load_save.h"


namespace {

// ---- virtual keys

constexpr int32_t kKeyCodes = 256;

// The record of a handle (index + 1); null after "Illegal virtual key
// handle" for one outside the table.
SVirtualKey* KeyOfHandle(int argc, SValue* args) {
  const int32_t index = BuiltinArgs(argc, args).Int32(0) - 1;
  if (index < 0 || index >= IO_VIRTUAL_KEY_SLOTS) {
    Tavrin_ReportError("Illegal virtual key handle");
    return nullptr;
  }
  SVirtualKey* table = IO_VirtualKey_Table();
  return table != nullptr && index < IO_VirtualKey_Count() ? &table[index] : nullptr;
}

void F_VirtualKeyAdd(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t x = a.Int32(0), y = a.Int32(1), width = a.Int32(2), height = a.Int32(3), key = a.Int32(4);
  Result_SetReal(result, -1);
  // The input layer indexes its keyboard arrays with the code.
  if (key < 0 || key >= kKeyCodes) return;
  SVirtualKey* slot = IO_VirtualKey_FindFree();
  if (slot == nullptr) return;
  slot->left = x;
  slot->top = y;
  slot->width = width;
  slot->height = height;
  slot->right = x + width;
  slot->bottom = y + height;
  slot->u = slot->v = 0;
  slot->key = key;
  slot->button = 0;
  slot->flags = VIRTUAL_KEY_IN_USE;
  Result_SetReal(result, slot->index + 1);
}

void F_VirtualKeyDelete(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (SVirtualKey* key = KeyOfHandle(argc, args)) IO_VirtualKey_Delete(key->index);
}

void F_VirtualKeyShow(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (SVirtualKey* key = KeyOfHandle(argc, args)) key->flags |= VIRTUAL_KEY_SHOWN;
}

void F_VirtualKeyHide(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (SVirtualKey* key = KeyOfHandle(argc, args)) key->flags &= static_cast<uint16_t>(~VIRTUAL_KEY_SHOWN);
}

// ---- URLs

constexpr size_t kUrlRoom = 1024;  // the whole URL with its terminator

// "file:/" and the path, its "%", "?" and "#" escaped so that the URL
// names exactly that file.
std::string FileUrlOf(const char* path) {
  std::string url = "file:/";
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '%') url += "%25";
    else if (*p == '?') url += "%3F";
    else if (*p == '#') url += "%23";
    else url += *p;
  }
  return url;
}

// Opens the URL the script gave: a name without a scheme (or with a drive
// letter) names a file of the save area or the game, which opens as its
// file URL; a "file:" URL the script wrote itself is refused; anything else
// goes to the desktop's opener, which takes only web and mail addresses.
double OpenUrl(const char* text) {
  const char* colon = std::strchr(text, ':');
  if (colon == nullptr || colon - text == 1) {
    char path[kUrlRoom];
    bool found = false;
    if (LoadSave_SaveFileExists(text)) {
      found = true;
      LoadSave_MapWritePath(path, sizeof path - 6, text);
    } else if (LoadSave_BundleFileExists(text)) {
      found = true;
      LoadSave_MapReadPath(path, sizeof path - 6, text);
    }
    if (!found) {
      Tavrin_ReportError(
          "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included "
          "file.");
      return 0;
    }
    if (path[0] != '\0') return Win32_OpenURL(FileUrlOf(path).c_str());
  }
  if (std::strncmp(text, "file:/", 6) == 0) {
    Tavrin_ReportError("file URI protocol not support.");
    return 0;
  }
  return Win32_OpenURL(text);
}

// url_open takes exactly one argument; the _ext and _full forms at least
// one, the others ignored.
template <bool kMore>
void F_UrlOpen(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, 0);
  const BuiltinArgs a(argc, args);
  if (kMore ? a.Count() < 1 : a.Count() != 1) return Tavrin_ReportError("Illegal argument count");
  if (Value_Kind(a.At(0)) != VALUE_STRING) return Tavrin_ReportError("Illegal argument type");
  const char* text = a.String(0);
  Result_SetReal(result, OpenUrl(text != nullptr ? text : ""));
}

void F_UrlGetDomain(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetString(result, "localhost"); }

// ---- the system

void F_GetTimer(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, static_cast<double>(IO_Reading(EInputReading::kClock, Timing_GetMicroseconds())));
}

void F_GetPlatform(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, 0); }

constexpr char kGetDevice[] = "Tavrin_GetDevice";
constexpr char kGetCpuDetails[] = "Tavrin_GetCPUDetails";
constexpr char kOsDevice[] = "os_device";

template <const char* kName>
void F_PlatformNumber(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, 0);
  Tavrin_PlatformAnswer(result, kName);
}

void F_GetConfig(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetString(result, g_GeneralInfo.configName);
}

constexpr size_t kUdidLength = 2047;

void F_OsGetInfo(SValue* result, CInstance*, CInstance*, int, SValue*) {
  const int32_t map = Win32_GetVideoAdapterInfo();
  Result_SetReal(result, map);
  if (map < 0) return;
  char* id = Win32_GetMachineGuid(g_GeneralInfo.gameName);
  if (id == nullptr) return;
  if (std::strcmp(id, "NOT YET SUPPORTED") != 0) {
    const std::string udid(id, strnlen(id, kUdidLength));
    DsMutexGuard lock;
    if (CDS_Map* info = DsMap_Get(map)) info->AddCString("udid", 0, udid.c_str());
  }
  VD_FREE(id);
}

void F_OsGetLanguage(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetString(result, Win32_GetLanguage());
}

void F_OsGetRegion(SValue* result, CInstance*, CInstance*, int, SValue*) {
  char* region = Win32_GetRegion();
  Result_SetString(result, region);
  if (region != nullptr) VD_FREE(region);
}

// Nothing is asked: no permission is given.
void F_OsPermission(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  (void)BuiltinArgs(argc, args).String(0);
  Result_SetReal(result, 0);
}

void F_CodeIsCompiled(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, 1); }

void F_WindowHasFocus(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, IO_Reading(EInputReading::kFocus, Win32_HasFocus() ? 1 : 0) != 0);
}

void F_OsIsNetworkConnected(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, Win32_IsNetworkConnected());
}

// The platform does nothing with power saving or orientation requests.
void F_OsPowersaveEnable(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  (void)BuiltinArgs(argc, args).Bool(0);
}

void F_OsLockOrientation(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  (void)BuiltinArgs(argc, args).Int32(0);
  Result_SetReal(result, 0);
}

// ---- pause event

bool s_pauseRequested = false;
bool s_pauseEvent = false;

void F_OsIsPaused(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetTruth(result, s_pauseEvent); }

// ---- display, GUI size and device mouse

// The value that marks a GUI offset as unset.
constexpr float kOffsetUnset = GUI_OFFSET_UNSET;

void F_DisplayGetDpiX(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, Win32_GetDpiX()); }
void F_DisplayGetDpiY(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, Win32_GetDpiY()); }

void F_DisplaySetGuiSize(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t width = a.Int32(0), height = a.Int32(1);
  Graphics_SetGUIMaximise(false, 1.0f, 1.0f, kOffsetUnset, kOffsetUnset);
  Graphics_SetGUISizeSetting(width, height);
  Result_SetReal(result, 0);
}

void F_DisplaySetGuiMaximise(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  float settings[4] = {1.0f, 1.0f, kOffsetUnset, kOffsetUnset};
  for (int i = 0; i < 4 && i < a.Count(); ++i) settings[i] = a.Float(i);
  Graphics_SetGUISizeSetting(-1, -1);
  Graphics_SetGUIMaximise(true, settings[0], settings[1], settings[2], settings[3]);
}

template <bool kWidth>
void F_DisplayGetGuiSize(SValue* result, CInstance*, CInstance*, int, SValue*) {
  int32_t width = -1, height = -1;
  Graphics_GetGUISize(&width, &height);
  const int32_t size = kWidth ? width : height;
  Result_SetReal(result, size >= 0 ? size : kWidth ? Win32_GetGuiWidth() : Win32_GetGuiHeight());
}

template <bool (*kCheck)(int32_t, int32_t)>
void F_DeviceMouseCheck(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t device = a.Int32(0), button = a.Int32(1);
  Result_SetTruth(result, kCheck(button, device));
}

template <int32_t (*kGet)(int32_t)>
void F_DeviceMousePosition(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, kGet(BuiltinArgs(argc, args).Int32(0)));
}

constexpr int32_t kMouseDevices = 10;

template <bool kX>
void F_DeviceMouseToGui(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t device = BuiltinArgs(argc, args).Int32(0);
  if (device < 0 || device >= kMouseDevices) return;
  float gx = 0, gy = 0;
  IO_WindowToGUI(static_cast<float>(IO_GetRawMouseX(device)), static_cast<float>(IO_GetRawMouseY(device)), &gx, &gy);
  Result_SetReal(result, std::floor(kX ? gx : gy));
}

// No part of this platform reports a tilt or an on-screen keypad.
float s_tilt[3] = {0, 0, 0};
bool s_keypadOpen = false;

template <int kAxis>
void F_DeviceGetTilt(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, s_tilt[kAxis]); }

void F_DeviceIsKeypadOpen(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, s_keypadOpen);
}

// ---- run-time checks, the application surface and the player

void F_VdlReleaseMode(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const bool checks = BuiltinArgs(argc, args).Real(0) < 0.5;
  Runner_SetReleaseMode(checks);
  UserVB_SetChecked(checks);
}

void F_ApplicationSurfaceDrawEnable(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Graphics_SetApplicationSurfaceDraw(BuiltinArgs(argc, args).Real(0) > 0.5);
}

void F_ApplicationGetPosition(SValue* result, CInstance*, CInstance*, int, SValue*) {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  Window_GetApplicationPosition(&x1, &y1, &x2, &y2);
  const double rectangle[4] = {static_cast<double>(x1), static_cast<double>(y1), static_cast<double>(x2),
                               static_cast<double>(y2)};
  Array_FromReals(result, rectangle);
}

void F_ApplicationSurfaceEnable(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Graphics_EnableApplicationSurface(BuiltinArgs(argc, args).Real(0) > 0.5);
}

void F_ApplicationSurfaceIsEnabled(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, g_WindowViews.appSurfaceEnabled);
}

// The folder the read mapping finds the game's files in, with its "/".
std::string GameFolder() {
  const char* folder = Win32_GetGameDirectory();
  if (folder != nullptr && folder[0] != '\0') return folder;
  char* current = File_GetWorkingDirectory();
  if (current == nullptr) return std::string();
  std::string text = std::string(current) + "/";
  VD_FREE(current);
  return text;
}

// Only a game file among the game's own files runs: one the game wrote into
// its save area could have come from anywhere.
void F_VxgPlayerRun(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* game = a.String(0);
  const char* arguments = a.String(1);
  if (game == nullptr || arguments == nullptr) return;
  const std::string read = LoadSave_ReadPath(game);
  const std::string folder = GameFolder();
  if (LoadSave_SaveFileExists(game) || !LoadSave_BundleFileExists(game) || folder.empty() ||
      read.compare(0, folder.size(), folder) != 0) {
    g_RunnerLog->Output("vxg_player_run: \"%s\" is not a game file of this game\n", game);
    return;
  }
  Game_RequestChange(game, arguments);
}

void F_VxgPlayerRestarted(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, !g_Runner.firstPass);
}

void F_VxgPlayerLaunchArgs(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetString(result, g_RunnerOptions.launchArgs);
}

// ---- the read-only variables

bool GetOsType(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, OS_GetType());
  return true;
}
bool GetOsDevice(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, -1);
  Tavrin_PlatformAnswer(out, kOsDevice);
  return true;
}
bool GetOsVersion(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, Win32_GetOSVersion());
  return true;
}
bool GetOsBrowser(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, -1);
  return true;
}
bool GetBrowserWidth(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, Win32_GetGuiWidth());
  return true;
}
bool GetBrowserHeight(CInstance*, int32_t, SValue* out) {
  Result_SetReal(out, Win32_GetGuiHeight());
  return true;
}

// ---- the registration

constexpr SBuiltinRow kVirtualKeyRows[] = {
    {"Tavrin_AddVirtualKey", &F_VirtualKeyAdd, 5, 0},     {"Tavrin_DeleteVirtualKey", &F_VirtualKeyDelete, 1, 0},
    {"Tavrin_ShowVirtualKey", &F_VirtualKeyShow, 1, 0},   {"Tavrin_HideVirtualKey", &F_VirtualKeyHide, 1, 0},
    {"virtual_key_add", &F_VirtualKeyAdd, 5, 0},          {"virtual_key_delete", &F_VirtualKeyDelete, 1, 0},
    {"virtual_key_show", &F_VirtualKeyShow, 1, 0},        {"virtual_key_hide", &F_VirtualKeyHide, 1, 0},
};

constexpr SBuiltinRow kUrlRows[] = {
    {"Tavrin_OpenURL", &F_UrlOpen<false>, 1, 0}, {"Tavrin_OpenURL_ext", &F_UrlOpen<true>, 2, 0},
    {"Tavrin_OpenURL_full", &F_UrlOpen<true>, 3, 0}, {"url_open", &F_UrlOpen<false>, 1, 0},
    {"url_open_ext", &F_UrlOpen<true>, 2, 0}, {"url_open_full", &F_UrlOpen<true>, 3, 0},
    {"url_get_domain", &F_UrlGetDomain, 1, 0},
};

constexpr SBuiltinRow kSystemRows[] = {
    {"Tavrin_GetTimer", &F_GetTimer, 0, 0},
    {"Tavrin_GetPlatform", &F_GetPlatform, 0, 0},
    {"Tavrin_GetDevice", &F_PlatformNumber<kGetDevice>, 0, 0},
    {"Tavrin_GetCPUDetails", &F_PlatformNumber<kGetCpuDetails>, 0, 0},
    {"Tavrin_GetConfig", &F_GetConfig, 0, 0},
    {"get_timer", &F_GetTimer, 0, 0},
    {"os_get_config", &F_GetConfig, 0, 0},
    {"os_get_info", &F_OsGetInfo, 0, 0},
    {"os_get_language", &F_OsGetLanguage, 0, 0},
    {"os_get_region", &F_OsGetRegion, 0, 0},
    {"os_request_permission", &F_OsPermission, 1, 0},
    {"os_check_permission", &F_OsPermission, 1, 0},
    {"code_is_compiled", &F_CodeIsCompiled, 0, 0},
};

constexpr SBuiltinRow kDisplayRows[] = {
    {"display_get_dpi_x", &F_DisplayGetDpiX, 0, 0},
    {"display_get_dpi_y", &F_DisplayGetDpiY, 0, 0},
    {"display_set_gui_size", &F_DisplaySetGuiSize, 2, 0},
    {"display_get_gui_width", &F_DisplayGetGuiSize<true>, 0, 0},
    {"display_get_gui_height", &F_DisplayGetGuiSize<false>, 0, 0},
    {"display_set_gui_maximise", &F_DisplaySetGuiMaximise, 2, 0},
};

constexpr SBuiltinRow kDeviceRows[] = {
    {"Tavrin_MouseCheckButton", &F_DeviceMouseCheck<&IO_MouseCheckButton>, 2, 0},
    {"Tavrin_MouseCheckButtonPressed", &F_DeviceMouseCheck<&IO_MouseCheckButtonPressed>, 2, 0},
    {"Tavrin_MouseCheckButtonReleased", &F_DeviceMouseCheck<&IO_MouseCheckButtonReleased>, 2, 0},
    {"Tavrin_MouseX", &F_DeviceMousePosition<&Window_ViewsMouseGetX>, 1, 0},
    {"Tavrin_MouseY", &F_DeviceMousePosition<&Window_ViewsMouseGetY>, 1, 0},
    {"Tavrin_MouseXRaw", &F_DeviceMousePosition<&IO_GetRawMouseX>, 1, 0},
    {"Tavrin_MouseYRaw", &F_DeviceMousePosition<&IO_GetRawMouseY>, 1, 0},
    {"Tavrin_GetTiltX", &F_DeviceGetTilt<0>, 0, 0},
    {"Tavrin_GetTiltY", &F_DeviceGetTilt<1>, 0, 0},
    {"Tavrin_GetTiltZ", &F_DeviceGetTilt<2>, 0, 0},
    {"Tavrin_IsKeypadOpen", &F_DeviceIsKeypadOpen, 0, 0},
    {"device_mouse_check_button", &F_DeviceMouseCheck<&IO_MouseCheckButton>, 2, 0},
    {"device_mouse_check_button_pressed", &F_DeviceMouseCheck<&IO_MouseCheckButtonPressed>, 2, 0},
    {"device_mouse_check_button_released", &F_DeviceMouseCheck<&IO_MouseCheckButtonReleased>, 2, 0},
    {"device_mouse_x", &F_DeviceMousePosition<&Window_ViewsMouseGetX>, 1, 0},
    {"device_mouse_y", &F_DeviceMousePosition<&Window_ViewsMouseGetY>, 1, 0},
    {"device_mouse_raw_x", &F_DeviceMousePosition<&IO_GetRawMouseX>, 1, 0},
    {"device_mouse_raw_y", &F_DeviceMousePosition<&IO_GetRawMouseY>, 1, 0},
    {"device_mouse_x_to_gui", &F_DeviceMouseToGui<true>, 1, 0},
    {"device_mouse_y_to_gui", &F_DeviceMouseToGui<false>, 1, 0},
    {"device_get_tilt_x", &F_DeviceGetTilt<0>, 0, 0},
    {"device_get_tilt_y", &F_DeviceGetTilt<1>, 0, 0},
    {"device_get_tilt_z", &F_DeviceGetTilt<2>, 0, 0},
    {"device_is_keypad_open", &F_DeviceIsKeypadOpen, 0, 0},
};

constexpr SBuiltinRow kPauseDigestRows[] = {
    {"Tavrin_OSPauseEvent", &F_OsIsPaused, 0, 0},
    {"os_is_paused", &F_OsIsPaused, 0, 0},
    {"window_has_focus", &F_WindowHasFocus, 0, 0},
    {"base64_encode", &F_Base64Encode, 1, 0},
    {"base64_decode", &F_Base64Decode, 1, 0},
    {"md5_string_unicode", &F_Md5StringUnicode, 1, 0},
    {"md5_string_utf8", &F_Md5StringUtf8, 1, 0},
    {"md5_file", &F_Md5File, 1, 0},
    {"sha1_string_unicode", &F_Sha1StringUnicode, 1, 0},
    {"sha1_string_utf8", &F_Sha1StringUtf8, 1, 0},
    {"sha1_file", &F_Sha1File, 1, 0},
    {"os_is_network_connected", &F_OsIsNetworkConnected, 0, 0},
    {"os_powersave_enable", &F_OsPowersaveEnable, 1, 0},
    {"os_lock_orientation", &F_OsLockOrientation, 1, 0},
};

constexpr SBuiltinRow kSwitchPlayerRows[] = {
    {"vdl_release_mode", &F_VdlReleaseMode, 1, 1},
    {"application_surface_draw_enable", &F_ApplicationSurfaceDrawEnable, 1, 1},
    {"application_get_position", &F_ApplicationGetPosition, 0, 0},
    {"application_surface_enable", &F_ApplicationSurfaceEnable, 1, 1},
    {"application_surface_is_enabled", &F_ApplicationSurfaceIsEnabled, 0, 1},
    {"vxg_player_run", &F_VxgPlayerRun, 4, 0},
    {"vxg_player_restarted", &F_VxgPlayerRestarted, 0, 0},
    {"vxg_player_launch_args", &F_VxgPlayerLaunchArgs, 0, 0},
};

const SBuiltinVariableRow kVariableRows[] = {
    {"os_type", &GetOsType, nullptr},         {"os_device", &GetOsDevice, nullptr},
    {"os_version", &GetOsVersion, nullptr},   {"os_browser", &GetOsBrowser, nullptr},
    {"browser_width", &GetBrowserWidth, nullptr}, {"browser_height", &GetBrowserHeight, nullptr},
};

}  // namespace

// The shut-down's step for this library.
void Builtins_ReleaseStep(const char* step) {
  if (std::strcmp(step, "maker library") == 0) Tavrin_ShutDownHook();
}

void Tavrin_PlatformAnswer(SValue* result, const char* name) {
  const SPlatformStub* stub = Win32_FindStub(name);
  if (stub == nullptr) return;
  if (stub->result == PLATFORM_STUB_NUMBER) Result_SetReal(result, stub->number);
  if (stub->result == PLATFORM_STUB_TEXT) Result_SetString(result, stub->text);
}

void Function_Tavrin_Init() {
  AchievementCache_Init();
  Async_InitScriptCalls();
  AchievementCache_Load();
  bool enabled = false;
  Win32_AchievementsInit(&enabled);
  AchievementCache_SetEnabled(enabled);

  Function_AddRows(kVirtualKeyRows);
  Tavrin_AddServiceStubRows(TAVRIN_STUBS_ACHIEVEMENTS);
  Function_AddRows(kUrlRows);
  Tavrin_AddServiceStubRows(TAVRIN_STUBS_ADS);
  Function_AddRows(kSystemRows);
  Function_AddRows(kDisplayRows);
  Tavrin_AddServiceStubRows(TAVRIN_STUBS_OPENFEINT);
  Function_AddRows(kDeviceRows);
  Tavrin_AddServiceStubRows(TAVRIN_STUBS_FACEBOOK);
  Function_AddRows(kPauseDigestRows);
  Tavrin_AddServiceStubRows(TAVRIN_STUBS_ANALYTICS_TILES);
  Function_AddRows(kSwitchPlayerRows);
  Tavrin_AddServiceStubRows(TAVRIN_STUBS_OTHER_PLATFORMS);

  JS_RegisterOperators();
}

void Variable_BuiltIn_AddPlatformVars() { Variable_BuiltIn_AddRows(kVariableRows); }

int32_t OS_GetType() { return 0; }

void Tavrin_RequestPauseEvent() { s_pauseRequested = true; }

void Tavrin_UpdatePauseEvent() {
  if (s_pauseRequested) {
    g_RunnerLog->Output("Pause event has been registered for this frame\n");
    s_pauseEvent = true;
    s_pauseRequested = false;
  } else if (s_pauseEvent) {
    g_RunnerLog->Output("Pause event has been unregistered\n");
    s_pauseEvent = false;
  }
}

void Tavrin_ResetPauseEvent() { s_pauseRequested = s_pauseEvent = false; }

void Tavrin_FrameHook() {
  Win32_FrameHook();
  AchievementCache_Process();
  Tavrin_UpdatePauseEvent();
}

void Tavrin_ShutDownHook() {
  AchievementCache_Save();
  AchievementCache_Clear();
}

