// gamedata-sample OUT: writes the sample game-data image that the runner
// starts on until the game's own data exists: general information (a
// 640 x 360 window named "vdrunner sample") and one object.
#include <cstdio>
#include <vector>

#include "gamedata/writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gamedata-sample OUT\n");
    return 2;
  }
  gamedata::Writer w;
  gamedata::GeneralInfo info;
  info.game_name = "vdrunner-sample";
  info.display_name = "vdrunner sample";
  info.window_width = 640;
  info.window_height = 360;
  w.AddGen8(info);
  gamedata::Object logger;
  logger.name = "obj_logger";
  w.AddObjt({logger});
  w.AddStrg();
  const std::vector<uint8_t> image = w.Build();
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(image.data(), 1, image.size(), out) != image.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "gamedata-sample: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
