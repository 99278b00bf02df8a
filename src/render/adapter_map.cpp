// The display adapters as os_get_info describes them.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/digest.h"
#include "core/ds_link.h"
#include "platform/gfx/device.h"
#include "render/display.h"

// Packs up to four version numbers as 16-bit halves into two words. In "4.6.0 Driver 536.23" both
// "4.6.0" and "536.23" qualify and the later one wins, so high becomes 536 * 65536 + 23 = 35127319
// and low stays 0.
bool Display_DriverVersion(const char* versionText, uint32_t* high, uint32_t* low) {
  *high = *low = 0;
  if (versionText == nullptr) return false;
  // The last word of digits and dots with at least two numbers.
  std::vector<uint32_t> parts;
  const char* p = versionText;
  while (*p != '\0') {
    while (*p == ' ') ++p;
    const char* start = p;
    while (*p != '\0' && *p != ' ') ++p;
    std::vector<uint32_t> numbers;
    bool numeric = p > start;
    uint32_t value = 0;
    bool inNumber = false;
    for (const char* c = start; c < p && numeric; ++c) {
      if (std::isdigit(static_cast<unsigned char>(*c))) {
        value = value * 10 + static_cast<uint32_t>(*c - '0');
        // Capping at 65535 after each digit keeps the number within its 16-bit half and keeps
        // value * 10 from overflowing.
        if (value > 0xFFFF) value = 0xFFFF;
        inNumber = true;
      } else if (*c == '.' && inNumber) {
        // A dot counts only straight after a digit, so ".5" or "1..2" rejects the whole word,
        // while "1.2." still passes as 1.2.
        numbers.push_back(value);
        value = 0;
        inNumber = false;
      } else {
        numeric = false;
      }
    }
    if (numeric && inNumber) numbers.push_back(value);
    if (numeric && numbers.size() >= 2) parts = numbers;
  }
  if (parts.empty()) return false;
  // Missing numbers become 0 and those after the fourth are cut off.
  parts.resize(4, 0);
  *high = parts[0] << 16 | parts[1];
  *low = parts[2] << 16 | parts[3];
  return true;
}

int32_t Display_BuildAdapterMap() {
  const SDisplayState& d = g_Display;
  uint32_t high = 0, low = 0;
  // The result can be ignored because both words are 0 when no version is found.
  Display_DriverVersion(g_GraphicsBackend.versionText(), &high, &low);
  // One GPU drives every display: its identifier is a digest of its vendor
  // and renderer names, the same on every run.
  Sha1Context sha;
  Sha1Init(&sha);
  const char* vendor = g_GraphicsBackend.vendorName();
  const char* renderer = g_GraphicsBackend.rendererName();
  Sha1Update(&sha, vendor, std::strlen(vendor));
  // The separator keeps the pairs "ab", "c" and "a", "bc" from giving the same digest.
  Sha1Update(&sha, "\n", 1);
  Sha1Update(&sha, renderer, std::strlen(renderer));
  Sha1Final(&sha);
  const uint32_t* w = sha.state;
  char identifier[64];
  std::snprintf(identifier, sizeof identifier, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", w[0], w[1] >> 16,
                w[1] & 0xFFFFu, w[2] >> 24, (w[2] >> 16) & 0xFFu, (w[2] >> 8) & 0xFFu, w[2] & 0xFFu, w[3] >> 24,
                (w[3] >> 16) & 0xFFu, (w[3] >> 8) & 0xFFu, w[3] & 0xFFu);

  std::vector<std::string> keys;
  std::vector<SDsMapPair> pairs;
  // The pairs hold c_str() pointers into these strings. Growing the vector would move the strings
  // and leave the earlier pointers dangling, so the 5 must be at least the number of key() calls
  // per adapter in the loop below.
  keys.reserve(static_cast<size_t>(d.adapterCount) * 5);
  auto key = [&](const char* format, int32_t n) {
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    keys.emplace_back(text);
    return keys.back().c_str();
  };
  for (int32_t n = 0; n < d.adapterCount; ++n) {
    const AdapterInfo& a = d.adapters[n];
    pairs.push_back({key("video_adapter_%d_name", n), 0, a.description});
    pairs.push_back({key("video_adapter_%d_device_name", n), 0, a.deviceName});
    // The high word is passed as signed and the low word as unsigned: 0x80000000 gives -2147483648
    // here but 2147483648 in the low entry.
    pairs.push_back({key("video_adapter_%d_driver_version_high", n), static_cast<double>(static_cast<int32_t>(high)), nullptr});
    pairs.push_back({key("video_adapter_%d_driver_version_low", n), static_cast<double>(low), nullptr});
    pairs.push_back({key("video_adapter_%d_device_identifier", n), 0, identifier});
  }
  return DsMap_CreateFromPairs(static_cast<int32_t>(pairs.size()), pairs.data());
}
