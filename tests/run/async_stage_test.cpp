// The asynchronous stage over the real request list and the real data
// structures: the order of delivery, the event numbers that run nothing,
// inactive records, progress, and which maps outlive their event.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/async_request.h"
#include "core/ds_link.h"
#include "run/step_fixture.h"
#include "storage/buffer.h"
#include "storage/ds_functions.h"
#include "storage/ds_tables.h"
#include "support/fake_net.h"

namespace {

// The stage is driven by calling Event_DoAsync directly instead of running a whole game step. One
// object with five Other events turns each event number into a log row: 62, 63, 65, 66 and 68 are
// rows 1 to 5. The rows' handler notes the number and async_load while the event runs, so a test
// posts requests, runs the stage and compares `seen`.
class AsyncStage : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    DataStructures_Init();
    ASSERT_TRUE(Load([](gamedata::Writer& w) {
      w.AddObjt({MakeObject("obj", {{EVENT_OTHER, 62, 1},
                                    {EVENT_OTHER, 63, 2},
                                    {EVENT_OTHER, 65, 3},
                                    {EVENT_OTHER, 66, 4},
                                    {EVENT_OTHER, 68, 5}})});
    }));
    room = std::make_unique<TestRoom>();
    room->Create(0);
    ClearLog();
    // Every event the object runs notes its number and async_load.
    for (int row = 1; row <= 5; ++row) On(row, [this](CInstance*, CInstance*) {
      seen.emplace_back(g_CurrentEventNumber, g_AsyncLoad);
    });
  }
  // The progress hook goes first. The requests are then freed while the map and buffer tables
  // still exist, since a record holds a header map and may hold a map and buffer of its own.
  void TearDown() override {
    FakeNet_SetProgressEvent(nullptr);
    Async_FreeAll();
    room.reset();
    DsShutdown();
    Buffer_DeleteAll();
    StepTest::TearDown();
  }

  // The value under "n" only marks which map it is; the tests work with the returned index.
  static int32_t NewMap(double n) {
    const SDsMapPair pair{"n", n, nullptr};
    return DsMap_CreateFromPairs(1, &pair);
  }

  std::unique_ptr<TestRoom> room;
  std::vector<std::pair<int32_t, int32_t>> seen;  // event number, async_load
};

TEST_F(AsyncStage, PostedEventsAreDeliveredInTheirOrderAndTheirMapsFreed) {
  const int32_t first = NewMap(1), second = NewMap(2);
  // 63 is posted before 62, so the expected list shows the order of posting and not the order of
  // the numbers.
  Async_PostEvent(first, 63);
  Async_PostEvent(second, 62);
  // Posting alone leaves async_load at -1; it holds a map's index only while that map's event
  // runs.
  EXPECT_EQ(g_AsyncLoad, -1);
  Event_DoAsync();
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{63, first}, {62, second}}));
  EXPECT_EQ(g_AsyncLoad, -1);
  EXPECT_EQ(DsMap_Get(first), nullptr);
  EXPECT_EQ(DsMap_Get(second), nullptr);
  EXPECT_EQ(Async_ListHead(), nullptr);
}

// 65, 66 and 68 are not numbers this stage runs (the purchase service and
// the sockets run theirs themselves): the records still go, with their maps
// and buffers.
TEST_F(AsyncStage, NumbersTheStageDoesNotRunFreeTheirMapsAndBuffers) {
  std::vector<int32_t> maps;
  for (const int32_t number : {65, 66, 68}) {
    maps.push_back(NewMap(number));
    Async_PostEvent(maps.back(), number);
  }
  const int32_t buffer = Buffer_Create(16, eBuffer_Fixed, 1);
  maps.push_back(NewMap(0));
  // The same buffer call is made with a number the stage skips and, below, with 62, which it runs.
  // Both buffers must be gone afterwards, whether or not an event was performed.
  Async_PostEventWithBuffer(maps.back(), buffer, 65);
  const int32_t delivered = Buffer_Create(16, eBuffer_Fixed, 1);
  maps.push_back(NewMap(0));
  Async_PostEventWithBuffer(maps.back(), delivered, 62);

  Event_DoAsync();
  // The object does have events for 65, 66 and 68, so the single entry means the stage itself
  // passed them over.
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{62, maps.back()}}));
  for (const int32_t map : maps) EXPECT_EQ(DsMap_Get(map), nullptr) << map;
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
  EXPECT_EQ(Buffer_Get(delivered), nullptr);
}

TEST_F(AsyncStage, AMapTheHandlerMakesOutlivesTheEvent) {
  int32_t made = -1;
  // Row 1 is event 62, so this map is created in the middle of the delivery. Only the posted map
  // may be freed when the event ends.
  On(1, [&](CInstance*, CInstance*) { made = DsMap_Create(); });
  const int32_t posted = NewMap(7);
  Async_PostEvent(posted, 62);
  Event_DoAsync();
  ASSERT_GE(made, 0);
  EXPECT_NE(DsMap_Get(made), nullptr);
  EXPECT_EQ(DsMap_Get(posted), nullptr);
}

TEST_F(AsyncStage, AnInactiveRecordIsNeitherPolledNorDelivered) {
  // The callbacks are plain function pointers and can't capture, so the counters are static. They
  // are set to 0 on each run because statics outlive the test.
  static int polls, results;
  polls = results = 0;
  auto* record = new HTTP_REQ_CONTEXT("inactive", 4, [](HTTP_REQ_CONTEXT*, void*, int32_t*) { return ++results, 0; },
                                      nullptr, nullptr, true);
  record->m_poll = [](HTTP_REQ_CONTEXT*) { ++polls; };
  // The record is already finished, so the inactive flag is the one thing that holds its delivery
  // back.
  record->m_active = false;
  record->m_status = ASYNC_STATUS_FINISHED;
  // The index is copied out now because the record no longer exists once it has been delivered.
  const int32_t headers = record->m_headerMap;
  EXPECT_NE(DsMap_Get(headers), nullptr);
  EXPECT_EQ(record->m_data[3], 0xFF);
  Event_DoAsync();
  Event_DoAsync();
  EXPECT_EQ(polls, 0);
  EXPECT_EQ(results, 0);
  EXPECT_EQ(Async_ListHead(), record);

  // One pass is enough after this: the record is polled once, its result handler is called once,
  // and it leaves the list.
  record->m_active = true;
  Event_DoAsync();
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(results, 1);
  EXPECT_EQ(Async_ListHead(), nullptr);
  EXPECT_EQ(DsMap_Get(headers), nullptr) << "the header map goes with its record";
  EXPECT_TRUE(seen.empty()) << "a number below 60 runs nothing";
}

// A record in progress reports every step and stays; ids count up by one.
TEST_F(AsyncStage, ARecordInProgressReportsEveryStepUntilItIsDone) {
  // Progress answers with 62 and the result handler with 63, so the number in `seen` tells which
  // of the two produced the event.
  FakeNet_SetProgressEvent([](HTTP_REQ_CONTEXT* record, void*, int32_t* map) {
    *map = NewMap(record->m_dataLength);
    return 62;
  });
  auto* transfer = new HTTP_REQ_CONTEXT("u", 0, [](HTTP_REQ_CONTEXT*, void*, int32_t* map) {
    *map = NewMap(-1);
    return 63;
  }, nullptr, nullptr, false);
  auto* silent = new HTTP_REQ_CONTEXT("v", 0, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(silent->m_id, transfer->m_id + 1);
  transfer->m_status = ASYNC_STATUS_IN_PROGRESS;
  silent->m_status = ASYNC_STATUS_IN_PROGRESS;  // no result handler: no progress either
  transfer->m_dataLength = 10;
  Event_DoAsync();
  transfer->m_dataLength = 20;
  Event_DoAsync();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, 62);
  EXPECT_EQ(seen[1].first, 62);
  EXPECT_EQ(DsMap_Get(seen[0].second), nullptr);
  transfer->m_status = ASYNC_STATUS_FINISHED;
  // The finishing pass adds just the 63 entry, with no last progress event before it. The silent
  // record is still in progress and becomes the head of the list.
  Event_DoAsync();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].first, 63);
  EXPECT_EQ(Async_ListHead(), silent);
}

}  // namespace
