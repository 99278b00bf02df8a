// gamedata-sample OUT: writes the sample game-data image that the runner
// starts on until the game's own data exists: general information (a
// 640 x 360 window named "vdrunner sample"), one object and one room with an
// instance of it, first in the room order. The room's creation code is an
// empty body, so a "-headless" run ends once the room has been entered.
#include <cstdio>
#include <vector>

#include "gamedata/writer.h"
#include "vmasm/vmasm.h"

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
  info.room_order = {0};
  w.AddGen8(info);
  gamedata::Object logger;
  logger.name = "obj_logger";
  w.AddObjt({logger});
  gamedata::Room room;
  room.name = "rm_sample";
  room.width = 640;
  room.height = 360;
  room.speed = 60;
  gamedata::RoomInstance placed;
  placed.x = 320;
  placed.y = 180;
  placed.object = 0;
  placed.id = 100001;
  room.instances.push_back(placed);
  vmasm::Assembler assembler(w);
  const vmasm::AssembleResult creation = assembler.Assemble("exit.i\n", "vdl_Room_rm_sample_Create");
  if (!creation.ok()) {
    std::fprintf(stderr, "gamedata-sample: %s\n", creation.ErrorText().c_str());
    return 1;
  }
  room.creation_code = creation.code_index;
  w.AddRoom({room});
  assembler.Finish();
  w.AddStrg();
  const std::vector<uint8_t> image = w.Build();
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(image.data(), 1, image.size(), out) != image.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "gamedata-sample: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
