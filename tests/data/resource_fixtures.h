// Helpers of the resource-table tests: the loader state of LoaderTest with
// the resource modules registered, a compiled-code link whose rows record
// their calls, the runner's message box and error display read back, and
// images built by the writer with general information and strings around the
// chunks a test adds.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/game_link.h"
#include "core/instance_link.h"
#include "core/value.h"
#include "core/vm/vm_exec.h"
#include "data/game_data_fixtures.h"
#include "data/object.h"
#include "data/prepare_game.h"
#include "support/runner_reports.h"

// One call of a code-entry row: its code index, (self, other) and, for a
// script row, the argument count and the arguments as numbers.
struct CodeCall {
  int code;
  CInstance* self;
  CInstance* other;
  int argc;
  std::vector<double> args;
  bool relative;  // the actions' relative flag during the call
  int32_t currentArguments = -1;  // a script's: the interpreter's current argument count
};

inline std::vector<CodeCall>& CodeCalls() {
  static std::vector<CodeCall> calls;
  return calls;
}

template <int N>
void EventBody(CInstance* self, CInstance* other) {
  CodeCalls().push_back({N, self, other, -1, {}, g_ActionRelative});
}

// Records the arguments and answers N as a number.
template <int N>
SValue* ScriptBody(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  std::vector<double> values;
  for (int i = 0; i < argc; ++i) values.push_back(Value_Kind(args[i]) == VALUE_REAL ? args[i]->real : -1.0);
  CodeCalls().push_back({N, self, other, argc, values, g_ActionRelative, g_VMArgumentCount});
  if (result != nullptr) {
    Value_Free(result);
    result->real = N;
    result->flags = 0;
    result->kind = VALUE_REAL;
  }
  return result;
}

// Rows 0-7 are event bodies, 8-11 script bodies.
constexpr int kEventRows = 8;
constexpr int kCodeRows = 12;

class ResourceTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    GameResources_Init();
    CodeCalls().clear();
    messages.clear();
    errors.clear();
    const CodeEventFunction events[kEventRows] = {&EventBody<0>, &EventBody<1>, &EventBody<2>, &EventBody<3>,
                                                  &EventBody<4>, &EventBody<5>, &EventBody<6>, &EventBody<7>};
    const CodeScriptFunction scripts[kCodeRows - kEventRows] = {&ScriptBody<8>, &ScriptBody<9>, &ScriptBody<10>,
                                                                &ScriptBody<11>};
    for (int i = 0; i < kCodeRows; ++i) {
      m_rows[i] = SCodeEntry{"row", i < kEventRows ? events[i] : CodeEntry_FromScript(scripts[i - kEventRows])};
    }
    m_link = SGameLink{};
    m_link.codeCount = kCodeRows;
    m_link.codeEntries = m_rows;
    g_GameLink = &m_link;
  }
  void TearDown() override {
    g_GameLink = nullptr;
    LoaderTest::TearDown();
  }

  // An image of general information (the format's version), the chunks the
  // test adds and the strings; loaded through the start-up pass and the walk.
  bool Load(const std::function<void(gamedata::Writer&)>& add, gamedata::Format format = {}) {
    return LoadImage(Build(add, format));
  }
  // The same image, built but not loaded; it lives until the next build.
  ExactBytes& Build(const std::function<void(gamedata::Writer&)>& add, gamedata::Format format = {},
                    uint32_t infoFlags = 0) {
    gamedata::Writer w(format);
    gamedata::GeneralInfo info;
    if (format.layer_format) info.major = 2;
    info.info_flags = infoFlags;
    w.AddGen8(info);
    add(w);
    w.AddStrg();
    m_image = std::make_unique<ExactBytes>(w.Build());
    return *m_image;
  }

  test_support::RunnerReports runner{"abort: "};
  test_support::ShownTexts& messages = runner.messages;  // message boxes
  test_support::ShownTexts& errors = runner.errors;      // Error_Show texts ("abort: " first when fatal)

 private:
  SCodeEntry m_rows[kCodeRows];
  SGameLink m_link{};
  std::unique_ptr<ExactBytes> m_image;
};
