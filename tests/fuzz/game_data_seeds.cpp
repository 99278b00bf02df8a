// Writes the seed corpus of the game-data fuzz target into a folder: images
// of every chunk the loader reads, in each layout and version band, and a
// debug-information file. Usage: game_data_seeds <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "gamedata/debug_info.h"
#include "gamedata/writer.h"
#include "vmasm/vmasm.h"

using namespace gamedata;

namespace {

// Expects the folder to exist and replaces a file of the same name. The result of fclose counts
// too, since buffered bytes may fail to reach the disk only then; it is called first in the
// expression, so the file is closed even after a short write.
bool Save(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = folder + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

GeneralInfo Info(int version) {
  GeneralInfo g;
  g.file_name = "seed.vdp";
  g.config_name = "Default";
  g.window_width = 416;
  g.window_height = 240;
  g.info_flags = 0x890;
  g.display_name = "Seed";
  if (version >= 8) {
    g.game_name = "Seed";
    g.room_order = {0, 1, 2};
  } else {
    g.room_order = {0, 1};
  }
  return g;
}

// A room with placed instances, tiles and a view; with the layer format
// also its layer list: one layer of each type and one of an unknown type.
Room SeedRoom(bool layer) {
  Room room;
  room.name = "rm_seed";
  room.caption = "Seed";
  // The instances name objects 0 and 2 because Image leaves object slot 1 empty.
  room.instances = {{16, 16, 0, 100001}, {32, 16, 2, 100002}};
  RoomTile tile;
  tile.width = tile.height = 16;
  tile.id = 10000001;
  room.tiles = {tile};
  room.views = {RoomView{}};
  if (!layer) return room;
  room.layer_version = 2;
  RoomLayer instances;
  instances.name = "Instances";
  instances.id = 1;
  // These are the ids of the two instances placed above; the layer refers to them by id, so both
  // lists must change together.
  instances.instances = {100001, 100002};
  RoomLayer background;
  background.name = "Background";
  background.id = 2;
  background.type = 1;
  background.depth = 400;
  background.background.sprite = 0;
  RoomLayer assets;
  assets.name = "Assets";
  assets.id = 3;
  assets.type = 3;
  assets.depth = 100;
  assets.tiles = {tile, tile};
  assets.sprites = {RoomLayerSprite{"spr_a", 0, 8, 8}};
  RoomLayer tiles;
  tiles.name = "Tiles";
  tiles.id = 4;
  tiles.type = 4;
  tiles.depth = 200;
  tiles.tileset = 0;
  tiles.width = 4;
  tiles.height = 2;
  // Row by row, 4 * 2 = 8 cells. Three of them set one of bits 28, 29 and 30 above a small number,
  // so that cells with high bits are covered as well.
  tiles.cells = {0, 1, 2, 0x10000003, 4, 0x20000005, 6, 0x40000007};
  RoomLayer odd;
  odd.id = 5;
  odd.type = 7;
  odd.depth = -50;
  room.layers = std::vector<RoomLayer>{instances, background, assets, tiles, odd};
  return room;
}

// The version and layer flag shape the records, while layout and tag vary the options and general
// information chunks. Most lists carry a std::nullopt, which leaves an empty slot between or after
// real entries and gives the readers missing entries to step over.
std::vector<uint8_t> Image(int version, bool layer, Options::Layout layout, const char* tag) {
  Writer w(Format{version, layer});
  GeneralInfo info = Info(version);
  if (layer) info.major = 2;
  w.AddGen8(info, tag);
  Options options;
  options.layout = layout;
  options.flags = 0x215;
  options.constants = {{"@@SleepMargin", "1"}, {"@@DrawColour", "4294967295"}, {"VersionMajor", "1"},
                       {"Lives", "3"}};
  w.AddOptn(options);
  // Each language lists its texts in the order of the keys, so "quit" pairs with "Quit" and
  // "Ende"; the counts must match.
  w.AddLang({1, {"start", "quit"}, {{"English", "GB", {"Start", "Quit"}}, {"Deutsch", "DE", {"Los", "Ende"}}}});
  w.AddScpt({{"scr_start", 0}, {"scr_quit", 1}});
  w.AddGlob({0, 1});
  // The label is a forward reference: sprites use it here, and the texture page entry that carries
  // it is added further down. Both frames share that one entry.
  Label frame = w.NewLabel("frame");
  Sprite sprite;
  sprite.name = "spr_seed";
  sprite.width = 9;
  sprite.height = 3;
  sprite.bbox_right = 8;
  sprite.bbox_bottom = 2;
  sprite.origin_x = 4;
  sprite.frames = {frame, frame};
  // 9 * 3 = 27 bytes, one per pixel, with one mask for each of the two frames.
  sprite.masks = {std::vector<uint8_t>(27, 1), std::vector<uint8_t>(27, 0)};
  Sprite extended = sprite;
  extended.name = "spr_extended";
  extended.extended = true;
  if (!layer) {
    // Without the layer format an extended bitmap record holds no frames,
    // and so no masks.
    extended.frames.clear();
    extended.masks.clear();
  }
  w.AddSprt({sprite, std::nullopt, extended});
  Object parent;
  parent.name = "obj_parent";
  parent.points = {{0, 0}, {16, 16}};
  // The outer position is the event type, and each inner pair is a subtype with its code indexes.
  // Type 0 runs code 2, type 1 has no events, type 2 runs code 3 for subtype 0 and code 4 for
  // subtype 11, and type 3 runs code 5 for subtype 1.
  parent.events = {{{0, {2}}}, {}, {{0, {3}}, {11, {4}}}, {{1, {5}}}};
  // Copied after the points and events are filled in, so the child carries its own set of both as
  // well as naming object 0 as parent.
  Object child = parent;
  child.name = "obj_child";
  child.parent = 0;
  child.sprite = 1;
  w.AddObjt({parent, std::nullopt, child});
  w.AddRoom({SeedRoom(layer), std::nullopt});
  w.AddTmln({TimeLine{"tl_intro", {{0, {6}}, {30, {7}}}}, std::nullopt});
  w.AddPath({Path{"pth_loop", 1, true, 4, {{0, 0, 100}, {64, 0, 50}, {64, 64, 100}}}, std::nullopt,
             Path{"pth_line", 0, false, 0, {{0, 0, 100}, {10, 10, 100}}}});
  TexturePageEntry page;
  page.width = 16;
  page.height = 16;
  page.label = frame;
  TexturePageEntry rawPage = page;
  rawPage.label = w.NewLabel("raw entry");
  // Points at the second texture, the raw one, while the first entry stays with the PNG one. The
  // eight pixel bytes give two to each of the 2 * 2 pixels.
  rawPage.page = 1;
  w.AddTpag({page, std::nullopt, rawPage});
  const uint8_t pixels[] = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE};
  w.AddTxtr({TexturePage{1, 0, {0x89, 'P', 'N', 'G', 13, 10, 26, 10}}, TexturePage{0, 0, RawImage(2, 2, 1, pixels)}});
  w.AddEmbi({EmbeddedImage{"pt_shape_disk", rawPage.label}, EmbeddedImage{std::nullopt, Label{}}});
  w.AddRawChunk("DAFL", {});
  w.AddStrg();
  return w.Build();
}

// Bytecode with variable and function chains across two bodies (format 16,
// assembled), so that the fuzzer starts from chains that bind.
std::vector<uint8_t> AssembledImage() {
  // Both bodies use self.x, global.score and show_debug_message, which is what makes their chains
  // cross from one body to the other. Finish comes after the last body, when all uses are known,
  // and before the strings are added. A body that does not assemble gives an empty result.
  Writer w(Format{16, false});
  vmasm::Assembler a(w);
  const char* const bodies[][2] = {
      {".builtin room\npush.v self.x\npush.v global.score\npop.v.v self.hp nodelete\npush.v local.t\n"
       "push.v other.room\ncall.i show_debug_message(argc=1)\npush.s \"hi\"\npopz.v\nexit.i\n",
       "vdl_Script_a"},
      {"push.v self.x\npop.v.v global.score\ncall.i show_debug_message(argc=1)\nexit.i\n", "vdl_Script_b"}};
  for (const auto& body : bodies) {
    if (!a.Assemble(body[0], body[1]).ok()) return {};
  }
  w.AddGen8(Info(16));
  a.Finish();
  w.AddStrg();
  return w.Build();
}

// The old layout (format 14): 8-byte code entries, 12-byte variable and
// function entries, old opcodes, 29-bit chain distances.
std::vector<uint8_t> OldBytecodeImage() {
  // 0xA0000000 sets only the top three bits, leaving the lower 29 free for a chain distance. It
  // follows each of the two 0xC005FFFF words, at bytes 0 and 24.
  const uint32_t words[] = {0xC005FFFFu, 0xA0000000u, 0x13000000u, 0xC0000000u, 0x13000000u, 0x1F000000u,
                            0xC005FFFFu, 0xA0000000u, 0xDA020001u, 0};
  std::vector<uint8_t> code;
  for (uint32_t word : words)
    for (int i = 0; i < 4; ++i) code.push_back(static_cast<uint8_t>(word >> (8 * i)));
  Writer w(Format{14, false});
  w.AddGen8(Info(14));
  w.AddCode({{"vdl_Script_old", code}});
  Variables vars;
  // Each use is a code index and a byte offset: 24 is word 6 and 0 is word 0. The function below
  // is used at byte 32, word 8. Inserting or removing a word shifts these offsets.
  vars.entries = {{"score", -1, 0, {{0, 24}, {0, 0}}}};
  w.AddVari(vars);
  w.AddFunc({{{"show_debug_message", {{0, 32}}}}, {}});
  w.AddStrg();
  return w.Build();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  int count = 0;
  bool ok = true;
  struct Band {
    int version;
    bool layer;
    Options::Layout layout;
    const char* tag;
  };
  // The old options layout goes with versions up to 10, the new one with 11 and later. Version 16
  // appears twice, and the "_layers" suffix keeps its two files from overwriting each other.
  const Band bands[] = {{7, false, Options::Layout::Old, "GEN7"},  {8, false, Options::Layout::Old, "GEN8"},
                        {10, false, Options::Layout::Old, "GENL"}, {11, false, Options::Layout::New, "GEN8"},
                        {12, false, Options::Layout::New, "GEN8"}, {13, false, Options::Layout::New, "GEN8"},
                        {14, true, Options::Layout::New, "GEN8"},  {16, false, Options::Layout::New, "GEN8"},
                        {16, true, Options::Layout::New, "GEN8"}};
  for (const Band& b : bands) {
    // &= still calls Save after an earlier failure, so one bad file does not stop the others; the
    // exit code reports it at the end.
    ok &= Save(folder, "image_v" + std::to_string(b.version) + (b.layer ? "_layers" : "") + ".win",
               Image(b.version, b.layer, b.layout, b.tag));
    ++count;
  }
  ok &= Save(folder, "bytecode_v16.win", AssembledImage());
  ok &= Save(folder, "bytecode_v14.win", OldBytecodeImage());
  count += 2;
  DebugInfo debug;
  // Tables and sources run in parallel by code index. The second entry is absent in both, so a
  // lookup also meets code without debug information.
  debug.line_tables = {std::vector<LinePosition>{{0, 0}, {8, 4}}, std::nullopt};
  debug.sources = {"a = 1;\nb = 2;", std::nullopt};
  debug.debugger_count = 1;
  debug.debugger_list = {1, 0, 0, 0};
  ok &= Save(folder, "debug.vxdebug", BuildDebugInfo(debug));
  ++count;
  if (!ok) {
    std::fprintf(stderr, "could not write the seeds into %s\n", folder.c_str());
    return 1;
  }
  std::printf("%d seeds written to %s\n", count, folder.c_str());
  return 0;
}
