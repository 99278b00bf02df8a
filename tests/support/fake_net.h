// Stand-in for the HTTP service and the ds_map of asynchronous events
// (core/net_link.h). While a FakeNet lives, g_NetServices and
// g_DataStructureServices point at it: every HTTP_Get is recorded as a
// pending request (refused when `refuse` is set) until the test finishes it
// with Complete(), which runs the result handler as the asynchronous stage
// would, records the event it posts and runs the clean-up. Maps are kept by
// index with their entries. The destructor cleans up requests still pending
// and empties the tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/net_link.h"

struct FakeRequest {
  std::string url;
  uint32_t maxBytes = 0;
  HttpResultHandler result = nullptr;
  HttpCleanupHandler cleanup = nullptr;
  void* userData = nullptr;
  bool done = false;
};

// One ds_map entry: text set for text values.
struct FakeMapValue {
  double number = 0;
  bool isText = false;
  std::string text;
};

struct FakeEvent {
  int32_t event = 0;
  int32_t map = -1;
};

class FakeNet {
 public:
  FakeNet();
  ~FakeNet();
  FakeNet(const FakeNet&) = delete;
  FakeNet& operator=(const FakeNet&) = delete;

  // Finishes request i with the status and reply body (a body larger than
  // the request's cap arrives as the service delivers it: status 0, no
  // data); delivers the event the handler returns when it is 60 or more.
  void Complete(size_t i, int32_t httpStatus, const std::vector<uint8_t>& body);
  // The number value of a key of a map (NaN when absent or text).
  double Number(int32_t map, const std::string& key) const;
  std::string Text(int32_t map, const std::string& key) const;

  std::vector<FakeRequest> requests;
  std::vector<std::map<std::string, FakeMapValue>> maps;  // by index
  std::vector<FakeEvent> events;                           // delivered, in order
  bool refuse = false;
};
