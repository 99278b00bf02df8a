// The real networking services for tests of the modules that use them:
// while a NetRecorder lives, the data structures, the request list, the
// asynchronous stage's upkeep and the HTTP client are in place, an HTTPS
// server of the test's own answers on the loopback with a certificate the
// client trusts, and what the modules ask of the HTTP service
// (g_NetServices.HTTP_Get) is kept: each request, and the map of every
// event delivered for it. Events the modules post themselves are kept too,
// as they are delivered. Everything is gone afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/ds_link.h"
#include "support/http_test_server.h"

// A map's entries: numbers as "%.17g" texts, strings as they are.
using MapSnapshot = std::map<std::string, std::string>;
MapSnapshot SnapshotMap(int32_t index);

class NetRecorder {
 public:
  NetRecorder();
  ~NetRecorder();
  NetRecorder(const NetRecorder&) = delete;
  NetRecorder& operator=(const NetRecorder&) = delete;

  // The server's answer for a path (anything else: 404 without a body).
  void Serve(const std::string& path, int status, const std::string& body);
  // "https://127.0.0.1:port".
  std::string Base() const { return m_server->Base(); }

  // Asynchronous stages until nothing is left in the request list (bounded:
  // false when 20 seconds pass first).
  bool DeliverAll();

  struct Request {
    std::string url;
    uint32_t maxBytes;
  };
  std::vector<Request> requests;
  struct Event {
    int32_t number;
    MapSnapshot map;
  };
  std::vector<Event> events;  // in the order of delivery
  // The map value of an event's key ("" when absent); as a number (NaN
  // when absent or not a number).
  std::string Text(size_t event, const std::string& key) const;
  double Number(size_t event, const std::string& key) const;

  bool refuse = false;  // the service makes no request
  int64_t limit = -1;   // when 0 or more, replaces the requests' byte limit

 private:
  TestTlsIdentity m_identity;
  std::unique_ptr<TestHttpServer> m_server;
  std::mutex m_routesMutex;
  std::map<std::string, std::pair<int, std::string>> m_routes;
};
