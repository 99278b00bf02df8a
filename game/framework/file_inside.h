// Whether a file named from outside (a mod's sprite, a user level's lists
// and images) lies inside the folder it belongs to once every link on the
// way is followed: a link inside the folder may point anywhere.
#pragma once

#include <string>

namespace game {

enum class Placement {
  Missing,  // the path names nothing (a dangling link included)
  Inside,   // strictly below the folder, links followed
  Outside,  // elsewhere, or the folder itself cannot be resolved
};

// Where the path lies relative to the folder, each with every link followed;
// the path's resolved form in *resolved when it is Inside.
Placement ResolveInside(const std::string& folder, const std::string& path, std::string* resolved = nullptr);

}  // namespace game
