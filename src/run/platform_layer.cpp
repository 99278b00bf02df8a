// The platform layer's Linux forms.
#include "run/platform_layer.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/ds_link.h"
#include "core/memory_manager.h"
#include "core/error_report.h"
#include "core/value.h"
#include "platform/display.h"
#include "platform/os.h"
#include "platform/os_shell.h"
#include "platform/system.h"
#include "platform/window.h"
#include "run/main_window.h"


namespace {

// Answers the system built-ins by asking the os, gui and Display functions and shaping their
// replies into numbers, static texts and new strings. Opening a URL runs as a chain: the text is
// normalised, checked and turned into a target, and the target alone goes to the opener, with
// every failure ending in one shared report. The language lookup and the stub answers search
// constant tables, so the pointers they return stay valid for the whole run. The machine
// description is split in two, one function gathering the facts and the other only formatting
// them. Nothing here keeps state between calls.
constexpr double kDefaultDpi = 96.0;

// The file's URL: "file://" + its absolute path with every byte outside the
// unreserved set and "/" %-escaped; false unless it names an existing file
// (a folder is no file).
bool FileUrl(const std::string& path, std::string* out) {
  // stat follows symbolic links, so a link to a regular file passes, while a link to a folder is
  // refused like the folder itself.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Given a null buffer, realpath allocates the result with malloc, hence the free at the end.
  // *out is still untouched on both failure returns.
  char* absolute = realpath(path.c_str(), nullptr);
  if (absolute == nullptr) return false;
  static const char kHex[] = "0123456789ABCDEF";
  *out = "file://";
  for (const char* p = absolute; *p != '\0'; ++p) {
    // The unsigned byte keeps isalnum within its valid range and makes both halves below index 0
    // to 15. A blank (0x20) becomes "%20" and "#" (0x23) becomes "%23".
    const unsigned char c = static_cast<unsigned char>(*p);
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      *out += static_cast<char>(c);
    } else {
      *out += '%';
      *out += kHex[c >> 4];
      *out += kHex[c & 15];
    }
  }
  std::free(absolute);
  return true;
}

// What the desktop's opener is handed for a normalised URL: the URL itself
// for http, https and mailto; for a file URL, and for a plain name of an
// existing file, the file's own URL. False (with the reason on the runner
// log) for anything else.
bool OpenTarget(const char* url, std::string* target) {
  const std::string scheme = os::AddressScheme(url);
  if (os::OpenerTakesScheme(scheme)) {
    *target = url;
    return true;
  }
  if (scheme == "file") {
    // The normalisation leaves "file://path" for a local path: every
    // slash after the colon belongs to the path's root.
    const char* path = url + 5;
    while (*path == '/') ++path;
    if (FileUrl(os::FileAddressPath((std::string("file:///") + path).c_str()), target)) return true;
    if (g_RunnerLog != nullptr) g_RunnerLog->Output("OpenURL: No such file: %s\n", url);
    return false;
  }
  // stat and realpath take a relative name from the working directory. An empty text skips this
  // test and ends in the refusal below.
  if (scheme.empty() && url[0] != '\0' && FileUrl(url, target)) return true;
  if (g_RunnerLog != nullptr)
    g_RunnerLog->Output("OpenURL: Refused \"%s\": only http, https, mailto and file URLs and existing files are opened.\n",
                        url);
  return false;
}

// Returns the failure result itself, so Win32_OpenURL can report and leave in one statement.
// Without a report hook the result is the only sign of the failure.
double OpenFailed() {
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime("Could not launch openUrl", false);
  return 1.0;
}

// The language table's codes, and the locale languages that share one of
// its codes.
constexpr const char* kLanguageCodes[] = {
    "af",  "sq",  "gsw", "am",  "ar",  "hy",  "as",  "az",  "ba",  "eu",  "be",  "bn",  "br",  "bg",  "ku",
    "chr", "ca",  "zh",  "co",  "hr",  "cs",  "prs", "dv",  "nl",  "en",  "et",  "fo",  "fil", "fi",  "fr",
    "fy",  "gl",  "ka",  "de",  "el",  "kl",  "gu",  "ha",  "haw", "he",  "hi",  "hu",  "is",  "ig",  "id",
    "iu",  "ga",  "xh",  "zu",  "it",  "ja",  "kn",  "kk",  "kh",  "qut", "rw",  "kok", "ko",  "ky",  "lo",
    "lv",  "lt",  "dsb", "lb",  "mk",  "ms",  "ml",  "mt",  "mi",  "arn", "mr",  "moh", "mn",  "ne",  "no",
    "oc",  "or",  "ps",  "pl",  "pt",  "ff",  "pa",  "quz", "ro",  "rm",  "ru",  "sah", "smn", "sa",  "nso",
    "tn",  "si",  "sk",  "sl",  "es",  "sw",  "sv",  "syr", "tg",  "tzm", "ta",  "tt",  "te",  "th",  "bo",
    "ti",  "tr",  "tk",  "uk",  "ur",  "ug",  "uz",  "vi",  "cy",  "wo",  "ii",  "yo"};

// Maps the language part of a locale name to the table code that stands for it.
struct LanguageAlias {
  const char* locale;
  const char* code;
};
// Searched before kLanguageCodes, so an entry here wins over a code of the same spelling. The
// right-hand code of a new entry has to be in kLanguageCodes, as all of these are, or the lookup
// would hand out a code the table does not have.
constexpr LanguageAlias kLanguageAliases[] = {
    {"nb", "no"},  {"nn", "no"},  {"hsb", "dsb"}, {"sr", "hr"},  {"bs", "hr"},  {"km", "kh"},
    {"se", "smn"}, {"smj", "smn"}, {"sma", "smn"}, {"sms", "smn"}, {"ckb", "ku"}, {"tl", "fil"},
};

}  // namespace

// ------------------------------------------------------------------- URLs

char* Url_Normalise(const char* url) {
  if (url == nullptr) return nullptr;
  std::string s = url;
  // Backslashes go first, so that mixed pairs such as "\/" are already "//" when the loop below
  // looks for them.
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  size_t i = 0;
  // The search position stays put after an erase, so a longer run loses one slash per pass:
  // "a///b" becomes "a//b", then "a/b".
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
  const bool openable = OpenTarget(normalised, &target);
  // OpenTarget has copied what it needs into target, so the normalised text is freed here once for
  // both outcomes.
  VD_FREE(normalised);
  if (!openable) return OpenFailed();
  if (!Win32_ExecuteShell(target.c_str(), nullptr, nullptr)) {
    if (g_RunnerLog != nullptr) g_RunnerLog->Output("OpenURL: Failed to start xdg-open.\n");
    return OpenFailed();
  }
  return 0.0;
}

// ------------------------------------------------------------- the system

double Win32_GetOSVersion() {
  int32_t major = 0, minor = 0;
  os::KernelVersion(&major, &minor);
  // Kernel 5.15 gives 5 x 65536 + 15 = 327695. Both parts start at 0, which is the answer when
  // KernelVersion sets neither.
  return major * 65536.0 + minor;
}


// The query fills both sizes at once; the height is fetched and dropped here, as the width is in
// Win32_GetGuiHeight.
double Win32_GetGuiWidth() {
  int32_t w = 0, h = 0;
  Display_GetBackBufferSize(&w, &h);
  return w;
}

double Win32_GetGuiHeight() {
  int32_t w = 0, h = 0;
  Display_GetBackBufferSize(&w, &h);
  return h;
}

// The territory is split off and ignored, and the language is compared exactly, letter case
// included. "nn_NO" gives "nn", which the aliases turn into "no"; "de_DE.UTF-8" gives "de", which
// the code list holds.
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

// The result points into the static tables and not into the temporary locale name, so it outlives
// this statement.
const char* Win32_GetLanguage() { return Win32_LanguageOfLocale(os::UserLocaleName().c_str()); }

char* Win32_GetRegion() {
  std::string language, territory;
  os::SplitLocaleName(os::UserLocaleName().c_str(), &language, &territory);
  return String_Duplicate(territory.c_str());
}

double Win32_GetDpiX() {
  float x = 0, y = 0;
  // The call is finished before x is read, so on success x already holds the fetched value and not
  // its starting 0.
  return gui::ScreenDpi(&x, &y) ? x : kDefaultDpi;
}

double Win32_GetDpiY() {
  float x = 0, y = 0;
  return gui::ScreenDpi(&x, &y) ? y : kDefaultDpi;
}

bool Win32_IsNetworkConnected() { return os::NetworkConnected(); }

int32_t Win32_GetVideoAdapterInfo() {
  return Display_BuildAdapterMap();
}

bool Win32_HasFocus() { return gui::HasKeyboardFocus(g_hMainWindow); }

// ------------------------------------------------- the machine description

namespace {

// A name as the record may carry it: no quote, backslash or control byte
// (nor any of `more`) that would end or split its field.
std::string FieldText(const std::string& text, const char* more) {
  // Bytes are replaced and not removed, so the length stays the same: with ",()" the name "Panel
  // (2)" becomes "Panel  2 ". The unsigned cast in the test keeps bytes from 0x80 up, as in UTF-8
  // names, from counting as negative and so as control bytes.
  std::string out = text;
  for (char& c : out)
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F || std::strchr(more, c) != nullptr)
      c = ' ';
  return out;
}

}  // namespace

std::string Win32_FormatMachine(const os::MachineFacts& machine, const std::vector<SMachineDisplay>& displays) {
  std::string text = "\"cpu\" : \"" + FieldText(machine.processor, "") + "\",";
  // Takes only numbers and fixed text. Names have no length limit, so they are appended as
  // strings, where snprintf would cut them at the buffer's end.
  char field[160];
  // The memory size is padded to 16 digits: 8589934592 bytes (8 GiB) are written as
  // 0x0000000200000000.
  std::snprintf(field, sizeof field, "\"cpuN\" : \"%d,%d\",\"w64\" : \"%s\",\"phyM\" : \"0x%016llx\",\"ldM\" : \"%d\",",
                machine.cores, machine.logical, machine.is64 ? "64" : "32",
                static_cast<unsigned long long>(machine.memory), machine.memoryLoad);
  text += field;
  std::string list;
  for (const SMachineDisplay& d : displays) {
    // An entry is built in three parts around its name and brings its own closing comma. A 1920 x
    // 1080 display at 60 Hz and 32 bits, named "A" and with unknown memory, adds
    // "(1920,1080,60,32,A,0),".
    std::snprintf(field, sizeof field, "(%d,%d,%d,%d,", d.width, d.height, d.refreshRate, d.bitsPerPixel);
    list += field;
    list += FieldText(d.name, ",()");
    std::snprintf(field, sizeof field, ",%lld),", static_cast<long long>(d.videoMemory));
    list += field;
  }
  // The count has its own comma even when the list is empty, so without displays the field's value
  // is "0,".
  text += "\"mon\" : \"" + std::to_string(displays.size()) + "," + list + "\",";
  return text;
}

std::string Win32_DescribeMachine() {
  std::vector<SMachineDisplay> displays;
  for (int32_t i = 0; i < gui::DisplayCount(); ++i) {
    gui::DisplayInfo info;
    // A display that cannot be read is left out. The count in the text is the vector's size, so it
    // still matches the entries listed.
    if (!gui::GetDisplay(i, &info)) continue;
    SMachineDisplay d;
    d.name = info.name;
    d.width = info.current.width;
    d.height = info.current.height;
    d.bitsPerPixel = info.current.bitsPerPixel;
    d.refreshRate = info.current.refreshRate;
    displays.push_back(d);
  }
  return Win32_FormatMachine(os::ReadMachineFacts(), displays);
}

// ------------------------------------------------------------- the stubs

namespace {

constexpr PlatformStubResult kNothing = PLATFORM_STUB_NOTHING;
constexpr PlatformStubResult kNumber = PLATFORM_STUB_NUMBER;
constexpr PlatformStubResult kPlatformLayerText = PLATFORM_STUB_TEXT;

// Text rows carry a non-null text, at least "", and the other rows carry null. A new row has to
// keep to this, because its kind tells the reader which of the two values counts.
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
    {"openfeint_accept_challenge", kPlatformLayerText, 0, ""},
    {"facebook_init", kNumber, 0, nullptr},
    {"facebook_login", kNumber, 0, nullptr},
    {"facebook_logout", kNumber, 0, nullptr},
    {"facebook_graph_request", kNumber, 0, nullptr},
    {"facebook_dialog", kNumber, 0, nullptr},
    {"facebook_post_message", kNumber, 0, nullptr},
    {"facebook_send_invite", kNumber, 0, nullptr},
    {"facebook_user_id", kPlatformLayerText, 0, ""},
    {"facebook_accesstoken", kPlatformLayerText, 0, ""},
    {"facebook_status", kPlatformLayerText, 0, "IDLE"},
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
  // The loop variable has to be a reference: the address returned must be that of the table's row,
  // not of a copy that ends with the loop. Names are compared with their letter case, and the row
  // stays the table's, never the caller's to free.
  for (const SPlatformStub& stub : kStubs) {
    if (std::strcmp(stub.name, name) == 0) return &stub;
  }
  return nullptr;
}

bool Win32_PostAchievementUpdate() { return false; }

const char* Win32_AchievementPlayerName() { return "player"; }

void Win32_AchievementsInit(bool* queueEnabled) {
  // A null flag is accepted, and then there is nothing to switch off.
  if (queueEnabled != nullptr) *queueEnabled = false;
}

void Win32_FrameHook() {}
