// The HTTP client against servers of the test's own on 127.0.0.1: requests,
// statuses, progress and completion events, waiting requests, failures and
// TLS.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/net_link.h"
#include "core/threads.h"
#include "net/http_client.h"
#include "net/net_fixture.h"
#include "platform/net/http.h"
#include "run/runner.h"
#include "storage/buffer.h"
#include "storage/ds_tables.h"
#include "storage/load_save.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"

namespace {

class HttpClient : public NetTest {
 protected:
  bool Done(size_t n = 1) {
    return StepUntil([&] { return completions.size() >= n; });
  }
};

TEST_F(HttpClient, AGetDeliversTheBodyAndTheFirstValueOfEveryHeader) {
  TestHttpServer server([](const TestHttpRequest&, TestHttpConnection& c) {
    c.Send(TestHttpReply(200, "hello", {{"X-Twice", "first"}, {"X-Twice", "second"}, {"X-Colon", "a: b"}}));
  });
  const std::string url = server.Base() + "/path/file?q=1&r=2";
  EXPECT_TRUE(Http_Get(url.c_str(), 0, &TextResult, nullptr, nullptr));
  const int32_t id = Http_LastRequestId();
  ASSERT_TRUE(Done());

  const DeliveredEvent& event = completions[0];
  EXPECT_EQ(event.number, 62);
  EXPECT_EQ(event.map, (MapSnapshot{{"id", std::to_string(id)},
                                    {"url", url},
                                    {"result", "hello"},
                                    {"http_status", "200"},
                                    {"response_headers", event.map.at("response_headers")},
                                    {"status", "0"}}));
  EXPECT_EQ(event.headers.at("X-Twice"), "first");
  EXPECT_EQ(event.headers.at("X-Colon"), "a: b");
  EXPECT_EQ(event.headers.at("Content-Length"), "5");
  EXPECT_EQ(event.headers.count("HTTP/1.1 200 Status"), 0u) << "the status line is no header";
  // The record and its header map are gone after the event.
  EXPECT_FALSE(Listed(id));
  EXPECT_EQ(DsMap_Get(std::stoi(event.map.at("response_headers"))), nullptr);

  const TestHttpRequest request = server.Requests().at(0);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/path/file?q=1&r=2");
  EXPECT_EQ(request.Header("User-Agent"), "Vendrik HTTP");
  EXPECT_FALSE(request.HasHeader("Accept")) << "a GET offers no accept types";
}

TEST_F(HttpClient, APostSendsItsTextAsAForm) {
  TestHttpServer server([](const TestHttpRequest& r, TestHttpConnection& c) { c.Send(TestHttpReply(201, r.body)); });
  EXPECT_TRUE(Http_PostString((server.Base() + "/form").c_str(), "a=1&b=two", &TextResult, nullptr, nullptr));
  ASSERT_TRUE(Done());
  EXPECT_EQ(completions[0].map.at("result"), "a=1&b=two");
  EXPECT_EQ(completions[0].map.at("http_status"), "201");
  const TestHttpRequest request = server.Requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.Header("Accept"), "*/*");
}

// The method goes as it is written; only "POST" and "GET", exactly so,
// change the status before the response arrives.
TEST_F(HttpClient, AGeneralRequestSendsItsMethodVerbatim) {
  struct Case {
    const char* method;
    int32_t statusWhileSent;
    const char* accept;
  } cases[] = {{"patch", 1, "*/*"}, {"post", 1, "*/*"}, {"POST", 6, "*/*"}, {"GET", 5, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    TestGate reply;
    TestHttpServer server([&](const TestHttpRequest& r, TestHttpConnection& connection) {
      reply.Wait();
      connection.Send(TestHttpReply(200, r.method + ":" + r.body));
    });
    completions.clear();
    EXPECT_TRUE(Http_Request((server.Base() + "/r").c_str(), c.method, "X-One: 1\r\nX-Two: two words\r\n", "body",
                             &TextResult, nullptr, nullptr, -1));
    HTTP_REQ_CONTEXT* record = Newest();
    ASSERT_TRUE(server.WaitForRequests(1));
    EXPECT_EQ(record->m_status, c.statusWhileSent);
    reply.Open();
    ASSERT_TRUE(Done());
    EXPECT_EQ(completions[0].map.at("result"), std::string(c.method) + ":body");
    const TestHttpRequest request = server.Requests().at(0);
    EXPECT_EQ(request.Header("X-One"), "1");
    EXPECT_EQ(request.Header("X-Two"), "two words");
    EXPECT_EQ(request.Header("Accept"), c.accept);
  }
}

TEST_F(HttpClient, AUserAndPasswordInTheUrlAuthenticateAndNeverReachTheLog) {
  TestHttpServer server([](const TestHttpRequest&, TestHttpConnection& c) { c.Send(TestHttpReply(200, "in")); });
  const std::string url = "http://user:secret@127.0.0.1:" + std::to_string(server.Port()) + "/private";
  Http_Get(url.c_str(), 0, &TextResult, nullptr, nullptr);
  ASSERT_TRUE(Done());
  EXPECT_EQ(server.Requests().at(0).Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");  // user:secret
  EXPECT_EQ(server.Requests().at(0).target, "/private");

  g_HttpErrorLogging = true;
  const std::string closed = "http://user:secret@127.0.0.1:" + std::to_string(TestClosedPort()) + "/";
  Http_Get(closed.c_str(), 0, &TextResult, nullptr, nullptr);
  ASSERT_TRUE(Done(2));
  EXPECT_TRUE(log.Has("HttpError:")) << log.text;
  EXPECT_FALSE(log.Has("secret")) << log.text;
  EXPECT_FALSE(log.Has("user")) << log.text;
}

// A body without a declared length: each step while it arrives reports the
// same id and URL, the unknown length -1 and the bytes so far.
TEST_F(HttpClient, ASlowBodyReportsItsProgressEveryStep) {
  TestGate more, rest;
  TestHttpServer server([&](const TestHttpRequest&, TestHttpConnection& c) {
    c.Send(TestHttpReply(200, std::string(1000, 'a'), {}, false));
    more.Wait();
    c.Send(std::string(500, 'b'));
    rest.Wait();
  });
  const std::string url = server.Base() + "/slow";
  Http_Get(url.c_str(), 0, &TextResult, nullptr, nullptr);
  HTTP_REQ_CONTEXT* record = Newest();
  const int32_t id = record->m_id;
  ASSERT_TRUE(WaitUntil([&] { return record->m_dataLength == 1000; }));
  Step();
  more.Open();
  ASSERT_TRUE(WaitUntil([&] { return record->m_dataLength == 1500; }));
  Step();
  rest.Open();
  ASSERT_TRUE(Done());

  ASSERT_GE(progress.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(progress[i].number, 62);
    EXPECT_EQ(progress[i].map, (MapSnapshot{{"id", std::to_string(id)},
                                            {"status", "1"},
                                            {"url", url},
                                            {"contentLength", "-1"},
                                            {"sizeDownloaded", i == 0 ? "1000" : "1500"}}));
  }
  EXPECT_EQ(completions[0].map.at("result").size(), 1500u);
}

// Eight requests run; the ninth and tenth wait (GETs: status 9), and when a
// thread comes free the oldest waiting one starts.
TEST_F(HttpClient, ANinthRequestWaitsAndTheOldestWaitingOneStartsFirst) {
  TestGate gates[10];
  TestHttpServer server([&](const TestHttpRequest& r, TestHttpConnection& c) {
    gates[std::stoi(r.target.substr(1))].Wait();
    c.Send(TestHttpReply(200, r.target));
  });
  std::vector<HTTP_REQ_CONTEXT*> records;
  for (int i = 0; i < 10; ++i) {
    const bool started = Http_Get((server.Base() + "/" + std::to_string(i)).c_str(), 0, &TextResult, nullptr, nullptr);
    EXPECT_EQ(started, i < 8) << i;
    records.push_back(Newest());
  }
  EXPECT_EQ(Http_ThreadCount(), 8);
  EXPECT_EQ(records[8]->m_status, ASYNC_STATUS_WAIT_GET);
  EXPECT_EQ(records[9]->m_status, ASYNC_STATUS_WAIT_GET);
  ASSERT_TRUE(server.WaitForRequests(8));

  gates[3].Open();
  ASSERT_TRUE(Done());
  EXPECT_EQ(completions[0].map.at("result"), "/3");
  ASSERT_TRUE(server.WaitForRequests(9));
  EXPECT_EQ(server.Requests().at(8).target, "/8");
  EXPECT_EQ(records[9]->m_status, ASYNC_STATUS_WAIT_GET);

  for (TestGate& gate : gates) gate.Open();
  ASSERT_TRUE(Done(10));
  EXPECT_EQ(Http_ThreadCount(), 0);
}

// Nothing answers: the completion says so, and the error reaches the log
// only when requests were started by code that asks for it.
TEST_F(HttpClient, AClosedPortCompletesWithNothingReceived) {
  for (const bool logging : {false, true}) {
    SCOPED_TRACE(logging);
    g_HttpErrorLogging = logging;
    log.text.clear();
    completions.clear();
    Http_Get(("http://127.0.0.1:" + std::to_string(TestClosedPort()) + "/").c_str(), 0, &TextResult, nullptr,
             nullptr);
    ASSERT_TRUE(Done());
    EXPECT_EQ(completions[0].map.at("status"), "-1");
    EXPECT_EQ(completions[0].map.at("http_status"), "0");
    EXPECT_EQ(completions[0].map.at("result"), "");
    EXPECT_EQ(log.Has("HttpError:HttpSendRequest: "), logging) << log.text;
  }
}

// Replies that break the protocol end their request like any other: what
// arrived is delivered and the rest is an error on the log.
TEST_F(HttpClient, BrokenRepliesEndTheirRequestCleanly) {
  struct Case {
    const char* reply;
    const char* httpStatus;
    const char* result;
    const char* status;
    const char* error;  // "" when the transfer succeeded
  } cases[] = {
      {"not a reply at all\r\n\r\n", "0", "", "-1", "HttpError:HttpSendRequest: "},
      {"HTTP/1.1 200 OK\r\nX-A:1\r\nX-B: 2\r\nContent-Length: 2\r\n\r\nok", "200", "ok", "0", ""},
      // The transfer layer refuses a header line without any colon.
      {"HTTP/1.1 200 OK\r\nNo colon here\r\n\r\n", "0", "", "-1", "HttpError:HttpSendRequest: "},
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this", "200", "only this", "0",
       "HttpError:HttpReadResponse: "},
  };
  g_HttpErrorLogging = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    completions.clear();
    log.text.clear();
    TestHttpServer server([&](const TestHttpRequest&, TestHttpConnection& connection) { connection.Send(c.reply); });
    Http_Get((server.Base() + "/").c_str(), 0, &TextResult, nullptr, nullptr);
    ASSERT_TRUE(Done());
    EXPECT_EQ(completions[0].map.at("http_status"), c.httpStatus);
    EXPECT_EQ(completions[0].map.at("result"), c.result);
    EXPECT_EQ(completions[0].map.at("status"), c.status);
    if (c.error[0] != '\0') {
      EXPECT_TRUE(log.Has(c.error)) << log.text;
    } else {
      EXPECT_EQ(log.text, "");
      EXPECT_EQ(completions[0].headers, (MapSnapshot{{"X-B", "2"}, {"Content-Length", "2"}}))
          << "a line without \": \" is no header";
    }
  }
}

TEST_F(HttpClient, UrlsSplitIntoTheirParts) {
  struct Case {
    const char* url;
    const char* host;
    const char* path;
    uint16_t port;
    int32_t scheme;
    bool secure;
    const char* user;
    const char* password;
  } cases[] = {
      {"http://example.test/a", "example.test", "/a", 80, 3, false, "", ""},
      {"http://example.test:443/a", "example.test", "/a", 443, 3, true, "", ""},  // port 443: TLS
      {"https://example.test/p?q=1&r", "example.test", "/p?q=1&r", 443, 4, true, "", ""},
      {"https://example.test:8443/", "example.test", "/", 8443, 4, true, "", ""},
      {"http://me:pass%40word@example.test:8080/x/y?z", "example.test", "/x/y?z", 8080, 3, false, "me", "pass@word"},
      {"http://[::1]:9000/v6", "[::1]", "/v6", 9000, 3, false, "", ""},  // the literal keeps its ":"
      {"http://example.test/a b\x01", "example.test", "/a%20b%01", 80, 3, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    SHttpUrlParts parts;
    ASSERT_TRUE(Http_ParseUrl(c.url, &parts));
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.path, c.path);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.scheme, c.scheme);
    EXPECT_EQ(parts.secure, c.secure);
    EXPECT_EQ(parts.user, c.user);
    EXPECT_EQ(parts.password, c.password);
  }
  SHttpUrlParts parts;
  EXPECT_FALSE(Http_ParseUrl("no address", &parts));
  EXPECT_FALSE(Http_ParseUrl("http://example.test:99999/", &parts));
  EXPECT_TRUE(parts.host.empty());
}

TEST_F(HttpClient, HttpsVerifiesThePeersCertificate) {
  TestTlsIdentity trusted, stranger;
  net::SetTrustedCertificates(trusted.CertificateFile().c_str());
  auto reply = [](const TestHttpRequest&, TestHttpConnection& c) { c.Send(TestHttpReply(200, "secure")); };
  TestHttpServer good(reply, &trusted), bad(reply, &stranger);
  g_HttpErrorLogging = true;

  Http_Get((good.Base() + "/").c_str(), 0, &TextResult, nullptr, nullptr);
  ASSERT_TRUE(Done());
  EXPECT_EQ(completions[0].map.at("result"), "secure");
  EXPECT_EQ(completions[0].map.at("http_status"), "200");

  Http_Get((bad.Base() + "/").c_str(), 0, &TextResult, nullptr, nullptr);
  ASSERT_TRUE(Done(2));
  EXPECT_EQ(completions[1].map.at("status"), "-1");
  EXPECT_EQ(completions[1].map.at("http_status"), "0");
  EXPECT_TRUE(bad.Requests().empty()) << "nothing is sent to a peer that is not trusted";
  EXPECT_TRUE(log.Has("HttpError:HttpSendRequest: ")) << log.text;

}

// The resource modules' requests through the service table: a reply larger
// than the request accepts arrives as nothing at all, whether its length
// was declared or not.
TEST_F(HttpClient, AReplyOverTheByteLimitArrivesAsNothing) {
  struct Seen {
    int32_t httpStatus = -1;
    bool data = true;
    uint32_t size = 99;
    int cleanups = 0;
  };
  static Seen seen;
  for (const bool declared : {true, false}) {
    SCOPED_TRACE(declared);
    seen = Seen{};
    TestHttpServer server([&](const TestHttpRequest&, TestHttpConnection& c) {
      c.Send(TestHttpReply(200, std::string(100, 'x'), {}, declared));
    });
    auto result = [](SHttpRequest* r, void*, int32_t* map) {
      seen = Seen{r->httpStatus, r->data != nullptr, r->dataSize, seen.cleanups};
      *map = -1;
      return 60;
    };
    auto cleanup = [](void*) { ++seen.cleanups; };
    ASSERT_NE(g_NetServices.HTTP_Get((server.Base() + "/big").c_str(), 50, result, cleanup, nullptr), 0);
    const int32_t id = Http_LastRequestId();
    ASSERT_TRUE(StepUntil([&] { return !Listed(id); }));
    EXPECT_EQ(seen.httpStatus, 0);
    EXPECT_FALSE(seen.data);
    EXPECT_EQ(seen.size, 0u);
    EXPECT_EQ(seen.cleanups, 1);
  }
}

// The body into a file of the save area, and into a buffer at its position.
TEST_F(HttpClient, FileAndBufferResultsKeepTheBody) {
  TempDir save;
  Runner_SetSavePrePend(save.path().c_str());
  TestHttpServer server([](const TestHttpRequest& r, TestHttpConnection& c) {
    c.Send(r.target == "/none" ? "garbage\r\n\r\n" : TestHttpReply(200, "abcdef"));
  });
  auto* path = static_cast<char*>(MemoryManager::Alloc(64, __FILE__, __LINE__, false));
  std::snprintf(path, 64, "%s", "got/file.bin");
  Http_Get((server.Base() + "/").c_str(), 0, &Keep<&Http_FileResultHandler>, &Http_FileResultCleanup, path);
  // A transfer that got nothing leaves its file alone.
  auto* other = static_cast<char*>(MemoryManager::Alloc(64, __FILE__, __LINE__, false));
  std::snprintf(other, 64, "%s", "missing.bin");
  Http_Get((server.Base() + "/none").c_str(), 0, &Keep<&Http_FileResultHandler>, &Http_FileResultCleanup, other);
  ASSERT_TRUE(Done(2));
  for (const DeliveredEvent& e : completions) {
    const bool got = e.map.at("result") == "got/file.bin";
    EXPECT_EQ(e.map.at("status"), got ? "0" : "-1");
    EXPECT_EQ(e.map.at("http_status"), got ? "200" : "0");
  }
  EXPECT_EQ(ReadFileBytes(save.File("got/file.bin")), "abcdef");
  EXPECT_FALSE(FileExists(save.File("missing.bin")));
  Runner_ResetSavePrePend();

  // A growing buffer standing at 2 takes the body there; a buffer deleted
  // before the body arrives gets nothing.
  completions.clear();
  const int32_t buffer = Buffer_Create(4, eBuffer_Grow, 1);
  Buffer_Get(buffer)->Seek(eSeek_Start, 2);
  const int32_t deleted = Buffer_Create(4, eBuffer_Fixed, 1);
  Http_Get((server.Base() + "/").c_str(), 0, &Keep<&Http_BufferResultHandler>, nullptr, Http_BufferUserData(buffer));
  Http_Get((server.Base() + "/").c_str(), 0, &Keep<&Http_BufferResultHandler>, nullptr, Http_BufferUserData(deleted));
  Buffer_Free(deleted);
  ASSERT_TRUE(Done(2));
  IBuffer* b = Buffer_Get(buffer);
  EXPECT_EQ(b->GetSize(), 8);
  EXPECT_EQ(b->Tell(), 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->GetData()) + 2, 6), "abcdef");
  for (const DeliveredEvent& e : completions) {
    const bool kept = e.map.at("result") == "8";
    EXPECT_EQ(e.map.at("status"), kept ? "0" : "-1") << e.map.at("result");
    EXPECT_EQ(e.map.at("contentLength"), "6");
    EXPECT_EQ(e.map.at("sizeDownloaded"), "6");
    if (!kept) {
      EXPECT_EQ(e.map.at("result"), "-1");
    }
  }
  Buffer_Free(buffer);
}

// A declared length reserves room only up to a bound until the bytes come.
TEST_F(HttpClient, AHugeDeclaredLengthReservesNoHugeBlock) {
  TestGate close;
  TestHttpServer server([&](const TestHttpRequest&, TestHttpConnection& c) {
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 2000000000\r\n\r\nsmall");
    close.Wait();
  });
  Http_Get((server.Base() + "/").c_str(), 0, &TextResult, nullptr, nullptr);
  HTTP_REQ_CONTEXT* record = Newest();
  ASSERT_TRUE(WaitUntil([&] { return record->m_dataLength == 5; }));
  EXPECT_EQ(record->m_contentLength, 2000000000);
  EXPECT_LE(record->m_dataCapacity, kHttpReserveLimit);
  close.Open();
  ASSERT_TRUE(Done());
  EXPECT_EQ(completions[0].map.at("result"), "small") << "what arrived before the peer closed";
}

// Past the most any reply may bring, declared or not, the request fails
// with nothing received and a line on the log.
TEST_F(HttpClient, AReplyPastTheMaximumFailsTheRequest) {
  g_HttpMaxResponseBytes = 1000;
  const std::string body(1500, 'b');
  for (const std::string& reply :
       {TestHttpReply(200, body, {}), "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body}) {
    SCOPED_TRACE(reply.substr(0, 40));
    completions.clear();
    log.text.clear();
    TestHttpServer server([&](const TestHttpRequest&, TestHttpConnection& c) { c.Send(reply); });
    Http_Get((server.Base() + "/").c_str(), 0, &TextResult, nullptr, nullptr);
    const int32_t id = Http_LastRequestId();
    ASSERT_TRUE(Done());
    EXPECT_EQ(completions[0].map.at("status"), "-1");
    EXPECT_EQ(completions[0].map.at("result"), "");
    EXPECT_TRUE(log.Has("HTTP: request " + std::to_string(id) +
                        " failed: the reply is larger than the 1000 bytes allowed\n"))
        << log.text;
  }
  // Up to the maximum a reply arrives whole.
  completions.clear();
  TestHttpServer server([&](const TestHttpRequest&, TestHttpConnection& c) {
    c.Send(TestHttpReply(200, std::string(1000, 'b'), {}));
  });
  Http_Get((server.Base() + "/").c_str(), 0, &TextResult, nullptr, nullptr);
  ASSERT_TRUE(Done());
  EXPECT_EQ(completions[0].map.at("result").size(), 1000u);
}

// A worker whose thread cannot start: the request still ends, with nothing
// received, instead of vanishing after its id was handed out.
TEST_F(HttpClient, ARequestWhoseThreadCannotStartCompletesEmpty) {
  auto* previous = g_pfnThreadCreate;
  g_pfnThreadCreate = [](os::ThreadFunction, void*, int* error) -> os::ThreadHandle* {
    *error = EAGAIN;
    return nullptr;
  };
  EXPECT_TRUE(Http_Get("http://127.0.0.1:1/", 0, &TextResult, nullptr, nullptr));
  g_pfnThreadCreate = previous;
  const int32_t id = Http_LastRequestId();
  EXPECT_EQ(Newest()->m_status, ASYNC_STATUS_FINISHED);
  EXPECT_TRUE(log.Has("Create Http Thread: ")) << log.text;
  Step();
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(completions[0].map.at("id"), std::to_string(id));
  EXPECT_EQ(completions[0].map.at("status"), "-1");
  EXPECT_EQ(completions[0].map.at("http_status"), "0");
}

// The run ends while a transfer waits for its server: the transfer is
// stopped and its record freed without an event.
TEST_F(HttpClient, TheRunsEndStopsATransferStillRunning) {
  TestGate reply;
  TestHttpServer server([&](const TestHttpRequest&, TestHttpConnection& c) {
    reply.Wait();
    c.Send(TestHttpReply(200, "late"));
  });
  Http_Get((server.Base() + "/").c_str(), 0, &TextResult, nullptr, nullptr);
  ASSERT_TRUE(server.WaitForRequests(1));
  Async_FreeAll();
  EXPECT_EQ(Http_ThreadCount(), 0);
  EXPECT_EQ(Async_ListHead(), nullptr);
  reply.Open();
  Step();
  EXPECT_TRUE(completions.empty());
}

}  // namespace
