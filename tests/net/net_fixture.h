// The fixture of the networking tests: the real data structures, the real
// request list and the networking services installed; proxies from the
// environment left out (every server is on the loopback); asynchronous
// stages run on demand with what they deliver kept as snapshots of the
// event maps. Everything listed or made is gone afterwards.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/async_request.h"
#include "core/ds_link.h"
#include "core/net_link.h"
#include "support/console_capture.h"
#include "support/net_recorder.h"

// One delivered event: its number, its map and, for completions that name
// one, the response-header map.
struct DeliveredEvent {
  int32_t number = 0;
  MapSnapshot map;
  MapSnapshot headers;
};

class NetTest : public ::testing::Test {
 protected:
  NetTest();
  ~NetTest() override;

  // One asynchronous stage, with the progress event that each listed
  // transfer in progress reports at it kept first.
  void Step();
  // Stages until the condition holds; false when 20 seconds pass first.
  bool StepUntil(const std::function<bool()>& done);
  // Waits (without stages) until the condition holds, bounded the same way.
  static bool WaitUntil(const std::function<bool()>& done);
  // The newest record of the request list.
  static HTTP_REQ_CONTEXT* Newest() { return Async_ListHead(); }
  // Whether a record with the id is still listed.
  static bool Listed(int32_t id);

  // A result handler that runs the given one and keeps what it delivers.
  template <AsyncResultFunction Handler>
  static int32_t Keep(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMap) {
    const int32_t number = Handler(record, userData, outMap);
    KeepCompletion(number, *outMap, record->m_headerMap);
    return number;
  }
  // The text result, kept.
  static int32_t TextResult(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMap);
  static void KeepCompletion(int32_t number, int32_t map, int32_t headers);
  // The completions (and, after them in time, the progress events) so far.
  std::vector<DeliveredEvent> completions;
  std::vector<DeliveredEvent> progress;
  test_support::ConsoleCapture log;

 private:
  NetRecorder m_services;
};
