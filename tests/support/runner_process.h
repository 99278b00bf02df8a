// Black-box runs of the built runner on game images the test writes.
//
// A test describes a small game with TestGame: code bodies in the bytecode
// assembler's text (syntax in tools/vmasm/vmasm.h), objects with events,
// scripts, and the one room with its placed instances and creation code.
// Run() packs the image with the game-data writer (tools/gamedata), runs
// the runner on it with "-game IMAGE -headless", and gives back its exit
// status and what it printed:
//
//   TestGame game;
//   game.RoomCreationCode(R"(
//     push.s "hello"
//     conv.s.v
//     call.i show_debug_message(argc=1)
//     popz.v
//   )");
//   const RunnerRun run = game.Run();
//   EXPECT_EQ(run.status, 0);
//   EXPECT_EQ(run.output, "hello\n");
//
// What runs: a headless run enters the first room (the placed instances'
// create events, then the room's creation code) and ends with code 0 once
// the creation code has run. "-headless" keeps the consoles off standard
// output, so the game's debug messages (show_debug_message) are read from
// the "-output" file the run is given (`output`), the runner's own log lines
// (error reports "ERROR!!! :: ...", "Total memory used = ...", the start-up
// steps) from its "-debugoutput" file (`log`); standard output and the
// error stream are kept as well. The save area ($XDG_DATA_HOME) lies in the
// run's own temporary folder. A run that has not ended after 120 seconds is
// stopped (status 124).
//
// A test program that uses this defines VD_RUNNER_PATH as the runner's path
// and depends on the runner target, as tests/builtins/CMakeLists.txt does:
//   target_compile_definitions(T PRIVATE VD_RUNNER_PATH="$<TARGET_FILE:runner>")
//   add_dependencies(T runner)
// and links vmasm (with gamedata_writer) and compiles support/temp_dir.cpp;
// without VD_RUNNER_PATH a run fails the test.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gamedata/writer.h"
#include "vmasm/vmasm.h"

struct RunnerRun {
  int status = -1;         // the exit code; -1 when the runner did not exit normally
  std::string output;      // the "-output" file: the game's debug messages
  // The frame statistics the shut-down writes at the end of that file (the
  // dash lines, "minFPS, maxFPS, avgFPS" and the figures), taken out of
  // `output`; "" when the run wrote none.
  std::string frameStatistics;
  std::string log;         // the "-debugoutput" file: the runner's own log
  std::string out;         // standard output
  std::string err;         // the error stream
};

class TestGame {
 public:
  // A game in the given format (major version 2 for the layer format).
  explicit TestGame(gamedata::Format format = {});
  TestGame(const TestGame&) = delete;
  TestGame& operator=(const TestGame&) = delete;

  // The general information written (window size, game name, ...).
  gamedata::GeneralInfo& info() { return m_info; }
  // The one room (its layers, size, ...) and the backgrounds, written as
  // they stand when the image is built.
  gamedata::Room& room() { return m_room; }
  std::vector<std::optional<gamedata::Background>>& backgrounds() { return m_backgrounds; }
  // The sprites (a "SPRT" chunk when there are any).
  std::vector<std::optional<gamedata::Sprite>>& sprites() { return m_sprites; }
  // The shader entries (a "SHDR" chunk when there are any).
  std::vector<std::optional<gamedata::Shader>>& shaders() { return m_shaders; }
  // The extension packages, written after the general information when
  // there are any.
  std::vector<std::optional<gamedata::ExtensionPackage>>& extensions() { return m_extensions; }
  // Resources the test writes itself (sprites, texture pages, fonts, ...),
  // added to the image after the backgrounds.
  void AddChunks(std::function<void(gamedata::Writer&)> add) { m_chunks = std::move(add); }
  // A file copied from `source` into the game's folder as `name` before the
  // run.
  void AddFile(const std::string& name, const std::string& source) { m_files.emplace_back(name, source); }

  // Assembles a body as the next code entry and returns its code index; an
  // error fails the test (with the assembler's lines) and gives -1.
  int32_t Body(std::string_view text, std::string_view name);
  // A script named `name` (its index in the script table is returned).
  int32_t AddScript(const std::string& name, std::string_view text);
  // An object; its index is returned. parent -100 means none.
  int32_t AddObject(const std::string& name, int32_t parent = -100);
  // A handler of the event (type, number) of the object.
  void AddEvent(int32_t object, int32_t type, int32_t number, std::string_view text);
  // An object added before, to set what AddObject leaves at its default
  // (sprite, physics properties, ...).
  gamedata::Object& object(int32_t index) { return m_objects.at(static_cast<size_t>(index)); }
  // An instance of the object placed in the room (ids from 100001 on).
  void PlaceInstance(int32_t object, int32_t x = 0, int32_t y = 0);
  // The room's creation code.
  void RoomCreationCode(std::string_view text);
  // The room gets no creation code (by default it has one that does
  // nothing), so a headless run goes on through its steps until the game
  // ends itself (game_end); meant for tests of what happens in steps.
  void RunSteps() { m_runsSteps = true; }

  // The image. Call once.
  std::vector<uint8_t> Build();
  // Builds the image and writes it as "game.win" into `folder`, with the
  // files added by AddFile beside it; gives the image's path.
  std::string WriteTo(const std::string& folder);
  // Builds the image, writes it to a temporary folder and runs the runner
  // on it with -headless and any further arguments.
  RunnerRun Run(const std::vector<std::string>& arguments = {});

 private:
  gamedata::GeneralInfo m_info;
  gamedata::Writer m_writer;
  vmasm::Assembler m_assembler;
  std::vector<gamedata::Script> m_scripts;
  std::vector<gamedata::Object> m_objects;
  std::vector<std::optional<gamedata::Background>> m_backgrounds;
  std::vector<std::optional<gamedata::Sprite>> m_sprites;
  std::vector<std::optional<gamedata::Shader>> m_shaders;
  std::vector<std::optional<gamedata::ExtensionPackage>> m_extensions;
  std::vector<std::pair<std::string, std::string>> m_files;
  std::function<void(gamedata::Writer&)> m_chunks;
  gamedata::Room m_room;
  bool m_built = false;
  bool m_runsSteps = false;
};

// Runs the runner headless on an image file with further arguments; the
// "-output" and "-debugoutput" files and the save area go into `folder`.
RunnerRun RunRunnerOnImage(const std::string& image, const std::string& folder,
                           const std::vector<std::string>& arguments = {});
