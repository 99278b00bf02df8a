// HTTP and HTTPS transfers over libcurl, which is loaded on first use
// ("libcurl.so.4"; a call made without it fails, saying so): URL cracking
// and one blocking transfer on the calling thread, reported piece by piece
// to a sink. TLS
// peers are always verified (certificate chain and host name), against the
// system's certificate store or the file given to SetTrustedCertificates.
// Proxies come from the environment (http_proxy, https_proxy, no_proxy).
// Nothing is cached and bodies are passed on as received (no content
// decoding); redirects are followed.
//
// Any thread; each transfer is independent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace net {

// Starts the transfer library once per process; false, with the reason,
// when it cannot start. Safe to call from any thread, any number of times.
// From then on a broken connection fails its write instead of raising
// SIGPIPE (unless the program had set its own handler).
bool HttpStartup(std::string* error);

// The trusted certificate authorities, a PEM file (null: the system's
// store). Transfers started afterwards use it.
void SetTrustedCertificates(const char* pemFile);

// A URL after canonicalisation (spaces, control bytes and bytes above 0x7F
// percent-encoded) and cracking. The host keeps the brackets of an IPv6
// literal; the port is the given one or the scheme's default.
struct UrlParts {
  std::string scheme;  // lower case: "http", "https", ...
  std::string host;
  std::string user;  // percent-decoded; empty when absent
  std::string password;
  bool hasUser = false;
  bool hasPassword = false;
  int32_t port = 0;
  std::string path;   // "/..." as given
  std::string query;  // without its "?"; empty when absent
  bool hasQuery = false;
};
// False, with the reason, when the URL cannot be cracked.
bool CrackUrl(const char* url, UrlParts* out, std::string* error);

struct HttpRequestOptions {
  std::string url;  // scheme://host:port/path?query, without user information
  std::string method = "GET";  // sent verbatim ("GET" alone sends a plain GET)
  std::string agent;           // the User-Agent header; empty: none
  // Basic authentication when a user is given.
  const char* user = nullptr;
  const char* password = nullptr;
  // "Name: value" lines sent as they are. "Name:" with nothing after it
  // removes a header the library would add.
  std::vector<std::string> headers;
  bool hasBody = false;
  const uint8_t* body = nullptr;  // copied when the transfer starts
  size_t bodyLength = 0;
  size_t receiveChunk = 32768;  // the largest piece handed to OnBody at once
};

// Receives a transfer as it goes, on the transfer's thread. A false answer
// (or ShouldStop true) stops the transfer, which then fails.
class HttpSink {
 public:
  virtual ~HttpSink() = default;
  // A new response starts: an interim response or a redirect's target
  // replaces the one before, so headers seen so far are forgotten.
  virtual void OnResponseBegin() = 0;
  // One header line, the status line included, without its line end.
  virtual bool OnHeaderLine(const char* line, size_t length) = 0;
  // The last response's headers are complete: its status code and the
  // declared body length (-1 when none was declared).
  virtual bool OnHeadersDone(int32_t status, int64_t contentLength) = 0;
  virtual bool OnBody(const uint8_t* bytes, size_t length) = 0;
  // Asked while the transfer waits; true stops it.
  virtual bool ShouldStop() = 0;
};

// Whether one of the "Name: value" lines names the header (any case).
bool HasHeader(const std::vector<std::string>& lines, const char* name);

// Runs the transfer; true when it completed. False with the reason (the
// library's message) when it could not be made, failed, or was stopped.
bool HttpPerform(const HttpRequestOptions& options, HttpSink* sink, std::string* error);

}  // namespace net
