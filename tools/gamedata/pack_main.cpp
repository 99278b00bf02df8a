// gamedata-pack MANIFEST CONTENT ART OUT [--tiny-pages]: writes the game's
// data image from the manifest, the content folder (level grids, shader
// sources) and the rendered art (atlas.json and its texture pages).
#include <cstdio>
#include <string>

#include "gamedata/level.h"
#include "gamedata/pack.h"
#include "gamedata/writer.h"

int main(int argc, char** argv) {
  if (argc != 5 && !(argc == 6 && std::string(argv[5]) == "--tiny-pages")) {
    std::fprintf(stderr, "usage: gamedata-pack MANIFEST CONTENT ART OUT [--tiny-pages]\n");
    return 2;
  }
  try {
    const gamedata::Manifest m = gamedata::Manifest_Load(argv[1]);
    const gamedata::Numbering n = gamedata::Manifest_Number(m);
    const std::vector<uint8_t> image = gamedata::Pack_Image(m, n, {argv[2], argv[3], argc == 6});
    const std::string out = argv[4];
    const std::string temporary = out + ".part";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr || std::fwrite(image.data(), 1, image.size(), f) != image.size() || std::fclose(f) != 0 ||
        std::rename(temporary.c_str(), out.c_str()) != 0) {
      std::fprintf(stderr, "gamedata-pack: cannot write %s\n", out.c_str());
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "gamedata-pack: %s\n", error.what());
    return 1;
  }
  return 0;
}
