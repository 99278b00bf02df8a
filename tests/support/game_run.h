// The game-run fixture: the real game image, with the program's tables of
// compiled code, run in-process as one pass of the program on SDL's
// offscreen driver ("-headless"), without the frame wait.
//
// Every run has its own temporary save area ($XDG_DATA_HOME) and game folder
// (the folder of the game's own files, where the levels folder of user
// levels lies); the test writes files there before the run. A run starts in
// the room order's first room, and changes to a chosen room once that room
// has started; it runs a given number of game steps and ends, calling the
// test back after each step, when the variables can be read.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/instance.h"
#include "core/value.h"
#include "support/temp_dir.h"

namespace test_support {

class GameRun {
 public:
  struct Options {
    int32_t room = -1;                   // the room to change to, -1: stay
    std::vector<std::string> arguments;  // command-line words after the program ("test", a level folder, a room, a layout)
    int32_t steps = 1;                   // game steps before the program ends
    bool from_file = false;              // the image written into the game folder and named with "-game"
    std::function<void(int32_t step)> after_step;  // step counts from 1
    std::function<void()> room_started;             // the chosen room has started, before step 1
    std::string display;  // an X display (":N") to run in a real window there, else SDL's offscreen driver
    // Whether the frame of a step (counted from 2) is drawn in full, asked
    // once the step before has ended (step 1 is drawn). In the other steps
    // the drawing into the back buffer and the application surface is left
    // out (support/frame_gate_device.h), which spares a run on the GL
    // device the rasterising of frames the test does not look at; a test
    // that uses pixels of a frame left out fails. Empty: every frame.
    std::function<bool(int32_t step)> drawn;
  };

  GameRun();
  ~GameRun();
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;

  const std::string& GameFolder() const { return game_folder_; }
  const std::string& SaveArea() const { return save_area_; }
  // Writes a file below the game folder, making the folders on the way.
  void WriteGameFile(const std::string& relative, const std::string& bytes);
  void RemoveGameFile(const std::string& relative);

  // The options file every run starts with: full screen without vertical
  // sync, as with no file (so no window resize during the run, which would
  // reset the device and free every surface), and a port of 240 lines, the
  // view's own size, so that the room is drawn into a 416 x 240 surface and
  // not one of the screen's height. A test of the display options writes
  // its own file over it or removes it.
  static constexpr const char* kSmallPort = "[Display]\nScreenSize=4\nVSync=0\nResolution=240\n";

  // One pass of the program; returns its exit code. Everything the pass
  // left is put back afterwards, except what the test reads in after_step.
  int Run(const Options& options);
  int32_t StepsRun() const { return steps_run_; }
  const std::string& CommandLine() const { return command_line_; }

  // Whether a draw into the current drawing target is left out now (in a
  // step whose frame Options::drawn does not draw in full), for a test that
  // spares the work feeding such draws.
  static bool DrawingLeftOut();

  // Readers for after_step.
  static SValue* Global(int32_t slot);
  static std::vector<CInstance*> Instances(int32_t object);  // active instances of exactly that object
  static double Real(const SValue* value);                    // a number value, NaN for any other kind

 private:
  TempDir dir_;
  std::string game_folder_, save_area_, command_line_;
  Options options_;
  int32_t steps_run_ = 0;
};

}  // namespace test_support
