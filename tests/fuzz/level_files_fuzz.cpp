// Fuzz target: a user level's three files read by the level loader of one
// started game. The input is split at its first two NUL bytes into the info
// file, the tile list and the object list of level "fuzz", which are written
// into the game's save area; then rm_loadedlevel is entered again, whose
// loader reads them. The game runs on a thread of its own for the whole
// process (its every call stays on that thread); each input is one room
// change of it.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "core/value.h"
#include "fuzz_support.h"
#include "game_constants.h"
#include "run/room_run.h"
#include "support/game_run.h"

namespace {

// Never destroyed: the game thread still waits on them when the process
// exits.
std::mutex& s_lock = *new std::mutex;
std::condition_variable& s_wake = *new std::condition_variable;
std::string& s_input = *new std::string;
bool s_pending = false, s_done = false;
test_support::GameRun* s_run = nullptr;

void Write(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = s_run->SaveArea() + "/VozurTobbin/levels/fuzz/" + name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void SetGlobal(int32_t slot, double number) {
  SValue* cell = test_support::GameRun::Global(slot);
  Value_Free(cell);
  *cell = SValue{{number}, 0, VALUE_REAL};
}

void SetGlobalText(int32_t slot, const char* text) {
  SValue* cell = test_support::GameRun::Global(slot);
  Value_Free(cell);
  *cell = SValue{{0.0}, 0, VALUE_REAL};
  Value_SetString(cell, text);
}

// After each step of the game: the last input is done (its room has
// started); the next one is written and its room requested.
void AfterStep(int32_t step) {
  std::unique_lock<std::mutex> hold(s_lock);
  if (step > 1) {
    s_done = true;
    s_wake.notify_all();
  } else {
    // What the controller's start sets for a test-mode start.
    const std::pair<int32_t, double> layers[] = {{game::gv::solid_layer, 8}, {game::gv::pipe_layer, 10},
                                                 {game::gv::deco_layer, 12}, {game::gv::semi_layer, 15},
                                                 {game::gv::back_layer, 18}};
    for (const auto& [slot, depth] : layers) SetGlobal(slot, depth);
    int32_t create = -1;
    if (Function_ResolveName("ds_map_create", &create)) {
      SValue* table = test_support::GameRun::Global(game::gv::tileset_dict);
      Value_Free(table);
      *table = SValue{{0.0}, 0, VALUE_REAL};
      Function_CallByIndex(nullptr, nullptr, table, 0, create, nullptr);
    }
    SetGlobalText(game::gv::level, "fuzz");
    SetGlobalText(game::gv::roomnumber, "0");
    SetGlobalText(game::gv::objlayout, "0");
  }
  s_wake.wait(hold, [] { return s_pending; });
  s_pending = false;
  const size_t first = s_input.find('\0');
  const size_t second = first == std::string::npos ? std::string::npos : s_input.find('\0', first + 1);
  Write("info.ztnfo", s_input.substr(0, first));
  Write("room0.zttls", first == std::string::npos ? "" : s_input.substr(first + 1, second - first - 1));
  Write("room0_0.ztobj", second == std::string::npos ? "" : s_input.substr(second + 1));
  Run_RoomRequest = game::rm::rm_loadedlevel;
}

void RunGame() {
  s_run = new test_support::GameRun();
  test_support::GameRun::Options o;
  o.from_file = true;
  o.steps = INT32_MAX;
  o.after_step = &AfterStep;
  s_run->Run(o);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  std::thread(&RunGame).detach();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 14)) return 0;
  std::unique_lock<std::mutex> hold(s_lock);
  s_input.assign(reinterpret_cast<const char*>(data), size);
  s_pending = true;
  s_done = false;
  s_wake.notify_all();
  s_wake.wait(hold, [] { return s_done; });
  return 0;
}
