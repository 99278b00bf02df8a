#include "data/options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/instance_link.h"
#include "core/memory_manager.h"
#include "core/timing.h"
#include "core/vm/vm_exec.h"
#include "data/game_data.h"
#include "data/general_info.h"
#include "data/options_ini.h"

SOptions g_Options;
SOptionsIniSettings g_OptionsIniSettings;

namespace {

// The C library's decimal conversion as the option texts use it: leading
// blanks and a sign, digits up to the first other character, 0 when there
// are none; saturated at the int32 range.
int32_t DecimalInt(const char* text) {
  if (text == nullptr) return 0;
  errno = 0;
  const long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// An unsigned 32-bit number in C notation (decimal, 0x hex, 0 octal), with
// the 32-bit conversion's rules: a value past 32 bits saturates at
// 0xFFFFFFFF, a leading minus negates modulo 2^32.
uint32_t CUnsigned32(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  if (!(*p >= '0' && *p <= '9')) return 0;  // no number after the sign
  errno = 0;
  const unsigned long long v = std::strtoull(p, nullptr, 0);
  if (errno == ERANGE || v > UINT32_MAX) return UINT32_MAX;
  const uint32_t magnitude = static_cast<uint32_t>(v);
  return negative ? 0u - magnitude : magnitude;
}

bool IsTrueWord(uint32_t w) { return w != 0; }

// The old layout's word offset of each option flag (-1: the layout has no
// word for it).
constexpr int32_t kOldFlagOffset[kOptionFlagCount] = {
    0,   4,   8,   12,  16,  24,  28, 36,  52,  60,  64, 68, 72, 76,
    80,  88,  92,  108, 116, -1,  124, 128, 132, 136, -1, -1, -1, -1,
};

void SetConstants(int32_t count) {
  const uint32_t bytes = static_cast<uint32_t>(count) * sizeof(const char*);
  if (count <= 0) {
    Option_Free();
    return;
  }
  g_Options.constantNames = static_cast<const char**>(VD_REALLOC(g_Options.constantNames, bytes));
  g_Options.constantValues = static_cast<const char**>(VD_REALLOC(g_Options.constantValues, bytes));
  g_Options.constantCount = count;
}

// The value of a "Windows" key: null when missing or empty.
const char* WindowsValue(const IOptionsIni* ini, const char* key) {
  const char* value = ini->FindKey("Windows", key);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

int32_t Option_DepthFromCode(int32_t code) {
  switch (code) {
    case 1: return 16;
    case 2: return 32;
    default: return -1;
  }
}

void Option_ResolutionFromCode(int32_t code, int32_t* width, int32_t* height) {
  static constexpr int32_t kSizes[6][2] = {{320, 240}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
  if (code >= 1 && code <= 6) {
    *width = kSizes[code - 1][0];
    *height = kSizes[code - 1][1];
  } else {
    *width = -1;
    *height = -1;
  }
}

int32_t Option_FrequencyFromCode(int32_t code) {
  static constexpr int32_t kRates[5] = {60, 70, 85, 100, 120};
  return code >= 1 && code <= 5 ? kRates[code - 1] : -1;
}

namespace {

// The runtime core reads the option flags (the collision tree's bits among
// them) from its own word, bit n for flag n.
void SyncOptionFlagWord() {
  uint32_t word = 0;
  for (int n = 0; n < kOptionFlagCount; ++n) {
    if (g_Options.flags[n]) word |= 1u << n;
  }
  g_OptionFlags = word;
}

}  // namespace

void Option_ResetDefaults() {
  SOptions& o = g_Options;
  for (int n = 0; n <= 22; ++n) {
    if (n == kOptionNewAudio || n == 19) continue;
    o.flags[n] = false;
  }
  o.flags[kOptionShowCursor] = true;
  o.flags[kOptionAltEnterFullScreen] = true;
  for (int n = 10; n <= 14; ++n) o.flags[n] = true;
  o.flags[16] = true;
  o.flags[18] = true;
  o.valueA = 100;
  o.windowColour = 0xFFFFFF;
  o.colourDepthCode = 0;
  o.resolutionCode = 0;
  o.frequencyCode = 0;
  o.displayDepth = -1;
  o.displayWidth = -1;
  o.displayHeight = -1;
  o.displayFrequency = -1;
  o.valueB = 0;
  o.valueC = 0;
  o.image = nullptr;
  o.valueD = true;
  Option_Free();
  SyncOptionFlagWord();
}

void Option_Free() {
  if (g_Options.constantNames != nullptr) VD_FREE(g_Options.constantNames);
  if (g_Options.constantValues != nullptr) VD_FREE(g_Options.constantValues);
  g_Options.constantNames = nullptr;
  g_Options.constantValues = nullptr;
  g_Options.constantCount = 0;
}

namespace {

// "@@SleepMargin" and "@@DrawColour", which act when read and are not kept.
bool IsSpecialConstant(const char* name) {
  return name != nullptr && name[0] == '@' && name[1] == '@' &&
         (std::strcmp(name, "@@SleepMargin") == 0 || std::strcmp(name, "@@DrawColour") == 0);
}

}  // namespace

bool Option_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t*) {
  ChunkData d(body, size);
  const bool newLayout = d.I32(0) < 0;
  if (newLayout) {
    const int32_t version = d.I32(4);
    if (!d.ok()) return d.Report();
    if (version != 2) return false;  // a layout this runner does not read
  }

  // Read and check everything first; nothing changes for a broken chunk.
  bool flags[kOptionFlagCount];
  for (int n = 0; n < kOptionFlagCount; ++n) flags[n] = g_Options.flags[n];
  int32_t valueA, depth, resolution, frequency, valueB, valueC, valueD;
  uint32_t colour;
  const uint8_t* image;
  uint32_t constantsAt;
  if (newLayout) {
    const uint32_t bits = static_cast<uint32_t>(d.U64(8));  // only the low word is read
    for (int n = 0; n < kOptionFlagCount; ++n) {
      if (n == 19 || (n == 23 && g_GeneralInfo.version <= 4)) continue;
      flags[n] = (bits >> n & 1) != 0;
    }
    valueA = d.I32(16);
    colour = d.U32(20);
    depth = d.I32(24);
    resolution = d.I32(28);
    frequency = d.I32(32);
    valueB = d.I32(36);
    valueC = d.I32(40);
    image = d.Offset(52, 1, "image");
    valueD = d.I32(56);
    constantsAt = 60;
  } else {
    for (int n = 0; n < kOptionFlagCount; ++n) {
      if (kOldFlagOffset[n] < 0 || (n == 23 && g_GeneralInfo.version <= 4)) continue;
      flags[n] = IsTrueWord(d.U32(kOldFlagOffset[n]));
    }
    flags[24] = false;
    flags[25] = false;
    valueA = d.I32(20);
    colour = d.U32(32);
    depth = d.I32(40);
    resolution = d.I32(44);
    frequency = d.I32(48);
    valueB = d.I32(56);
    valueC = d.I32(84);
    image = d.Offset(104, 1, "image");
    valueD = d.I32(112);
    constantsAt = 140;
  }
  const uint32_t count = d.U32(constantsAt);
  d.Need(uint64_t{constantsAt} + 4, uint64_t{count} * 8, "constants");
  // The texts of every pair, checked once (the list is reused walk to walk).
  static std::vector<const char*> texts;
  texts.resize(d.ok() ? size_t{count} * 2 : 0);
  uint32_t kept = count;
  for (uint32_t i = 0; i < count && d.ok(); ++i) {
    const char* name = d.String(constantsAt + 4 + uint64_t{i} * 8, "constant name");
    texts[2 * size_t{i}] = name;
    texts[2 * size_t{i} + 1] = d.String(constantsAt + 8 + uint64_t{i} * 8, "constant value");
    if (IsSpecialConstant(name)) --kept;
  }
  if (!d.Report()) return false;

  SOptions& o = g_Options;
  for (int n = 0; n < kOptionFlagCount; ++n) o.flags[n] = flags[n];
  if (g_LoaderSwitches.inAWindow) o.flags[kOptionFullScreen] = false;
  SyncOptionFlagWord();
  o.valueA = valueA;
  o.windowColour = colour;
  o.windowBackground = colour | 0xFF000000u;
  o.colourDepthCode = depth;
  o.resolutionCode = resolution;
  o.frequencyCode = frequency;
  o.displayDepth = Option_DepthFromCode(depth);
  Option_ResolutionFromCode(resolution, &o.displayWidth, &o.displayHeight);
  o.displayFrequency = Option_FrequencyFromCode(frequency);
  o.valueB = valueB;
  o.valueC = valueC;
  o.image = image;
  o.valueD = valueD != 0;

  // The two special constants act at once and are not kept; the rest go
  // into the option constant list.
  SetConstants(static_cast<int32_t>(kept));
  int32_t next = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = texts[2 * size_t{i}];
    const char* value = texts[2 * size_t{i} + 1];
    if (IsSpecialConstant(name)) {
      if (name[2] == 'S') {
        Timing_SetSleepMargin(DecimalInt(value));
      } else {
        o.drawColourSet = true;
        o.drawColour = CUnsigned32(value);
        o.startDrawColour = o.drawColour;
      }
      continue;
    }
    o.constantNames[next] = name;
    o.constantValues[next] = value;
    ++next;
    if (name == nullptr || name[0] != 'V') continue;
    if (std::strcmp(name, "VersionMajor") == 0) o.versionMajor = DecimalInt(value);
    if (std::strcmp(name, "VersionMinor") == 0) o.versionMinor = DecimalInt(value);
  }
  return true;
}

// ---------------------------------------------------------------------------
// "options.ini"

void OptionsIni_LoadWindows(const IOptionsIni* ini) {
  if (ini == nullptr) return;
  SOptionsIniSettings& s = g_OptionsIniSettings;
  if (const char* v = WindowsValue(ini, "CreateTexturesOnDemand")) s.createTexturesOnDemand = DecimalInt(v) != 0;
  if (!g_LoaderSwitches.multiVB && !g_LoaderSwitches.noVB) {
    if (const char* v = WindowsValue(ini, "VertexBufferMethod")) {
      const int32_t method = DecimalInt(v);
      if (method >= 0 && method <= 2) s.vertexBufferMethod = method;
    }
  }
  if (!g_LoaderSwitches.manualVSync) {
    if (const char* v = WindowsValue(ini, "AlternateSyncMethod")) s.alternateSync = DecimalInt(v) != 0;
  }
  if (!g_LoaderSwitches.sleepMarginGiven) {
    if (const char* v = WindowsValue(ini, "SleepMargin")) {
      const int32_t margin = DecimalInt(v);
      Timing_SetSleepMargin(margin < 1 ? 0 : margin);
    }
  }
}

void OptionsIni_Load(const IOptionsIni* ini) {
  OptionsIni_LoadWindows(ini);
  if (ini == nullptr) return;
  SOptionsIniSettings& s = g_OptionsIniSettings;
  auto orientation = [&](const char* key, int32_t* out) {
    const char* v = ini->FindKey("DEFAULT", key);
    if (v == nullptr) return;
    if (std::strcmp(v, "True") == 0) {
      *out = 1;
    } else if (std::strcmp(v, "False") == 0) {
      *out = 0;
    } else {
      *out = DecimalInt(v) != 0 ? 1 : 0;
    }
  };
  orientation("OrientLandscape", &s.orientLandscape);
  orientation("OrientLandscapeFlipped", &s.orientLandscapeFlipped);
  orientation("OrientPortrait", &s.orientPortrait);
  orientation("OrientPortraitFlipped", &s.orientPortraitFlipped);
  // The orientation lock does nothing on this platform; the values stay in
  // g_OptionsIniSettings.
  if (const char* v = ini->FindKey("DEFAULT", "Debug")) {
    if (DecimalInt(v) != 0) g_LoaderSwitches.debug = true;
  }
  // The same tracing as "-trace": every run and script call names its body.
  if (const char* v = ini->FindKey("DEFAULT", "Trace")) g_LoaderSwitches.trace = g_VMScriptTrace = DecimalInt(v) != 0;
}
