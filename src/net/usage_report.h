// The usage report: once per run a short record describing the machine, the
// display, audio and gamepads and the game's identity, compressed (zlib,
// level 9), base64-encoded and sent as one HTTPS GET. The game step calls
// UsageReport_Send once when the game data carries a report settings record
// (run/game_step.h).
//
// It is sent only when both ask for it:
// - the game data's report switch is not 0 (this game's data has no report
//   settings record at all), and
// - the user opted in with the setting VD_USAGE_REPORT_URL (an environment
//   variable, unset by default) naming the "https://" address of the report
//   service; VD_USAGE_REPORT_KEY holds the service's validation key.
// Otherwise nothing is built and no random number is drawn. When it is
// sent, the runner log says so and where to. The record's machine id is the
// machine's identifier salted with the game's GUID and digested, so it is
// different for every game. The request goes over HTTPS with certificates
// and host checked; its response is ignored.
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the record says.
struct SUsageReportFacts {
  std::string machineId;  // 32 lowercase hexadecimal digits each
  std::string userId;
  std::string gameId;
  std::string gameName;
  int32_t version[4] = {};  // the chunk's four version words in their order
  int32_t osType = 0;
  double osVersion = 0;
  std::string language;
  std::string region;
  std::string systemInfo;  // the machine's description (Win32_DescribeMachine); "" for none
  double windowWidth = 0;
  double windowHeight = 0;
  double dpiX = 96;
  double dpiY = 96;
  int32_t microphones = 0;
  std::string audioDevice = "unknown";
  struct Pad {
    bool connected = false;
    int32_t buttons = 0;
    int32_t axes = 0;
  };
  std::vector<Pad> pads;  // one per gamepad slot
};

// The opt-in.
struct SUsageReportSetting {
  std::string endpoint;  // "https://host[:port]"; the record goes to endpoint + "/pingback"
  std::string key;
};
// True when the user opted in with an "https://" address; an address of
// another scheme is refused on the runner log.
bool UsageReport_ReadSetting(SUsageReportSetting* setting);

// The record text, format by format.
std::string UsageReport_BuildRecord(const SUsageReportFacts& facts);
// The facts of this run: the general information of the game data, the
// machine, the main window and the gamepad slots.
SUsageReportFacts UsageReport_CollectFacts();

// Percent-encoding of a URL query value: letters, digits and "-_.~" stay,
// every other byte becomes "%XX" (upper-case hexadecimal). A new string
// from the engine allocator, or null for an empty text.
char* Url_Escape(const char* text);

// Builds and sends the report when the game data's switch and the user's
// setting ask for it (above).
void UsageReport_Send();
