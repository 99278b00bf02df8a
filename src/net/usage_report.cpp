/*
 * Gathers facts about the machine, window, gamepads and game, writes them as one brace-enclosed
 * text and sends that text in the query of a single GET request. UsageReport_Send drives it: both
 * switches are checked first, then the collected facts pass through the record builder, zlib,
 * base64 and percent-encoding in that order. The validation digest is taken over the base64 text
 * before percent-encoding, so the two steps must not trade places. The game's own data is read at
 * fixed byte offsets, and each read is guarded by a size check.
 */
#include "net/usage_report.h"

#include <zlib.h>

#include <cctype>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/digest.h"
#include "core/memory_manager.h"
#include "core/random.h"
#include "data/general_info.h"
#include "net/http_client.h"
#include "platform/os.h"
#include "run/gamepad.h"
#include "run/main_window.h"
#include "run/platform_layer.h"

namespace {

// The report settings record: frame rate (f32), report switch (u32), game
// identifier (16 bytes).
constexpr uint32_t kSettingsSize = 24;
// The linux entry of the operating-system types.
constexpr int32_t kOsLinux = 6;
// The response is not read; a small one is enough.
constexpr int64_t kResponseLimit = 65536;

// Each byte gives exactly two digits because "%02x" keeps the leading zero: 0x0a becomes "0a", not
// "a". An identifier of 16 bytes therefore has 32 digits.
std::string Hex(const uint8_t* bytes, size_t n) {
  std::string text;
  char pair[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

std::string Md5Hex(const std::string& text) {
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, text.data(), text.size());
  Md5Final(&context);
  return Hex(context.digest, 16);
}

// The report settings record of the game data, when it lies whole inside
// the general information.
const uint8_t* SettingsRecord() {
  const SGeneralInfo& g = g_GeneralInfo;
  // The record must end within the body. With a body of 100 bytes, a record at offset 76 just fits
  // (76 + 24 = 100), and one at offset 77 gives null.
  if (g.reportTail == nullptr || g.body == nullptr) return nullptr;
  const uint64_t at = static_cast<uint64_t>(g.reportTail - g.body);
  return at + kSettingsSize <= g.bodySize ? g.reportTail : nullptr;
}

// Reads a little-endian word byte by byte, so p needs no alignment: the bytes 01 02 00 00 give
// 0x0201, or 513. The caller must have checked that four bytes are there.
uint32_t UsageReportU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void Append(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char small[512];
  // A va_list can be walked only once, so the first attempt uses a copy and leaves args fresh for
  // the second pass.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  // The returned length leaves out the terminator, so 511 characters fit the small buffer and 512
  // take the second pass. A negative result, a formatting error, appends nothing.
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    text->append(small, static_cast<size_t>(n));
  } else if (n > 0) {
    std::string large(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(large.data(), large.size(), format, args);
    text->append(large.c_str(), static_cast<size_t>(n));
  }
  va_end(args);
}

// zlib at level 9 into a block of 2 x L + 2 bytes.
bool Compress(const std::string& text, std::vector<uint8_t>* out) {
  out->assign(text.size() * 2 + 2, 0);
  z_stream stream{};
  if (deflateInit(&stream, 9) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = out->data();
  stream.avail_out = static_cast<uInt>(out->size());
  // The whole input is given in one call, so only Z_STREAM_END means that everything was written.
  // If the output block fills up first, the function returns false and the shortened data must not
  // be used.
  const int rc = deflate(&stream, Z_FINISH);
  out->resize(stream.total_out);
  deflateEnd(&stream);
  return rc == Z_STREAM_END;
}

// The address without any user information, for the log.
std::string WithoutUser(const std::string& address) {
  const size_t start = address.find("://");
  if (start == std::string::npos) return address;
  // The search for "@" stops at the first "/", "?" or "#" after the scheme, so an "@" in the path
  // is not taken for the end of the user part. The last "@" before that point counts, which also
  // covers a user part that holds one itself.
  const size_t end = address.find_first_of("/?#", start + 3);
  const size_t at = address.rfind('@', end == std::string::npos ? address.size() : end);
  if (at == std::string::npos || at < start + 3) return address;
  return address.substr(0, start + 3) + address.substr(at + 1);
}

}  // namespace

bool UsageReport_ReadSetting(SUsageReportSetting* setting) {
  const char* endpoint = os::GetEnvironmentVariable("VD_USAGE_REPORT_URL");
  if (endpoint == nullptr || endpoint[0] == '\0') return false;
  // The comparison is case-sensitive, so a scheme in capitals is refused as well. An unset or
  // empty variable has already returned without a log line.
  if (std::strncmp(endpoint, "https://", 8) != 0) {
    g_RunnerLog->Output("Usage report: VD_USAGE_REPORT_URL is not an https:// address; nothing is sent\n");
    return false;
  }
  // Trailing slashes are cut off because UsageReport_Send appends "/pingback" with its own slash.
  setting->endpoint = endpoint;
  while (!setting->endpoint.empty() && setting->endpoint.back() == '/') setting->endpoint.pop_back();
  const char* key = os::GetEnvironmentVariable("VD_USAGE_REPORT_KEY");
  setting->key = key != nullptr ? key : "";
  return true;
}

std::string UsageReport_BuildRecord(const SUsageReportFacts& f) {
  std::string r = "{";
  Append(&r, "\"mID\" : \"%s\", ", f.machineId.c_str());
  Append(&r, "\"mUS\" : \"%s\", ", f.userId.c_str());
  Append(&r, "\"mGM\" : \"%s\", ", f.gameId.c_str());
  Append(&r, "\"gN\" : \"%s\", ", f.gameName.c_str());
  Append(&r, "\"gV\" : \"%d.%d.%d.%d\", ", f.version[0], f.version[1], f.version[3], f.version[2]);
  Append(&r, "\"osT\" : \"%d\", ", f.osType);
  // A whole version is written in hexadecimal and others as a decimal fraction: 10 gives
  // "0x0000000a" and 10.5 gives "10.500000". The range test comes before the cast because
  // converting an out-of-range double to uint32_t is undefined.
  if (f.osVersion == std::floor(f.osVersion) && f.osVersion >= 0 && f.osVersion <= 4294967295.0)
    Append(&r, "\"osV\" : \"0x%08x\", ", static_cast<uint32_t>(f.osVersion));
  else
    Append(&r, "\"osV\" : \"%f\", ", f.osVersion);
  Append(&r, "\"osL\" : \"%s\", ", f.language.c_str());
  Append(&r, "\"osR\" : \"%s\", ", f.region.c_str());
  r += f.systemInfo;
  Append(&r, "\"win\" : \"%d,%d\", ", static_cast<int32_t>(f.windowWidth), static_cast<int32_t>(f.windowHeight));
  Append(&r, "\"dpi\" : \"%.2f,%.2f\", ", f.dpiX, f.dpiY);
  Append(&r, "\"micN\" : \"%d\", ", f.microphones);
  Append(&r, "\"aud\" : \"%s\", ", f.audioDevice.c_str());
  // Bit 0 set for a connected pad, then a shift: the first slot ends in
  // bit N of N slots, and bit 0 is always clear.
  uint32_t mask = 0;
  std::string list;
  // With three slots of which the first and third are connected, the mask goes 1, 2, 4, 5, 10 and
  // is written as 0x0000000a. The list has entries for the two connected pads only, so the mask
  // tells which slots they belong to.
  for (const SUsageReportFacts::Pad& pad : f.pads) {
    if (pad.connected) {
      mask |= 1;
      Append(&list, "(%d,%d),", pad.buttons, pad.axes);
    }
    mask <<= 1;
  }
  Append(&r, "\"gpad\" : \"%d,0x%08x,%s\" ", static_cast<int32_t>(f.pads.size()), mask, list.c_str());
  r += "}";
  return r;
}

SUsageReportFacts UsageReport_CollectFacts() {
  SUsageReportFacts f;
  const SGeneralInfo& g = g_GeneralInfo;
  const uint8_t* settings = SettingsRecord();
  // The machine's identifier, salted with the game's GUID so that no two
  // games can match their reports.
  char machine[256] = {};
  const std::string salt = g.guid != nullptr ? Hex(g.guid, 16) : std::string();
  // Without a machine identifier the fixed text is digested in its place, so all such machines get
  // the same id within one game.
  f.machineId = Md5Hex(salt + ":" + (os::MachineId(machine, sizeof machine) ? machine : "NOT SUPPORTED"));
  // The 16 bytes start at offset 76, hence the 92; the version words below end at 44 + 16 = 60 in
  // the same way.
  if (g.body != nullptr && g.bodySize >= 92) f.userId = Hex(g.body + 76, 16);
  if (settings != nullptr) f.gameId = Hex(settings + 8, 16);
  f.gameName = g.gameName != nullptr ? g.gameName : "";
  if (g.body != nullptr && g.bodySize >= 60)
    for (int i = 0; i < 4; ++i) f.version[i] = static_cast<int32_t>(UsageReportU32(g.body + 44 + 4 * i));
  f.osType = kOsLinux;
  f.osVersion = Win32_GetOSVersion();
  f.language = Win32_GetLanguage();
  char* region = Win32_GetRegion();
  f.region = region != nullptr ? region : "";
  // The text is already copied into f.region, so the buffer can be released here.
  VD_FREE(region);
  f.systemInfo = Win32_DescribeMachine();
  f.windowWidth = g_MainWindow.clientWidth;
  f.windowHeight = g_MainWindow.clientHeight;
  f.dpiX = Win32_GetDpiX();
  f.dpiY = Win32_GetDpiY();
  // This runner has no audio devices to describe: the fields read as with
  // audio switched off.
  for (int32_t i = 0; i < g_GamepadCount; ++i) {
    const CGamepad* pad = Gamepad_Get(i);
    // An empty or disconnected slot is still pushed, with its defaults, because the mask in the
    // record depends on the position of each slot.
    SUsageReportFacts::Pad entry;
    if (pad != nullptr && pad->IsConnected()) entry = {true, pad->ButtonCount(), pad->AxisCount()};
    f.pads.push_back(entry);
  }
  return f;
}

char* Url_Escape(const char* text) {
  if (text == nullptr || text[0] == '\0') return nullptr;
  static const char kHex[] = "0123456789ABCDEF";
  const size_t n = std::strlen(text);
  // In the worst case every byte turns into three characters, and one more is needed for the
  // terminator. The caller releases the result with VD_FREE.
  auto* out = static_cast<char*>(VD_MALLOC(n * 3 + 1));
  char* p = out;
  // The bytes are read as unsigned because std::isalnum is undefined for negative values and the
  // shift below must give a table index from 0 to 15.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
    if (std::isalnum(*c) || *c == '-' || *c == '_' || *c == '.' || *c == '~') {
      *p++ = static_cast<char>(*c);
    } else {
      *p++ = '%';
      *p++ = kHex[*c >> 4];
      *p++ = kHex[*c & 15];
    }
  }
  *p = '\0';
  return out;
}

void UsageReport_Send() {
  const uint8_t* settings = SettingsRecord();
  if (settings == nullptr || UsageReportU32(settings + 4) == 0) return;
  SUsageReportSetting setting;
  if (!UsageReport_ReadSetting(&setting)) return;

  const std::string record = UsageReport_BuildRecord(UsageReport_CollectFacts());
  std::vector<uint8_t> compressed;
  if (!Compress(record, &compressed)) return;
  // Base64 turns each started group of three bytes into four characters: 10 bytes need 4 groups,
  // so 16 characters and a terminator.
  std::string encoded((compressed.size() + 2) / 3 * 4 + 1, '\0');
  Base64_Encode(compressed.data(), static_cast<int64_t>(compressed.size()), encoded.data());
  // Cuts off the spare terminator, so that the digest below covers the base64 characters alone.
  encoded.resize(std::strlen(encoded.c_str()));

  // Two bytes of a digest over the service's key and the data, from a
  // position chosen by one draw of the game's random generator.
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, setting.key.data(), setting.key.size());
  Md5Update(&context, encoded.data(), encoded.size());
  Md5Final(&context);
  // The draw advances the game's generator, so it comes after every early return. An offset of 11
  // takes bytes 11 and 12 of the 16, and the result is four hexadecimal digits.
  const uint32_t at = Random_IntBelow(12);
  const std::string validation = Hex(context.digest + at, 2);

  char* escaped = Url_Escape(encoded.c_str());
  std::string url = setting.endpoint + "/pingback?";
  // Base64 can contain "+", "/" and "=", which have a meaning of their own in a query, hence the
  // escaped copy.
  if (escaped != nullptr) url += std::string("data=") + escaped + "&";
  url += "validate=" + validation;
  if (escaped != nullptr) VD_FREE(escaped);
  g_RunnerLog->Output("Usage report: sending a description of this machine to %s (VD_USAGE_REPORT_URL)\n",
                      WithoutUser(setting.endpoint).c_str());
  Http_GetLimited(url.c_str(), kResponseLimit, nullptr, nullptr, nullptr);
}
