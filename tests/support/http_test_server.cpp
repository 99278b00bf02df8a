/*
 * Runs a loopback HTTP or HTTPS server inside the test process. An accept thread polls the
 * listening socket and starts one thread per connection, which does the TLS handshake if there is
 * an identity, parses one request, stores it and then calls the test's handler with the open
 * connection. One mutex guards the stored requests and the list of connection threads, and a
 * condition variable wakes a test waiting for arrivals. Destruction stops accepting before it
 * joins the connection threads, so a handler has to return before the server can go away.
 */
#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr auto kWaitBound = std::chrono::seconds(20);
// 1 MiB (1,048,576 bytes), checked separately for the head and for the declared body length.
constexpr size_t kMaxRequest = 1 << 20;

// Reads and writes of one connection, plain or TLS.
class Connection : public TestHttpConnection {
 public:
  // Borrows both handles: Serve frees them once the handler has returned, so a handler must not
  // keep the connection.
  Connection(int socket, SSL* ssl) : m_socket(socket), m_ssl(ssl) {}
  bool Send(const std::string& bytes) override {
    size_t done = 0;
    // One call may take only part of the bytes, so the loop resumes at the first unsent one; an
    // empty string sends nothing and succeeds.
    while (done < bytes.size()) {
      const int n = m_ssl != nullptr ? SSL_write(m_ssl, bytes.data() + done, static_cast<int>(bytes.size() - done))
                                     : static_cast<int>(::send(m_socket, bytes.data() + done, bytes.size() - done,
                                                               MSG_NOSIGNAL));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  int Read(char* bytes, size_t n) {
    return m_ssl != nullptr ? SSL_read(m_ssl, bytes, static_cast<int>(n)) : static_cast<int>(::recv(m_socket, bytes, n, 0));
  }

 private:
  int m_socket;
  SSL* m_ssl;
};

// Returns false on a closed connection, a timeout, a malformed first line or an oversized request;
// Serve then closes the socket without storing the request or calling the handler.
bool ReadRequest(Connection* connection, TestHttpRequest* request) {
  std::string data;
  char chunk[4096];
  size_t end;
  while ((end = data.find("\r\n\r\n")) == std::string::npos) {
    if (data.size() > kMaxRequest) return false;
    const int n = connection->Read(chunk, sizeof chunk);
    if (n <= 0) return false;
    data.append(chunk, static_cast<size_t>(n));
  }
  const std::string head = data.substr(0, end);
  // The last read may have gone past the blank line, so these bytes are already the start of the
  // body.
  std::string rest = data.substr(end + 4);
  size_t lineEnd = head.find("\r\n");
  const std::string first = head.substr(0, lineEnd);
  const size_t s1 = first.find(' ');
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
  // position 4, "/a".
  const size_t s2 = first.find(' ', s1 + 1);
  if (s1 == std::string::npos || s2 == std::string::npos) return false;
  request->method = first.substr(0, s1);
  request->target = first.substr(s1 + 1, s2 - s1 - 1);
  // The head was cut before its closing line break, so the last header line finds no further break
  // and ends the loop.
  while (lineEnd != std::string::npos) {
    const size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t value = colon + 1;
    while (value < line.size() && line[value] == ' ') ++value;
    request->headers.emplace_back(line.substr(0, colon), line.substr(value));
  }
  // Without the header this is 0 and the body is empty; a negative number becomes a huge size_t
  // and fails the limit below.
  const size_t length = static_cast<size_t>(std::atol(request->Header("Content-Length").c_str()));
  if (length > kMaxRequest) return false;
  while (rest.size() < length) {
    const int n = connection->Read(chunk, sizeof chunk);
    if (n <= 0) return false;
    rest.append(chunk, static_cast<size_t>(n));
  }
  request->body = rest.substr(0, length);
  return true;
}

// The certificate is passed as both issuer and subject because it signs itself. An extension
// OpenSSL cannot build is skipped.
void AddExtension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) return;
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

}  // namespace

std::string TestHttpRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return "";
}

bool TestHttpRequest::HasHeader(const std::string& name) const {
  for (const auto& header : headers) {
    if (strcasecmp(header.first.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

// Status 200 with body "hi" gives a Content-Length of 2; with withLength false, only the closing
// of the connection marks the body's end.
std::string TestHttpReply(int status, const std::string& body,
                          const std::vector<std::pair<std::string, std::string>>& headers, bool withLength) {
  std::string reply = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
  for (const auto& [name, value] : headers) reply += name + ": " + value + "\r\n";
  if (withLength) reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  reply += "Connection: close\r\n\r\n";
  return reply + body;
}

// ----------------------------------------------------------------- TLS

TestTlsIdentity::TestTlsIdentity() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  // X.509 counts versions from 0, so 2 means version 3, the one that allows extensions.
  X509_set_version(certificate, 2);
  uint32_t serial = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
  // The mask clears the top bit, which keeps the serial number from being negative.
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), static_cast<long>(serial & 0x7FFFFFFF));
  // Valid from an hour ago until a day ahead, so a small clock difference does not matter.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(certificate, name);
  AddExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(certificate, NID_key_usage, "critical,digitalSignature,keyCertSign");
  AddExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  // The identifier is a hash of the public key, so the key has to be set on the certificate before
  // this.
  AddExtension(certificate, NID_subject_key_identifier, "hash");
  // The signature covers all fields and extensions, so any change to the certificate belongs above
  // this line.
  X509_sign(certificate, key, EVP_sha256());

  m_certificateFile = m_dir.File("certificate.pem");
  if (FILE* file = std::fopen(m_certificateFile.c_str(), "w")) {
    PEM_write_X509(file, certificate);
    std::fclose(file);
  }
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  // The context takes its own references to the certificate and key, which is why both can be
  // freed below.
  SSL_CTX_use_certificate(context, certificate);
  SSL_CTX_use_PrivateKey(context, key);
  m_context = context;
  X509_free(certificate);
  EVP_PKEY_free(key);
}

TestTlsIdentity::~TestTlsIdentity() { SSL_CTX_free(static_cast<SSL_CTX*>(m_context)); }

// ---------------------------------------------------------------- gates

void TestGate::Open() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_open = true;
  m_changed.notify_all();
}

bool TestGate::Wait() {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The flag is tested under the lock, so a Wait that begins after Open returns at once, and a
  // spurious wake-up does not end the wait.
  return m_changed.wait_for(lock, kWaitBound, [this] { return m_open; });
}

// --------------------------------------------------------------- server

TestHttpServer::TestHttpServer(Handler handler, const TestTlsIdentity* tls) : m_handler(std::move(handler)), m_tls(tls) {
  // SSL_write has no counterpart to MSG_NOSIGNAL, so without this a client that hangs up early
  // could end the whole test process. The setting is process-wide.
  signal(SIGPIPE, SIG_IGN);
  m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listen, 64) != 0 ||
      ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(m_listen);
    // After a failure the port stays 0 and no accept thread exists, which the destructor allows
    // for.
    m_listen = -1;
    return;
  }
  m_port = ntohs(address.sin_port);
  m_acceptThread = std::thread([this] { AcceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
  m_stop = true;
  // Once this thread is joined, no new connection threads can be added and the listening socket is
  // no longer in use.
  if (m_acceptThread.joinable()) m_acceptThread.join();
  if (m_listen >= 0) ::close(m_listen);
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The threads are taken out under the lock but joined without it, since Serve needs the same
    // mutex to store its request.
    connections.swap(m_connections);
  }
  for (std::thread& thread : connections) thread.join();
}

std::string TestHttpServer::Base() const {
  return std::string(m_tls != nullptr ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

std::vector<TestHttpRequest> TestHttpServer::Requests() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

bool TestHttpServer::WaitForRequests(size_t n) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_arrived.wait_for(lock, kWaitBound, [&] { return m_requests.size() >= n; });
}

void TestHttpServer::AcceptLoop() {
  while (!m_stop) {
    pollfd wait{m_listen, POLLIN, 0};
    // The 50 ms limit is what lets the loop notice m_stop when no client connects.
    if (::poll(&wait, 1, 50) <= 0) continue;
    const int socket = ::accept(m_listen, nullptr, nullptr);
    if (socket < 0) continue;
    // Bounds each read and write, the TLS handshake included, so a silent client cannot hold up
    // the destructor's join for good.
    timeval timeout{10, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.emplace_back([this, socket] { Serve(socket); });
  }
}

void TestHttpServer::Serve(int socket) {
  SSL* ssl = nullptr;
  if (m_tls != nullptr) {
    ssl = SSL_new(static_cast<SSL_CTX*>(m_tls->Context()));
    SSL_set_fd(ssl, socket);
    if (SSL_accept(ssl) <= 0) {  // a client that refused the certificate
      SSL_free(ssl);
      ::close(socket);
      return;
    }
  }
  Connection connection(socket, ssl);
  TestHttpRequest request;
  if (ReadRequest(&connection, &request)) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_requests.push_back(request);
      // The request is announced before its handler runs, so a test can see it arrive while the
      // handler still waits on a TestGate.
      m_arrived.notify_all();
    }
    // Called without the lock, so a blocked handler does not stop other connections or calls to
    // Requests.
    m_handler(request, connection);
  }
  if (ssl != nullptr) {
    // SSL_free does not close a descriptor given through SSL_set_fd, so the socket is closed
    // separately below.
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
  ::shutdown(socket, SHUT_RDWR);
  ::close(socket);
}

uint16_t TestClosedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(s);
  // Binding to port 0 made the system choose a port, and getsockname filled it in.
  return ntohs(address.sin_port);
}
