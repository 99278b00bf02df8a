// Helpers of the input-mapping tests: the game's scripts called by their
// code-entry rows from inside a run of the real image, a manager object in
// its first state, playback files of keyboard and mouse states, and the
// debug lines the scripts print.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "core/console.h"
#include "game_constants.h"
#include "input/ex_input.h"
#include "run/io_main.h"
#include "support/console_capture.h"
#include "support/game_run.h"

namespace input_test {

using ex_input::Val;

// The instance the tests call the scripts from: the room's controller.
CInstance* Self();
// A script by its code index, with the values.
Val Script(int32_t code, std::initializer_list<Val> args);
double Number(int32_t code, std::initializer_list<Val> args);
inline Val S(const char* text) { return Val(text); }
inline Val N(double number) { return Val(number); }
// The marker of a missing binding.
inline Val Unbound() { return Val(ex_input::kUnbound); }

// One manager, its variables as its create event leaves them (a started
// extension from earlier steps is reset).
CInstance* FreshManager();
CInstance* Manager();
// The manager's input table cell and size.
Val TableCell(int32_t x, int32_t y);
int32_t TableHeight();
// A vibration-table cell of the manager.
double PadCell(int32_t column, int32_t row);

// Committed keyboard and mouse states, one per step from the first, as a
// playback file in the run's game folder; the command-line words.
struct Keys {
  std::vector<SIOCommitted> steps;
  SIOCommitted& At(size_t step);  // 1-based; grows the list
  void Hold(size_t step, int32_t key, bool pressed = false);
  void Release(size_t step, int32_t key);
  void HoldMouse(size_t step);
};
std::vector<std::string> PlaybackArguments(test_support::GameRun& run, const Keys& keys);
// An options file that starts the game in a window of the game picture's
// size (without one the controller starts in full screen), so that pointer
// positions are window positions.
void StartWindowed(test_support::GameRun& run);

// os_get_info answering a new map whose "DEVICE" entry is FakeDevice.
extern const char* FakeDevice;
void FakeDeviceInfo(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);

// The debug output while it lives (show_debug_message's lines).
class DebugLines {
 public:
  DebugLines();
  ~DebugLines();
  DebugLines(const DebugLines&) = delete;
  DebugLines& operator=(const DebugLines&) = delete;
  const std::vector<std::string>& lines() const { return console_.lines; }
  // The lines without their line ends.
  std::vector<std::string> Text() const;
  void Clear() { console_.lines.clear(); }

 private:
  test_support::LineConsole console_;
  tagIConsole* previous_;
};

}  // namespace input_test
