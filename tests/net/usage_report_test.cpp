// The usage report: off unless both the game data and the user ask for it,
// the record's text, and what reaches the report service.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/digest.h"
#include "core/memory_manager.h"
#include "core/random.h"
#include "data/general_info.h"
#include "net/net_fixture.h"
#include "net/usage_report.h"
#include "platform/net/http.h"
#include "support/http_test_server.h"
#include "support/scoped_environment.h"

namespace {

class UsageReport : public NetTest {
 protected:
  UsageReport() : m_saved(g_GeneralInfo) {
    // A general-information body with the report data and, after it, a
    // report settings record {frame rate, switch, game identifier}.
    m_body.assign(160, 0);
    for (int i = 0; i < 16; ++i) {
      m_body[24 + i] = static_cast<uint8_t>(0xA0 + i);  // GUID
      m_body[76 + i] = static_cast<uint8_t>(0x10 + i);  // user identifier
      m_body[128 + 8 + i] = static_cast<uint8_t>(0xF0 + i);  // game identifier
    }
    const int32_t versions[4] = {1, 2, 3, 4};
    std::memcpy(&m_body[44], versions, sizeof versions);
    g_GeneralInfo.body = m_body.data();
    g_GeneralInfo.bodySize = static_cast<uint32_t>(m_body.size());
    g_GeneralInfo.guid = m_body.data() + 24;
    g_GeneralInfo.reportTail = m_body.data() + 128;
    g_GeneralInfo.gameName = m_name;
  }
  ~UsageReport() override { g_GeneralInfo = m_saved; }

  void SetSwitch(uint32_t on) { std::memcpy(&m_body[128 + 4], &on, 4); }

  // The next numbers of the random generator after seeding.
  static std::vector<uint32_t> Sequence(uint32_t seed, bool send) {
    Random_SetSeed(seed);
    if (send) UsageReport_Send();
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 4; ++i) numbers.push_back(Random_Next());
    return numbers;
  }

 private:
  SGeneralInfo m_saved;
  std::vector<uint8_t> m_body;
  char m_name[8] = "Sample";
};

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Inflate(const std::vector<uint8_t>& bytes) {
  std::string out(1 << 16, '\0');
  uLongf size = out.size();
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, bytes.data(), bytes.size()) != Z_OK) return "";
  out.resize(size);
  return out;
}

// Without the game data's switch or the user's opt-in nothing is built or
// sent, and the game's random numbers go on as before.
TEST_F(UsageReport, StaysOffUnlessTheGameDataAndTheUserBothAskForIt) {
  struct Case {
    uint32_t gameSwitch;
    const char* setting;  // null: not set
  } cases[] = {{0, "https://127.0.0.1:1"}, {1, nullptr}, {1, ""}, {1, "http://127.0.0.1:1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting != nullptr ? c.setting : "(unset)");
    SetSwitch(c.gameSwitch);
    unsetenv("VD_USAGE_REPORT_URL");
    std::unique_ptr<ScopedEnvironment> setting;
    if (c.setting != nullptr) setting = std::make_unique<ScopedEnvironment>("VD_USAGE_REPORT_URL", c.setting);
    EXPECT_EQ(Sequence(77, true), Sequence(77, false));
    EXPECT_EQ(Async_ListHead(), nullptr) << "no request";
    EXPECT_FALSE(log.Has("sending")) << log.text;
  }
  EXPECT_TRUE(log.Has("VD_USAGE_REPORT_URL is not an https:// address")) << log.text;
}

// Opted in: one GET to the service's "/pingback" whose data decodes back
// (unescaped, base64, zlib) to the record, validated from one draw.
TEST_F(UsageReport, WhenOptedInTheRecordReachesTheServiceOverHttps) {
  TestTlsIdentity identity;
  net::SetTrustedCertificates(identity.CertificateFile().c_str());
  TestHttpServer server([](const TestHttpRequest&, TestHttpConnection& c) { c.Send(TestHttpReply(200, "ok")); },
                        &identity);
  const std::string endpoint = "https://reporter:hunter2@127.0.0.1:" + std::to_string(server.Port()) + "/";
  ScopedEnvironment url("VD_USAGE_REPORT_URL", endpoint.c_str());
  ScopedEnvironment key("VD_USAGE_REPORT_KEY", "the service's key");
  SetSwitch(1);

  Random_SetSeed(5);
  const uint32_t position = Random_IntBelow(12);
  const uint32_t after = Random_Next();
  Random_SetSeed(5);
  UsageReport_Send();
  EXPECT_EQ(Random_Next(), after) << "exactly one draw";
  ASSERT_TRUE(StepUntil([] { return Async_ListHead() == nullptr; }));
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(log.Has("Usage report: sending a description of this machine to https://127.0.0.1:")) << log.text;
  EXPECT_FALSE(log.Has("hunter2")) << log.text;

  const std::string target = server.Requests()[0].target;
  ASSERT_EQ(target.rfind("/pingback?data=", 0), 0u) << target;
  const size_t validate = target.find("&validate=");
  ASSERT_NE(validate, std::string::npos);
  const std::string data = target.substr(15, validate - 15);
  EXPECT_EQ(data.find_first_of("+/="), std::string::npos) << "escaped as %2B, %2F and %3D";
  const std::string encoded = Unescape(data);
  std::vector<uint8_t> compressed(encoded.size());
  compressed.resize(static_cast<size_t>(Base64_Decode(encoded.c_str(), compressed.data(),
                                                      static_cast<int64_t>(compressed.size()), false)));
  const std::string record = Inflate(compressed);
  // The memory load may have moved since the record was made.
  const auto steady = [](std::string text) {
    const size_t at = text.find("\"ldM\" : \"");
    if (at != std::string::npos) text.erase(at + 9, text.find('"', at + 9) - (at + 9));
    return text;
  };
  EXPECT_EQ(steady(record), steady(UsageReport_BuildRecord(UsageReport_CollectFacts())));
  EXPECT_NE(record.find("\"mUS\" : \"101112131415161718191a1b1c1d1e1f\", "), std::string::npos) << record;
  EXPECT_NE(record.find("\"mGM\" : \"f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff\", "), std::string::npos) << record;
  EXPECT_NE(record.find("\"gN\" : \"Sample\", \"gV\" : \"1.2.4.3\", "), std::string::npos) << record;
  // The machine's description stands between the region and the window.
  size_t at = record.find("\"osR\" : ");
  for (const char* key : {"\"cpu\" : \"", "\",\"cpuN\" : \"", "\",\"w64\" : \"", "\",\"phyM\" : \"0x", "\",\"ldM\" : \"",
                          "\",\"mon\" : \"", "\",\"win\" : \""}) {
    const size_t next = record.find(key);
    EXPECT_TRUE(next != std::string::npos && next > at) << key << " in " << record;
    at = next;
  }

  Md5Context digest;
  Md5Init(&digest);
  const std::string keyed = "the service's key" + encoded;
  Md5Update(&digest, keyed.data(), keyed.size());
  Md5Final(&digest);
  char expected[5];
  std::snprintf(expected, sizeof expected, "%02x%02x", digest.digest[position], digest.digest[position + 1]);
  EXPECT_EQ(target.substr(validate + 10), expected);
}

TEST_F(UsageReport, TheRecordFollowsItsFormats) {
  SUsageReportFacts f;
  f.machineId = "m";
  f.userId = "u";
  f.gameId = "g";
  f.gameName = "Game";
  f.version[0] = 1, f.version[1] = 2, f.version[2] = 3, f.version[3] = 4;
  f.osType = 6;
  f.osVersion = 6 * 65536 + 1;
  f.language = "en";
  f.region = "GB";
  f.windowWidth = 416.9;
  f.windowHeight = 240;
  EXPECT_EQ(UsageReport_BuildRecord(f),
            "{\"mID\" : \"m\", \"mUS\" : \"u\", \"mGM\" : \"g\", \"gN\" : \"Game\", \"gV\" : \"1.2.4.3\", "
            "\"osT\" : \"6\", \"osV\" : \"0x00060001\", \"osL\" : \"en\", \"osR\" : \"GB\", "
            "\"win\" : \"416,240\", \"dpi\" : \"96.00,96.00\", \"micN\" : \"0\", \"aud\" : \"unknown\", "
            "\"gpad\" : \"0,0x00000000,\" }");
  f.osVersion = 6.5;
  EXPECT_NE(UsageReport_BuildRecord(f).find("\"osV\" : \"6.500000\", "), std::string::npos);

  using Pad = SUsageReportFacts::Pad;
  struct Case {
    std::vector<Pad> pads;
    const char* gpad;
  } cases[] = {
      {{}, "\"gpad\" : \"0,0x00000000,\" }"},
      {{{true, 10, 6}, {true, 12, 4}}, "\"gpad\" : \"2,0x00000006,(10,6),(12,4),\" }"},
      {{{false, 0, 0}, {true, 8, 2}, {false, 0, 0}}, "\"gpad\" : \"3,0x00000004,(8,2),\" }"},
  };
  for (const Case& c : cases) {
    f.pads = c.pads;
    const std::string record = UsageReport_BuildRecord(f);
    EXPECT_EQ(record.substr(record.find("\"gpad\"")), c.gpad);
  }
}

TEST_F(UsageReport, UrlEscapeKeepsOnlyTheUnreservedCharacters) {
  struct Case {
    const char* text;
    const char* escaped;
  } cases[] = {{"aZ09-_.~", "aZ09-_.~"}, {"+/=", "%2B%2F%3D"}, {"a b&c", "a%20b%26c"}, {"\xC3\xA9\x7F", "%C3%A9%7F"}};
  for (const Case& c : cases) {
    char* escaped = Url_Escape(c.text);
    ASSERT_NE(escaped, nullptr);
    EXPECT_STREQ(escaped, c.escaped);
    MemoryManager::Free(escaped);
  }
  EXPECT_EQ(Url_Escape(""), nullptr);
}

}  // namespace
