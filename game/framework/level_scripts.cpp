// User levels: the level folders under "levels\" in the game's folder, each
// level's info file (room size, tileset names), its tileset images, the
// tile list of each room with the collision walls under its tiles, and the
// object list of each room layout.
//
// The level, room and layout come from outside (the level-select screen's
// globals, the "test" command-line words): a level is taken only as one
// folder name, a room or layout only as a whole number of 0 or more, and
// every path is built under the levels folder and checked to stay there,
// links followed. A level's object list places only the objects of the
// level allow-list, and a level places and loads only so much: the bounds
// below, each well above what the shipped levels and the game's own rooms
// use.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/builtin_variables.h"
#include "builtins/direct_calls.h"
#include "core/ini_text.h"
#include "core/instance_lists.h"
#include "core/memory_manager.h"
#include "core/vm/vm_exec.h"
#include "data/background.h"
#include "framework/file_inside.h"
#include "framework/framework.h"
#include "framework/level_files.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "render/textures.h"
#include "storage/ds_map.h"
#include "storage/ds_tables.h"
#include "storage/ini_file.h"
#include "storage/load_save.h"

using game::Arg;
using game::Value;

namespace game::levels {

namespace {

constexpr const char* kFallbackTileset = "bgr_test_solid";
// Bounds of what an info file may ask for. What a level room costs grows
// with its area: the wall pass visits each 16 x 16 cell at the room's start,
// and the depth particles (one per 24 x 240 pixels) are all moved and drawn
// in every step. Two sides of the largest size would make a room of 745,000
// particles and 16.7 million cells, which runs at a few frames a second at
// most; the area bound is 29 times that of fv1 (9600 x 240).
constexpr double kMaxRoomSide = 65536.0;
constexpr double kMaxRoomArea = 67108864.0;  // 8192 x 8192, or 65536 x 1024
constexpr double kMaxTilesets = 256.0;
// Where a tile or an object may lie: a room's largest side before the room
// or beyond its largest end. The position goes into single-precision
// fields and whole-pixel arithmetic, which far larger values overflow.
constexpr double kMinPosition = -kMaxRoomSide;
constexpr double kMaxPosition = 2 * kMaxRoomSide;
// A tile's cell in its tile set (no image is wider or higher), its depth,
// and an item block's content code (-104 to 3 are in use).
constexpr double kMaxCellEdge = 4096.0;
constexpr double kMaxDepth = 1000000.0;
constexpr double kMaxContentCode = 1000.0;
// A tile record's digit index longer than this is refused.
constexpr size_t kMaxIndexDigits = 4;
// Records read from one room's tile list and from one object list (the
// sample level's longest lists hold 1044 tiles and 186 objects).
constexpr int32_t kMaxTiles = 16384;
constexpr int32_t kMaxObjects = 1024;
// Tileset images: as many in one folder as a layout can name, each at most
// this wide and high (and no wider than the device's textures) and each
// file at most this long. All the images the tileset table holds (the
// level's own and the shared folder's) have textures of at most as many
// texels as one such image: what an image costs follows its texture, whose
// sides are powers of two, not its pixels (a 257 x 257 image takes a
// 512 x 512 texture).
constexpr int32_t kMaxTilesetImages = 256;
constexpr int32_t kMaxTilesetSide = 4096;
constexpr int64_t kMaxTilesetTexels = int64_t{kMaxTilesetSide} * kMaxTilesetSide;
constexpr int64_t kMaxTilesetFileBytes = int64_t{64} << 20;
// Outside text in a log line is cut to this many bytes.
constexpr size_t kShownBytes = 64;

bool LevelScriptsIsNumber(const SValue* v) {
  const uint32_t kind = Value_Kind(v);
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}
double LevelScriptsNum(const SValue* v) { return Value_ToReal(const_cast<SValue*>(v)); }
// The script runtime's tolerant comparisons.
bool LevelScriptsEq(double a, double b) { return std::fabs(a - b) <= g_MathEpsilon; }
bool LevelScriptsLt(double a, double b) { return a - b < -g_MathEpsilon; }
bool LevelScriptsGe(double a, double b) { return a - b >= -g_MathEpsilon; }

double LevelScriptsGlobalReal(int32_t slot) { return LevelScriptsNum(game::GlobalSlot(slot)); }

void LevelScriptsSetReal(CInstance* self, int32_t slot, double number) { game::AssignReal(game::Slot(self, slot), number); }
void LevelScriptsSetText(CInstance* self, int32_t slot, const std::string& text) {
  Value v(text);
  game::Assign(game::Slot(self, slot), v.get());
}

// One line of the folder's log: "levels: ...".
void Log(const std::string& line) {
  Value v("levels: " + line);
  Direct_ShowDebugMessage(v.get());
}

// Outside text as a log line shows it: cut to kShownBytes (at a character's
// start) with "..." after it.
std::string Shown(const std::string& text) {
  if (text.size() <= kShownBytes) return text;
  size_t cut = kShownBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

// A refusal the player is told of: the log line, and the loader's status
// line.
void Refuse(CInstance* self, const std::string& line, const char* status) {
  Log(line);
  Value v(status);
  game::Assign(game::Slot(self, game::iv::loadstring), v.get());
}

std::string WorkingDirectory(CInstance* self) {
  Value directory;
  game::ReadBuiltin(self, game::bv::working_directory, ARRAY_INDEX_WHOLE, &directory);
  return directory.Text();
}

// The level's name when it is one plain folder name.
bool LevelName(const SValue* value, std::string* out) {
  if (Value_Kind(value) != VALUE_STRING) return false;
  const std::string name = game::TextOf(value);
  if (name.empty() || name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos ||
      name == ".")
    return false;
  *out = name;
  return true;
}

// A room or layout number, given as a number or as digits, as its decimal
// text. Digits with leading zeros ("01") are the number they spell, so they
// name the same files and info sections as the number does.
bool WholeNumberText(const SValue* value, std::string* out) {
  if (Value_Kind(value) == VALUE_STRING) {
    const std::string text = game::TextOf(value);
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const size_t first = std::min(text.find_first_not_of('0'), text.size() - 1);
    *out = text.substr(first);
    return true;
  }
  if (!LevelScriptsIsNumber(value)) return false;
  const double number = LevelScriptsNum(value);
  if (!std::isfinite(number) || number < 0 || number != std::floor(number) || number > 999999999.0) return false;
  *out = std::to_string(static_cast<int64_t>(number));
  return true;
}

// True when the path lies below the folder: it starts with it and no part
// after it steps up or stays.
bool StaysBelow(const std::string& folder, const std::string& path) {
  if (path.compare(0, folder.size(), folder) != 0 || path.size() == folder.size()) return false;
  std::string rest = path.substr(folder.size());
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(start, end - start);
    if (part == ".." || part == "." || (part.empty() && end != rest.size())) return false;
    start = end + 1;
  }
  return true;
}

// The parts of a path between its separators ("/" or "\\"), empty ones
// dropped.
std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The PNG image's size from its header, read before anything is decoded:
// the signature, then the IHDR chunk with the width and the height.
bool PngSize(const std::string& path, int64_t* width, int64_t* height) {
  FILE* file = LoadSave_OpenFile(path.c_str(), "rb");
  if (file == nullptr) return false;
  unsigned char head[24];
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (got < sizeof head || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
    return false;
  auto word = [&](int at) {
    return (int64_t{head[at]} << 24) | (int64_t{head[at + 1]} << 16) | (int64_t{head[at + 2]} << 8) | head[at + 3];
  };
  *width = word(16);
  *height = word(20);
  return true;
}

// A tileset image the table holds: the folder it was loaded from, its key
// and background (-1 for an image refused or not loaded, whose key is
// still taken), and its texture's texels.
struct HeldImage {
  std::string folder, key;
  int32_t background;
  int64_t texels;
};
std::vector<HeldImage> s_heldImages;

// The background the tileset table stores for the key (-2 when the key is
// not there).
int32_t StoredBackground(const std::string& key) {
  SValue* table = game::GlobalSlot(game::gv::tileset_dict);
  Value name(key), found;
  CInstance* none = nullptr;
  game::Call(none, none, found.get(), game::fn::ds_map_find_value, {table, name.get()});
  return LevelScriptsIsNumber(found.get()) ? Real_TruncToInt32(found.Real()) : -2;
}

// The images still held (a new table or a deleted background lets an
// image go), and their texels.
int64_t HeldTexels() {
  std::erase_if(s_heldImages, [](const HeldImage& image) {
    return (image.background >= 0 && !Background_Exists(image.background)) ||
           StoredBackground(image.key) != image.background;
  });
  int64_t texels = 0;
  for (const HeldImage& image : s_heldImages) texels += image.texels;
  return texels;
}

// Why the tileset image may not be loaded ("" when it may) with `held`
// texels held already; its texture's texels when it may.
std::string TilesetRefusal(const std::string& name, int64_t held, int64_t* texels) {
  const std::string path = LoadSave_FoundPath(name.c_str());
  if (path.empty()) return std::string();  // not found: fails to load as before
  const int64_t bytes = LoadSave_FileSize(path.c_str());
  if (bytes > kMaxTilesetFileBytes)
    return "the file is larger than " + std::to_string(kMaxTilesetFileBytes >> 20) + " MB";
  int64_t width = 0, height = 0;
  if (!PngSize(path, &width, &height)) return "it is no PNG image";
  const int64_t side = std::min<int64_t>(kMaxTilesetSide, Graphics_MaxTextureSize());
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width < 1 || height < 1 || width > side || height > side)
    return "its size " + size + " lies outside 1 to " + std::to_string(side) + " pixels a side";
  int32_t textureWidth = 0, textureHeight = 0;
  DeviceTexture_SizeFor(static_cast<int32_t>(width), static_cast<int32_t>(height), &textureWidth, &textureHeight);
  const int64_t cost = int64_t{textureWidth} * textureHeight;
  if (held + cost > kMaxTilesetTexels)
    return "its texture of " + std::to_string(textureWidth) + " x " + std::to_string(textureHeight) +
           " would take the tileset images past " + std::to_string(kMaxTilesetTexels) + " texture pixels";
  *texels = cost;
  return std::string();
}

}  // namespace

void ForgetHeldTilesets() { s_heldImages.clear(); }

void ReleaseTilesetsOutside(const std::vector<std::string>& folders) {
  HeldTexels();
  std::erase_if(s_heldImages, [&](const HeldImage& image) {
    if (std::find(folders.begin(), folders.end(), image.folder) != folders.end()) return false;
    Value key(image.key);
    DsLock hold;
    CDS_Map* table = g_DsMaps.Get(Value_ToInt32(game::GlobalSlot(game::gv::tileset_dict)));
    if (table != nullptr) table->Delete(key.get());
    if (image.background >= 0) Background_Delete(image.background);
    return true;
  });
}

bool KeptInside(const std::string& base, const std::string& relative) {
  const std::vector<std::string> below = Parts(relative);
  using Map = std::string (*)(const char*);
  for (Map map : {&LoadSave_WritePath, &LoadSave_ReadPath}) {
    const std::vector<std::string> mapped = Parts(map((base + relative).c_str()));
    if (mapped.size() <= below.size()) continue;
    std::string parent;
    for (size_t k = 0; k + below.size() < mapped.size(); ++k) parent += "/" + mapped[k];
    for (size_t k = mapped.size() - below.size(); k < mapped.size(); ++k) {
      const std::string child = parent + "/" + mapped[k];
      const game::Placement placement = game::ResolveInside(parent, child);
      if (placement == game::Placement::Missing) break;
      if (placement == game::Placement::Outside) return false;
      parent = child;
    }
  }
  return true;
}

std::string LevelsFolder(CInstance* self) { return WorkingDirectory(self) + "levels\\"; }

void SayUnreadInfo(const std::string& path) {
  const std::string found = LoadSave_FoundPath(path.c_str());
  if (found.empty()) return;
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadWholeFileAtMost(found.c_str(), &size, kIniFileMaxBytes);
  if (bytes == nullptr) {
    Log("the info file \"" + found + "\" cannot be read whole (it is unreadable, or larger than " +
        std::to_string(kIniFileMaxBytes >> 20) + " MB): it reads as empty");
    return;
  }
  struct Ignore : IniTextReader {
    void OnSection(std::string_view) override {}
    void OnKey(std::string_view, std::string_view) override {}
  } ignore;
  const IniTextResult parsed = IniText_Parse(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(size), &ignore);
  VD_FREE(bytes);
  if (!parsed.complete)
    Log("the info file \"" + found + "\" is broken at line " + std::to_string(parsed.brokenLine) +
        " (a section name without \"]\"): the rest of it is not read");
}

bool LevelChoice(CInstance* self, LevelFile file, Choice* choice) {
  (void)self;
  if (!LevelName(game::GlobalSlot(game::gv::level), &choice->level)) {
    Log("the level name \"" + Shown(game::TextOf(game::GlobalSlot(game::gv::level))) +
        "\" is refused: a level is one folder name of the levels folder");
    return false;
  }
  if (file == LevelFile::Folder || file == LevelFile::Info) return true;
  if (!WholeNumberText(game::GlobalSlot(game::gv::roomnumber), &choice->room)) {
    Log("the room number of level " + Shown(choice->level) + " is refused: it must be a whole number of 0 or more");
    return false;
  }
  if (file == LevelFile::Tiles) return true;
  if (!WholeNumberText(game::GlobalSlot(game::gv::objlayout), &choice->layout)) {
    Log("the layout number of level " + Shown(choice->level) + " is refused: it must be a whole number of 0 or more");
    return false;
  }
  return true;
}

bool LevelPath(CInstance* self, LevelFile file, std::string* path, Choice* chosen) {
  Choice choice;
  if (!LevelChoice(self, file, &choice)) return false;
  const std::string folder = LevelsFolder(self);
  std::string name = choice.level + "\\";
  switch (file) {
    case LevelFile::Folder: break;
    case LevelFile::Info: name += "info.ztnfo"; break;
    case LevelFile::Tiles: name += "room" + choice.room + ".zttls"; break;
    case LevelFile::Objects: name += "room" + choice.room + "_" + choice.layout + ".ztobj"; break;
  }
  if (!StaysBelow(folder, folder + name)) {
    Log("the path \"" + Shown(name) + "\" leaves the levels folder and is refused");
    return false;
  }
  if (!KeptInside(folder, name)) {
    Log("the path \"" + Shown(name) + "\" leads out of the levels folder through a link and is refused");
    return false;
  }
  *path = folder + name;
  if (chosen != nullptr) *chosen = choice;
  return true;
}

bool AllowedObject(int32_t object, const std::string& name) {
  bool listed = false;
  for (int32_t k = 0; k < game::kLevelObjectCount; ++k) listed = listed || game::kLevelObjects[k] == object;
  if (!listed) return false;
  // The name must be the object's own, not another resource's of the same
  // index.
  Value index(static_cast<double>(object)), own;
  CInstance* none = nullptr;
  game::Call(none, none, own.get(), game::fn::object_get_name, {index.get()});
  return own.Text() == name;
}

// ---- the text files, read through the caller's `file`

TextFile::TextFile(CInstance* self, CInstance* other) : self_(self), other_(other) {}

SValue* TextFile::Id() { return game::Slot(self_, game::iv::file); }

bool TextFile::Open(const std::string& path) {
  Value name(path), id;
  game::Call(self_, other_, id.get(), game::fn::file_text_open_read, {name.get()});
  game::Assign(Id(), id.get());
  return id.Real() >= 0;
}

void TextFile::Close() {
  Value r;
  game::Call(self_, other_, r.get(), game::fn::file_text_close, {Id()});
}

bool TextFile::AtEnd() {
  Value r;
  game::Call(self_, other_, r.get(), game::fn::file_text_eof, {Id()});
  return r.Real() > 0.5;
}

void TextFile::Line(Value* out) {
  game::Call(self_, other_, out->get(), game::fn::file_text_read_string, {Id()});
}

void TextFile::Skip() {
  Value r;
  game::Call(self_, other_, r.get(), game::fn::file_text_readln, {Id()});
}

double TextFile::Number() {
  Value r;
  game::Call(self_, other_, r.get(), game::fn::file_text_read_real, {Id()});
  Skip();
  return r.Real();
}

double TextFile::Number(double low, double high, const char* field, int32_t record) {
  const double number = Number();
  if (number >= low && number <= high) return number;
  const double held = number > high ? high : low;
  if (held_++ == 0) {
    char text[160];
    std::snprintf(text, sizeof text, "the %s %g of record %d is out of bounds (%g to %g) and becomes %g", field, number,
                  record + 1, low, high, held);
    Log(text);
  }
  return held;
}

void TextFile::SayHeld(const char* list) {
  if (held_ > 1)
    Log("the " + std::string(list) + " had " + std::to_string(held_) +
        " numbers out of bounds, each held to its bound");
  held_ = 0;
}

double InfoNumber(CInstance* self, CInstance* other, const std::string& section, const char* key) {
  std::string path;
  if (!LevelPath(self, LevelFile::Info, &path, nullptr)) return 0.0;
  Value file(path), r;
  game::Call(self, other, r.get(), game::fn::ini_open, {file.get()});
  Value s(section), k(key), none(0.0), n;
  game::Call(self, other, n.get(), game::fn::ini_read_real, {s.get(), k.get(), none.get()});
  game::Call(self, other, r.get(), game::fn::ini_close, {});
  return n.Real();
}

std::string NotFound(CInstance* self, CInstance* other, LevelFile file) {
  std::string path;
  if (!LevelPath(self, file, &path, nullptr)) return std::string();
  Value name(path), exists;
  game::Call(self, other, exists.get(), game::fn::file_exists, {name.get()});
  if (exists.Real() > 0.5) return std::string();
  const std::string save = LoadSave_WritePath(path.c_str()), own = LoadSave_ReadPath(path.c_str());
  std::string where = "not found as \"" + (save.empty() ? own : save) + "\"";
  if (!save.empty() && !own.empty() && own != save) where += " nor as \"" + own + "\"";
  return where;
}

std::string TestModeRefusal(CInstance* self, CInstance* other) {
  Choice choice;
  if (!LevelChoice(self, LevelFile::Objects, &choice)) {
    return "The user level \"" + Shown(game::TextOf(game::GlobalSlot(game::gv::level))) + "\", room \"" +
           Shown(game::TextOf(game::GlobalSlot(game::gv::roomnumber))) + "\", layout \"" +
           Shown(game::TextOf(game::GlobalSlot(game::gv::objlayout))) +
           "\" is refused: the level is one folder name of the levels folder, the room and the layout whole numbers "
           "of 0 or more";
  }
  const std::string level = "\"" + Shown(choice.level) + "\"";
  // A name that passed can still be refused for a link out of the levels
  // folder, which the level-select screen does not list either.
  std::string info;
  if (!LevelPath(self, LevelFile::Info, &info, nullptr))
    return "The user level " + level +
           " is refused: its folder or its info file leads out of the levels folder through a link";
  if (const std::string where = NotFound(self, other, LevelFile::Info); !where.empty())
    return "No user level " + level + ": its info file is " + where;
  const std::string file = "its info file \"" + LoadSave_FoundPath(info.c_str()) + "\"";
  // What the level offers, as its info file tells the level-select screen.
  auto offered = [](double last, const char* what) {
    if (last < 0) return std::string("offers no ") + what;
    return std::string("offers ") + what + "s 0 to " + std::to_string(static_cast<int64_t>(std::floor(last)));
  };
  const double rooms = InfoNumber(self, other, "info", "rooms");
  if (std::stod(choice.room) - rooms > g_MathEpsilon)
    return "The user level " + level + " has no room " + choice.room + ": " + file + " " + offered(rooms, "room");
  const double layouts = InfoNumber(self, other, "room" + choice.room, "objlayouts");
  if (std::stod(choice.layout) - layouts > g_MathEpsilon)
    return "The user level " + level + " has no layout " + choice.layout + " in room " + choice.room + ": " + file +
           " " + offered(layouts, "layout") + " there";
  return std::string();
}

bool ReadList(CInstance* self, CInstance* other, LevelFile list, int32_t reader) {
  std::string path;
  if (!LevelPath(self, list, &path, nullptr)) return false;
  Value name(path), exists;
  game::Call(self, other, exists.get(), game::fn::file_exists, {name.get()});
  if (exists.Real() <= 0.5) return false;
  TextFile file(self, other);
  if (!file.Open(path)) {
    Log("\"" + path + "\" cannot be read");
    return false;
  }
  Value r;
  game::CallScript(reader, self, other, r.get(), {});
  file.Close();
  return true;
}

bool TextFile::RecordStart(Value* line, const char* list) {
  if (AtEnd()) {
    Log(std::string("the ") + list + " ends without its \"end\" line");
    return false;
  }
  Line(line);
  game::Assign(game::Slot(self_, game::iv::str), line->get());
  return !(line->IsString() && line->Text() == "end");
}

}  // namespace game::levels

namespace lv = game::levels;

// lv_get_levels(mask): the level folders the search finds (entries of the
// save area first), each kept when levels\<name>\info.ztnfo exists, in the
// caller's lv_list and lv_list_size; "NO FOLDERS" at index 0 when none is.
SValue* vdl_Script_lv_get_levels(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lv_get_levels");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  lv::LevelScriptsSetReal(self, game::iv::lv_list_size, 0.0);
  Value placeholder("NO FOLDERS");
  Value_AssignIndexed(game::Slot(self, game::iv::lv_list), placeholder.get(), 0);
  VD_LINE(2);
  Value attributes(16.0), found;
  game::Call(self, other, found.get(), game::fn::file_find_first, {Arg(argc, args, 0), attributes.get()});
  game::Assign(game::Slot(self, game::iv::lvfold), found.get());
  const std::string levels = lv::LevelsFolder(self);
  while (found.IsString() && !found.Text().empty()) {
    VD_LINE(3);
    const std::string name = found.Text();
    // A name that cannot be a level folder is never listed.
    std::string level;
    if (lv::LevelName(found.get(), &level)) {
      Value info(levels + level + "\\info.ztnfo"), exists;
      game::Call(self, other, exists.get(), game::fn::file_exists, {info.get()});
      const bool inside = exists.Real() <= 0.5 || lv::KeptInside(levels, level + "\\info.ztnfo");
      if (!inside) lv::Log("the level " + lv::Shown(level) + " leads out of the levels folder through a link and is not listed");
      if (exists.Real() > 0.5 && inside) {
        const int32_t at = Real_TruncToInt32(lv::LevelScriptsNum(game::Slot(self, game::iv::lv_list_size)));
        Value_AssignIndexed(game::Slot(self, game::iv::lv_list), found.get(), at);
        lv::LevelScriptsSetReal(self, game::iv::lv_list_size, at + 1.0);
      }
    }
    VD_LINE(4);
    Value next;
    game::Call(self, other, next.get(), game::fn::file_find_next, {});
    found.Set(next.get());
    game::Assign(game::Slot(self, game::iv::lvfold), found.get());
  }
  return result;
}

// lv_load_settings(): the room size from section "room<r>" of the level's
// info file and the layout's tileset names from "room<r>layout<l>" into the
// caller's tilesetname. A missing file (or a refused level) reads as an
// empty one: a 400 by 400 room and no names.
SValue* vdl_Script_lv_load_settings(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  (void)argc;
  (void)args;
  VD_FRAME("vdl_Script_lv_load_settings");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  // A refused level reads as a missing file; a refused room or layout as
  // missing sections.
  std::string path;
  lv::Choice choice;
  const bool info = lv::LevelPath(self, lv::LevelFile::Info, &path, &choice);
  if (info) {
    lv::Choice numbers;
    if (lv::LevelChoice(self, lv::LevelFile::Tiles, &numbers)) choice.room = numbers.room;
    if (!choice.room.empty() && lv::LevelChoice(self, lv::LevelFile::Objects, &numbers)) choice.layout = numbers.layout;
  }
  Value r;
  if (info) {
    Value file(path);
    game::Call(self, other, r.get(), game::fn::ini_open, {file.get()});
    lv::SayUnreadInfo(path);
  }
  VD_LINE(2);
  const std::string room = "room" + choice.room;
  for (int32_t side : {game::bv::room_width, game::bv::room_height}) {
    Value text("400");
    if (info && !choice.room.empty()) {
      Value section(room), key(side == game::bv::room_width ? "w" : "h"), fallback("400");
      game::Call(self, other, text.get(), game::fn::ini_read_string, {section.get(), key.get(), fallback.get()});
    }
    double pixels = Variable_Number(text.get());
    if (!(pixels >= 0 && pixels <= lv::kMaxRoomSide)) {
      // Too large (infinite too) gives the largest side; negative or no
      // number at all none.
      const double bounded = pixels > 0 ? lv::kMaxRoomSide : 0.0;
      lv::Log("the room size \"" + lv::Shown(text.Text()) + "\" of " + room + " is out of bounds and becomes " +
              std::to_string(static_cast<int64_t>(bounded)));
      pixels = bounded;
    }
    game::WriteBuiltin(self, side, ARRAY_INDEX_WHOLE, pixels);
  }
  // Past the area bound the width stays (a level runs sideways) and the
  // height is cut to fit.
  const double width = game::BuiltinReal(self, game::bv::room_width);
  const double height = game::BuiltinReal(self, game::bv::room_height);
  if (width * height > lv::kMaxRoomArea) {
    const double bounded = std::floor(lv::kMaxRoomArea / width);
    lv::Log("the room area " + std::to_string(static_cast<int64_t>(width)) + " x " +
            std::to_string(static_cast<int64_t>(height)) + " of " + room +
            " is out of bounds and its height becomes " + std::to_string(static_cast<int64_t>(bounded)));
    game::WriteBuiltin(self, game::bv::room_height, ARRAY_INDEX_WHOLE, bounded);
  }
  VD_LINE(3);
  double count = 0.0;
  Value section(room + "layout" + choice.layout);
  if (info && !choice.layout.empty()) {
    Value key("tilesize"), none(0.0), n;
    game::Call(self, other, n.get(), game::fn::ini_read_real, {section.get(), key.get(), none.get()});
    count = n.Real();
    if (std::isnan(count) || count > lv::kMaxTilesets) {
      count = std::isnan(count) ? 0.0 : lv::kMaxTilesets;
      lv::Log("the tileset count of " + section.Text() + " is out of bounds: " +
              std::to_string(static_cast<int64_t>(count)) + " names are read");
    }
  }
  VD_LINE(4);
  lv::LevelScriptsSetReal(self, game::iv::i, 0.0);
  for (double i = 0; lv::LevelScriptsLt(i, count); i = lv::LevelScriptsNum(game::Slot(self, game::iv::i))) {
    Value key("tilename" + std::to_string(static_cast<int64_t>(i))), fallback(lv::kFallbackTileset), name;
    game::Call(self, other, name.get(), game::fn::ini_read_string, {section.get(), key.get(), fallback.get()});
    Value_AssignIndexed(game::Slot(self, game::iv::tilesetname), name.get(), static_cast<int32_t>(i));
    lv::LevelScriptsSetReal(self, game::iv::i, i + 1.0);
  }
  VD_LINE(5);
  if (info) game::Call(self, other, r.get(), game::fn::ini_close, {});
  return result;
}

// lv_load_tilesets(folder): every PNG file of the folder as a background
// under "bgr_" + its name (-1 when the image does not load), and the
// built-in fv_solid; a key keeps the first background stored for it.
SValue* vdl_Script_lv_load_tilesets(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lv_load_tilesets");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  const std::string folder = game::TextOf(Arg(argc, args, 0));
  Value mask(folder + "*.png"), attributes(16.0), found;
  game::Call(self, other, found.get(), game::fn::file_find_first, {mask.get(), attributes.get()});
  SValue* table = game::GlobalSlot(game::gv::tileset_dict);
  VD_LINE(2);
  {
    Value key("fv_solid"), index(static_cast<double>(game::bg::fv_solid)), r;
    game::Call(self, other, r.get(), game::fn::ds_map_add, {table, key.get(), index.get()});
  }
  int32_t images = 0;
  int64_t held = lv::HeldTexels();
  while (found.IsString() && !found.Text().empty()) {
    VD_LINE(3);
    const std::string file = found.Text();
    Value key("bgr_" + file.substr(0, file.size() >= 4 ? file.size() - 4 : 0)), known, r;
    game::Call(self, other, known.get(), game::fn::ds_map_exists, {table, key.get()});
    // A key keeps its first background: the image is not loaded again each
    // time the room starts.
    if (known.Real() <= 0.5) {
      if (images == lv::kMaxTilesetImages) {
        lv::Refuse(self,
                   "the folder \"" + folder + "\" holds more than " +
                       std::to_string(lv::kMaxTilesetImages) + " tileset images: the rest are not loaded",
                   "TOO MANY TILESET IMAGES");
        break;
      }
      ++images;
      int64_t texels = 0;
      std::string refusal = lv::KeptInside(folder, file) ? lv::TilesetRefusal(folder + file, held, &texels)
                                                         : "it leads out of its folder through a link";
      Value path(folder + file), no(0.0), background(-1.0);
      if (refusal.empty()) {
        game::Call(self, other, background.get(), game::fn::background_add, {path.get(), no.get(), no.get()});
        // A file whose header passed but whose pixels do not decode (cut
        // short, damaged) still gives a background, with no image: it goes,
        // and the image counts as one that failed to load.
        const int32_t added = Real_TruncToInt32(background.Real());
        if (Background_Exists(added) && Background_Data(added)->GetWidth() <= 0) {
          Background_Delete(added);
          background.Set(Value(-1.0).get());
          lv::Refuse(self, "the tileset image \"" + lv::Shown(file) + "\" does not load: its PNG data cannot be decoded",
                     "TILESET IMAGE REFUSED");
        }
      } else {
        lv::Refuse(self, "the tileset image \"" + lv::Shown(file) + "\" is refused: " + refusal,
                   "TILESET IMAGE REFUSED");
      }
      game::Call(self, other, r.get(), game::fn::ds_map_add, {table, key.get(), background.get()});
      // Refused or not, the key is the folder's until its level is let go.
      const int32_t index = Real_TruncToInt32(background.Real());
      const bool loaded = Background_Exists(index);
      lv::s_heldImages.push_back({folder, key.Text(), loaded ? index : -1, loaded ? texels : 0});
      if (loaded) held += texels;
    }
    Value next;
    game::Call(self, other, next.get(), game::fn::file_find_next, {});
    found.Set(next.get());
  }
  VD_LINE(4);
  Value r;
  game::Call(self, other, r.get(), game::fn::file_find_close, {});
  return result;
}

// tileset_get_index(name): the background stored for the name's text, else
// the one for "bgr_test_solid" (undefined when neither is stored); the key
// used is left in the caller's namestr.
SValue* vdl_Script_tileset_get_index(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_tileset_get_index");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  SValue* table = game::GlobalSlot(game::gv::tileset_dict);
  Value key, exists;
  game::Call(self, other, key.get(), game::fn::string, {Arg(argc, args, 0)});
  game::Call(self, other, exists.get(), game::fn::ds_map_exists, {table, key.get()});
  if (exists.Real() <= 0.5) key.Set(Value(lv::kFallbackTileset).get());
  game::Assign(game::Slot(self, game::iv::namestr), key.get());
  VD_LINE(2);
  Value found;
  game::Call(self, other, found.get(), game::fn::ds_map_find_value, {table, key.get()});
  Value_Free(result);
  Value_Copy(result, found.get());
  return result;
}

namespace game::levels {

namespace {

struct LevelScriptsCell {
  double left, top;
};

constexpr LevelScriptsCell kFullWallCells[] = {{0, 16},  {32, 16}, {48, 16}, {0, 32},  {32, 32}, {48, 32}, {0, 48},
                                   {16, 48}, {32, 48}, {48, 48}, {0, 64},  {16, 64}, {32, 64}, {48, 64}};
constexpr LevelScriptsCell kSemisolidCells[] = {{0, 16}, {16, 16}, {32, 16}, {48, 16}, {0, 64}, {16, 64}, {32, 64}, {48, 64}};
struct SlopeCell {
  LevelScriptsCell cell;
  int32_t object;
};
constexpr SlopeCell kSlopeCells[] = {
    {{0, 80}, game::obj::obj_slope_sr},    {{16, 80}, game::obj::obj_slope_sl},   {{32, 80}, game::obj::obj_slope_r},
    {{64, 80}, game::obj::obj_slope_l},    {{0, 128}, game::obj::obj_islope_sr},  {{16, 128}, game::obj::obj_islope_sl},
    {{32, 128}, game::obj::obj_islope_r},  {{64, 128}, game::obj::obj_islope_l},
};

template <size_t N>
bool OneOf(const LevelScriptsCell (&cells)[N], double left, double top) {
  for (const LevelScriptsCell& c : cells) {
    if (LevelScriptsEq(left, c.left) && LevelScriptsEq(top, c.top)) return true;
  }
  return false;
}

void Create(double x, double y, int32_t object) {
  Direct_InstanceCreate(static_cast<float>(x), static_cast<float>(y), object);
}

// A full wall; on the bottom or top row it reaches 64 pixels beyond the
// room.
void FullWall(CInstance* self, double x, double y) {
  const double height = game::BuiltinReal(self, game::bv::room_height);
  double at = y;
  bool edge = true;
  if (LevelScriptsGe(y, height - 16)) {
    at = y;
  } else if (LevelScriptsLt(y, 16)) {
    at = y - 64;
  } else {
    edge = false;
  }
  const int32_t id = Direct_InstanceCreate(static_cast<float>(x), static_cast<float>(at), game::obj::obj_solid);
  if (!edge) return;
  if (CInstance* wall = Instance_FindById(id)) game::WriteBuiltin(wall, game::bv::image_yscale, ARRAY_INDEX_WHOLE, 5.0);
}

void Slopes(double x, double y, double left, double top) {
  for (const SlopeCell& s : kSlopeCells) {
    if (LevelScriptsEq(left, s.cell.left) && LevelScriptsEq(top, s.cell.top)) Create(x, y, s.object);
  }
}

}  // namespace

}  // namespace game::levels

// lv_generate_wall(x, y, left, top, depth): the collision object under one
// tile, chosen by its layer and by the cell of the tileset it was cut from.
SValue* vdl_Script_lv_generate_wall(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  (void)other;
  VD_FRAME("vdl_Script_lv_generate_wall");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  for (int n = 0; n < 5; ++n) {
    if (!lv::LevelScriptsIsNumber(Arg(argc, args, n))) return result;
  }
  const double x = lv::LevelScriptsNum(Arg(argc, args, 0)), y = lv::LevelScriptsNum(Arg(argc, args, 1));
  const double left = lv::LevelScriptsNum(Arg(argc, args, 2)), top = lv::LevelScriptsNum(Arg(argc, args, 3));
  const double depth = lv::LevelScriptsNum(Arg(argc, args, 4));
  VD_LINE(2);
  if (lv::LevelScriptsEq(depth, lv::LevelScriptsGlobalReal(game::gv::solid_layer))) {
    if (lv::OneOf(lv::kFullWallCells, left, top) || lv::LevelScriptsGe(top, 272)) {
      lv::FullWall(self, x, y);
    } else {
      if (lv::LevelScriptsEq(left, 16) && lv::LevelScriptsEq(top, 16)) lv::Create(x, y, game::obj::obj_semisolid);
      lv::Slopes(x, y, left, top);
    }
  } else if (lv::LevelScriptsEq(depth, lv::LevelScriptsGlobalReal(game::gv::semi_layer))) {
    VD_LINE(3);
    if (lv::OneOf(lv::kSemisolidCells, left, top)) lv::Create(x, y, game::obj::obj_semisolid);
    lv::Slopes(x, y, left, top);
  } else if (lv::LevelScriptsEq(depth, lv::LevelScriptsGlobalReal(game::gv::pipe_layer))) {
    VD_LINE(4);
    lv::Create(x, y, game::obj::obj_solid);
  }
  return result;
}

// lv_load_tiles(): the tile list of the chosen room, "FAILED TO LOCATE TILE
// DATA" in the caller's loadstring when it is missing.
SValue* vdl_Script_lv_load_tiles(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  (void)argc;
  (void)args;
  VD_FRAME("vdl_Script_lv_load_tiles");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  if (!lv::ReadList(self, other, lv::LevelFile::Tiles, game::code::lv_load_tile)) {
    if (const std::string where = lv::NotFound(self, other, lv::LevelFile::Tiles); !where.empty()) {
      lv::Choice choice;
      lv::LevelChoice(self, lv::LevelFile::Tiles, &choice);
      lv::Log("level \"" + lv::Shown(choice.level) + "\" has no tile list for room " + choice.room + ": " + where);
    }
    lv::LevelScriptsSetText(self, game::iv::loadstring, "FAILED TO LOCATE TILE DATA");
  }
  return result;
}

// lv_load_tile(): the records of the open tile list in the caller's `file`
// up to its "end" line: each a 16 by 16 tile and the walls under it. The
// decoration and pipe layers name their tileset; the others give an index
// into tilesetname by the digits of the field ("1a2" is entry 12).
SValue* vdl_Script_lv_load_tile(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  (void)argc;
  (void)args;
  VD_FRAME("vdl_Script_lv_load_tile");
  game::SetResultReal(result, 0.0);
  lv::TextFile file(self, other);
  for (int32_t records = 0;; ++records) {
    VD_LINE(1);
    Value line;
    if (!file.RecordStart(&line, "tile list")) break;
    if (records == lv::kMaxTiles) {
      lv::Refuse(self,
                 "the tile list holds more than " + std::to_string(lv::kMaxTiles) + " tiles: the rest are not placed",
                 "TOO MANY TILES");
      break;
    }
    game::Assign(game::Slot(self, game::iv::__set), line.get());
    file.Skip();
    VD_LINE(2);
    struct Field {
      int32_t slot;
      const char* name;
      double low, high;
    };
    static constexpr Field kFields[] = {{game::iv::__x, "x", lv::kMinPosition, lv::kMaxPosition},
                                        {game::iv::__y, "y", lv::kMinPosition, lv::kMaxPosition},
                                        {game::iv::__tlx, "cell left", 0, lv::kMaxCellEdge},
                                        {game::iv::__tly, "cell top", 0, lv::kMaxCellEdge},
                                        {game::iv::__lr, "depth", -lv::kMaxDepth, lv::kMaxDepth}};
    for (const Field& f : kFields)
      lv::LevelScriptsSetReal(self, f.slot, file.Number(f.low, f.high, f.name, records));
    const double depth = lv::LevelScriptsNum(game::Slot(self, game::iv::__lr));
    VD_LINE(3);
    Value name;
    if (lv::LevelScriptsEq(depth, lv::LevelScriptsGlobalReal(game::gv::deco_layer)) || lv::LevelScriptsEq(depth, lv::LevelScriptsGlobalReal(game::gv::pipe_layer))) {
      name.Set(line.get());
    } else {
      Value digits;
      game::Call(self, other, digits.get(), game::fn::string_digits, {line.get()});
      const std::string text = digits.Text();
      int32_t k = 0;
      if (text.size() > lv::kMaxIndexDigits) {
        lv::Log("the tileset index " + lv::Shown(text) + " is too long: tileset 0 is used");
      } else if (!text.empty()) {
        k = std::stoi(text);
      }
      SValue* names = game::Slot(self, game::iv::tilesetname);
      SValue entry{{0.0}, 0, VALUE_REAL};
      if (!Value_GetIndexed(&entry, names, k)) {
        lv::Log("the tileset index " + std::to_string(k) + " lies past the level's tileset names: tileset 0 is used");
        Value_Free(&entry);
        entry = SValue{{0.0}, 0, VALUE_REAL};
        Value_GetIndexed(&entry, names, 0);
      }
      name.Set(&entry);
      Value_Free(&entry);
    }
    VD_LINE(4);
    Value background, r;
    game::CallScript(game::code::tileset_get_index, self, other, background.get(), {name.get()});
    // A tileset that did not load (or a name that none answers) draws
    // nothing; the walls under the tile are still built.
    if (lv::LevelScriptsIsNumber(background.get()) && Background_Exists(Real_TruncToInt32(background.Real()))) {
      Value size(16.0);
      game::Call(self, other, r.get(), game::fn::tile_add,
                 {background.get(), game::Slot(self, game::iv::__tlx), game::Slot(self, game::iv::__tly), size.get(),
                  size.get(), game::Slot(self, game::iv::__x), game::Slot(self, game::iv::__y),
                  game::Slot(self, game::iv::__lr)});
    } else {
      lv::Log("the tileset \"" + lv::Shown(game::TextOf(game::Slot(self, game::iv::namestr))) +
              "\" has no image: the tile is not drawn");
    }
    VD_LINE(5);
    game::CallScript(game::code::lv_generate_wall, self, other, r.get(),
                     {game::Slot(self, game::iv::__x), game::Slot(self, game::iv::__y),
                      game::Slot(self, game::iv::__tlx), game::Slot(self, game::iv::__tly),
                      game::Slot(self, game::iv::__lr)});
  }
  file.SayHeld("tile list");
  return result;
}

// lv_load_objects(): the object list of the chosen room and layout; the
// debug line "could not locate .ztobjs file" and "FAILED TO LOCATE OBJECT
// DATA" in the caller's loadstring when it is missing.
SValue* vdl_Script_lv_load_objects(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  (void)argc;
  (void)args;
  VD_FRAME("vdl_Script_lv_load_objects");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  if (!lv::ReadList(self, other, lv::LevelFile::Objects, game::code::lv_load_object)) {
    VD_LINE(2);
    // The line names the level, the room, the layout and where the list
    // was looked for.
    std::string line = "could not locate .ztobjs file";
    if (const std::string where = lv::NotFound(self, other, lv::LevelFile::Objects); !where.empty()) {
      lv::Choice choice;
      lv::LevelChoice(self, lv::LevelFile::Objects, &choice);
      line += ": level \"" + lv::Shown(choice.level) + "\", room " + choice.room + ", layout " + choice.layout + ", " + where;
    }
    Value message(line);
    Direct_ShowDebugMessage(message.get());
    lv::LevelScriptsSetText(self, game::iv::loadstring, "FAILED TO LOCATE OBJECT DATA");
  }
  return result;
}

// lv_load_object(): the records of the open object list in the caller's
// `file` up to its "end" line, one instance each, in file order. An item
// block (obj_qblock or a direct child) reads one more line, its sprout.
SValue* vdl_Script_lv_load_object(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  (void)argc;
  (void)args;
  VD_FRAME("vdl_Script_lv_load_object");
  game::SetResultReal(result, 0.0);
  lv::TextFile file(self, other);
  for (int32_t records = 0;; ++records) {
    VD_LINE(1);
    Value line;
    if (!file.RecordStart(&line, "object list")) break;
    if (records == lv::kMaxObjects) {
      lv::Refuse(self,
                 "the object list holds more than " + std::to_string(lv::kMaxObjects) +
                     " objects: the rest are not placed",
                 "TOO MANY OBJECTS");
      break;
    }
    game::Assign(game::Slot(self, game::iv::__id), line.get());
    file.Skip();
    VD_LINE(2);
    lv::LevelScriptsSetReal(self, game::iv::__x, file.Number(lv::kMinPosition, lv::kMaxPosition, "x", records));
    lv::LevelScriptsSetReal(self, game::iv::__y, file.Number(lv::kMinPosition, lv::kMaxPosition, "y", records));
    VD_LINE(3);
    Value object;
    game::Call(self, other, object.get(), game::fn::asset_get_index, {line.get()});
    const int32_t index = Real_TruncToInt32(object.Real());
    double created = -1.0;
    if (lv::AllowedObject(index, line.Text())) {
      Value id;
      game::CallScript(game::code::instance_create_ext, self, other, id.get(),
                       {game::Slot(self, game::iv::__x), game::Slot(self, game::iv::__y), object.get()});
      created = id.Real();
    } else {
      lv::Log("the object list may not place \"" + lv::Shown(line.Text()) + "\"");
    }
    lv::LevelScriptsSetReal(self, game::iv::__obj, created);
    VD_LINE(4);
    // The block's kind is the created instance's own (its create event may
    // have changed it); a failed creation reads no sprout line.
    CInstance* instance = created >= 0 ? Instance_FindById(Real_TruncToInt32(created)) : nullptr;
    if (instance == nullptr) continue;
    const int32_t kind = instance->object_index;
    Value kindValue(static_cast<double>(kind)), parent;
    game::Call(self, other, parent.get(), game::fn::object_get_parent, {kindValue.get()});
    if (kind == game::obj::obj_qblock || Real_TruncToInt32(parent.Real()) == game::obj::obj_qblock) {
      VD_LINE(5);
      lv::LevelScriptsSetReal(instance, game::iv::sprout,
                              file.Number(-lv::kMaxContentCode, lv::kMaxContentCode, "content code", records));
    }
  }
  file.SayHeld("object list");
  return result;
}
