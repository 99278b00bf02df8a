/*
 * Calls the game's scripts by code index from inside a run and turns their answers into values a
 * test can compare. Script is the common path: it picks a calling instance through Self and runs
 * the row's function; Number and FreshManager build on it. The cell readers go through the
 * manager's own variables, so a manager has to exist first. Keys collects input states that
 * PlaybackArguments writes out for a run, which must happen before that run starts.
 */
#include "game/input_support.h"

#include <cstdio>
#include <cstring>

#include "core/instance_lists.h"
#include "core/variables.h"
#include "framework/framework.h"
#include "game_entries.h"
#include "run/io_record.h"
#include "run/room_run.h"
#include "storage/ds_functions.h"

namespace input_test {

using test_support::GameRun;

// Falls back in order: the persistent object, the manager, then the first active instance, so
// scripts can be called before a manager exists.
CInstance* Self() {
  for (int32_t object : {game::obj::obj_persistent, game::obj::obj_ex_input}) {
    const std::vector<CInstance*> found = GameRun::Instances(object);
    if (!found.empty()) return found.front();
  }
  return Run_ActiveList()->first;
}

Val Script(int32_t code, std::initializer_list<Val> args) {
  std::vector<SValue*> values;
  for (const Val& v : args) values.push_back(const_cast<SValue*>(v.get()));
  Val result(0.0);
  CInstance* self = Self();
  const SCodeEntry* row = &g_GameCodeEntries[code];
  // A row without a function is skipped and the result keeps its initial 0, which a caller cannot
  // tell from a script that answered 0.
  if (row->function != nullptr)
    CodeEntry_AsScript(row)(self, self, result.get(), static_cast<int>(values.size()), values.data());
  return result;
}

double Number(int32_t code, std::initializer_list<Val> args) { return ex_input::Num(Script(code, args)); }

CInstance* Manager() {
  const std::vector<CInstance*> found = GameRun::Instances(game::obj::obj_ex_input);
  return found.empty() ? nullptr : found.front();
}

CInstance* FreshManager() {
  if (Manager() == nullptr) Script(game::code::ex_input_initialize, {});
  CInstance* manager = Manager();
  // Runs the create event again on the same instance, also when the manager already existed, so
  // its variables start over without a second manager.
  if (manager != nullptr) vdl_Object_obj_ex_input_Create_0(manager, manager);
  return manager;
}

Val TableCell(int32_t x, int32_t y) {
  const Val table = ex_input::Manager(game::iv::_ex_input_data);
  return ex_input::Cell(table, x, y);
}

int32_t TableHeight() {
  const Val table = ex_input::Manager(game::iv::_ex_input_data);
  CInstance* self = Self();
  return static_cast<int32_t>(ex_input::Num(ex_input::Fn({self, self}, game::fn::ds_grid_height, {table})));
}

double PadCell(int32_t column, int32_t row) {
  const Val grid = ex_input::Manager(game::iv::_ex_input_gamepad_data);
  return ex_input::Num(ex_input::Cell(grid, column, row));
}

// Steps count from 1; 0 would index before the list. Growing fills the gap with empty states and
// may move the list, so a returned reference should not be kept across calls.
SIOCommitted& Keys::At(size_t step) {
  if (steps.size() < step) steps.resize(step, SIOCommitted{});
  return steps[step - 1];
}

void Keys::Hold(size_t step, int32_t key, bool pressed) {
  At(step).keyDown[key] = 1;
  if (pressed) At(step).keyPressed[key] = 1;
}

void Keys::Release(size_t step, int32_t key) { At(step).keyReleased[key] = 1; }

void Keys::HoldMouse(size_t step) {
  At(step).mouseDown[0] = 1;
  At(step).button[0] = 1;
}

// Records have a fixed size and no header: the first is step 1, and a step without input still
// needs its record.
std::vector<std::string> PlaybackArguments(GameRun& run, const Keys& keys) {
  std::string bytes;
  std::vector<uint8_t> record(IO_RECORD_SIZE);
  for (const SIOCommitted& state : keys.steps) {
    IO_RecordEncode(state, record.data());
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  run.WriteGameFile("keys.rec", bytes);
  return {"-playback", run.GameFolder() + "/keys.rec"};
}

void StartWindowed(GameRun& run) { run.WriteGameFile("options.ini", "[Display]\nScreenSize=1\n"); }

const char* FakeDevice = "pixel";

void FakeDeviceInfo(SValue* result, CInstance* self, CInstance*, int, SValue*) {
  const Val map = ex_input::FnNamed({self, self}, "ds_map_create", {});
  ex_input::FnNamed({self, self}, "ds_map_add", {map, Val("DEVICE"), Val(FakeDevice)});
  ex_input::Assign(result, map);
}

// The former console is remembered before the swap and restored at the end, so nested objects must
// end in reverse order.
DebugLines::DebugLines() : previous_(g_DebugConsole) { g_DebugConsole = &console_; }
DebugLines::~DebugLines() { g_DebugConsole = previous_; }

std::vector<std::string> DebugLines::Text() const {
  std::vector<std::string> out;
  for (std::string line : console_.lines) {
    while (!line.empty() && line.back() == '\n') line.pop_back();
    out.push_back(line);
  }
  return out;
}

}  // namespace input_test
