// A small HTTP/1.1 server on 127.0.0.1 for tests, plain or over TLS, on a
// port the system picks. Each connection gets a thread of its own, which
// reads one request and hands it to the test's handler; the handler writes
// the response bytes (Reply builds a whole one) and the connection closes
// when it returns. Every wait is bounded, so a test that goes wrong fails
// instead of hanging.
//
// TLS identities are made at start with OpenSSL: a key and a self-signed
// certificate for 127.0.0.1, whose PEM file the client side can be told to
// trust (net::SetTrustedCertificates).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

struct TestHttpRequest {
  std::string method;
  std::string target;  // the path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The first value of the header (names compared without case); "" when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

// One open connection, as the handler sees it.
class TestHttpConnection {
 public:
  virtual ~TestHttpConnection() = default;
  virtual bool Send(const std::string& bytes) = 0;
};

// A whole response: the status line, the headers given, Content-Length
// unless withLength is false, and the body.
std::string TestHttpReply(int status, const std::string& body,
                          const std::vector<std::pair<std::string, std::string>>& headers = {}, bool withLength = true);

// A key and a self-signed certificate for 127.0.0.1 (and "localhost").
class TestTlsIdentity {
 public:
  TestTlsIdentity();
  ~TestTlsIdentity();
  TestTlsIdentity(const TestTlsIdentity&) = delete;
  TestTlsIdentity& operator=(const TestTlsIdentity&) = delete;
  // The certificate as a PEM file.
  const std::string& CertificateFile() const { return m_certificateFile; }
  void* Context() const { return m_context; }  // the server's SSL_CTX

 private:
  TempDir m_dir;
  std::string m_certificateFile;
  void* m_context = nullptr;
};

// A latch the handlers wait on until the test opens it (or the wait's
// bound of 20 seconds passes).
class TestGate {
 public:
  void Open();
  // True when opened.
  bool Wait();

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = false;
};

class TestHttpServer {
 public:
  using Handler = std::function<void(const TestHttpRequest&, TestHttpConnection&)>;
  // Plain HTTP, or TLS with the identity (which must outlive the server).
  explicit TestHttpServer(Handler handler, const TestTlsIdentity* tls = nullptr);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  uint16_t Port() const { return m_port; }
  // "http://127.0.0.1:port" or "https://...".
  std::string Base() const;
  // The requests read so far, in order of arrival.
  std::vector<TestHttpRequest> Requests();
  // Waits (bounded) until n requests have arrived.
  bool WaitForRequests(size_t n);

 private:
  void AcceptLoop();
  void Serve(int socket);

  Handler m_handler;
  const TestTlsIdentity* m_tls;
  int m_listen = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_acceptThread;
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::vector<std::thread> m_connections;
  std::vector<TestHttpRequest> m_requests;
};

// A port on 127.0.0.1 that nothing listens on (bound, then closed).
uint16_t TestClosedPort();
