// Writes the seed corpora of every fuzz target: <folder>/<target>/...
// Usage: fuzz_seeds <folder>
//
// game_data: images of every chunk the loader reads, in each layout and
// version band, and bytecode with chains; saved_game, room, instance,
// camera and globals: records written by the small game of fuzz_world;
// ds_text: the golden texts of the data-structure text form's tests; wav:
// the sound fixtures of the audio tests; json: texts of the lenient JSON
// dialect; js_json: the JSON.parse texts of the script object library's
// tests; secure_map: base64 JSON contents (the first byte 0: behind this
// machine's header); ogg: the Ogg fixtures and cut copies; audio_group:
// group files of the fixtures; the others: small files of their formats.
#include <json-c/json.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/digest.h"
#include "core/instance.h"
#include "core/value.h"
#include "core/variables.h"
#include "data/options.h"
#include "data/room.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "gamedata/debug_info.h"
#include "gamedata/writer.h"
#include "platform/audio_out.h"
#include "run/camera.h"
#include "run/io_main.h"
#include "run/io_record.h"
#include "run/room_run.h"
#include "storage/highscore.h"
#include "support/ds_text_golden.h"
#include "vmasm/vmasm.h"

using namespace gamedata;
using Bytes = std::vector<uint8_t>;

namespace {

// These three are the state the seed functions share: main sets the root once, and Save and
// ZipSeed write below it.
std::string s_root;
// Counts the files written, for the closing line. ValueSeeds also takes its file names from it, so
// it must go up with each Save.
int s_count = 0;
// Goes from true to false and never back: a failed step lets the later ones run, and main reports
// the failure at the end.
bool s_ok = true;

// Writes one seed to <root>/<target>/<name>, making the folder if needed. A file of the same name
// is replaced, so two seeds of one target need different names. create_directories throws when it
// fails, which ends the program, as nothing here catches it.
void Save(const std::string& target, const std::string& name, const Bytes& bytes) {
  const std::string folder = s_root + "/" + target;
  std::filesystem::create_directories(folder);
  FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
  // An empty seed passes this test: zero bytes written equal a size of zero.
  const bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  s_ok = s_ok && f != nullptr && std::fclose(f) == 0 && ok;
  ++s_count;
}

// Keeps zero bytes only when the std::string already holds them. A plain literal passed here
// becomes a std::string that ends at its first zero byte; such literals go through Raw, or through
// a string built with its length.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The bytes of a literal, zero bytes inside it included.
template <size_t N>
Bytes Raw(const char (&text)[N]) {
  // N counts the zero that ends the literal, so N - 1 leaves it out: "ab" has N = 3 and gives two
  // bytes. A final zero that belongs to the seed must be written out in the literal.
  return Bytes(text, text + N - 1);
}

// ------------------------------------------------------------ game data

GeneralInfo Info(int version) {
  GeneralInfo g;
  g.file_name = "seed.vdp";
  g.config_name = "Default";
  g.window_width = 416;
  g.window_height = 240;
  g.info_flags = 0x890;
  g.display_name = "Seed";
  // Image writes two room slots, the second empty. The order therefore names an empty slot with 1
  // and, from version 8 on, a room past the list with 2.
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
  room.instances = {{16, 16, 0, 100001}, {32, 16, 2, 100002}};
  RoomTile tile;
  tile.width = tile.height = 16;
  tile.id = 10000001;
  room.tiles = {tile};
  room.views = {RoomView{}};
  // Without the layer format the room ends here, and its layer version and layer list keep their
  // defaults.
  if (!layer) return room;
  room.layer_version = 2;
  RoomLayer instances;
  instances.name = "Instances";
  instances.id = 1;
  // The layer refers to the instances by the ids they were placed with above, so the two lists
  // change together.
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
  // Eight cells for a layer of 4 by 2. Three of them carry a high bit above a small index, as
  // 0x10000003 is 3 with bit 28 set, so both plain and flagged cells are read.
  tiles.cells = {0, 1, 2, 0x10000003, 4, 0x20000005, 6, 0x40000007};
  RoomLayer odd;
  odd.id = 5;
  odd.type = 7;
  odd.depth = -50;
  room.layers = std::vector<RoomLayer>{instances, background, assets, tiles, odd};
  return room;
}

// Builds one whole image for a version, an options layout and a header tag. Many lists hold an
// absent entry between or after the present ones, so that a reader meets empty slots as well as
// records. As in the other image functions, the string chunk is added last, just before Build.
Bytes Image(int version, bool layer, Options::Layout layout, const char* tag) {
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
  w.AddLang({1, {"start", "quit"}, {{"English", "GB", {"Start", "Quit"}}, {"Deutsch", "DE", {"Los", "Ende"}}}});
  ExtensionFile library{"ext.dll", std::nullopt, "ext_init", 1, {}};
  // The last function takes twenty arguments. The parentheses matter: with braces the vector would
  // hold the two values 20 and 2.
  library.functions = {ExtensionFunction{"ext_call", 57, 12, 1, "ext_call", {1, 2}}, std::nullopt,
                       ExtensionFunction{"ext_wide", 58, 11, 2, "ext_wide", std::vector<uint32_t>(20, 2)}};
  w.AddExtn({ExtensionPackage{"ext", "second", "", {library, std::nullopt}}, std::nullopt,
             ExtensionPackage{"TavrinGames", std::nullopt, std::nullopt, {}}});
  w.AddScpt({{"scr_start", 0}, {"scr_quit", 1}});
  w.AddGlob({0, 1});
  // Made before the chunks that use it: the sprite frames refer to the label first, and the
  // texture page entry that carries it comes much later.
  Label frame = w.NewLabel("frame");
  Sprite sprite;
  sprite.name = "spr_seed";
  sprite.width = 9;
  sprite.height = 3;
  sprite.bbox_right = 8;
  sprite.bbox_bottom = 2;
  sprite.origin_x = 4;
  sprite.frames = {frame, frame};
  // Each mask has 27 entries for the sprite's 9 by 3, one mask all ones and one all zeros. The box
  // above ends at 8 and 2, the last column and row.
  sprite.masks = {Bytes(27, 1), Bytes(27, 0)};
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
  parent.events = {{{0, {2}}}, {}, {{0, {3}}, {11, {4}}}, {{1, {5}}}};
  Object child = parent;
  child.name = "obj_child";
  // Index 0 is obj_parent in the list given to AddObjt. The sprite index 1 below is the empty slot
  // of the sprite list, so the child names a sprite that is not there.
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
  // The entry was copied with the first one's label, so it needs one of its own. The embedded
  // image below refers to it by this label.
  rawPage.label = w.NewLabel("raw entry");
  rawPage.page = 1;
  w.AddTpag({page, std::nullopt, rawPage});
  const uint8_t pixels[] = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE};
  // The first page holds the eight bytes of the PNG signature and nothing after them: the type is
  // recognised but there is no picture to decode. The second is a raw image of 2 by 2.
  w.AddTxtr({TexturePage{1, 0, {0x89, 'P', 'N', 'G', 13, 10, 26, 10}}, TexturePage{0, 0, RawImage(2, 2, 1, pixels)}});
  w.AddEmbi({EmbeddedImage{"pt_shape_disk", rawPage.label}, EmbeddedImage{std::nullopt, Label{}}});
  Shader shader;
  shader.name = "sh_seed";
  shader.sources[kGlslVertex] = "#version 330 core\nin vec3 in_Position;\nvoid main() { gl_Position = vec4(in_Position, 1.0); }\n";
  shader.sources[kGlslFragment] = "#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
  shader.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
  shader.extended = true;
  shader.version = 2;
  ChunkBuilder& code = w.BeginChunk("DAFL");
  // The mark is taken before the bytes are added, so it names the first of them. The 4 is their
  // count and must follow the list below.
  shader.code[0] = {code.Mark(), 4};
  code.Bytes(std::vector<uint8_t>{1, 2, 3, 4});
  shader.tail = {0, 7, 0};
  Shader hlslOnly;
  hlslOnly.name = "sh_hlsl";
  hlslOnly.sources[kHlsl9Vertex] = "float4 main() : POSITION { return 0; }";
  w.AddShdr({shader, std::nullopt, hlslOnly});
  w.AddRawChunk("DAFL", {});
  w.AddStrg();
  return w.Build();
}

// Bytecode with variable and function chains across two bodies (format 16,
// assembled), so that the fuzzer starts from chains that bind.
Bytes AssembledImage() {
  Writer w(Format{16, false});
  vmasm::Assembler a(w);
  // self.x, global.score and show_debug_message appear in both bodies, so their chains run from
  // one body into the other; self.hp and local.t appear once.
  const char* const bodies[][2] = {
      {".builtin room\npush.v self.x\npush.v global.score\npop.v.v self.hp nodelete\npush.v local.t\n"
       "push.v other.room\ncall.i show_debug_message(argc=1)\npush.s \"hi\"\npopz.v\nexit.i\n",
       "vdl_Script_a"},
      {"push.v self.x\npop.v.v global.score\ncall.i show_debug_message(argc=1)\nexit.i\n", "vdl_Script_b"}};
  for (const auto& body : bodies) {
    // A body the assembler refuses makes the whole image empty.
    if (!a.Assemble(body[0], body[1]).ok()) return {};
  }
  w.AddGen8(Info(16));
  // Finish comes after the last body is assembled and before the string chunk.
  a.Finish();
  w.AddStrg();
  return w.Build();
}

// The old layout (format 14): 8-byte code entries, 12-byte variable and
// function entries, old opcodes, 29-bit chain distances.
Bytes OldBytecodeImage() {
  const uint32_t words[] = {0xC005FFFFu, 0xA0000000u, 0x13000000u, 0xC0000000u, 0x13000000u, 0x1F000000u,
                            0xC005FFFFu, 0xA0000000u, 0xDA020001u, 0};
  Bytes code;
  // Lowest byte first, whatever the machine's own order: 0xC005FFFF becomes FF FF 05 C0.
  for (uint32_t word : words)
    for (int i = 0; i < 4; ++i) code.push_back(static_cast<uint8_t>(word >> (8 * i)));
  Writer w(Format{14, false});
  w.AddGen8(Info(14));
  w.AddCode({{"vdl_Script_old", code}});
  Variables vars;
  // The uses are given as byte offsets into the code: 24 and 0 are words 6 and 0, both 0xC005FFFF,
  // and the 32 given to AddFunc is word 8, 0xDA020001. A word added or removed above moves them.
  vars.entries = {{"score", -1, 0, {{0, 24}, {0, 0}}}};
  w.AddVari(vars);
  w.AddFunc({{{"show_debug_message", {{0, 32}}}}, {}});
  w.AddStrg();
  return w.Build();
}

// The sound chunks as the new sound system reads them (or, without its
// option, the legacy one): sounds of each kind, audio groups and audio
// entries.
Bytes SoundImage(bool newSystem = true) {
  Writer w;
  Options options;
  // The shift is done in 64 bits, so an option number above 31 still lands in the flags.
  if (newSystem) options.flags = uint64_t{1} << kOptionNewAudio;
  w.AddOptn(options);
  Sound wav;
  wav.name = "snd_wav";
  wav.audio_index = 0;
  Sound stream = wav;
  stream.name = "music";
  stream.kind = 1;
  stream.file_name = "music.ogg";
  // The stream names a file and has no entry in the audio chunk, hence -1. The grouped sound below
  // belongs to the second audio group, and its index 1 is the empty slot of this image's audio
  // chunk.
  stream.audio_index = -1;
  Sound grouped = wav;
  grouped.name = "snd_group";
  grouped.kind = 102;
  grouped.group = 1;
  grouped.audio_index = 1;
  w.AddSond({wav, std::nullopt, stream, grouped});
  w.AddAgrp({"audiogroup_default", "music"});
  // The RIFF length of 4 covers the word WAVE alone, so this is a header without chunks; the Ogg
  // entry is likewise just the mark that begins a page.
  w.AddAudo({Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, std::nullopt, Bytes{'O', 'g', 'g', 'S'}});
  w.AddStrg();
  return w.Build();
}

Bytes DebugFile() {
  DebugInfo debug;
  // The line tables and the sources are parallel lists: the first entry has both, the second has
  // neither.
  debug.line_tables = {std::vector<LinePosition>{{0, 0}, {8, 4}}, std::nullopt};
  debug.sources = {"a = 1;\nb = 2;", std::nullopt};
  debug.debugger_count = 1;
  debug.debugger_list = {1, 0, 0, 0};
  return BuildDebugInfo(debug);
}

void GameDataSeeds() {
  struct Band {
    int version;
    bool layer;
    Options::Layout layout;
    const char* tag;
  };
  const Band bands[] = {{7, false, Options::Layout::Old, "GEN7"},  {8, false, Options::Layout::Old, "GEN8"},
                        {10, false, Options::Layout::Old, "GENL"}, {11, false, Options::Layout::New, "GEN8"},
                        {12, false, Options::Layout::New, "GEN8"}, {13, false, Options::Layout::New, "GEN8"},
                        {14, true, Options::Layout::New, "GEN8"},  {16, false, Options::Layout::New, "GEN8"},
                        {16, true, Options::Layout::New, "GEN8"}};
  // The layer suffix keeps names apart where a version comes twice: image_v16.win and
  // image_v16_layers.win. A further band with the same version and layer flag would overwrite the
  // earlier file.
  for (const Band& b : bands)
    Save("game_data", "image_v" + std::to_string(b.version) + (b.layer ? "_layers" : "") + ".win",
         Image(b.version, b.layer, b.layout, b.tag));
  Save("game_data", "bytecode_v16.win", AssembledImage());
  Save("game_data", "sounds.win", SoundImage());
  Save("game_data", "sounds_legacy.win", SoundImage(false));
  Save("game_data", "bytecode_v14.win", OldBytecodeImage());
  Save("game_data", "debug.vxdebug", DebugFile());
  // The same file serves two targets, so it is saved under both.
  Save("debug_info", "debug.vxdebug", DebugFile());
}

// ------------------------------------------------- the small game's records

template <typename Write>
Bytes Written(Write write) {
  // The buffer starts empty, grows as the callback writes, and is gone after the return. The
  // callback must not keep the pointer.
  Buffer_Standard buffer(0, eBuffer_Grow, 1);
  write(&buffer);
  return Fuzz_Bytes(&buffer);
}

// Starts the small game and records its state at chosen moments, so the order of the steps decides
// what each file holds. start.sav is taken before the global is set; second_room.sav and
// globals.bin come after it.
void WorldSeeds() {
  FuzzWorld_Start();
  Save("saved_game", "start.sav", FuzzWorld_Save());
  SValue text{};
  Value_InitString(&text, "seed");
  Variable_SetGlobal(VARIABLE_ID_BASE, ARRAY_INDEX_WHOLE, &text);
  Value_Free(&text);
  SwitchRoom(1);
  Save("saved_game", "second_room.sav", FuzzWorld_Save());
  SwitchRoom(0);
  Save("globals", "globals.bin", Written([](IBuffer* b) { Variable_SaveGlobals(b); }));
  // Read after the switch back to room 0: a pointer taken before it would name another room.
  CRoom* room = Run_CurrentRoom;
  Save("room", "first.room", Written([room](IBuffer* b) { room->Serialise(b); }));
  int n = 0;
  for (CInstance* at = room->m_active.first; at != nullptr && n < 2; at = at->m_next, ++n) {
    // Each record is saved twice, behind a first byte of 0 and of 1. With the limit of two
    // instances that makes at most four files, instance0_0.bin to instance1_1.bin.
    for (uint8_t join : {0, 1}) {
      Bytes record = Written([at](IBuffer* b) { at->Serialise(b); });
      record.insert(record.begin(), join);
      Save("instance", "instance" + std::to_string(n) + "_" + std::to_string(join) + ".bin", record);
    }
  }
  // Clearing first makes the ids start at 0 again. Four cameras get 0 to 3, and destroying 2
  // leaves 0, 1 and 3: the ids rise with a gap, and camera 3, used below without a null check,
  // exists.
  g_CameraManager.Clear();
  for (int i = 0; i < 4; ++i) g_CameraManager.CreateCamera();
  g_CameraManager.DestroyCamera(2);
  g_CameraManager.GetCamera(3)->SetViewAngle(45.0f);
  Save("camera", "cameras.bin", Written([](IBuffer* b) { g_CameraManager.Serialise(b); }));
}

void ValueSeeds() {
  Bytes all;
  // Writes one value to a file of its own, appends the same bytes to the joint file, and frees the
  // value. The caller must not free it again.
  const auto add = [&](SValue v) {
    const Bytes one = Written([&v](IBuffer* b) { Value_WriteToBuffer(&v, b); });
    // The name uses the count of seeds saved so far: after 40 seeds the five values become
    // value40.bin to value44.bin. Adding seeds before this point therefore renames these files,
    // and a reused folder keeps the old ones.
    Save("value", "value" + std::to_string(s_count) + ".bin", one);
    all.insert(all.end(), one.begin(), one.end());
    Value_Free(&v);
  };
  SValue v{};
  v.kind = VALUE_REAL;
  v.real = 2.5;
  add(v);
  // add has already freed what v held, so v is blanked before its next use rather than freed here.
  v = SValue{};
  Value_InitString(&v, "text");
  add(v);
  v = SValue{};
  v.kind = VALUE_INT64;
  v.v64 = -7;
  add(v);
  v = SValue{};
  v.kind = VALUE_BOOL;
  // A bool carries its value in the real field, as a number.
  v.real = 1;
  add(v);
  v = SValue{};
  v.kind = VALUE_UNDEFINED;
  add(v);
  // The five records end to end, in the order they were added.
  Save("value", "several.bin", all);
}

// ------------------------------------------------------------ file formats

VectorShapes Shapes(uint32_t version) {
  VectorShapes v;
  v.version = version;
  VectorItem shape;
  shape.id = 7;
  shape.bounds = {0, 200, 0, 200};
  VectorGroup group;
  VectorFill solid;
  solid.colour = 0xFF0000FFu;
  VectorFill gradient;
  gradient.kind = 2;
  gradient.gradient_kind = 1;
  gradient.stops = {{0, 0xFF00FF00u}, {255, 0x80FF0000u}};
  VectorFill bitmap;
  bitmap.kind = 3;
  // Bitmaps are found by id: 9 is the id of the picture item below.
  bitmap.bitmap_id = 9;
  group.fills = {solid, gradient, bitmap};
  group.line_colours = {0xFFFFFFFFu};
  VectorSubShape sub;
  sub.fill_vertices = {{0, 0}, {200, 0}, {200, 200}, {0, 200}};
  // The two triangles share the diagonal from corner 0 to corner 2 and together cover the square:
  // (0,0), (200,0), (200,200) and (0,0), (200,200), (0,200).
  sub.fill_triangles = {{0, 1, 2}, {0, 2, 3}};
  sub.fill_aa_edges = {{0, 1}, {1, 2}};
  sub.fill_aa_vectors = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  // Picks the first, and here the sole, line colour of the group.
  sub.line_style = 0;
  sub.line_vertices = {{0, 0}, {10, 0}, {10, 10}};
  sub.line_triangles = {{0, 1, 2}};
  group.subshapes = {sub};
  shape.groups = {group};
  VectorItem picture;
  picture.kind = 2;
  picture.id = 9;
  picture.width = 2;
  picture.height = 2;
  picture.data_a = Bytes(16, 0x80);
  // Placements name items by their position in this list, not by id: the item = 1 below is the
  // shape, whose id is 7. Swapping the two would make the frames place the picture.
  v.items = {picture, shape};
  v.bounds = {0, 200, 0, 200};
  VectorPlacement clip;
  clip.item = 1;
  clip.clip_depth = 3;
  VectorPlacement inside;
  inside.item = 1;
  inside.depth = 2;
  inside.multiply = {128, 256, 512, 256};
  inside.add = {10, -10, 0, 0};
  inside.matrix = {2, 0, 5, 0, 0.5f, -5};
  // The first frame has both placements, with the second's depth of 2 below the first's clip depth
  // of 3. The second frame shows the inner placement alone.
  v.frames = {VectorFrame{{0, 200, 0, 200}, {clip, inside}}, VectorFrame{{0, 100, 0, 100}, {inside}}};
  v.mask_width = 2;
  v.mask_height = 2;
  v.masks = {{0x83}, {0x01, 0x81}};
  return v;
}

void VectorSeeds() {
  for (uint32_t version : {4u, 6u, 8u}) {
    for (uint8_t first : {0, 9}) {
      Bytes bytes = VectorShapeData(Shapes(version));
      // The target's own first byte goes before the shape data. Three versions with two first
      // bytes give six files, such as shapes_v4_0.vxs.
      bytes.insert(bytes.begin(), first);
      Save("vector_sprite", "shapes_v" + std::to_string(version) + "_" + std::to_string(first) + ".vxs", bytes);
    }
  }
}

// A TrueType font of four glyphs (none, the space and two squares for "A"
// and "B"), 1000 units to the em.
Bytes TinyFont() {
  // The tables are built first, each in its own byte list, since the directory at the front of the
  // font needs their lengths.
  struct Table {
    const char* tag;
    Bytes bytes;
  };
  // Font files store the high byte first. Bits above the low 16 are dropped, so a negative number
  // can be passed in wrapped form: 0xFF38 is -200.
  const auto u16 = [](Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
  };
  const auto u32 = [&](Bytes& b, uint32_t v) {
    u16(b, v >> 16);
    u16(b, v & 0xFFFF);
  };
  Bytes head;
  u32(head, 0x00010000);
  u32(head, 0x00010000);
  u32(head, 0);
  u32(head, 0x5F0F3CF5);
  u16(head, 0x000B);
  u16(head, 1000);
  for (int i = 0; i < 4; ++i) u32(head, 0);  // created, modified
  for (uint32_t v : {0u, 0u, 600u, 800u}) u16(head, v);
  // Short offsets mean that the loca table stores half of each byte offset, which is why the glyph
  // loop divides by two.
  for (uint32_t v : {0u, 8u, 2u, 0u, 0u}) u16(head, v);  // style, smallest size, direction, short offsets, format
  Bytes hhea;
  u32(hhea, 0x00010000);
  // The final 4 is the number of advance and bearing pairs in hmtx. It agrees with the four glyphs
  // that maxp announces and must change with them.
  for (uint32_t v : {800u, 0xFF38u, 0u, 600u, 0u, 0u, 600u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 4u}) u16(hhea, v);
  Bytes maxp;
  u32(maxp, 0x00010000);
  for (uint32_t v : {4u, 4u, 1u, 0u, 0u, 2u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u}) u16(maxp, v);
  Bytes hmtx;
  for (uint32_t advance : {500u, 300u, 600u, 600u}) {
    u16(hmtx, advance);
    u16(hmtx, 0);
  }
  // Format 4: the space to glyph 1, "A" and "B" to glyphs 2 and 3.
  Bytes cmap;
  for (uint32_t v : {0u, 1u, 3u, 1u}) u16(cmap, v);
  // The subtable begins after the 4-byte header and one 8-byte record, at 12.
  u32(cmap, 12);
  const uint32_t segments = 3;
  // The length is 16 + 8 * 3 = 40 bytes. The search fields 4, 1 and 2 are worked out for three
  // segments, so they change if the segment count does.
  for (uint32_t v : {4u, 16u + 8u * segments, 0u, 2u * segments, 4u, 1u, 2u}) u16(cmap, v);
  for (uint32_t end : {0x20u, 0x42u, 0xFFFFu}) u16(cmap, end);
  u16(cmap, 0);
  for (uint32_t start : {0x20u, 0x41u, 0xFFFFu}) u16(cmap, start);
  // A glyph is the character code plus the delta, modulo 65536: 0x41 + (2 - 0x41) gives 2 for "A",
  // and "B" gives 3. The closing segment maps 0xFFFF + 1 to 0, the missing glyph.
  for (uint32_t delta : {uint32_t(1 - 0x20) & 0xFFFF, uint32_t(2 - 0x41) & 0xFFFF, 1u}) u16(cmap, delta);
  // A zero range offset makes the delta alone decide the glyph, so no glyph array follows.
  for (int i = 0; i < 3; ++i) u16(cmap, 0);
  // Glyphs 0 and 1 are empty; 2 and 3 one square contour each.
  Bytes glyf, loca;
  u16(loca, 0);
  u16(loca, 0);
  for (uint32_t side : {500u, 300u}) {
    // Glyph n lies between entries n and n + 1, so four glyphs need five entries. Each square
    // takes 14 + 4 + 8 + 8 = 34 bytes, an even number as halving needs, and the table reads 0, 0,
    // 0, 17, 34.
    u16(loca, uint32_t(glyf.size() / 2));
    for (uint32_t v : {1u, 50u, 0u, 50u + side, side, 3u, 0u}) u16(glyf, v);
    for (int i = 0; i < 4; ++i) glyf.push_back(0x01);  // on the curve, 16-bit deltas
    // The deltas walk round the square. For side 500 the points are (50,0), (550,0), (550,500) and
    // (50,500), the same extent as the bounds written above.
    for (int32_t dx : {50, int32_t(side), 0, -int32_t(side)}) u16(glyf, uint32_t(dx) & 0xFFFF);
    for (int32_t dy : {0, 0, int32_t(side), 0}) u16(glyf, uint32_t(dy) & 0xFFFF);
  }
  u16(loca, uint32_t(glyf.size() / 2));
  Bytes post;
  // Version 3 of this table carries no glyph names, so the 32-byte header is all of it.
  u32(post, 0x00030000);
  for (int i = 0; i < 7; ++i) u32(post, 0);
  Bytes name;
  for (uint32_t v : {0u, 0u, 6u}) u16(name, v);
  // The directory must list its tags in ascending order, because readers may search it by halves.
  std::vector<Table> tables = {{"cmap", cmap}, {"glyf", glyf}, {"head", head}, {"hhea", hhea},
                               {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}, {"name", name}, {"post", post}};
  Bytes font;
  u32(font, 0x00010000);
  // 128 and 3 are the search values for 8 to 15 tables: 8 * 16 and the power of two in 8. With
  // nine tables the last field is 144 - 128 = 16.
  for (uint32_t v : {uint32_t(tables.size()), 128u, 3u, uint32_t(tables.size()) * 16 - 128}) u16(font, v);
  uint32_t offset = 12 + 16 * uint32_t(tables.size());
  for (const Table& t : tables) {
    font.insert(font.end(), t.tag, t.tag + 4);
    u32(font, 0);
    u32(font, offset);
    u32(font, uint32_t(t.bytes.size()));
    // The directory keeps the true length while the next table starts at a multiple of four: the 6
    // bytes of name take up 8. The loop below must pad in the same way, or the offsets point
    // elsewhere.
    offset += (uint32_t(t.bytes.size()) + 3) & ~3u;
  }
  for (const Table& t : tables) {
    font.insert(font.end(), t.bytes.begin(), t.bytes.end());
    font.resize((font.size() + 3) & ~size_t{3});
  }
  return font;
}

// A file that cannot be opened gives the same empty result as an empty file. Callers that need a
// fixture test for emptiness and clear s_ok.
Bytes ReadFile(const std::string& path) {
  Bytes bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

void ImageSeeds() {
  const std::string folder = std::string(VD_SOURCE_DIR) + "/tests/data/images";
  // The iterator throws if the folder is missing. Extensions are compared as they stand, so a name
  // ending in .PNG is passed over.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".png" || ext == ".jpg" || ext == ".gif" || ext == ".bmp")
      Save("image", entry.path().filename().string(), ReadFile(entry.path().string()));
  }
}

// The sound fixtures, and a small float and an extensible image beside them.
void WavSeeds() {
  for (const char* name : {"sine1k_mono16.wav", "sine1k_stereo8.wav"}) {
    const Bytes bytes = ReadFile(std::string(VD_AUDIO_FIXTURE_DIR) + "/" + name);
    s_ok = s_ok && !bytes.empty();
    Save("wav", name, bytes);
  }
  audio_out::Format format;
  format.channels = 1;
  format.bytesPerSample = 4;
  format.frequency = 8000;
  // The header fills the first 44 bytes; the 16 left at zero are four silent mono samples of four
  // bytes.
  Bytes small(44 + 16);
  audio_out::WriteWavHeader(small.data(), format, 16);
  Save("wav", "float.wav", small);
  // The RIFF length 0x4C is 76: 4 for WAVE, 48 for the format chunk with its header and 24 for the
  // data chunk with its own. The literal is split before "data" because the d would otherwise be
  // read as part of the hex escape.
  Save("wav", "extensible.wav",
       Raw("RIFF\x4c\0\0\0WAVEfmt \x28\0\0\0\xfe\xff\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0"
           "\x16\0\x10\0\x03\0\0\0\x01\0\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71"
           "data\x10\0\0\0\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10"));
}

// The Ogg fixtures, and the first half of one (its last pages cut off).
void OggSeeds() {
  for (const char* name : {"tone440_mono.ogg", "tone1k_stereo.ogg"}) {
    const Bytes bytes = ReadFile(std::string(VD_AUDIO_FIXTURE_DIR) + "/" + name);
    s_ok = s_ok && !bytes.empty();
    Save("ogg", name, bytes);
    // A missing fixture is empty, so the size test keeps a half copy of nothing from being
    // written.
    if (bytes.size() > 2) Save("ogg", std::string("half_") + name, Bytes(bytes.begin(), bytes.begin() + bytes.size() / 2));
  }
}

// Audio group files of the three sounds the target prepares: a WAV image,
// Ogg data played from memory and Ogg data decoded on load.
void AudioGroupSeeds() {
  const Bytes wav = ReadFile(std::string(VD_AUDIO_FIXTURE_DIR) + "/sine1k_stereo8.wav");
  const Bytes ogg = ReadFile(std::string(VD_AUDIO_FIXTURE_DIR) + "/tone440_mono.ogg");
  s_ok = s_ok && !wav.empty() && !ogg.empty();
  Save("audio_group", "three.dat", AudioGroupFile({wav, ogg, ogg}));
  // The first sound is absent and the second keeps its place, so the two files differ in which
  // positions are filled.
  Save("audio_group", "gap.dat", AudioGroupFile({std::nullopt, ogg}));
}

void ZipSeed(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
  const std::string folder = s_root + "/unzip";
  std::filesystem::create_directories(folder);
  int error = 0;
  // An archive left by an earlier run is emptied rather than added to.
  zip_t* zip = zip_open((folder + "/" + name).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) {
    s_ok = false;
    return;
  }
  for (const auto& [entry, bytes] : entries) {
    // A name that ends in a slash becomes a folder entry, and its text is ignored.
    if (!entry.empty() && entry.back() == '/') {
      zip_dir_add(zip, entry.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    // libzip does not copy these bytes and reads them when the archive is closed. The entries must
    // outlive zip_close, which they do as the caller's argument.
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    if (zip_file_add(zip, entry.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) s_ok = false;
  }
  s_ok = s_ok && zip_close(zip) == 0;
  ++s_count;
}

void TextSeeds() {
  Save("options_ini", "options.ini",
       Text("\xEF\xBB\xBF[Windows]\r\nTrace=1\nDebugOverlay = \"yes\" ; note\n# comment\n[Graphics]\nVsync=\n"
            "[Windows]\nTrace=0\n"));
  // Lines that break the form: a key above the first section, an unclosed section, an empty
  // section name and a value without a key.
  Save("options_ini", "odd.ini", Text("key=above\n[unclosed\n[]\n=novalue\n[a]\nb=\"\"\n"));
  Save("ini", "player.ini",
       Text("\xEF\xBB\xBForphan=1\r\n; note\r\n[Controls]\r\njump = space ; key\r\n# c\nfire=\"a ; b\"  x\r"
            "name='say \"hi\"'\nempty=\"\"\ndropped=\nk=a\"b'c\n[Video]\nw=640\n[Video]\nh=480\n[open\nk=2\n"));
  // Two achievement cache records, (1, "a", 5) and (2, "bb", the bits of
  // 1.5), and the same with the last record cut.
  const std::string records("\x01\0\0\0a\0\x05\0\0\0\x02\0\0\0bb\0\0\0\xC0\x3F", 21);
  Save("achievement_cache", "two.dat", Text(records));
  // The records take 10 and 11 bytes. Cutting to 18 leaves the second with its number, its text
  // and one byte of its four-byte value.
  Save("achievement_cache", "cut.dat", Text(records.substr(0, 18)));
  // A user level: its info file, tile list and object list, apart at NULs.
  Save("level_files", "level.txt",
       Raw("[room0]\nw=320\nh=240\n[room0layout0]\ntilesize=2\ntilename0=fv_solid\n\0"
           "tiles1\n0\n224\n0\n16\n8\nfv_solid\r\n16\r\n0\r\n32\r\n80\r\n15\r\n1a2\n0\n0\n0\n272\n8\nend\n\0"
           "obj_qblock\n32\n64\n3\nobj_coin\n48 px\n  -16.5\nobj_persistent\n0\n0\n\nobj_brick\n1e2\n0\nend\n"));
  // Neither list has its closing "end" line, and the width 1e99 fits no integer type.
  Save("level_files", "unended.txt", Raw("[room0]\nw=1e99\n\0tiles\n1\n\0obj_qblock_brick\n1\n2\n"));
  Save("text_file", "lines.txt", Raw("\x1b" "a\r\nb\rc\n12.5 abc\n-4e1 \r\n\xEF\xBB\xBFx"));
  Save("text_file", "numbers.txt", Raw("\xaa" "3 \r\n1.5e+300 \r\n.e5 +7. -\n"));
  // The 4 matches the four rows after it. Each row ends in a zero byte, so this goes through Raw;
  // the next seed separates its rows by line ends and stops in the middle of its third.
  Save("model_text", "shapes.txt",
       Raw("100\0" "4\0" "0 4.0000 0 0 0 0 0 0 0 0 0\n\0" "3 1.5 -2 3 16711680.0000 0.5 0 0 0 0 0\n\0"
           "11 0 0 0 10 10 10 1 1 1.0000 24.0000\n\0" "1 0 0 0 0 0 0 0 0 0 0\n\0"));
  Save("model_text", "crlf.txt", Text("100\r\n3\r\n13 0 0 0 1 1 1 2 2 9 0\r\n5 1 2 3 0.5 0.5 255 1 0 0 0\r\n7 1e30 nan"));
  Save("csv", "sheet.csv", Text("a,b,c\r\n1,\"x,y\",\"say \"\"hi\"\"\"\r\n\r\nlast"));
  Save("csv", "ragged.csv", Text("h1,h2,h3,h4\nx\n,\n\"open,\n"));
  // The target takes 0x01 as a grow buffer and 0x03 as alignment 1 << 3 = 8. The next byte, 0x05,
  // has a high half of 0 and so is a read, of data type 1 + 5 = 6.
  Save("buffer", "reads.bin", Raw("\x01\x03\x05\x16\x28\x39\x4b\x0b\x62\x71\x00\x00\x80\x3ftext\0more"));
  // A value list of every tag, and a script request with two values.
  Save("lua_bridge", "list.bin",
       Raw("\x08\0\0\0" "\x01\x01" "\x02\xf9\xff\xff\xff" "\x03\x01\0\0\0\x05\0\0\0" "\x04\0\0\0\0\0\0\xf8\x3f"
           "\x05" "abc\0" "\x06\x01\0\0\0\x01\0\0\0" "\x07\x2a\0\0\0\0\0\0\0" "\x09"));
  Save("lua_bridge", "request.bin", Raw("\x3a\0\0\0\x02\0\0\0\x05x\0\x00"));
  // A wrap buffer of 17 bytes. The byte 0x36 is a seek whose argument is the next byte, 0x1C = 28;
  // 28 % 3 is 1, so it seeks to 28 from the start, past the end.
  Save("buffer", "wrap.bin", Raw("\x02\x02\x06\x66\x36\x1c\x7d\x45\x09\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f"));
  Save("text_layout", "wrapped.txt", Raw("\x01\x0a\xffThe quick brown fox\njumps\r\nover#the lazy\\# dog"));
  Save("text_layout", "default.txt",
       Raw("\x02\x00\x05" "caf\xC3\xA9 \xE2\x96\xAF \xF0\x9F\x98\x80 long_word_without_spaces"));
  // Nine arguments, one of them empty. The target expects x"y back as xy and the pair of quotes as
  // an empty argument. The literal is split before 12 because \012 would be a single octal escape.
  Save("command_line", "game.args", Raw("runner\0-game\0a b.win\0\0x\"y\0\"\"\0-debugoutput\0-sleepmargin\0" "12"));
  Save("command_line", "spaces.args", Raw(" \0\t\0-exit\0vdplayer:x\0\xC3\xA9"));
  Save("input", "mappings.txt",
       Text("# comment\r\ng1,Pad,a:b0,dpup:h12.3,lefttrigger:a5,platform:Linux,\ng2,Two,x:b1,back:h0.4,\n"));
  {
    // A recording with a header: one clock reading at the start, one record
    // (a held key), no readings after it.
    Bytes recording(IO_RECORD_HEADER_SIZE);
    IO_RecordHeader(recording.data());
    const Bytes start = Raw("\x01\0\0\0\x01\x40\x42\x0f\0\0\0\0\0");
    recording.insert(recording.end(), start.begin(), start.end());
    SIOCommitted state{};
    state.keyDown[65] = 1;
    Bytes record(IO_RECORD_SIZE);
    IO_RecordEncode(state, record.data());
    recording.insert(recording.end(), record.begin(), record.end());
    // Four zero bytes stand for the count of clock readings after the record.
    recording.insert(recording.end(), 4, 0);
    Save("input", "recording.rec", recording);
  }
  Save("font", "tiny.ttf", TinyFont());
  // The archive mixes plain entries with a folder, a name that climbs above the target folder, and
  // two names that differ only in case and so meet on a file system that ignores it.
  ZipSeed("pack.zip", {{"a.txt", "alpha"}, {"sub/", ""}, {"sub/b.txt", "beta"}, {"../up.txt", "no"},
                       {"Case.txt", "1"}, {"case.txt", "2"}});
  ZipSeed("empty.zip", {{"empty", ""}});
}

void DsTextSeeds() {
  int n = 0;
  // The names match those ds_text_seeds writes, golden_0 onwards in row order, so both programs
  // fill a folder with the same files.
  for (const ds_golden::Row& row : ds_golden::Rows()) Save("ds_text", "golden_" + std::to_string(n++), Text(row.text));
}

void JsonSeeds() {
  const char* texts[] = {
      "{\"name\": \"p\\/1\", \"keys\": [1, 2.5, -3e2, true, null], \"map\": {\"a\": {}}}",
      "{'single': TRUE, /* block */ \"b\": [1, 2,], // line\n \"c\": False,}",
      "[\"\\u00e9\\ud83d\\ude00\\b\\n\\r\\t\\\"\\\\\", \"\xE6\x97\xA5\xF0\x9F\x98\x80\"]",
      "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
      "12345678901 1E5",
      "\"abc",
      "{\"a\": } x",
      "hello",
  };
  int n = 0;
  for (const char* text : texts) {
    Save("json", "text_" + std::to_string(n), Text(text));
    // The same JSON as a secure map's content, behind the header and not.
    const std::string json = std::string(text) + std::string(1, '\0');
    // Four characters for every three bytes begun, and one for the closing zero: "hello" with its
    // zero is 6 bytes, so 8 + 1 = 9. The closing zero is dropped again before saving.
    std::string base64(4 * ((json.size() + 2) / 3) + 1, '\0');
    Base64_Encode(json.data(), static_cast<int64_t>(json.size()), base64.data());
    base64.pop_back();
    // The prefix is built with a count because the literal "\0" would turn into an empty string.
    Save("secure_map", "content_" + std::to_string(n), Text(std::string(1, '\0') + base64));
    Save("secure_map", "bare_" + std::to_string(n), Text(std::string(1, '\x81') + base64));
    ++n;
  }
}

// js_json: the texts JSON.parse is tested with (the call table of the
// script object library's tests) and the lenient dialect's texts.
void ScriptJsonSeeds() {
  json_object* table = json_object_from_file(VD_SOURCE_DIR "/tests/jsobjects/fixtures/globals.json");
  json_object* calls = nullptr;
  if (table == nullptr || !json_object_object_get_ex(table, "calls", &calls)) {
    s_ok = false;
    // json-c accepts null here, so one path serves both a file that did not load and one without
    // the call list.
    json_object_put(table);
    return;
  }
  int n = 0;
  for (size_t i = 0; i < json_object_array_length(calls); ++i) {
    json_object* row = json_object_array_get_idx(calls, i);
    json_object* fn = nullptr;
    json_object* args = nullptr;
    if (!json_object_object_get_ex(row, "fn", &fn) || std::strcmp(json_object_get_string(fn), "JSON.parse") != 0) continue;
    if (!json_object_object_get_ex(row, "args", &args) || json_object_array_length(args) < 1) continue;
    json_object* typed = json_object_array_get_idx(args, 0);
    // The first argument is itself a list whose element 1 is the text. Only rows that reach this
    // line raise n, so the names have no gaps.
    Save("js_json", "table_" + std::to_string(n++), Text(json_object_get_string(json_object_array_get_idx(typed, 1))));
  }
  Save("js_json", "nested", Text("{\"a\": [1, {\"b\": [true, null, \"x\"]}], \"c\": {\"d\": -1.5e3}}"));
  // The rows and strings above are borrowed from the table, and Text has copied what is kept, so
  // this one release is enough and must come last.
  json_object_put(table);
}

// The skeleton fixture of the renderer's tests: the atlas length in two
// bytes, the atlas text, the JSON text; and the atlas alone.
void SkeletonSeeds() {
  auto read = [](const char* name) {
    std::ifstream in(std::string(VD_SOURCE_DIR) + "/tests/data/skeleton/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string atlas = read("fixture.atlas"), json = read("fixture.json");
  // Low byte first: a length of 700 becomes 188 and 2. Two bytes can state lengths up to 65535.
  Bytes seed = {static_cast<uint8_t>(atlas.size() & 255), static_cast<uint8_t>(atlas.size() >> 8)};
  seed.insert(seed.end(), atlas.begin(), atlas.end());
  Save("skeleton", "atlas_only", seed);
  seed.insert(seed.end(), json.begin(), json.end());
  Save("skeleton", "fixture", seed);
}

// A high-score table of varied names, and a cut copy.
void HighscoreSeeds() {
  Highscore_Clear();
  Highscore_Add("Ann", 42);
  Highscore_Add("Bobby", 7);
  Highscore_Add("", 3);
  const Bytes table = Highscore_Encode();
  Save("highscore", "table.dat", table);
  // The cut takes the first 30 bytes, so the encoded table must be at least that long.
  Save("highscore", "cut.dat", Bytes(table.begin(), table.begin() + 30));
}

// Stream chunks: a size byte before each chunk (1 + byte % 40 bytes).
void NetworkSeeds() {
  auto u32 = [](uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
  };
  // The third word is the length of the body alone, 6 for "packet", after 12 bytes of header. In
  // the debug packet below it is the whole length, 12 + 4 = 16.
  const std::string framed = u32(0xDEADC0DE) + u32(12) + u32(6) + "packet";
  const std::string debug = u32(0xBE11C0DE) + u32(44) + u32(16) + "abcd";
  auto chunks = [](const std::string& bytes, size_t each) {
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += each) {
      // The byte is one less than the chunk size, since the reader adds the one back. Sizes must
      // stay from 1 to 40: a larger one would wrap, and 0 would never end the loop. The last chunk
      // may be shorter than its byte says, as 43 bytes in fives leave 3.
      out += static_cast<char>(each - 1);
      out += bytes.substr(at, each);
    }
    return out;
  };
  Save("stream_framing", "whole", Text(chunks(framed + framed, 36)));
  Save("stream_framing", "split", Text(chunks(framed + debug + "raw bytes", 5)));
  // A server's connection: the hello (whole or split), then packets.
  const std::string hello = u32(0x4C454856) + u32(0x00010000) + u32(16) + u32(0);
  Save("socket_server", "whole", Text(chunks(hello + framed + framed, 40)));
  Save("socket_server", "split", Text(chunks(hello + framed + "raw bytes", 7)));
  Save("socket_server", "wrong", Text(chunks(u32(1) + u32(2) + u32(16) + u32(0) + framed, 9)));
  // The packet announces 60000 bytes and brings 200, so the reader is left waiting for the rest.
  Save("socket_server", "large", Text(chunks(hello + u32(0xDEADC0DE) + u32(12) + u32(60000) + std::string(200, 'x'), 40)));
  // Datagrams: a length byte, a port byte, the bytes (odd lengths get their
  // CRC made right).
  auto datagram = [&](uint32_t kind, uint32_t sequence, const std::string& body) {
    // The first word is left zero for the checksum. "hello" gives 12 + 5 = 17 bytes and stays as
    // it is, while an 8-byte body gives 20 and gets one x more. The length must fit the single
    // byte put in front.
    std::string d = u32(0) + u32(kind) + u32(sequence) + body;
    if (d.size() % 2 == 0) d += "x";
    return std::string(1, static_cast<char>(d.size())) + std::string(1, '\0') + d;
  };
  // Debugger requests: the command byte (bit 6: the newer data format),
  // then the payload.
  auto request = [](uint8_t command, const std::string& payload) { return std::string(1, char(command)) + payload; };
  // 0x41 is command 1 with bit 6 set; the next seed sends the same command without that bit, in
  // the older format.
  Save("debug_packet", "status", Text(request(0x41, u32(7) + u32(3))));
  Save("debug_packet", "status_old", Text(request(1, u32(7) + u32(0))));
  Save("debug_packet", "batch", Text(request(0x53, u32(3) + u32(15) + u32(1) + u32(0) + u32(0) + u32(17) + u32(6) +
                                                       u32(0) + u32(0) + u32(0) + u32(1) + u32(2) + "ab")));
  Save("debug_packet", "arrays", Text(request(12, u32(1) + u32(0) + u32(0) + u32(0xFFFFFFFF))));
  Save("debug_packet", "buffers", Text(request(16, u32(2) + u32(0) + u32(9) + u32(5) + u32(0))));
  Save("debug_packet", "surfaces", Text(request(18, u32(2) + u32(0) + u32(0) + u32(1) + u32(1))));
  Save("debug_packet", "structures", Text(request(13, u32(2) + u32(0) + u32(0) + u32(0) + u32(5) + u32(1) + u32(3))));
  Save("debug_packet", "watch", Text(request(10, u32(1) + u32(9) + u32(1) + "x" + u32(4) + u32(0x12345678) +
                                                     u32(1) + u32(1) + "y" + u32(1) + u32(0) + u32(0) + u32(0) +
                                                     u32(1) + u32(1) + "s" + u32(1) + u32(4))));
  Save("debug_packet", "breakpoints", Text(request(0x49, u32(1) + u32(16) + u32(0) + u32(1) + u32(2) + "zz")));
  // With no payload the request is the 16-byte header alone.
  Save("debug_packet", "structure", Text(request(2, "")));
  Save("reliable_udp", "data_and_acks",
       Text(datagram(1, 1, "hello") + datagram(1, 1, "hello") + datagram(2, 2, u32(1) + u32(9)) +
            datagram(0, 0, "plain")));
}

}  // namespace

// regexp: pattern, flags and subject separated by zero bytes.
void RegExpSeeds() {
  // Each string states its length because it holds zero bytes: 12 + 1 + 2 + 1 + 10 = 26 for the
  // first. The number must change with the text, or the seed is cut short or reads beyond the
  // literal. The last seed has empty flags, hence two zeros in a row.
  const std::string seeds[] = {
      std::string("(\\w+)\\s(\\w+)\0gi\0John Smith", 26),
      std::string("a*\0g\0aaa", 8),
      std::string("(a)|(b)\0gm\0ab\nba", 16),
      std::string("^\\G.\0xg\0h\xC3\xA9llo", 14),
      std::string("(?:)\0\0abc", 9),
  };
  int n = 0;
  for (const std::string& seed : seeds) Save("regexp", "seed_" + std::to_string(n++), Text(seed));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  s_root = argv[1];
  // The groups share one process and the running count. Moving a call that saves files from one
  // side of ValueSeeds to the other changes the names of the value files.
  GameDataSeeds();
  RegExpSeeds();
  WorldSeeds();
  ValueSeeds();
  VectorSeeds();
  ImageSeeds();
  TextSeeds();
  DsTextSeeds();
  WavSeeds();
  JsonSeeds();
  ScriptJsonSeeds();
  OggSeeds();
  AudioGroupSeeds();
  HighscoreSeeds();
  NetworkSeeds();
  SkeletonSeeds();
  // Checked once, after every group has run, so a failed run still leaves the seeds it could
  // write. The exit status is 1 here and 2 for wrong usage.
  if (!s_ok) {
    std::fprintf(stderr, "could not write the seeds into %s\n", s_root.c_str());
    return 1;
  }
  std::printf("%d seeds written to %s\n", s_count, s_root.c_str());
  return 0;
}
