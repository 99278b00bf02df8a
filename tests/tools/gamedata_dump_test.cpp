// The listing of gamedata-dump: names resolved through the strings, and no
// read outside the file for broken images.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "gamedata/debug_info.h"
#include "gamedata/dump.h"
#include "gamedata/writer.h"
#include "image_reader.h"

using namespace gamedata;
using testing::HasSubstr;

namespace {

// An image with one record of every chunk the writer knows, in the order of
// the game's own data.
std::vector<uint8_t> FullImage() {
  Writer w;
  GeneralInfo g;
  g.game_name = "Game";
  g.display_name = "The Game";
  g.room_order = {0, 1};
  w.AddGen8(g);
  Options o;
  o.constants = {{"@@SleepMargin", "1"}};
  w.AddOptn(o);
  w.AddLang({1, {"greeting"}, {{"English", "GB", {"Hello"}}}});
  w.AddScpt({{"scr_move", 2}});
  w.AddGlob({1});
  Object obj;
  obj.name = "obj_player";
  obj.events = {{{0, {3}}}};
  // The empty second slot is what the listing shows as "object 1: none".
  w.AddObjt({obj, std::nullopt});
  Room room;
  room.name = "rm_start";
  room.instances = {RoomInstance{.x = 16, .y = 32, .object = 0, .id = 100001}};
  room.tiles = {RoomTile{}};
  room.layer_version = 2;
  // The type is left at its default, which the listing is expected to show as 2.
  RoomLayer layer;
  layer.name = "Instances";
  layer.id = 3;
  layer.depth = 10;
  layer.instances = {100001};
  RoomLayer tiles;
  tiles.id = 4;
  tiles.type = 4;
  tiles.width = 2;
  tiles.height = 1;
  // One cell for each position of the 2 x 1 grid set above.
  tiles.cells = {1, 2};
  room.layers = std::vector<RoomLayer>{layer, tiles};
  w.AddRoom({room});
  TexturePageEntry frame;
  frame.width = 16;
  frame.height = 16;
  w.AddTpag({frame});
  // code_step holds one instruction word, 0xC0000000 in little-endian order, and its operand.
  // code_inner has no bytes of its own: it shares that block from byte 4, so it is listed with
  // length 8 and offset 4.
  w.AddCode({{"code_step", {0, 0, 0, 0xC0, 0, 0, 0, 0}, 1, 2}, {"code_inner", {}, 0, 0, 0, 4}});
  // The single occurrence is at byte 0 of code entry 0; its operand is the second word of
  // code_step.
  w.AddVari({1, 1, 1, {{"hp", -1, 0, {{0, 0}}}}});
  w.AddFunc({{{"func_log", {}}}, {{"code_step", {{0, "tmp"}}}}});
  w.AddStrg();
  // The four signature bytes are all the test gives for the listing to say "(PNG)".
  w.AddTxtr({{0, 0, {0x89, 'P', 'N', 'G'}}});
  w.AddRawChunk("AUDO", std::vector<uint8_t>{0, 0, 0, 0});
  Shader shader;
  shader.name = "sh_glow";
  shader.sources[kGlslFragment] = "#version 330 core";
  shader.attributes = {"in_Position"};
  shader.extended = true;
  shader.version = 2;
  w.AddShdr({std::nullopt, shader});
  return w.Build();
}

TEST(GameDataDump, ListsChunksAndRecordsWithNames) {
  std::ostringstream out;
  std::string error;
  ASSERT_TRUE(DumpImage(FullImage(), out, &error)) << error;
  const std::string text = out.str();
  // Each text is searched for on its own, so the order of the lines is not checked.
  for (const char* expected :
       {"chunk GEN8 at 0x00000008", "game name \"Game\"", "display name \"The Game\"", "room order (2): 0 1",
        "constant \"@@SleepMargin\" = \"1\"", "language 0 \"English\" region \"GB\"", "[0] \"Hello\"",
        "\"scr_move\" code 2", "1 global code entries: 1", "\"obj_player\"", "event type 0 number 0: 1 action(s), code 3",
        "object 1: none", "\"rm_start\"", "instance 0: at 16,32 object 0 id 100001",
        "layer 0: \"Instances\" id 3 type 2 depth 10", "instances 1", "tileset -1 cells 2 x 1", "entry 0 @",
        "\"code_step\" length 8 locals 1 args 2", "\"code_inner\" length 8", "offset 4", "variable 0 \"hp\" scope -1 id 0 occurrences 1",
        "function 0 \"func_log\" occurrences 0", "locals of \"code_step\" (1): 0=\"tmp\"", "(PNG)",
        "chunk AUDO", "shader slot 0: none", "shader 1 @", "\"sh_glow\" kind 1 version 2, 1 attributes: \"in_Position\"",
        "GLSL fragment: \"#version 330 core\""}) {
    EXPECT_THAT(text, HasSubstr(expected));
  }
}

// A damaged image may still be accepted, so the result itself is not asserted; a refusal must come
// with a message. A read outside the buffer shows up as a crash or in a memory checker run over
// this test.
TEST(GameDataDump, BrokenImagesGiveAnErrorAndNoStrayRead) {
  const std::vector<uint8_t> good = FullImage();
  // Every truncation, with the size word both left alone and fixed up.
  for (size_t n = 0; n < good.size(); ++n) {
    for (bool fix : {false, true}) {
      std::vector<uint8_t> cut(good.begin(), good.begin() + n);
      // The size word at bytes 4 to 7 counts what follows the first 8 bytes: a cut at 100 stores
      // 92. Below 8 bytes there is no complete size word to correct.
      if (fix && n >= 8) {
        const uint32_t size = static_cast<uint32_t>(n - 8);
        for (int b = 0; b < 4; ++b) cut[4 + b] = static_cast<uint8_t>(size >> (8 * b));
      }
      std::ostringstream out;
      std::string error;
      if (!DumpImage(cut, out, &error)) {
        EXPECT_FALSE(error.empty());
      }
    }
  }
  // Every word replaced by values that make offsets and counts run wild.
  for (size_t at = 8; at + 4 <= good.size(); at += 4) {
    // The first value wraps around when a small number is added, the second is the largest signed
    // one, 1 is a misaligned offset near the start, and the file size is the first offset past the
    // end.
    for (uint32_t value : {0xFFFFFFF0u, 0x7FFFFFFFu, 0x00000001u, static_cast<uint32_t>(good.size())}) {
      std::vector<uint8_t> bad = good;
      for (int b = 0; b < 4; ++b) bad[at + b] = static_cast<uint8_t>(value >> (8 * b));
      std::ostringstream out;
      std::string error;
      if (!DumpImage(bad, out, &error)) {
        EXPECT_FALSE(error.empty());
      }
    }
  }
}

TEST(GameDataDump, ReportsWhatIsBroken) {
  std::vector<uint8_t> image = FullImage();
  testimage::Img img{image};
  const uint32_t scpt = img.chunk("SCPT").body;
  // The chunk body starts with the entry count, so the word at +4 is the offset of the first
  // entry. It is overwritten with 0xFFFFFF00, far past the end.
  for (int b = 0; b < 4; ++b) image[scpt + 4 + b] = static_cast<uint8_t>(0xFFFFFF00u >> (8 * b));
  std::ostringstream out;
  std::string error;
  EXPECT_FALSE(DumpImage(image, out, &error));
  EXPECT_THAT(error, HasSubstr("SCPT entry"));
  EXPECT_THAT(error, HasSubstr("runs past the end of the file"));
  EXPECT_THAT(out.str(), HasSubstr("chunk SCPT"));  // what came before is listed

  // The SCPT header ends at byte 16, the end of the data, yet announces 9 body bytes.
  std::vector<uint8_t> unterminated = {'F', 'O', 'R', 'M', 12, 0, 0, 0, 'S', 'C', 'P', 'T', 9, 0, 0, 0};
  // Empties the stream of the first listing before it is used again.
  out.str("");
  EXPECT_FALSE(DumpImage(unterminated, out, &error));
  EXPECT_THAT(error, HasSubstr("chunk SCPT body"));
}

TEST(GameDataDump, DebugInformationFile) {
  DebugInfo info;
  // Two positions of two words each, hence "4 words" in the listing; the debugger list is left at
  // its default count of 0.
  info.line_tables = {std::vector<LinePosition>{{0, 0}, {8, 5}}};
  info.sources = {std::string("x = 1;")};
  std::ostringstream out;
  std::string error;
  ASSERT_TRUE(DumpDebugInfo(BuildDebugInfo(info), out, &error)) << error;
  EXPECT_THAT(out.str(), HasSubstr("code 0 lines (4 words): 0:0 8:5"));
  EXPECT_THAT(out.str(), HasSubstr("code 0 source \"x = 1;\""));
  EXPECT_THAT(out.str(), HasSubstr("debugger list count 0"));
}

}  // namespace
