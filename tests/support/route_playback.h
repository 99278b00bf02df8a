// Recorded playthroughs kept as readable routes, and the runner's playback
// file made from them.
//
// A route is text, one run of steps per line:
//
//   # the first pit
//   136                  nothing held for 136 steps
//   40 right run         right and run held for 40 steps
//   18 right run jump
//
// Each line is a step count and the keys held through those steps, by the
// names of the game's default bindings (left, right, up, down, jump, run,
// start, select) or as a key code ("k90"); "#" starts a comment. A key is
// pressed on the first step it is held after a step it was not, and
// released on the first step after its last.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/io_main.h"

namespace test_support {

class RouteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The key code of a name ("right", "k90"); -1 for an unknown name.
int32_t Route_KeyCode(const std::string& name);

// The committed keyboard state of every step of the route, from step 1;
// `where` names the route in errors.
std::vector<SIOCommitted> Route_Steps(const std::string& text, const std::string& where);

// Reads a route file.
std::string Route_Read(const std::string& path);

// The playback file's bytes: one record per step.
std::string Route_PlaybackBytes(const std::vector<SIOCommitted>& steps);

}  // namespace test_support
