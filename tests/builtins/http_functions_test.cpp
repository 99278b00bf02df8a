// The HTTP request built-ins against servers of the test's own on the
// loopback, plain and over TLS (with a certificate the client trusts, and one
// it does not): what each built-in sends, what it refuses, and the event 62
// maps that real game steps deliver to an object's asynchronous event.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "builtins/builtins.h"
#include "core/async_request.h"
#include "core/builtin_registry.h"
#include "core/ds_link.h"
#include "core/net_link.h"
#include "net/net.h"
#include "platform/net/http.h"
#include "run/builtin_call.h"
#include "run/game_step.h"
#include "run/runner.h"
#include "run/step_fixture.h"
#include "storage/buffer.h"
#include "storage/buffer_functions.h"
#include "storage/ds_map.h"
#include "storage/ds_tables.h"
#include "storage/file_functions.h"
#include "storage/load_save.h"
#include "support/console_capture.h"
#include "support/http_test_server.h"
#include "support/net_recorder.h"
#include "support/temp_dir.h"

namespace http_functions_test {

namespace {

// Ties the two halves of the setup together: the object's event entry names this row, and On()
// hangs the recording handler on the same row.
constexpr int kRowHttpEvent = 1;

// Set anew by SetUp and ends in a slash, so a test gets a full path by appending a relative name.
std::string s_saveFolder;

// Builds a script string argument. The copy goes through c_str(), so text after an embedded NUL
// would be cut off.
SValue Text(const std::string& text) {
  SValue value = MakeKind(VALUE_UNDEFINED);
  Value_SetString(&value, text.c_str());
  return value;
}

// A completion: its map and the response-header map it names.
struct Completion {
  MapSnapshot map;
  MapSnapshot headers;
  // A missing key reads as "<absent>", which a failed comparison shows apart from an empty string.
  // The lookup uses find and so adds nothing, which keeps the entry counts that the tests check
  // true to what was delivered.
  std::string operator[](const std::string& key) const {
    const auto it = map.find(key);
    return it != map.end() ? it->second : "<absent>";
  }
};

// A test starts requests with CallBuiltin, then runs game steps until the event handler has
// recorded enough completions, and compares those with what the server saw.
class HttpBuiltins : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    // Proxy settings inherited from the environment could send the loopback requests somewhere
    // other than the test's servers.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      unsetenv(name);
    // The folder has to exist before realpath can resolve it. The resolved form is kept because a
    // test compares it with the path a completion reports.
    std::filesystem::create_directories(m_dir.File("save"));
    char resolved[PATH_MAX];
    s_saveFolder = std::string(realpath(m_dir.File("save").c_str(), resolved)) + "/";
    Runner_SetSavePrePend(s_saveFolder.c_str());
    DataStructures_Init();
    Net_Install();
    net::SetTrustedCertificates(m_trusted.CertificateFile().c_str());
    ASSERT_TRUE(Load([](gamedata::Writer& w) {
      w.AddObjt({MakeObject("obj_listener", {{EVENT_OTHER, 62, kRowHttpEvent}})});
    }));
    // The registry is emptied before the HTTP rows go in, so the calls below find these built-ins
    // and not rows left from earlier setup.
    Function_FreeAll();
    Http_InitFunctions();
    m_room = std::make_unique<TestRoom>();
    m_room->Create(0);
    On(kRowHttpEvent, [this](CInstance*, CInstance*) {
      // Both maps are copied while the event runs, so the tests can read them after the step
      // without relying on the live maps.
      Completion c{SnapshotMap(g_AsyncLoad), {}};
      // Skipping these keeps one entry per finished request, which the counting in
      // StepUntilCompletions depends on.
      if (c["status"] == "1") return;  // a progress report
      // The entry holds the index of a second map as text, so it is turned back into a number to
      // reach the headers.
      c.headers = SnapshotMap(std::atoi(c["response_headers"].c_str()));
      completions.push_back(c);
    });
    m_server = std::make_unique<TestHttpServer>(&Echo);
  }
  void TearDown() override {
    // Requests go first, while the room, servers, buffers and maps they may refer to still exist.
    // The globals are then put back to their defaults so that nothing set here reaches the next
    // test, and the base fixture closes last, as it opened first.
    Async_FreeAll();
    m_room.reset();
    m_server.reset();
    m_tlsServer.reset();
    Function_FreeAll();
    Buffers_Shutdown();
    DsShutdown();
    g_NetServices = SNetServices{};
    g_HttpErrorLogging = false;
    net::SetTrustedCertificates(nullptr);
    Runner_ResetSavePrePend();
    StepTest::TearDown();
  }

  // Answers "<method>|<body>" with a header of its own; 404 off "/echo".
  static void Echo(const TestHttpRequest& request, TestHttpConnection& connection) {
    // rfind with position 0 is a prefix test, so "/echo?a=1" is answered like "/echo", while
    // "/missing" gets the 404.
    if (request.target.rfind("/echo", 0) != 0) {
      connection.Send(TestHttpReply(404, ""));
      return;
    }
    connection.Send(TestHttpReply(200, request.method + "|" + request.body, {{"X-Served", "yes"}}));
  }

  // Game steps until n completions have arrived (bounded).
  bool StepUntilCompletions(size_t n) {
    // The steady clock keeps the 20 second limit independent of changes to the system time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The count includes completions already recorded, so a test that waits a second time clears
    // the vector first.
    while (completions.size() < n) {
      if (std::chrono::steady_clock::now() > until) return false;
      Run_GameStep();
      // The pause leaves time for the transfers and the server instead of spinning through steps.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // The base has no trailing slash, so the path must begin with one.
  std::string Url(const std::string& path) const { return m_server->Base() + path; }

  // A new map holding the string entries.
  static double HeaderMap(const std::vector<std::pair<std::string, std::string>>& entries) {
    // The index is returned as a double because scripts pass maps as numbers. The 0 given to
    // AddCString is a filler for string entries; a null string with a number stores the number
    // instead. The maps are left to DsShutdown in TearDown.
    const int32_t index = DsMap_Create();
    for (const auto& [key, value] : entries) DsMap_Get(index)->AddCString(key.c_str(), 0, value.c_str());
    return index;
  }

  // A buffer holding the bytes, standing at `position`.
  static int32_t BufferOf(const std::string& bytes, int32_t size, int32_t position, int type = eBuffer_Fixed) {
    // The bytes must fit in `size`, since the copy below is not bounded. The position matters to
    // http_request: the tests pass a buffer at 0 to receive the reply and one standing at its end
    // to supply the body.
    const int32_t index = Buffer_Create(size, type, 1);
    std::memcpy(Buffer_Get(index)->GetData(), bytes.data(), bytes.size());
    Buffer_Get(index)->Seek(eSeek_Start, position);
    return index;
  }

  TempDir m_dir;
  // Declared ahead of m_tlsServer, which is given a pointer to it. Members are destroyed in
  // reverse order, so the identity outlives the server.
  TestTlsIdentity m_trusted;
  std::unique_ptr<TestHttpServer> m_server;
  std::unique_ptr<TestHttpServer> m_tlsServer;
  std::unique_ptr<TestRoom> m_room;
  // In order of arrival, which need not be the order in which the requests were started.
  std::vector<Completion> completions;
  test_support::ConsoleCapture m_log{g_RunnerLog};
};

TEST_F(HttpBuiltins, OnlyHttpAndHttpsUrlsInLowerCaseStartARequest) {
  const std::string hostPath = m_server->Base().substr(7) + "/echo";
  for (const std::string& url : {"ftp://" + hostPath, "HTTP://" + hostPath, "Https://" + hostPath, "http:/" + hostPath,
                                 hostPath, std::string()}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(CallBuiltin("http_get", {Text(url)}), -1);
    EXPECT_EQ(CallBuiltin("http_post_string", {Text(url), Text("x")}), -1);
    EXPECT_EQ(CallBuiltin("http_get_file", {Text(url), Text("f.txt")}), -1);
    EXPECT_EQ(CallBuiltin("http_request", {Text(url), Text("GET"), MakeReal(-1), Text("")}), -1);
  }
  EXPECT_EQ(CallBuiltin("http_get"), -1);
  // An empty list shows that the refusal came before a request was queued, not that one was
  // started and then failed.
  EXPECT_EQ(Async_ListHead(), nullptr) << "nothing was started";
  EXPECT_TRUE(m_server->Requests().empty());
}

TEST_F(HttpBuiltins, GetAndPostDeliverTheirBodiesAsText) {
  const double first = CallBuiltin("http_get", {Text(Url("/echo?a=1"))});
  const double second = CallBuiltin("http_get", {Text(Url("/echo"))});
  const double post = CallBuiltin("http_post_string", {Text(Url("/echo")), Text("name=a%20b&x=1")});
  EXPECT_GE(first, 0);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(post, first + 2);
  // Starting a request delivers nothing by itself; the events come from the game steps below.
  EXPECT_TRUE(completions.empty());
  ASSERT_TRUE(StepUntilCompletions(3));
  // Keyed by id because the three transfers may finish in any order. The ids are small whole
  // numbers, so they compare exactly as doubles.
  std::map<double, Completion> byId;
  for (const Completion& c : completions) byId[std::atof(c["id"].c_str())] = c;
  EXPECT_EQ(byId[first]["url"], Url("/echo?a=1"));
  EXPECT_EQ(byId[first]["result"], "GET|");
  EXPECT_EQ(byId[first]["http_status"], "200");
  EXPECT_EQ(byId[first]["status"], "0");
  EXPECT_EQ(byId[first].headers["X-Served"], "yes");
  EXPECT_EQ(byId[post]["result"], "POST|name=a%20b&x=1");
  // The six are id, url, result, status, http_status and response_headers.
  EXPECT_EQ(byId[first].map.size(), 6u);
  bool sawForm = false;
  for (const TestHttpRequest& r : m_server->Requests())
    if (r.method == "POST") sawForm = r.Header("Content-Type") == "application/x-www-form-urlencoded";
  EXPECT_TRUE(sawForm);
  // A path the server does not have: the status it gave, an empty body.
  completions.clear();
  CallBuiltin("http_get", {Text(Url("/missing"))});
  ASSERT_TRUE(StepUntilCompletions(1));
  EXPECT_EQ(completions[0]["http_status"], "404");
  // An answer with an error code still completes, with status -1 but the server's own code in
  // http_status. A connection that never got an answer has 0 there, as the certificate test shows.
  EXPECT_EQ(completions[0]["status"], "-1");
}

TEST_F(HttpBuiltins, GetFileWritesIntoTheSaveAreaAndNamesThePath) {
  const double id = CallBuiltin("http_get_file", {Text(Url("/echo")), Text("downloads/deep/page.txt")});
  ASSERT_GE(id, 0);
  EXPECT_TRUE(std::filesystem::is_directory(s_saveFolder + "downloads/deep")) << "the folders are made at once";
  ASSERT_TRUE(StepUntilCompletions(1));
  // For a file download the result is the full path; the body is found in the file itself.
  EXPECT_EQ(completions[0]["result"], s_saveFolder + "downloads/deep/page.txt");
  EXPECT_EQ(completions[0]["status"], "0");
  EXPECT_EQ(completions[0]["id"], std::to_string(static_cast<int>(id)));
  EXPECT_EQ(ReadFileBytes(s_saveFolder + "downloads/deep/page.txt"), "GET|");
  // A name the write mapping refuses starts nothing.
  EXPECT_EQ(CallBuiltin("http_get_file", {Text(Url("/echo")), Text("/no-such-root-folder/page.txt")}), -1);
  EXPECT_EQ(Async_ListHead(), nullptr);
  EXPECT_TRUE(m_log.Has("Error! not allowing save with filename")) << m_log.text;
}

TEST_F(HttpBuiltins, RequestSendsTheMapsHeadersWithATextBody) {
  const double headers = HeaderMap({{"X-One", "1"}, {"X-Two", "two words"}});
  // A number entry is sent as text with two decimals, so 2.5 arrives as "2.50".
  DsMap_Get(static_cast<int32_t>(headers))->AddCString("X-Number", 2.5, nullptr);
  const double id = CallBuiltin("http_request", {Text(Url("/echo")), Text("PUT"), MakeReal(headers), Text("hello")});
  ASSERT_GE(id, 0);
  ASSERT_TRUE(StepUntilCompletions(1));
  EXPECT_EQ(completions[0]["result"], "PUT|hello");
  ASSERT_EQ(m_server->Requests().size(), 1u);
  const TestHttpRequest sent = m_server->Requests()[0];
  EXPECT_EQ(sent.Header("X-One"), "1");
  EXPECT_EQ(sent.Header("X-Two"), "two words");
  EXPECT_EQ(sent.Header("X-Number"), "2.50");
  EXPECT_EQ(sent.body, "hello");
}

TEST_F(HttpBuiltins, ABufferBodyIsSentUpToItsContentLengthAndNeverPastTheBuffer) {
  struct Case {
    const char* contentLength;  // nullptr: no such header
    std::string sent;
    std::string sentLength;
  };
  const std::vector<Case> cases = {
      {"5", "01234", "5"},
      {"50", "0123456789", "10"},  // the buffer holds 10 bytes
      {nullptr, "", ""},           // no length: no body
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contentLength != nullptr ? c.contentLength : "none");
    completions.clear();
    std::vector<std::pair<std::string, std::string>> entries = {{"X-Kind", "buffer"}};
    if (c.contentLength != nullptr) entries.emplace_back("Content-Length", c.contentLength);
    const size_t before = m_server->Requests().size();
    // Standing at 10, its end, the buffer is the source of the body. With "50" as Content-Length
    // the 10 bytes it holds are sent, and the header goes out as "10".
    const int32_t buffer = BufferOf("0123456789", 10, 10);
    CallBuiltin("http_request", {Text(Url("/echo")), Text("POST"), MakeReal(HeaderMap(entries)), MakeReal(buffer)});
    ASSERT_TRUE(StepUntilCompletions(1));
    EXPECT_EQ(completions[0]["result"], "POST|" + c.sent) << "the reply comes as text";
    ASSERT_EQ(m_server->Requests().size(), before + 1);
    const TestHttpRequest sent = m_server->Requests().back();
    EXPECT_EQ(sent.body, c.sent);
    if (!c.sentLength.empty()) {
      EXPECT_EQ(sent.Header("Content-Length"), c.sentLength);
    }
    EXPECT_EQ(sent.Header("X-Kind"), "buffer");
    EXPECT_EQ(Buffer_Get(buffer)->Tell(), 10) << "the buffer is left alone";
  }
}

TEST_F(HttpBuiltins, ABufferAtPositionZeroReceivesTheReply) {
  // Two bytes long, so the four bytes of "GET|" fit only if the buffer grows.
  const int32_t buffer = BufferOf("ab", 2, 0, eBuffer_Grow);
  const double id = CallBuiltin("http_request", {Text(Url("/echo")), Text("GET"), MakeReal(-1), MakeReal(buffer)});
  ASSERT_GE(id, 0);
  ASSERT_TRUE(StepUntilCompletions(1));
  const Completion& c = completions[0];
  EXPECT_EQ(c["result"], "4");
  EXPECT_EQ(c["contentLength"], "4");
  EXPECT_EQ(c["sizeDownloaded"], "4");
  EXPECT_EQ(c["status"], "0");
  EXPECT_EQ(c["http_status"], "200");
  // The six entries of a text reply plus contentLength and sizeDownloaded.
  EXPECT_EQ(c.map.size(), 8u);
  ASSERT_GE(Buffer_Get(buffer)->GetSize(), 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Buffer_Get(buffer)->GetData()), 4), "GET|");
  EXPECT_EQ(Buffer_Get(buffer)->Tell(), 4);

  // A buffer deleted before the reply arrives gets nothing.
  completions.clear();
  const int32_t gone = BufferOf("", 1, 0, eBuffer_Grow);
  CallBuiltin("http_request", {Text(Url("/echo")), Text("GET"), MakeReal(-1), MakeReal(gone)});
  // Freed before any step has run, so the completion cannot have been delivered yet. It still
  // arrives, with -1 as both status and result.
  Buffer_Free(gone);
  ASSERT_TRUE(StepUntilCompletions(1));
  EXPECT_EQ(completions[0]["status"], "-1");
  EXPECT_EQ(completions[0]["result"], "-1");
  EXPECT_EQ(Buffer_Get(gone), nullptr);
}

TEST_F(HttpBuiltins, HeadersAndMethodsThatWouldSplitTheRequestAreRefused) {
  struct Case {
    const char* label;
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  const std::vector<Case> cases = {
      {"CR LF in a value", "GET", {{"X-Ok", "1"}, {"X-Evil", "a\r\nX-Injected: 1"}}},
      {"LF alone in a value", "GET", {{"X-Evil", "a\nb"}}},
      {"CR alone in a value", "GET", {{"X-Evil", "a\rb"}}},
      {"a colon in a name", "GET", {{"X-Evil: 1\r\nX", "2"}}},
      {"a space in a name", "GET", {{"X Evil", "1"}}},
      {"an empty name", "GET", {{"", "1"}}},
      {"a request line in the method", "GET / HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET", {}},
      {"an empty method", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Cleared for each case, so a message from an earlier one cannot satisfy the check below.
    m_log.text.clear();
    EXPECT_EQ(CallBuiltin("http_request", {Text(Url("/echo")), Text(c.method), MakeReal(HeaderMap(c.headers)),
                                           Text("body")}),
              -1);
    EXPECT_EQ(Async_ListHead(), nullptr);
    EXPECT_TRUE(m_log.Has("http_request: ")) << m_log.text;
  }
  // Every printable token character is a good name.
  const double headers = HeaderMap({{"X-a1!#$%&'*+.^_`|~", "value: with colon and \"quotes\""}});
  ASSERT_GE(CallBuiltin("http_request", {Text(Url("/echo")), Text("GET"), MakeReal(headers), Text("")}), 0);
  ASSERT_TRUE(StepUntilCompletions(1));
  // One request in total also proves that none of the refused cases reached the server.
  ASSERT_EQ(m_server->Requests().size(), 1u);
  EXPECT_EQ(m_server->Requests()[0].Header("X-a1!#$%&'*+.^_`|~"), "value: with colon and \"quotes\"");
  EXPECT_FALSE(m_server->Requests()[0].HasHeader("X-Injected"));
}

TEST_F(HttpBuiltins, HttpsChecksTheServersCertificate) {
  m_tlsServer = std::make_unique<TestHttpServer>(&Echo, &m_trusted);
  TestTlsIdentity stranger;
  // A local declared after its identity, so it is destroyed before it.
  TestHttpServer untrusted(&Echo, &stranger);
  const double good = CallBuiltin("http_get", {Text(m_tlsServer->Base() + "/echo")});
  const double bad = CallBuiltin("http_get", {Text(untrusted.Base() + "/echo")});
  ASSERT_TRUE(StepUntilCompletions(2));
  std::map<double, Completion> byId;
  for (const Completion& c : completions) byId[std::atof(c["id"].c_str())] = c;
  EXPECT_EQ(byId[good]["result"], "GET|");
  EXPECT_EQ(byId[good]["status"], "0");
  EXPECT_EQ(byId[bad]["status"], "-1");
  // The connection is refused before any HTTP answer, so there is no code to report and the result
  // is empty.
  EXPECT_EQ(byId[bad]["http_status"], "0");
  EXPECT_EQ(byId[bad]["result"], "");
  EXPECT_TRUE(m_log.Has("HttpError:")) << "the built-ins switch the error log on: " << m_log.text;
  // Frees the requests while the local server still exists; TearDown would do so only after it is
  // gone.
  Async_FreeAll();
}

}  // namespace
}  // namespace http_functions_test
