// Packing the game's data image from the manifest, the rendered art (the
// texture pages and atlas.json of tools/art/render.py), the level grids and
// the shader sources.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "gamedata/manifest.h"

namespace gamedata {

class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PackInputs {
  std::string content;  // the content folder (levels, shaders)
  std::string art;      // the rendered art folder (atlas.json, page<N>.png)
  // Texture pages replaced by a one-pixel picture: a small image of the
  // same records for the fuzz corpus.
  bool tiny_pages = false;
};

// The image; throws ManifestError, LevelError or PackError naming the fault.
std::vector<uint8_t> Pack_Image(const Manifest& manifest, const Numbering& numbering, const PackInputs& inputs);

}  // namespace gamedata
