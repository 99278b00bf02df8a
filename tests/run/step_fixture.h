// Helpers of the game-loop tests: writer-built images whose object events,
// timeline moments and creation codes run native bodies (code-entry rows
// 0..kRows-1). Every row logs "<row>" with the event it ran for and then
// runs the test's action for that row, if any. The fixture keeps the loader,
// the game-loop globals and the instances clean around every test.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/game_link.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "data/game_data_fixtures.h"
#include "data/object.h"
#include "data/prepare_game.h"
#include "data/room.h"
#include "run/event_dispatch.h"
#include "run/game_step.h"
#include "run/io_main.h"
#include "run/room_run.h"
#include "run/step_events.h"
#include "support/runner_reports.h"

constexpr int kRows = 64;

// One entry of the event log.
struct LoggedEvent {
  int row;
  int32_t self;   // instance id, -1 for none
  int32_t type;   // the current event at the time
  int32_t number;
  int32_t object;
};

class StepTest : public LoaderTest {
 protected:
  using Action = std::function<void(CInstance* self, CInstance* other)>;

  void SetUp() override;
  void TearDown() override;

  // Loads an image of general information (layer format as asked), the
  // chunks the test adds and the strings; objects, timelines and scripts
  // are prepared as start-up does and the object lists are rebuilt.
  bool Load(const std::function<void(gamedata::Writer&)>& add, gamedata::Format format = {});

  // An object with events: {type, number, row}.
  struct EventSpec {
    int type;
    int number;
    int row;
  };
  static gamedata::Object MakeObject(const std::string& name, std::vector<EventSpec> events, int parent = -100,
                                     bool persistent = false, int depth = 0);

  // The test's action for a row.
  void On(int row, Action action) { s_actions[row] = std::move(action); }

  // The rows run so far, as "row" or "row@id".
  std::vector<int> Rows() const;
  std::vector<std::string> RowsWithIds() const;
  void ClearLog() { s_log.clear(); }

  std::vector<int32_t> roomOrder;    // the room order Load writes
  test_support::RunnerReports runner;
  test_support::ShownTexts& errors = runner.errors;  // Error_Show texts, "fatal: " first when it ends the game

 public:
  static inline std::vector<LoggedEvent> s_log;
  static inline Action s_actions[kRows];

 private:
  SCodeEntry m_rows[kRows];
  SGameLink m_link{};
  std::unique_ptr<ExactBytes> m_image;
};

// A run-time room made without a room resource, for the tests that need
// none. Made current while it lives; frees
// every instance it holds at the end.
class TestRoom {
 public:
  TestRoom();
  ~TestRoom();
  // A new instance (next id from 100001) linked into the lists and the id
  // hash, with its pre-create and create events performed, as a script's
  // instance_create does.
  CInstance* Create(int32_t object, float x = 0.0f, float y = 0.0f);
  CRoom room;
  CInstanceList& active = room.m_active;
  CInstanceList& deactivated = room.m_deactivated;
};
