// The platform layer's Linux forms.
#include "run/platform_layer.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/ds_link.h"
#include "core/memory_manager.h"
#include "core/error_report.h"
#include "core/value.h"
#include "platform/display.h"
#include "platform/os.h"
#include "platform/system.h"
#include "platform/window.h"
#include "run/command_line.h"
#include "run/main_window.h"

SPlatformLayerServices g_PlatformLayerServices{};

namespace {

constexpr double kDefaultDpi = 96.0;
constexpr int64_t kWaitMilliseconds = 50;

// The scheme of a text that names one: two or more letters, digits, "+",
// "-" or "." from its start, the first a letter, up to its first ":" (so a
// drive letter "C:" is none). "" when it names none.
std::string SchemeOf(const char* text) {
  const char* colon = std::strchr(text, ':');
  if (colon == nullptr || colon - text < 2 || !std::isalpha(static_cast<unsigned char>(text[0]))) return "";
  std::string scheme;
  for (const char* p = text; p < colon; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return "";
    scheme += static_cast<char>(std::tolower(c));
  }
  return scheme;
}

bool IsOpenableScheme(const std::string& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "file";
}

// "file:" + slashes + path as "file://" + the absolute path with every byte
// outside the unreserved set and "/" %-escaped; false when it names no
// existing file.
bool FileUrl(const char* url, std::string* out) {
  const char* path = url + 5;  // after "file:"
  while (*path == '/') ++path;
  const std::string absolute = std::string("/") + path;
  struct stat st {};
  if (stat(absolute.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  static const char kHex[] = "0123456789ABCDEF";
  *out = "file://";
  for (const unsigned char c : absolute) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      *out += static_cast<char>(c);
    } else {
      *out += '%';
      *out += kHex[c >> 4];
      *out += kHex[c & 15];
    }
  }
  return true;
}

// What the desktop's opener is handed for a text that names a URL: the text
// itself for http, https and mailto, the file's own URL for a file URL that
// names an existing file; false (with the reason on the runner log under
// the caller's name) for anything else.
bool OpenableUrl(const char* url, const char* caller, std::string* target) {
  const std::string scheme = SchemeOf(url);
  if (!IsOpenableScheme(scheme)) {
    if (g_RunnerLog != nullptr)
      g_RunnerLog->Output("%s: Refused \"%s\": only http, https, mailto and file URLs are opened.\n", caller, url);
    return false;
  }
  if (scheme != "file") {
    *target = url;
    return true;
  }
  if (FileUrl(url, target)) return true;
  if (g_RunnerLog != nullptr) g_RunnerLog->Output("%s: No such file: %s\n", caller, url);
  return false;
}

double OpenFailed() {
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime("Could not launch openUrl", false);
  return 1.0;
}

// The language table's codes (one per language the original system's table
// lists), and the locale languages that share one of its codes.
constexpr const char* kLanguageCodes[] = {
    "af",  "sq",  "gsw", "am",  "ar",  "hy",  "as",  "az",  "ba",  "eu",  "be",  "bn",  "br",  "bg",  "ku",
    "chr", "ca",  "zh",  "co",  "hr",  "cs",  "prs", "dv",  "nl",  "en",  "et",  "fo",  "fil", "fi",  "fr",
    "fy",  "gl",  "ka",  "de",  "el",  "kl",  "gu",  "ha",  "haw", "he",  "hi",  "hu",  "is",  "ig",  "id",
    "iu",  "ga",  "xh",  "zu",  "it",  "ja",  "kn",  "kk",  "kh",  "qut", "rw",  "kok", "ko",  "ky",  "lo",
    "lv",  "lt",  "dsb", "lb",  "mk",  "ms",  "ml",  "mt",  "mi",  "arn", "mr",  "moh", "mn",  "ne",  "no",
    "oc",  "or",  "ps",  "pl",  "pt",  "ff",  "pa",  "quz", "ro",  "rm",  "ru",  "sah", "smn", "sa",  "nso",
    "tn",  "si",  "sk",  "sl",  "es",  "sw",  "sv",  "syr", "tg",  "tzm", "ta",  "tt",  "te",  "th",  "bo",
    "ti",  "tr",  "tk",  "uk",  "ur",  "ug",  "uz",  "vi",  "cy",  "wo",  "ii",  "yo"};

struct LanguageAlias {
  const char* locale;
  const char* code;
};
constexpr LanguageAlias kLanguageAliases[] = {
    {"nb", "no"},  {"nn", "no"},  {"hsb", "dsb"}, {"sr", "hr"},  {"bs", "hr"},  {"km", "kh"},
    {"se", "smn"}, {"smj", "smn"}, {"sma", "smn"}, {"sms", "smn"}, {"ckb", "ku"}, {"tl", "fil"},
};

}  // namespace

// ------------------------------------------------------------------- URLs

char* Url_Normalise(const char* url) {
  if (url == nullptr) return nullptr;
  std::string s = url;
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  size_t i = 0;
  while ((i = s.find("//", i)) != std::string::npos) {
    if (i > 0 && s[i - 1] == ':') {
      ++i;
      continue;
    }
    s.erase(i, 1);
  }
  return String_Duplicate(s.c_str());
}

double Win32_OpenURL(const char* url) {
  if (url == nullptr) return OpenFailed();
  char* normalised = Url_Normalise(url);
  std::string target;
  const bool openable = OpenableUrl(normalised, "OpenURL", &target);
  VD_FREE(normalised);
  if (!openable) return OpenFailed();
  if (!os::OpenWithDesktop(target.c_str())) {
    if (g_RunnerLog != nullptr) g_RunnerLog->Output("OpenURL: Failed to start xdg-open.\n");
    return OpenFailed();
  }
  return 0.0;
}

// ------------------------------------------------------------- the system

double Win32_GetOSVersion() {
  int32_t major = 0, minor = 0;
  os::KernelVersion(&major, &minor);
  return major * 65536.0 + minor;
}

namespace {

void GuiSize(int32_t* width, int32_t* height) {
  if (g_PlatformLayerServices.Display_GetBackBufferSize != nullptr) {
    g_PlatformLayerServices.Display_GetBackBufferSize(width, height);
    return;
  }
  *width = g_MainWindow.clientWidth;
  *height = g_MainWindow.clientHeight;
}

}  // namespace

double Win32_GetGuiWidth() {
  int32_t w = 0, h = 0;
  GuiSize(&w, &h);
  return w;
}

double Win32_GetGuiHeight() {
  int32_t w = 0, h = 0;
  GuiSize(&w, &h);
  return h;
}

const char* Win32_LanguageOfLocale(const char* localeName) {
  std::string language, territory;
  os::SplitLocaleName(localeName, &language, &territory);
  for (const LanguageAlias& alias : kLanguageAliases) {
    if (language == alias.locale) return alias.code;
  }
  for (const char* code : kLanguageCodes) {
    if (language == code) return code;
  }
  return "--";
}

const char* Win32_GetLanguage() { return Win32_LanguageOfLocale(os::UserLocaleName().c_str()); }

char* Win32_GetRegion() {
  std::string language, territory;
  os::SplitLocaleName(os::UserLocaleName().c_str(), &language, &territory);
  return String_Duplicate(territory.c_str());
}

double Win32_GetDpiX() {
  float x = 0, y = 0;
  return gui::ScreenDpi(&x, &y) ? x : kDefaultDpi;
}

double Win32_GetDpiY() {
  float x = 0, y = 0;
  return gui::ScreenDpi(&x, &y) ? y : kDefaultDpi;
}

bool Win32_IsNetworkConnected() { return os::NetworkConnected(); }

int32_t Win32_GetVideoAdapterInfo() {
  if (g_PlatformLayerServices.Display_BuildAdapterMap != nullptr)
    return g_PlatformLayerServices.Display_BuildAdapterMap();
  return g_DataStructureServices.DsMap_CreateFromPairs != nullptr
             ? g_DataStructureServices.DsMap_CreateFromPairs(0, nullptr)
             : -1;
}

bool Win32_HasFocus() { return gui::HasKeyboardFocus(g_hMainWindow); }

// ------------------------------------------------ programs, files, folders

bool Win32_ExecuteShell(const char* file, const char* parameters, const char* directory) {
  if (file == nullptr || file[0] == '\0') return false;
  int pid = -1;
  if (!SchemeOf(file).empty()) {
    std::string target;
    if (!OpenableUrl(file, "execute_shell", &target) || !os::StartProcess({"xdg-open", target}, directory, &pid))
      return false;
    os::ReleaseProcess(pid);
    return true;
  }
  // A relative file name is found in the working directory it is opened in.
  std::string path = file;
  if (file[0] != '/' && directory != nullptr && directory[0] != '\0') {
    path = directory;
    if (path.back() != '/') path += '/';
    path += file;
  }
  if (os::IsExecutableFile(path.c_str())) {
    // Run by its full path, never looked up on PATH.
    char* full = realpath(path.c_str(), nullptr);
    std::vector<std::string> argv = CommandLine_Split(parameters);
    argv.insert(argv.begin(), full != nullptr ? std::string(full) : path);
    std::free(full);
    if (!os::StartProcess(argv, directory, &pid)) return false;
    os::ReleaseProcess(pid);
    return true;
  }
  // A name that begins with "-" would read as one of the opener's options.
  if (path[0] == '-') path.insert(0, "./");
  if (!os::StartProcess({"xdg-open", path}, directory, &pid)) return false;
  os::ReleaseProcess(pid);
  return true;
}

bool Win32_ExecuteProgram(const char* program, const char* arguments, const char* directory, bool wait) {
  if (program == nullptr || program[0] == '\0') return false;
  std::vector<std::string> argv = CommandLine_Split(arguments);
  argv.insert(argv.begin(), program);
  int pid = -1;
  if (!os::StartProcess(argv, directory, &pid)) return false;
  if (!wait) {
    os::ReleaseProcess(pid);
    return true;
  }
  for (;;) {
    int code = 0;
    const bool ended = os::ProcessEnded(pid, false, &code);
    Win32_ProcessMessages();
    os::SleepMilliseconds(kWaitMilliseconds);
    if (ended) break;
  }
  return true;
}

void Win32_FindFiles(FileFindAddName add, void* list, const char* savePattern, const char* readPattern,
                     double attributes) {
  if (add == nullptr) return;
  const double rounded = std::nearbyint(attributes);
  const int32_t requested = std::isfinite(rounded) && std::fabs(rounded) < 2147483648.0 ? static_cast<int32_t>(rounded) : 0;
  constexpr int32_t kDirectory = 16;
  constexpr int32_t kCompared = 1 | 2 | 4 | 32;
  std::vector<os::FolderEntry> entries;
  for (const char* pattern : {savePattern, readPattern}) {
    if (pattern == nullptr || !os::ListMatchingEntries(pattern, &entries)) continue;
    for (const os::FolderEntry& e : entries) {
      const int32_t own = (e.readOnly ? 1 : 0) | (e.hidden ? 2 : 0);
      const bool taken = e.directory ? (requested & kDirectory) != 0
                                     : (requested & ~kDirectory) == 0 || (own & requested & kCompared) != 0;
      if (taken) add(list, e.name.c_str());
    }
  }
}

// ------------------------------------------------------------- the stubs

namespace {

constexpr PlatformStubResult kNothing = PLATFORM_STUB_NOTHING;
constexpr PlatformStubResult kNumber = PLATFORM_STUB_NUMBER;
constexpr PlatformStubResult kText = PLATFORM_STUB_TEXT;

constexpr SPlatformStub kStubs[] = {
    {"achievement_login", kNothing, 0, nullptr},
    {"achievement_logout", kNothing, 0, nullptr},
    {"achievement_post", kNothing, 0, nullptr},
    {"achievement_post_score", kNothing, 0, nullptr},
    {"achievement_increment", kNothing, 0, nullptr},
    {"achievement_event", kNothing, 0, nullptr},
    {"achievement_show", kNothing, 0, nullptr},
    {"achievement_show_achievements", kNothing, 0, nullptr},
    {"achievement_show_leaderboards", kNothing, 0, nullptr},
    {"achievement_show_challenge_notifications", kNothing, 0, nullptr},
    {"achievement_get_challenges", kNothing, 0, nullptr},
    {"achievement_send_challenge", kNothing, 0, nullptr},
    {"achievement_load_leaderboard", kNothing, 0, nullptr},
    {"achievement_load_friends", kNothing, 0, nullptr},
    {"achievement_load_progress", kNothing, 0, nullptr},
    {"achievement_get_pic", kNothing, 0, nullptr},
    {"achievement_get_info", kNothing, 0, nullptr},
    {"achievement_reset", kNothing, 0, nullptr},
    {"achievement_map_achievement", kNothing, 0, nullptr},
    {"achievement_map_leaderboard", kNothing, 0, nullptr},
    {"achievement_login_status", kNumber, 0, nullptr},
    {"openfeint_start", kNothing, 0, nullptr},
    {"openfeint_send_challenge", kNothing, 0, nullptr},
    {"openfeint_send_invite", kNothing, 0, nullptr},
    {"openfeint_send_social", kNothing, 0, nullptr},
    {"openfeint_set_url", kNothing, 0, nullptr},
    {"openfeint_send_result", kNothing, 0, nullptr},
    {"openfeint_accept_challenge", kText, 0, ""},
    {"facebook_init", kNumber, 0, nullptr},
    {"facebook_login", kNumber, 0, nullptr},
    {"facebook_logout", kNumber, 0, nullptr},
    {"facebook_graph_request", kNumber, 0, nullptr},
    {"facebook_dialog", kNumber, 0, nullptr},
    {"facebook_post_message", kNumber, 0, nullptr},
    {"facebook_send_invite", kNumber, 0, nullptr},
    {"facebook_user_id", kText, 0, ""},
    {"facebook_accesstoken", kText, 0, ""},
    {"facebook_status", kText, 0, "IDLE"},
    {"ads_setup", kNothing, 0, nullptr},
    {"ads_move", kNothing, 0, nullptr},
    {"ads_event", kNothing, 0, nullptr},
    {"ads_event_preload", kNothing, 0, nullptr},
    {"ads_enable", kNumber, 0, nullptr},
    {"ads_disable", kNumber, 0, nullptr},
    {"ads_get_display_width", kNumber, 0, nullptr},
    {"ads_get_display_height", kNumber, 0, nullptr},
    {"shop_leave_rating", kNumber, 0, nullptr},
    {"cloud_file_save", kNothing, 0, nullptr},
    {"cloud_string_save", kNothing, 0, nullptr},
    {"cloud_synchronise", kNothing, 0, nullptr},
    {"analytics_event", kNothing, 0, nullptr},
    {"analytics_event_ext", kNothing, 0, nullptr},
    {"os_powersave_enable", kNothing, 0, nullptr},
    {"os_lock_orientation", kNothing, 0, nullptr},
    {"display_get_orientation", kNumber, 0, nullptr},
    {"os_device", kNumber, -1, nullptr},
    {"Tavrin_GetDevice", kNumber, -1, nullptr},
    {"Tavrin_GetCPUDetails", kNumber, 0, nullptr},
};

}  // namespace

const SPlatformStub* Win32_FindStub(const char* name) {
  if (name == nullptr) return nullptr;
  for (const SPlatformStub& stub : kStubs) {
    if (std::strcmp(stub.name, name) == 0) return &stub;
  }
  return nullptr;
}

const SPlatformStub* Win32_Stubs(int32_t* count) {
  *count = static_cast<int32_t>(sizeof kStubs / sizeof kStubs[0]);
  return kStubs;
}

bool Win32_PostAchievementUpdate() { return false; }

const char* Win32_AchievementPlayerName() { return "player"; }

void Win32_AchievementsInit(bool* queueEnabled) {
  if (queueEnabled != nullptr) *queueEnabled = false;
}

void Win32_FrameHook() {}
