// Writes user-level folders for the game's test mode: the info file, a
// room's tile list and an object layout's object list, under the run's
// levels folder in the save area, and the command-line words that start
// test mode on a level ("test", the folder, the room, the layout).
//
//   LevelWriter level(run, "meadow");
//   level.Room(0, 427, 240, {"bgr_grass"});
//   level.Tiles(0, {{"0", 0, 224, 0, 16, 8}, {"fv_solid", 16, 224, 0, 16, 8}});
//   level.Objects(0, 0, {{"obj_player", 96, 96}, {"obj_qblock", 64, 160, {"2"}}});
//   options.arguments = level.TestMode(0, 0);
//
// Tilesets named in a layout are looked up among the PNG files of the
// levels folder ("bgr_" + the file name); a tile whose tileset has no image
// is not drawn, but its walls are built.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/game_run.h"

namespace test_support {

// One record of a tile list: the tileset field (a name, or digits that pick
// an entry of the layout's tileset names), the place, the source cell in
// the tileset and the layer depth (8 solid, 10 pipes, 12 decoration, 15
// semisolid, 18 background).
struct LevelTileRecord {
  std::string tileset;
  double x, y, left, top, depth;
};

// One record of an object list: the object's name and place, then any
// further lines the object reads (an item block's contents).
struct LevelObjectRecord {
  std::string object;
  double x, y;
  std::vector<std::string> extra;
};

class LevelWriter {
 public:
  LevelWriter(GameRun& run, std::string level);

  // The room's size, its number of object layouts and the tileset names
  // of each layout (the same names for every layout unless Layout is
  // called).
  void Room(int32_t room, double width, double height, const std::vector<std::string>& tilesets = {},
            int32_t layouts = 1);
  void Layout(int32_t room, int32_t layout, const std::vector<std::string>& tilesets);
  void Tiles(int32_t room, const std::vector<LevelTileRecord>& tiles);
  void Objects(int32_t room, int32_t layout, const std::vector<LevelObjectRecord>& objects);

  // The files' texts, as written.
  std::string InfoText() const;
  static std::string TileText(const std::vector<LevelTileRecord>& tiles);
  static std::string ObjectText(const std::vector<LevelObjectRecord>& objects);

  // The words after the program's path that start the game in test mode on
  // this level.
  std::vector<std::string> TestMode(int32_t room, int32_t layout) const;
  // The folder the level's files are written to.
  std::string Folder() const;

 private:
  struct RoomInfo {
    double width = 400, height = 400;
    int32_t layouts = 1;
    std::map<int32_t, std::vector<std::string>> tilesets;
  };
  void WriteInfo();
  void WriteFile(const std::string& name, const std::string& text);

  GameRun& run_;
  std::string level_;
  std::map<int32_t, RoomInfo> rooms_;
};

}  // namespace test_support
