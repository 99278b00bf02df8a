/*
 * Turns descriptions of rooms, tiles and objects into the text files of a user level. Room and
 * Layout collect their data in a map and rewrite the whole info file after each change, while
 * Tiles and Objects each write their own file directly and keep nothing. All paths start at the
 * save area of the GameRun, which is held by reference and must outlive the writer.
 */
#include "support/level_writer.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace test_support {

namespace {

// Numbers as the lists hold them: whole numbers without a fraction.
std::string Number(double value) {
  // The stream's default format gives up to six significant digits: 224.0 becomes "224" and 0.5
  // stays "0.5".
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace

LevelWriter::LevelWriter(GameRun& run, std::string level) : run_(run), level_(std::move(level)) { WriteInfo(); }

std::string LevelWriter::Folder() const { return run_.SaveArea() + "/VozurTobbin/levels/" + level_ + "/"; }

void LevelWriter::Room(int32_t room, double width, double height, const std::vector<std::string>& tilesets,
                       int32_t layouts) {
  RoomInfo& info = rooms_[room];
  info.width = width;
  info.height = height;
  info.layouts = layouts;
  // Replaces the names set by earlier Layout calls for these layouts, so call Layout after Room.
  for (int32_t l = 0; l < layouts; ++l) info.tilesets[l] = tilesets;
  WriteInfo();
}

void LevelWriter::Layout(int32_t room, int32_t layout, const std::vector<std::string>& tilesets) {
  // Leaves the layout count alone; a room not described yet is created with the defaults of
  // RoomInfo.
  rooms_[room].tilesets[layout] = tilesets;
  WriteInfo();
}

std::string LevelWriter::InfoText() const {
  // This is the highest room number and not a count: rooms 0 and 3 give "rooms=3", and room 0
  // alone gives 0, as does an empty level.
  std::string text = "[info]\nrooms=" + std::to_string(rooms_.empty() ? 0 : rooms_.rbegin()->first) + "\n";
  for (const auto& [r, info] : rooms_) {
    const std::string room = "room" + std::to_string(r);
    // objlayouts is likewise the last index, so a room with one layout writes 0.
    text += "[" + room + "]\nw=" + Number(info.width) + "\nh=" + Number(info.height) +
            "\nobjlayouts=" + std::to_string(info.layouts - 1) + "\n";
    for (const auto& [l, names] : info.tilesets) {
      text += "[" + room + "layout" + std::to_string(l) + "]\ntilesize=" + std::to_string(names.size()) + "\n";
      for (size_t k = 0; k < names.size(); ++k) text += "tilename" + std::to_string(k) + "=" + names[k] + "\n";
    }
  }
  return text;
}

std::string LevelWriter::TileText(const std::vector<LevelTileRecord>& tiles) {
  std::string text;
  for (const LevelTileRecord& t : tiles)
    text += t.tileset + "\n" + Number(t.x) + "\n" + Number(t.y) + "\n" + Number(t.left) + "\n" + Number(t.top) +
            "\n" + Number(t.depth) + "\n";
  return text + "end\n";
}

std::string LevelWriter::ObjectText(const std::vector<LevelObjectRecord>& objects) {
  std::string text;
  for (const LevelObjectRecord& o : objects) {
    text += o.object + "\n" + Number(o.x) + "\n" + Number(o.y) + "\n";
    // No count of the extra lines is written: a block at 64, 160 with contents "2" simply takes
    // four lines.
    for (const std::string& line : o.extra) text += line + "\n";
  }
  return text + "end\n";
}

void LevelWriter::Tiles(int32_t room, const std::vector<LevelTileRecord>& tiles) {
  WriteFile("room" + std::to_string(room) + ".zttls", TileText(tiles));
}

void LevelWriter::Objects(int32_t room, int32_t layout, const std::vector<LevelObjectRecord>& objects) {
  // Objects are stored per layout and tiles per room: layout 1 of room 0 goes to "room0_1.ztobj",
  // its tiles to "room0.zttls".
  WriteFile("room" + std::to_string(room) + "_" + std::to_string(layout) + ".ztobj", ObjectText(objects));
}

std::vector<std::string> LevelWriter::TestMode(int32_t room, int32_t layout) const {
  return {"test", level_, std::to_string(room), std::to_string(layout)};
}

void LevelWriter::WriteInfo() { WriteFile("info.ztnfo", InfoText()); }

void LevelWriter::WriteFile(const std::string& name, const std::string& text) {
  const std::filesystem::path path = Folder() + name;
  std::filesystem::create_directories(path.parent_path());
  // An existing file is replaced, and the temporary stream closes at the end of the statement, so
  // the text is on file when this returns.
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace test_support
