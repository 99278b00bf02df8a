// gamedata::Writer builds a game-data image in memory: the block "FORM"
// {u32 size of the rest} followed by chunks {4-letter tag, u32 body size,
// body}, little-endian throughout, laid out exactly as the runner's loader
// reads it.
//
// Records refer to each other and to strings by u32 byte offsets from the
// start of the image (0 = none). Those offsets are only known once every
// chunk is in place, so the writer works in two phases: chunk bodies are
// written with Labels (named positions) wherever an offset belongs, and
// Build() lays the chunks out in the order they were added, then patches
// every offset, relative distance and bytecode reference chain.
//
// Strings go through one deduplicating pool; the "STRG" chunk is written at
// the place where AddStrg() is called, with every string used anywhere in
// the image (also by chunks added after it).
//
// Chunks without a typed writer (DAFL, ...) are written through
// BeginChunk(), whose ChunkBuilder offers the same primitives the typed
// writers use; tests write broken or unknown chunks with AddRawChunk() or by
// editing Build()'s bytes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace gamedata {

// Misuse of the writer (a label never placed, a record that the layout cannot
// hold, a chain distance out of range, ...).
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A position in the image that is known after layout. The default Label is
// "none" and is written as offset 0.
struct Label {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(Label, Label) = default;
};

// A string field that may be absent (written as offset 0).
using OptString = std::optional<std::string>;

// The layouts that depend on the general-information format version (CODE,
// VARI, FUNC from 15 on, OBJT from 6 and 9, ROOM physics from 6, GEN8 bands)
// and on the layer format (TXTR page entries, GEN8 tail).
struct Format {
  int version = 16;           // general-information format version, 0..255
  bool layer_format = false;  // major version above 1
};

class Writer;

// The body of one chunk under construction. Obtained from
// Writer::BeginChunk(); stays valid for the writer's lifetime.
class ChunkBuilder {
 public:
  const std::string& tag() const { return tag_; }
  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }

  void U8(uint8_t v);
  void U16(uint16_t v);
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void U32(uint32_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v);
  void F32(float v);
  void Bool32(bool v) { U32(v ? 1 : 0); }
  void Bytes(std::span<const uint8_t> data);
  void Zeros(uint32_t count);
  // Zero bytes up to the next multiple of `alignment`.
  void Align(uint32_t alignment);

  // u32 image offset of target + addend; 0 for a none label.
  void Offset(Label target, uint32_t addend = 0);
  // int32: image offset of target minus the image offset of this field.
  void RelativeOffset(Label target);
  // u32 offset of the text of a pooled string; 0 for nullopt.
  void String(const OptString& text);
  void String(std::string_view text);
  void String(const std::string& text) { String(std::string_view(text)); }
  void String(const char* text) { String(std::string_view(text)); }

  // Places target at the current position.
  void Define(Label target);
  // A new label at the current position.
  Label Mark();
  // u32 count, then count u32 offsets; returns one new label per slot, which
  // the caller places (Define) at each entry. Slots whose label is never
  // placed must not exist: use OffsetList with `present` for empty slots.
  std::vector<Label> OffsetList(size_t count);
  // As above; slots where present[i] is false hold offset 0 and get a none
  // label.
  std::vector<Label> OffsetList(const std::vector<bool>& present);

 private:
  friend class Writer;
  struct Fixup {
    uint32_t at;
    Label target;
    uint32_t addend;
    bool relative;
  };
  ChunkBuilder(Writer* writer, int32_t index, std::string tag, bool pad);
  Writer* writer_;
  int32_t index_;
  std::string tag_;
  bool pad_;           // typed chunks end on a 4-byte boundary
  bool strings_ = false;  // the "STRG" placeholder
  std::vector<uint8_t> bytes_;
  std::vector<Fixup> fixups_;
};

// ---------------------------------------------------------------------------
// Records of the typed chunks. Defaults are neutral values; every field is
// written as given.

// "GEN8" (also "GEN7", "GENL"). Fields are written from the version noted;
// the format version itself is Format::version.
struct GeneralInfo {
  uint8_t debug = 0;  // bit 0 set = runs without debugging
  OptString file_name;
  OptString config_name;
  int32_t last_instance_id = 0;
  int32_t last_tile_id = 0;
  int32_t game_id = 0;
  std::array<uint8_t, 16> guid{};
  OptString game_name;
  int32_t major = 1;  // above 1 = layer format (must agree with Format)
  int32_t minor = 0;
  int32_t release = 0;
  int32_t build = 0;
  // version 8
  int32_t window_width = 640;
  int32_t window_height = 480;
  uint32_t info_flags = 0;
  std::array<uint8_t, 28> report_data{};
  // version 10
  OptString display_name;
  // version 11: a u64 the runner reads and does not use
  uint64_t reserved_104 = 0;
  // version 12
  uint64_t feature_mask = ~uint64_t{0};
  // version 13
  int32_t steam_app_id = 0;
  // version 14
  int32_t debugger_port = 0;
  // all versions; position by version
  std::vector<int32_t> room_order;
  // version 14 with the layer format: after the room order
  std::array<uint8_t, 40> layer_block{};
  float game_speed = 60.0f;
  std::vector<uint8_t> report_tail;  // what follows the game speed
};

// "OPTN". The new layout (first word negative) holds the option flags as
// bits of one u64; the old layout as one 32-bit word per flag, in the order
// the loader reads them (bits 24 to 27 have no word there).
struct Option {
  std::string name;
  std::string value;
};
struct Options {
  enum class Layout { New, Old };
  Layout layout = Layout::New;
  int32_t marker = INT32_MIN;  // new layout: negative
  int32_t version = 2;         // new layout: the loader accepts 2 only
  uint64_t flags = 0;          // bit n = option flag n
  int32_t value_a = 100;
  uint32_t window_colour = 0;  // 0xBBGGRR
  int32_t colour_depth = 0;
  int32_t resolution = 0;
  int32_t frequency = 0;
  int32_t value_b = 0;
  int32_t value_c = 0;
  Label image;                 // an image offset the runner keeps, unused
  int32_t value_d = 255;
  std::vector<Option> constants;
};

// "LANG". Every language holds one text per entry name.
struct Language {
  std::string name;
  std::string region;
  std::vector<std::string> texts;
};
struct Languages {
  uint32_t header = 1;  // first word, not read by the runner
  std::vector<std::string> entries;
  std::vector<Language> languages;
};

// "SCPT" entry; the position in the list is the script index.
struct Script {
  std::string name;
  uint32_t code_index = 0;
};

// "OBJT". Each action becomes one action record whose word 8 is the action's
// code index (words 0-7 are zero); the loader reads only the first action.
struct Event {
  uint32_t number = 0;           // sub-number within its type
  std::vector<int32_t> actions;  // code indices
};
struct Point {
  float x = 0;
  float y = 0;
};
struct Object {
  std::string name;
  int32_t sprite = -1;  // raw sprite word (bit 31 may carry the marker)
  bool visible = true;
  bool solid = false;
  int32_t depth = 0;
  bool persistent = false;
  int32_t parent = -100;  // -100 = none
  int32_t mask = -1;
  // version 6
  bool uses_physics = false;
  bool sensor = false;
  int32_t shape = 0;  // 0 circle, 1 box, 2 polygon
  float density = 0.5f;
  float restitution = 0.1f;
  int32_t group = 0;
  float linear_damping = 0.1f;
  float angular_damping = 0.1f;
  std::vector<Point> points;
  // version 9
  float friction = 0.2f;
  bool awake = true;
  bool kinematic = false;
  // events[type] lists the events of that type (at most 15 types)
  std::vector<std::vector<Event>> events;
};

// "TMLN". A moment's actions are written as an object event's (one action
// record per code index, word 8 the code index); moments in the order given.
struct Moment {
  int32_t time = 0;
  std::vector<int32_t> actions;  // code indices
};
struct TimeLine {
  std::string name;
  std::vector<Moment> moments;
};

// "PATH".
struct PathPoint {
  float x = 0;
  float y = 0;
  float speed = 100;
};
struct Path {
  std::string name;
  int32_t kind = 0;  // 0 straight, 1 smooth
  bool closed = true;
  int32_t precision = 4;
  std::vector<PathPoint> points;
};

// "ROOM": a 92-byte record and its four lists.
struct RoomBackground {
  int32_t visible = 0, foreground = 0, index = -1, x = 0, y = 0;
  int32_t tile_h = 1, tile_v = 1, speed_h = 0, speed_v = 0, stretch = 0;
};
struct RoomView {
  int32_t visible = 0, view_x = 0, view_y = 0, view_w = 640, view_h = 480;
  int32_t port_x = 0, port_y = 0, port_w = 640, port_h = 480;
  int32_t border_h = 32, border_v = 32, speed_h = -1, speed_v = -1, object = -1;
};
struct RoomInstance {
  int32_t x = 0, y = 0, object = 0, id = 0;
  int32_t creation_code = -1;
  float scale_x = 1.0f, scale_y = 1.0f;
  uint32_t colour = 0xFFFFFFFF;  // blend low 24 bits, alpha x 255 top byte
  float angle = 0.0f;
  int32_t pre_creation_code = -1;
};
struct RoomTile {
  int32_t x = 0, y = 0, background = 0, source_left = 0, source_top = 0;
  int32_t width = 0, height = 0, depth = 0, id = 0;
  float scale_x = 1.0f, scale_y = 1.0f;
  uint32_t colour = 0xFFFFFFFF;
};
// A layer of a room's layer list. The fields of the layer's type are
// written; the others are not. Cells are written as given (width x height
// of them make a sound record).
struct RoomLayerBackground {
  int32_t visible = 1, foreground = 0, sprite = -1, tile_h = 0, tile_v = 0, stretch = 0;
  uint32_t colour = 0xFFFFFFFF;  // blend low 24 bits, alpha x 255 top byte
  float image_index = 0.0f, image_speed = 1.0f;
  int32_t speed_type = 0;
};
struct RoomLayerSprite {
  OptString name;
  int32_t sprite = -1, x = 0, y = 0;
  float scale_x = 1.0f, scale_y = 1.0f;
  uint32_t colour = 0xFFFFFFFF;
  float image_speed = 1.0f;
  int32_t speed_type = 0;
  float image_index = 0.0f, angle = 0.0f;
};
struct RoomLayer {
  OptString name;
  int32_t id = 0;
  int32_t type = 2;  // 1 background, 2 instances, 3 assets, 4 tiles; others: no elements
  int32_t depth = 0;
  float x = 0.0f, y = 0.0f, speed_h = 0.0f, speed_v = 0.0f;
  bool visible = true;
  RoomLayerBackground background;  // type 1
  std::vector<int32_t> instances;  // type 2: instance ids
  std::vector<RoomTile> tiles;     // type 3
  std::vector<RoomLayerSprite> sprites;
  int32_t tileset = -1, width = 0, height = 0;  // type 4
  std::vector<uint32_t> cells;
};

struct Room {
  std::string name;
  OptString caption;
  int32_t width = 640, height = 480, speed = 30;
  bool persistent = false;
  uint32_t colour = 0xC0C0C0;
  bool show_colour = true;
  int32_t creation_code = -1;
  uint16_t flags = 0;  // bit 0 views, bit 1 clear view bg, bit 2 keep display buffer
  int16_t layer_version = 0;
  std::vector<RoomBackground> backgrounds;
  std::vector<RoomView> views;
  std::vector<RoomInstance> instances;
  std::vector<RoomTile> tiles;
  bool physics = false;
  float gravity_x = 0.0f, gravity_y = 10.0f, pixels_to_metres = 0.1f;
  // The layer list (read when layer_version >= 2): written after the
  // room's lists when `layers` is set; otherwise `layer_list` names one the
  // caller wrote wherever it likes, e.g. through a ChunkBuilder; none = 0.
  std::optional<std::vector<RoomLayer>> layers;
  Label layer_list;
};

// "TPAG" entry: eleven 16-bit signed fields, 22 bytes.
struct TexturePageEntry {
  int16_t x = 0, y = 0, width = 0, height = 0;
  int16_t x_offset = 0, y_offset = 0, crop_width = 0, crop_height = 0;
  int16_t full_width = 0, full_height = 0;
  int16_t page = 0;  // index of the "TXTR" page
  // Placed at the entry when set, so chunks added earlier (sprites, fonts,
  // backgrounds) can refer to it.
  Label label;
};

// "TXTR" page. The image file lies in the chunk after the page entries.
struct TexturePage {
  uint32_t flags = 0;
  uint32_t mipmap = 0;  // layer format only
  std::vector<uint8_t> image;
};

// A RAW texture-page image: "RAW ", width, height, kind (0: 32-bit pixels
// R, G, B, A; 1: 16-bit pixels), then the pixel bytes as given (a test may
// give fewer or more than the size asks for).
std::vector<uint8_t> RawImage(uint32_t width, uint32_t height, uint32_t kind, std::span<const uint8_t> pixels);

// "EMBI" entry: an image's name and the label of its "TPAG" entry.
struct EmbeddedImage {
  OptString name;
  Label entry;  // none = 0
};

// "BGND" record. The tile-set fields are written when tile_version is 2
// or more (the reader takes them with the layer format only), followed by
// the frames table words as given.
struct Background {
  std::string name;
  bool transparent = false, smooth = false, preload = true;
  Label sheet;  // the image's "TPAG" entry; none = 0
  int32_t tile_version = 0;
  int32_t tile_width = 0, tile_height = 0;
  int32_t tile_fields[3] = {0, 0, 0};
  int32_t frames_per_tile = 0, tile_count = 0;
  int64_t frame_length = 0;
  std::vector<uint32_t> frames;
};

// "FONT" record and its glyphs (14 bytes each, written in the order given,
// which the reader expects ascending by character). charset and antialias
// are stored in the range word (antialias + 1; 0 keeps the reader's
// default, which antialias = -1 writes).
struct FontGlyph {
  uint16_t character = 0;
  int16_t x = 0, y = 0, width = 0, height = 0, shift = 0, offset = 0;
};
struct Font {
  std::string name;
  std::string face = "Arial";
  int32_t size = 12;
  bool bold = false, italic = false;
  uint16_t first = 32;
  uint8_t charset = 0;
  int32_t antialias = -1;
  int32_t last = 127;
  Label sheet;  // the sheet's "TPAG" entry; none = 0
  float scale_x = 1.0f, scale_y = 1.0f;
  std::vector<FontGlyph> glyphs;
};

// "SPRT" record. A bitmap sprite (type 0) lists its frames' page entries
// (a none label writes offset 0) and carries its masks unpacked, width x
// height bytes each (non-zero solid), which the writer packs into rows of
// ceil(width / 8) bytes, the most significant bit first. With `extended`
// the record has the -1 marker and the extended header (the playback speed
// and its type with the layer format only); a bitmap record then holds its
// frame count only with the layer format, and without it must have no
// frames. With the layer format a record whose header count is 0 also gets
// the frame-count word. Other types carry their type data as given.
struct Sprite {
  std::string name;
  int32_t width = 1;
  int32_t height = 1;
  int32_t bbox_left = 0;
  int32_t bbox_right = 0;
  int32_t bbox_bottom = 0;
  int32_t bbox_top = 0;
  bool transparent = true;
  bool smooth = false;
  bool preload = true;
  int32_t bbox_mode = 0;
  bool precise = true;
  int32_t origin_x = 0;
  int32_t origin_y = 0;
  std::vector<Label> frames;
  std::vector<std::vector<uint8_t>> masks;
  bool extended = false;
  uint32_t version = 1;
  int32_t type = 0;
  float playback_speed = 30.0f;
  uint32_t playback_speed_type = 0;
  std::vector<uint8_t> type_data;  // types other than 0: the bytes after the header
};

// Vector sprite shape data (the type data of a type 1 "SPRT" record after
// its version word and page list, and the whole of a ".vxs" file). Colours
// are words whose bytes are red, green, blue, alpha (0xAABBGGRR). Matrices
// are the six words a, b, tx, c, d, ty. Subshape counts are the array sizes
// unless `words` replaces a header word (tests of broken data).
struct VectorFill {
  uint32_t kind = 1;  // 1 solid, 2 gradient, 3 bitmap, other: nothing more
  uint32_t colour = 0xFFFFFFFF;
  uint32_t gradient_kind = 0;
  int32_t page_index = -1;  // gradients from version 8 on
  std::array<float, 6> matrix = {1, 0, 0, 0, 1, 0};
  std::vector<std::pair<uint32_t, uint32_t>> stops;  // ratio, colour
  uint32_t fill_mode = 0;
  uint32_t bitmap_id = 0;
};
struct VectorSubShape {
  int32_t fill_style = 0;
  int32_t line_style = -1;
  std::vector<std::array<float, 2>> fill_vertices;
  std::vector<std::array<uint32_t, 2>> edges;
  std::vector<std::array<uint32_t, 3>> fill_triangles;
  std::vector<std::array<float, 2>> line_vertices;
  std::vector<std::array<uint32_t, 3>> line_triangles;
  std::vector<std::array<uint32_t, 2>> fill_aa_edges;
  std::vector<std::array<float, 2>> fill_aa_vectors;
  std::vector<std::array<uint32_t, 2>> line_aa_edges;
  std::vector<std::array<float, 2>> line_aa_vectors;
  std::vector<std::pair<int, int32_t>> words;  // header word index, value
};
struct VectorGroup {
  std::vector<VectorFill> fills;
  std::vector<uint32_t> line_colours;
  std::vector<VectorSubShape> subshapes;
};
struct VectorItem {
  uint32_t kind = 1;  // 1 shape, 2 bitmap, other: kind and id only
  uint32_t id = 0;
  std::array<float, 4> bounds = {0, 0, 0, 0};
  std::vector<VectorGroup> groups;
  uint32_t bitmap_kind = 6;
  uint32_t width = 0, height = 0;
  int32_t page_index = -1;                     // version 8 on
  std::vector<uint8_t> data_a, data_b, data_c;  // before version 8
};
struct VectorPlacement {
  int32_t draw = 1;
  int32_t item = 0;  // position in the item table
  int32_t depth = 1;
  int32_t clip_depth = 0;
  std::array<int32_t, 4> multiply = {256, 256, 256, 256};  // red, green, blue, alpha
  std::array<int32_t, 4> add = {0, 0, 0, 0};
  std::array<float, 4> bounds = {0, 0, 0, 0};  // twips: min x, max x, min y, max y
  std::array<float, 6> matrix = {1, 0, 0, 0, 1, 0};
};
struct VectorFrame {
  std::array<float, 4> bounds = {0, 0, 0, 0};
  std::vector<VectorPlacement> placements;
};
struct VectorShapes {
  uint32_t version = 8;  // 4 writes the old header (no version word)
  std::vector<uint8_t> jpeg_tables;
  std::vector<VectorItem> items;
  std::array<float, 4> bounds = {0, 0, 0, 0};  // twips: min x, max x, min y, max y
  std::vector<VectorFrame> frames;
  uint32_t mask_width = 0, mask_height = 0;
  std::vector<std::vector<uint8_t>> masks;  // run-length bytes of each mask
};
// The shape data bytes.
std::vector<uint8_t> VectorShapeData(const VectorShapes& shapes);
// The type data of a type 1 record: the record version word (8: with an
// empty page-entry list), then the shape data.
std::vector<uint8_t> VectorSpriteTypeData(const VectorShapes& shapes, uint32_t record_version = 8);

// The type data of a skeletal (type 2) "SPRT" record: a word the runner
// does not read, the JSON and atlas byte counts, the page image's byte
// count, width and height, then the JSON and atlas texts, each scrambled
// with the runner's skeleton key, and the page image (PNG) as it is.
std::vector<uint8_t> SkeletonSpriteTypeData(std::string_view json, std::string_view atlas,
                                            std::span<const uint8_t> png, uint32_t width, uint32_t height);

// "SHDR" entry: the kind word (bits 0-30; bit 31 set marks the extended
// part), the eight source texts in the loader's order (GLSL ES vertex and
// fragment, GLSL vertex and fragment, HLSL 9 vertex and fragment, two more),
// the attribute names, and with the extended part a version word, then for
// version 1 or more four (code offset, size) pairs and for version 2 or more
// three words. Code offsets are image offsets (labels).
struct Shader {
  std::string name;
  uint32_t kind = 1;
  std::array<OptString, 8> sources;
  std::vector<std::string> attributes;
  bool extended = false;
  int32_t version = 0;
  std::array<std::pair<Label, uint32_t>, 4> code{};
  std::array<uint32_t, 3> tail{};
};
// Source slots of Shader::sources.
enum ShaderSource : int { kGlslEsVertex, kGlslEsFragment, kGlslVertex, kGlslFragment, kHlsl9Vertex,
                          kHlsl9Fragment, kSource7, kSource8 };

// "EXTN": packages of files of functions. Types and kinds are written as
// given (a type of 1 is a string, others a real).
struct ExtensionFunction {
  std::string name;
  uint32_t id = 0;
  uint32_t kind = 11;
  uint32_t return_type = 2;
  std::string external_name;
  std::vector<uint32_t> argument_types;
};
struct ExtensionFile {
  std::string file_name;
  OptString final_function;
  OptString init_function;
  uint32_t kind = 1;
  std::vector<std::optional<ExtensionFunction>> functions;
};
struct ExtensionPackage {
  OptString marker;
  OptString name;
  OptString third;
  std::vector<std::optional<ExtensionFile>> files;
};

// "SOND" entry as the new sound system reads it: nine words (name, kind,
// extension, file name, effects, volume, pan, audio group, audio data
// index).
struct Sound {
  OptString name;
  uint32_t kind = 101;  // 101: uncompressed data in memory
  OptString extension;
  OptString file_name;
  uint32_t effects = 0;
  float volume = 1.0f;
  float pan = 0.0f;
  int32_t group = 0;
  int32_t audio_index = -1;
};
// "AUDO" entries (and the one chunk of an audio group file): {u32 length,
// bytes}, each on a 4-byte boundary.
using AudioEntry = std::optional<std::vector<uint8_t>>;
// An audio group file: "FORM", size, and one "AUDO" chunk of the entries,
// its offsets counted from the file's start.
std::vector<uint8_t> AudioGroupFile(const std::vector<AudioEntry>& entries);

// "CODE" entry. From format 15 on, an entry may start inside the bytecode of
// another entry: `shares` names that entry's code index and start_offset
// (non-zero) is where this entry starts in it; its own bytecode is empty and
// its length field is that of the shared bytecode.
struct CodeEntry {
  std::string name;
  std::vector<uint8_t> bytecode;
  uint16_t locals = 0;
  uint16_t arguments = 0;  // low 13 bits count, top 3 bits flags
  int32_t shares = -1;
  uint32_t start_offset = 0;
};

// One instruction that refers to a variable or function: the instruction at
// byte `offset` of code entry `code`'s bytecode (for an entry that shares
// bytecode, offsets count from the start of the shared bytecode). Its operand
// word follows at offset + 4. The chain runs through the occurrences in the
// order given.
struct Occurrence {
  uint32_t code = 0;
  uint32_t offset = 0;
};

// "VARI". From format 15 on: three counts, then 20-byte entries; before:
// 12-byte entries only (scope and id are not written).
struct Variable {
  std::string name;
  int32_t scope = -1;
  int32_t id = 0;
  std::vector<Occurrence> occurrences;
};
struct Variables {
  uint32_t globals = 0;
  uint32_t instances = 0;
  uint32_t max_locals = 0;
  std::vector<Variable> entries;
};

// "FUNC". From format 15 on: count, 12-byte entries, then the code-locals
// block; before: 12-byte entries only.
struct Function {
  std::string name;
  std::vector<Occurrence> occurrences;
};
struct Local {
  uint32_t index = 0;
  std::string name;
};
struct CodeLocals {
  std::string code_name;
  std::vector<Local> locals;
};
struct Functions {
  std::vector<Function> entries;
  std::vector<CodeLocals> code_locals;
};

// ---------------------------------------------------------------------------

class Writer {
 public:
  explicit Writer(Format format = {});
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer();

  const Format& format() const { return format_; }

  Label NewLabel(std::string what = "label");
  // The label of a pooled text (one entry per distinct text).
  Label StringRef(std::string_view text);
  // The index of a pooled text in the "STRG" list (for string constants).
  uint32_t StringIndex(std::string_view text);

  // A new chunk with the given 4-letter tag, appended after the chunks so far.
  // Its body ends on a 4-byte boundary.
  ChunkBuilder& BeginChunk(std::string_view tag);
  // A chunk with exactly these body bytes (no padding).
  void AddRawChunk(std::string_view tag, std::span<const uint8_t> body);

  // "STRG" at this place: u32 count, count u32 entry offsets, entries {u32
  // length, UTF-8 bytes, NUL}; string references point at the text.
  void AddStrg();
  void AddGen8(const GeneralInfo& info, std::string_view tag = "GEN8");
  void AddOptn(const Options& options);
  void AddLang(const Languages& languages);
  void AddScpt(const std::vector<Script>& scripts);
  void AddGlob(const std::vector<int32_t>& code_indices);
  // nullopt slots are written as offset 0 (no object / room / entry there).
  void AddObjt(const std::vector<std::optional<Object>>& objects);
  void AddRoom(const std::vector<std::optional<Room>>& rooms);
  // Records start on 4-byte boundaries. Throws WriteError for a mask whose
  // size is not width x height, or frames in an extended bitmap record
  // without the layer format.
  void AddSprt(const std::vector<std::optional<Sprite>>& sprites);
  void AddTmln(const std::vector<std::optional<TimeLine>>& timelines);
  void AddPath(const std::vector<std::optional<Path>>& paths);
  void AddBgnd(const std::vector<std::optional<Background>>& backgrounds);
  // The chunk ends with the 256-entry character table (u16 each) that sprite
  // fonts take their characters from; by default position i holds i.
  void AddFont(const std::vector<std::optional<Font>>& fonts);
  void AddFont(const std::vector<std::optional<Font>>& fonts, const std::array<uint16_t, 256>& table);
  // Returns the label of each entry (none for empty slots).
  std::vector<Label> AddTpag(const std::vector<std::optional<TexturePageEntry>>& entries);
  void AddTxtr(const std::vector<TexturePage>& pages);
  // u32 version, u32 count, then per image {name, entry}.
  void AddEmbi(const std::vector<EmbeddedImage>& images, uint32_t version = 1);
  void AddCode(const std::vector<CodeEntry>& entries);
  void AddVari(const Variables& variables);
  void AddFunc(const Functions& functions);
  // nullopt slots are written as offset 0.
  void AddShdr(const std::vector<std::optional<Shader>>& shaders);
  void AddExtn(const std::vector<std::optional<ExtensionPackage>>& packages);
  // nullopt slots are written as offset 0 (SOND, AUDO) or as a group whose
  // name offset is 0 (AGRP).
  void AddSond(const std::vector<std::optional<Sound>>& sounds);
  void AddAgrp(const std::vector<OptString>& groups);
  void AddAudo(const std::vector<AudioEntry>& entries);

  // The label of the first byte of code entry `code`'s bytecode (the shared
  // bytecode for an entry that shares), placed by AddCode.
  Label CodeLabel(uint32_t code);

  // Lays out and returns the image. Throws WriteError for a label that was
  // never placed, strings without a "STRG" chunk, a chain that leaves its
  // bytecode or whose distances do not fit, or an image of 4 GB or more.
  std::vector<uint8_t> Build() const;

 private:
  friend class ChunkBuilder;
  struct LabelDef {
    int32_t chunk = -1;     // index into chunks_, -1 = not placed
    uint32_t at = 0;        // position in that chunk's body
    int32_t string = -1;    // pooled string index instead
    std::string what;
  };
  enum class ChainKind { Variable, Function };
  struct Chain {
    ChainKind kind;
    std::string name;
    std::vector<Occurrence> occurrences;
  };
  ChunkBuilder& NewChunk(std::string_view tag, bool pad);
  void WriteRoomLayers(ChunkBuilder& c, const std::vector<RoomLayer>& layers);
  void Place(Label label, int32_t chunk, uint32_t at);
  void WriteOccurrenceHead(ChunkBuilder& c, const std::vector<Occurrence>& occurrences);
  uint32_t ResolvedOffset(Label label, const std::vector<uint32_t>& body_starts,
                          const std::vector<uint32_t>& string_at) const;

  Format format_;
  std::vector<std::unique_ptr<ChunkBuilder>> chunks_;
  std::vector<LabelDef> labels_;
  std::vector<std::string> strings_;
  std::map<std::string, uint32_t, std::less<>> string_index_;
  std::vector<Label> string_labels_;
  bool have_strg_ = false;
  bool have_code_ = false;
  std::map<uint32_t, Label> code_labels_;
  std::map<uint32_t, uint32_t> code_lengths_;
  std::vector<Chain> chains_;
};

}  // namespace gamedata
