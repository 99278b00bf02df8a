// Small rooms of game objects for the tests of the game's objects, run in
// the real image: the controller, the hero and its spin attack are held
// still (the hero stays where the test puts it), the test places what it
// needs at the end of the first step and reads the instances after each
// further step. Link object_scene.cpp with game_run.cpp and temp_dir.cpp.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/code.h"
#include "core/instance.h"
#include "support/game_run.h"

namespace test_support {

// Every event row of the named objects does nothing while this lives.
class StillObjects {
 public:
  explicit StillObjects(const std::vector<std::string>& objects);
  ~StillObjects();
  StillObjects(const StillObjects&) = delete;
  StillObjects& operator=(const StillObjects&) = delete;

 private:
  std::vector<std::pair<SCodeEntry*, CodeEventFunction>> kept_;
};

// A new instance (its Create has run); sprite >= 0 replaces the object's
// sprite.
CInstance* Place(double x, double y, int32_t object, int32_t sprite = -1);
// The live hero at (x, y) with the small mask (its box x - 5 .. x + 4 and
// y + 6 .. y + 15), no alarm running and the motion state given.
CInstance* PlaceHero(double x, double y, double state = 0);
// The instance of the id exists and is not being destroyed.
bool Alive(int32_t id);
// An instance's game variable as a number, and a write of one.
double VarOf(CInstance* instance, int32_t slot);
void SetVarOf(CInstance* instance, int32_t slot, double value);

using SceneRows = std::vector<std::pair<const char*, CodeEventFunction>>;

struct SceneOptions {
  SceneRows rows;                   // code rows replaced for the run (stand-ins)
  std::vector<std::string> sounds;  // game sounds written beside the image, which then runs from there
  bool controller_start = false;    // the held controller's start done: epsilon, sounds, `frames`, `coins`, `jadegem` 0
  GameRun* run = nullptr;           // the run to use, else one of its own
};

// Runs the first room for steps further steps after the first: setup builds
// the scene at the end of step 1, each is called after every further step
// with its number counted from 1.
void PlayScene(int32_t steps, const std::function<void()>& setup, const std::function<void(int32_t)>& each,
               const SceneOptions& options = {});

}  // namespace test_support
