#include "support/game_run.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "core/instance_lists.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "data/game_data.h"
#include "data/image_decode.h"
#include "framework/framework.h"
#include "framework/game_link.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "program/program.h"
#include "render/display.h"
#include "run/game_step.h"
#include "run/main_loop.h"
#include "run/main_window.h"
#include "run/room_run.h"
#include "run/runner.h"
#include "run/runner_error.h"
#include "run/step_seam.h"
#include "storage/load_save.h"
#include "render/surfaces.h"
#include "render/textures.h"
#include "support/frame_gate_device.h"
#include "support/null_device.h"
#include "support/runner_reset.h"

namespace test_support {

namespace {

GameRun* s_run = nullptr;
GameRun::Options* s_options = nullptr;
int32_t* s_steps = nullptr;

void MakeFolders(const std::string& path) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    mkdir(path.substr(0, at).c_str(), 0755);
}

// The gate of a run whose options choose the frames drawn, over the device
// the backend made.
FrameGateDevice* s_gate = nullptr;
gfx::Device* (*s_ungatedDevice)(gui::Window*, const gfx::PresentParameters&, const char**) = nullptr;

gfx::Texture* ApplicationSurfaceTexture() {
  const int32_t id = static_cast<int32_t>(g_GameDefaults.appSurfaceId);
  const SDeviceTexture* t = Surface_Exists(id) ? Texture_GetDeviceTexture(Surface_GetTexture(id)) : nullptr;
  return t != nullptr ? t->texture : nullptr;
}

gfx::Device* GatedDevice(gui::Window* window, const gfx::PresentParameters& params, const char** error) {
  gfx::Device* inner = s_ungatedDevice(window, params, error);
  if (inner == nullptr) return nullptr;
  s_gate = new FrameGateDevice(inner, &ApplicationSurfaceTexture);  // open until the first step has ended
  return s_gate;
}

void Step() {
  Run_GameStep();
  ++*s_steps;
  if (s_options->after_step) s_options->after_step(*s_steps);
  if (s_gate != nullptr) s_gate->SetOpen(s_options->drawn(*s_steps + 1));
  if (*s_steps >= s_options->steps) Run_SetRoomRequest(ROOM_REQUEST_QUIT);
}

// The controller's step counter starts at 0 in its room start; until the
// controller's events are written, every run starts it there, so that the
// objects animated by it (the blocks) can be run.
void StartStepCounter() {
  SValue* frames = g_GlobalObject != nullptr ? g_GlobalObject->GetSlot(game::gv::frames) : nullptr;
  if (frames == nullptr || (frames->kind & 0xffffff) != VALUE_UNSET) return;
  frames->kind = VALUE_REAL;
  frames->flags = 0;
  frames->real = 0.0;
}

// The image of the run: the one the program carries, or the same records
// with one-pixel texture pages (the build writes it beside the game), read
// once in the process.
const std::string& TinyPagesImage() {
  static const std::string image = [] {
    std::ifstream in(VD_GAME_BUILD_DIR "/data_seed.win", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return image;
}
bool s_tinyPages = false;

void FillLink(SGameLink* link) {
  GameLink_FillForPass(link);
  if (link->image == nullptr || !s_tinyPages) return;
  link->image = reinterpret_cast<const uint8_t*>(TinyPagesImage().data());
  link->imageSize = static_cast<uint32_t>(TinyPagesImage().size());
}

// The running test's full name ("Suite.Name"), "" outside a test.
std::string CurrentTestName() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "";
}

// A run on the small pages draws nothing: a read of pixels fails the test.
bool RefuseReadBack() {
  ADD_FAILURE() << "pixels were read back in a run that draws from one-pixel texture pages: the test looks at "
                   "pictures, and its name ("
                << CurrentTestName() << ") belongs in VD_GAME_PICTURE_TESTS (tests/game/CMakeLists.txt)";
  return false;
}

// The runs on the small pages draw with a device that draws nothing, in a
// main window without an OpenGL context: no GL library is loaded for them.
gfx::Device* NullDeviceFor(gui::Window*, const gfx::PresentParameters& params, const char**) {
  return new NullDevice(params, &RefuseReadBack);
}
const SGraphicsBackend kDrawsNothing = {[](gui::Window*, const char**) { return true; }, &NullDeviceFor,
                                        &NullDevice::RendererName, &NullDevice::VendorName, &NullDevice::VersionText};

// Whether the running test draws from one-pixel texture pages, with a
// device that draws nothing: CTest names, in VD_FULL_PAGE_TESTS, the tests
// that look at pictures (every other game test then draws from the small
// pages); without it (a program started by hand) every test draws from the
// full pages. A run in a real window is looked at too.
bool UseTinyPages(const GameRun::Options& options) {
  const char* full = std::getenv("VD_FULL_PAGE_TESTS");
  if (full == nullptr || !options.display.empty()) return false;
  const std::string name = CurrentTestName();
  if (name.empty()) return false;
  std::istringstream names(full);
  for (std::string listed; std::getline(names, listed, ':');)
    if (listed == name) return false;
  return true;
}

void StartFirstRoom() {
  StartStepCounter();
  if (!Run_StartFirstRoom()) {
    if (g_Runner.exitCode == 0) g_Runner.exitCode = 1;
    Run_SetRoomRequest(ROOM_REQUEST_QUIT);
    return;
  }
  if (s_options->room >= 0) SwitchRoom(s_options->room);
  if (s_options->room_started) s_options->room_started();
}

}  // namespace

GameRun::GameRun() {
  game_folder_ = dir_.File("game");
  save_area_ = dir_.File("save");
  mkdir(game_folder_.c_str(), 0755);
  mkdir(save_area_.c_str(), 0755);
  WriteGameFile("options.ini", kSmallPort);
}

GameRun::~GameRun() = default;

void GameRun::RemoveGameFile(const std::string& relative) { std::remove((game_folder_ + "/" + relative).c_str()); }

void GameRun::WriteGameFile(const std::string& relative, const std::string& bytes) {
  const std::string path = game_folder_ + "/" + relative;
  MakeFolders(path);
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

int GameRun::Run(const Options& options) {
  options_ = options;
  steps_run_ = 0;
  s_run = this;
  s_options = &options_;
  s_steps = &steps_run_;
  const char* shownOn = std::getenv("DISPLAY");
  const bool hadDisplay = shownOn != nullptr;
  const std::string formerDisplay = hadDisplay ? shownOn : "";
  setenv("SDL_VIDEODRIVER", options.display.empty() ? "offscreen" : "x11", 1);
  if (!options.display.empty()) setenv("DISPLAY", options.display.c_str(), 1);
  setenv("XDG_DATA_HOME", save_area_.c_str(), 1);
  // The save area is worked out once per process: this run's is its own.
  Runner_ResetSavePrePend();
  // Every run loads the same texture pages: decoded once in the process.
  PNG_KeepDecodedImages(true);
  MemoryManager::Init();
  RunnerError_Install();
  // The game runs with the program's subsystems, as the game executable does.
  Program_InstallSubsystems();

  // The further words come first after the program's path, where a player
  // gives them (test mode reads its words from there).
  command_line_ = "game";
  for (const std::string& word : options.arguments) command_line_ += " " + word;
  command_line_ += " -headless";
  s_tinyPages = UseTinyPages(options);
  if (s_tinyPages && TinyPagesImage().empty()) ADD_FAILURE() << VD_GAME_BUILD_DIR "/data_seed.win cannot be read";
  if (options.from_file) {
    const std::string image = s_tinyPages ? TinyPagesImage()
                                          : std::string(reinterpret_cast<const char*>(GameLink_Image()),
                                                        GameLink_ImageSize());
    WriteGameFile("data.win", image);
    command_line_ += " -game " + game_folder_ + "/data.win";
  }

  g_GameDataHooks.fillLink = &FillLink;
  const SGraphicsBackend backend = g_GraphicsBackend;
  if (s_tinyPages) {
    g_GraphicsBackend = kDrawsNothing;
    g_MainWindowOpenGL = false;
  } else if (options.drawn) {
    s_ungatedDevice = g_GraphicsBackend.createDevice;
    g_GraphicsBackend.createDevice = &GatedDevice;
  }
  Runner_SetGameDirectory(game_folder_.c_str());
  g_RunStepServices.Run_GameStep = &Step;
  g_RunStepServices.Run_StartFirstRoom = &StartFirstRoom;
  const bool wait = g_FrameWaitEnabled;
  g_FrameWaitEnabled = false;
  g_Runner.commandLine = static_cast<char*>(VD_MALLOC(command_line_.size() + 1));
  std::memcpy(g_Runner.commandLine, command_line_.c_str(), command_line_.size() + 1);
  Runner_RunPass();
  const int code = g_Runner.exitCode;

  g_FrameWaitEnabled = wait;
  g_GameDataHooks.fillLink = nullptr;
  g_GraphicsBackend = backend;
  s_gate = nullptr;
  s_ungatedDevice = nullptr;
  g_MainWindowOpenGL = true;
  s_tinyPages = false;
  ResetRunnerState();
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("XDG_DATA_HOME");
  if (!options.display.empty()) {
    if (hadDisplay) setenv("DISPLAY", formerDisplay.c_str(), 1);
    else unsetenv("DISPLAY");
  }
  s_run = nullptr;
  s_options = nullptr;
  s_steps = nullptr;
  return code;
}

bool GameRun::DrawingLeftOut() { return s_gate != nullptr && s_gate->LeavesOut(); }

SValue* GameRun::Global(int32_t slot) { return g_GlobalObject->GetSlot(slot); }

std::vector<CInstance*> GameRun::Instances(int32_t object) {
  std::vector<CInstance*> found;
  for (CInstance* i = Run_ActiveList()->first; i != nullptr; i = i->m_next)
    if (i->object_index == object && i->m_marked == 0) found.push_back(i);
  return found;
}

double GameRun::Real(const SValue* value) {
  if (value == nullptr || (value->kind & 0xffffff) != VALUE_REAL) return std::nan("");
  return value->real;
}

}  // namespace test_support
