/*
 * Loads libcurl at run time and uses it to split URLs and to run blocking HTTP transfers. Each
 * libcurl call goes through the s_curl table, so LoadCurl must have succeeded first; HttpPerform
 * gets there through HttpStartup, and CrackUrl calls it directly. During a transfer libcurl calls
 * back into a Transfer object, which works out which response is the last one and passes its
 * status, headers and body to the caller's sink. The table, the start result and the certificate
 * path are shared by the whole process, the first two set under once flags and the last guarded by
 * a mutex. The libcurl handle, header list and error buffer belong to one HttpPerform call.
 */
#include "platform/net/http.h"

#include <curl/curl.h>
#include <signal.h>
#include <strings.h>

#include <cstring>
#include <mutex>

#include "platform/os.h"

namespace net {

namespace {

// The transfer library is opened on first use, not at the program's start:
// it brings some thirty libraries of its own (TLS, Kerberos, LDAP, SSH...),
// whose loading, relocation and start-up would otherwise be paid by every
// start, most of which make no transfer.
struct SCurlApi {
  // These signatures must match libcurl's own declarations, because the entries are found by name
  // at run time and the compiler cannot compare them.
  CURLcode (*global_init)(long flags);
  const char* (*easy_strerror)(CURLcode code);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...);
  CURLcode (*easy_perform)(CURL* curl);
  void (*easy_cleanup)(CURL* curl);
  curl_slist* (*slist_append)(curl_slist* list, const char* text);
  void (*slist_free_all)(curl_slist* list);
  CURLU* (*url)();
  CURLUcode (*url_set)(CURLU* handle, CURLUPart part, const char* text, unsigned int flags);
  CURLUcode (*url_get)(const CURLU* handle, CURLUPart part, char** text, unsigned int flags);
  void (*url_cleanup)(CURLU* handle);
  const char* (*url_strerror)(CURLUcode code);
  void (*free)(void* pointer);
};

// Guards both the table and the error text. The load is tried once, so a failure lasts for the
// life of the process and later calls report the same reason.
std::once_flag s_loadOnce;
SCurlApi s_curl{};
std::string s_loadError;  // empty once the library and every entry were found

// The library's entries, found once per process; false, with the reason,
// when the library or one of them is missing.
bool LoadCurl(std::string* error) {
  std::call_once(s_loadOnce, [] {
    SCurlApi& c = s_curl;
    const os::SLibraryEntry entries[] = {
        os::LibraryEntry("curl_global_init", &c.global_init),
        os::LibraryEntry("curl_easy_strerror", &c.easy_strerror),
        os::LibraryEntry("curl_easy_init", &c.easy_init),
        os::LibraryEntry("curl_easy_setopt", &c.easy_setopt),
        os::LibraryEntry("curl_easy_getinfo", &c.easy_getinfo),
        os::LibraryEntry("curl_easy_perform", &c.easy_perform),
        os::LibraryEntry("curl_easy_cleanup", &c.easy_cleanup),
        os::LibraryEntry("curl_slist_append", &c.slist_append),
        os::LibraryEntry("curl_slist_free_all", &c.slist_free_all),
        os::LibraryEntry("curl_url", &c.url),
        os::LibraryEntry("curl_url_set", &c.url_set),
        os::LibraryEntry("curl_url_get", &c.url_get),
        os::LibraryEntry("curl_url_cleanup", &c.url_cleanup),
        os::LibraryEntry("curl_url_strerror", &c.url_strerror),
        os::LibraryEntry("curl_free", &c.free),
    };
    // LoadCurl judges success by an empty s_loadError, so a failure that left no text must be
    // given one here.
    if (!os::LoadSystemLibrary(VD_CURL_LIBRARY, entries, sizeof entries / sizeof entries[0], &s_loadError) &&
        s_loadError.empty())
      s_loadError = "cannot load " VD_CURL_LIBRARY;
  });
  if (s_loadError.empty()) return true;
  if (error != nullptr) *error = s_loadError;
  return false;
}

// Separate from s_loadOnce because CrackUrl needs the library's entries but not its global start.
std::once_flag s_startOnce;
CURLcode s_startResult = CURLE_OK;

// Held only while the path is written or copied, never during a transfer.
std::mutex s_trustMutex;
std::string s_trustFile;  // empty: the system's store

// Percent-encodes the bytes a URL cannot hold as they are.
std::string Canonical(const char* url) {
  // A percent sign is left alone, so escapes already in the URL are not encoded twice. A space
  // becomes "%20" and the UTF-8 bytes C3 A9 become "%C3%A9".
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Read as unsigned, since a negative char would break both the range test and the index into
  // kHex.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p != 0; ++p) {
    const unsigned char c = *p;
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// One part of a cracked URL; false when it is absent.
bool Part(CURLU* handle, CURLUPart part, unsigned flags, std::string* out) {
  char* text = nullptr;
  const CURLUcode rc = s_curl.url_get(handle, part, &text, flags);
  if (rc != CURLUE_OK || text == nullptr) {
    out->clear();
    return false;
  }
  *out = text;
  // The text was allocated by libcurl and must go back through its own free, after the copy is
  // made.
  s_curl.free(text);
  return true;
}

// Follows one transfer's responses. It owns neither pointer: HttpPerform keeps it on its stack, so
// it outlives the easy handle that calls it.
class Transfer {
 public:
  Transfer(CURL* curl, HttpSink* sink) : m_curl(curl), m_sink(sink) {}

  // libcurl treats any count other than the one it offered as a refusal and ends the transfer, so
  // a false answer from the sink becomes 0.
  static size_t Header(char* bytes, size_t size, size_t count, void* self) {
    return static_cast<Transfer*>(self)->OnHeader(bytes, size * count) ? size * count : 0;
  }
  static size_t Body(char* bytes, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    // The sink must hear the status and length before the first body byte, so headers still open
    // are finished here.
    if (!t->FinishHeaders()) return 0;
    return t->m_sink->OnBody(reinterpret_cast<const uint8_t*>(bytes), size * count) ? size * count : 0;
  }
  // A nonzero result makes libcurl abort the transfer.
  static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(self)->m_sink->ShouldStop() ? 1 : 0;
  }

  // The last response's headers, once (also for a response whose header
  // block never ended).
  bool FinishHeaders() {
    if (m_done) return true;
    // Set before the sink is called, so OnHeadersDone runs at most once per response whatever it
    // answers.
    m_done = true;
    long code = 0;
    s_curl.easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &code);
    curl_off_t length = -1;
    // Resets the length if the query fails; -1 is also libcurl's own value for an unknown length.
    if (s_curl.easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    return m_sink->OnHeadersDone(static_cast<int32_t>(code), length >= 0 ? static_cast<int64_t>(length) : -1);
  }

  bool SawResponse() const { return m_sawResponse; }

 private:
  bool OnHeader(const char* bytes, size_t length) {
    // Dropping the line end turns the blank line that closes a header block into length 0, which
    // is tested below.
    size_t n = length;
    while (n > 0 && (bytes[n - 1] == '\r' || bytes[n - 1] == '\n')) --n;
    // A status line opens a new response. With an interim 100 before a 200, the first block ends
    // with m_done still false, the second status line restarts the sink's headers, and only the
    // 200 reaches OnHeadersDone.
    if (n >= 5 && std::memcmp(bytes, "HTTP/", 5) == 0) {
      m_sawResponse = true;
      m_done = false;
      m_sink->OnResponseBegin();
      return m_sink->OnHeaderLine(bytes, n);
    }
    if (m_done) return true;  // trailers after the body
    if (n > 0) return m_sink->OnHeaderLine(bytes, n);
    // The end of a header block: interim responses and redirects that are
    // followed are not the last.
    long code = 0;
    s_curl.easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &code);
    char* next = nullptr;
    s_curl.easy_getinfo(m_curl, CURLINFO_REDIRECT_URL, &next);
    if (code >= 100 && code < 200) return true;
    // Both conditions count: a 3xx with no redirect target, such as a 304, goes on to
    // FinishHeaders as the final response.
    if (code >= 300 && code < 400 && next != nullptr) return true;
    return FinishHeaders();
  }

  CURL* m_curl;
  HttpSink* m_sink;
  bool m_sawResponse = false;
  bool m_done = false;
};

}  // namespace

// The colon must follow the name directly, so "Expect" does not match "Expectation: x". The size
// test keeps line[n] inside the string.
bool HasHeader(const std::vector<std::string>& lines, const char* name) {
  const size_t n = std::strlen(name);
  for (const std::string& line : lines) {
    if (line.size() > n && strncasecmp(line.c_str(), name, n) == 0 && line[n] == ':') return true;
  }
  return false;
}

bool HttpStartup(std::string* error) {
  if (!LoadCurl(error)) return false;
  std::call_once(s_startOnce, [] {
    // A peer that closes a TLS connection while it is written to must not
    // end the process: the transfer fails instead.
    struct sigaction current {};
    // Passing null for the new action only reads the current one. A handler the program has
    // installed stays in place.
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
    // The result is kept because later calls skip this block and still have to report a failed
    // start.
    s_startResult = s_curl.global_init(CURL_GLOBAL_DEFAULT);
  });
  if (s_startResult == CURLE_OK) return true;
  if (error != nullptr) *error = s_curl.easy_strerror(s_startResult);
  return false;
}

// Null and an empty string both select the system's store.
void SetTrustedCertificates(const char* pemFile) {
  std::lock_guard<std::mutex> lock(s_trustMutex);
  s_trustFile = pemFile != nullptr ? pemFile : "";
}

// Resets the result first, so a failure never leaves parts of an earlier URL in it. When only the
// host is missing, the other parts are still filled.
bool CrackUrl(const char* url, UrlParts* out, std::string* error) {
  *out = UrlParts{};
  if (url == nullptr) {
    if (error != nullptr) *error = "no URL";
    return false;
  }
  if (!LoadCurl(error)) return false;
  CURLU* handle = s_curl.url();
  if (handle == nullptr) {
    if (error != nullptr) *error = "out of memory";
    return false;
  }
  const std::string canonical = Canonical(url);
  // With no flags libcurl refuses a URL that has no scheme or one it does not support.
  const CURLUcode rc = s_curl.url_set(handle, CURLUPART_URL, canonical.c_str(), 0);
  bool ok = rc == CURLUE_OK;
  if (!ok) {
    if (error != nullptr) *error = s_curl.url_strerror(rc);
  } else {
    Part(handle, CURLUPART_SCHEME, 0, &out->scheme);
    ok = Part(handle, CURLUPART_HOST, 0, &out->host);
    if (!ok && error != nullptr) *error = "no host";
    // User and password are decoded, so "p%40" yields "p@"; path and query keep their escapes so
    // that they can be sent again unchanged.
    out->hasUser = Part(handle, CURLUPART_USER, CURLU_URLDECODE, &out->user);
    out->hasPassword = Part(handle, CURLUPART_PASSWORD, CURLU_URLDECODE, &out->password);
    std::string port;
    // The default-port flag supplies 443 for an https URL without a port. If none is known, port
    // stays 0.
    if (Part(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT, &port)) out->port = std::atoi(port.c_str());
    Part(handle, CURLUPART_PATH, 0, &out->path);
    out->hasQuery = Part(handle, CURLUPART_QUERY, 0, &out->query);
  }
  s_curl.url_cleanup(handle);
  return ok;
}

// Sets up one easy handle, runs it to the end on this thread and frees it. The sink is called from
// inside easy_perform, so its methods must not expect HttpPerform to have returned.
bool HttpPerform(const HttpRequestOptions& options, HttpSink* sink, std::string* error) {
  if (!HttpStartup(error)) return false;
  CURL* curl = s_curl.easy_init();
  if (curl == nullptr) {
    if (error != nullptr) *error = "cannot start a transfer";
    return false;
  }
  // libcurl keeps this pointer and writes into it during the transfer, so the buffer must live
  // until easy_cleanup.
  char message[CURL_ERROR_SIZE] = {};
  Transfer transfer(curl, sink);
  s_curl.easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
  s_curl.easy_setopt(curl, CURLOPT_URL, options.url.c_str());
  s_curl.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  s_curl.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  s_curl.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  s_curl.easy_setopt(curl, CURLOPT_MAXREDIRS, 30L);
  // Keeps libcurl from using signals for its timeouts, which would not suit transfers on several
  // threads.
  s_curl.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  s_curl.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  s_curl.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  std::string trust;
  {
    // The path is copied under the lock, so a change made meanwhile affects only later transfers.
    std::lock_guard<std::mutex> lock(s_trustMutex);
    trust = s_trustFile;
  }
  if (!trust.empty()) s_curl.easy_setopt(curl, CURLOPT_CAINFO, trust.c_str());
  if (!options.agent.empty()) s_curl.easy_setopt(curl, CURLOPT_USERAGENT, options.agent.c_str());
  if (options.user != nullptr) {
    s_curl.easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    s_curl.easy_setopt(curl, CURLOPT_USERNAME, options.user);
    s_curl.easy_setopt(curl, CURLOPT_PASSWORD, options.password != nullptr ? options.password : "");
  }
  // easy_setopt is variadic and converts nothing, so numeric options must be passed as long or
  // curl_off_t exactly.
  s_curl.easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(options.receiveChunk));
  s_curl.easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::Header);
  s_curl.easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  s_curl.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::Body);
  s_curl.easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  // Without this libcurl never calls Progress, and ShouldStop would not be asked.
  s_curl.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  s_curl.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::Progress);
  s_curl.easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

  std::vector<std::string> headers = options.headers;
  if (options.hasBody) {
    // A copy: the caller may reuse its block while the response arrives.
    s_curl.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.bodyLength));
    // The size has to be set before this call, since libcurl copies that many bytes here; without
    // it the copy would end at the first zero byte.
    s_curl.easy_setopt(curl, CURLOPT_COPYPOSTFIELDS,
                     options.body != nullptr ? reinterpret_cast<const char*>(options.body) : "");
    // Setting post fields already selects POST; this replaces only the verb and keeps the body.
    if (options.method != "POST") s_curl.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, options.method.c_str());
    // The body goes as it is, with the caller's headers only.
    if (!HasHeader(headers, "Content-Type")) headers.push_back("Content-Type:");
    // Likewise stops "Expect: 100-continue", which could delay the body while an interim response
    // is awaited.
    if (!HasHeader(headers, "Expect")) headers.push_back("Expect:");
  } else if (options.method == "HEAD") {
    // Tells libcurl that no body follows; changing only the verb would leave it waiting for the
    // declared length.
    s_curl.easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (options.method == "GET") {
    s_curl.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    s_curl.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, options.method.c_str());
  }
  curl_slist* list = nullptr;
  for (const std::string& line : headers) {
    // A failed append returns null and leaves the old list valid, so the old pointer is kept and
    // can still be freed.
    curl_slist* grown = s_curl.slist_append(list, line.c_str());
    if (grown != nullptr) list = grown;
  }
  if (list != nullptr) s_curl.easy_setopt(curl, CURLOPT_HTTPHEADER, list);

  CURLcode rc = s_curl.easy_perform(curl);
  // Reports headers that neither OnHeader nor Body has finished; after a finished response this
  // does nothing. A refusal by the sink here counts as a failed write.
  if (rc == CURLE_OK && transfer.SawResponse() && !transfer.FinishHeaders()) rc = CURLE_WRITE_ERROR;
  // The buffer holds the more specific text but may be empty, in which case the general text for
  // the code is used.
  if (rc != CURLE_OK && error != nullptr) *error = message[0] != 0 ? message : s_curl.easy_strerror(rc);
  // libcurl does not copy the header list, so it is freed only after the transfer has ended.
  s_curl.slist_free_all(list);
  s_curl.easy_cleanup(curl);
  return rc == CURLE_OK;
}

}  // namespace net
