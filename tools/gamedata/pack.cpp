// The game's data image, chunk by chunk in the order the runner's data has
// them: GEN8, OPTN, LANG, EXTN, SOND, AGRP, SPRT, BGND, PATH, SCPT, GLOB,
// SHDR, FONT, TMLN, OBJT, ROOM, DAFL, TPAG, CODE, VARI, FUNC, STRG, TXTR,
// AUDO. The game's code is compiled, so CODE, VARI and FUNC are empty; its
// sounds are streamed from files, so SOND, AGRP and AUDO are empty too.
#include "gamedata/pack.h"

#include <json-c/json.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/digest.h"
#include "gamedata/level.h"
#include "gamedata/writer.h"

namespace gamedata {

namespace {

// A one-pixel transparent PNG.
const std::vector<uint8_t> kTinyPng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
    0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x60, 0x60, 0x60, 0x00, 0x00, 0x00, 0x05, 0x00, 0x01,
    0xa5, 0xf6, 0x45, 0x40, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Binary mode keeps the bytes as stored, which ReadBytes needs for PNG pages. A file that cannot
// be opened throws; an empty one gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PackError(path + ": cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  const std::string text = ReadText(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// A base64 text in full: a character outside the alphabet before the padding
// is an error, not an end.
std::vector<uint8_t> Base64(const std::string& text, const std::string& where) {
  // Padding does not count towards the length. With no '=' find returns npos, and min brings that
  // back to the text's full length.
  const size_t body = std::min(text.find('='), text.size());
  // One spare byte beyond the whole groups: "QUI=" has a body of 3, so the buffer is 3 * 3 / 4 + 1
  // = 3 bytes for 2 decoded ones.
  std::vector<uint8_t> out(body * 3 / 4 + 1);
  const int64_t stored = Base64_Decode(text.c_str(), out.data(), static_cast<int64_t>(out.size()), false);
  // Each character carries 6 bits, so a body of 3 must decode to 18 / 8 = 2 bytes. Any other count
  // means the decoder stopped early or failed.
  if (static_cast<size_t>(stored) != body * 6 / 8) throw PackError(where + ": not base64");
  out.resize(static_cast<size_t>(stored));
  return out;
}

// ---------------------------------------------------------------------------
// The rendered art

struct Place {
  // A rectangle in pixels on one texture page; page is an index into Atlas::pages.
  int32_t page = 0, x = 0, y = 0, w = 0, h = 0;
};
struct SpriteArt {
  std::vector<Place> frames;
  // There may be fewer masks than frames, but ReadAtlas insists on at least one. The bytes are 0
  // or 1, row by row.
  std::vector<std::vector<uint8_t>> masks;  // unpacked, w x h bytes each
};
// A background's place on its page; a picture stored without its clear
// margins also says where the stored box lies in the whole picture.
struct BackgroundArt {
  Place place;
  bool trimmed = false;
  int32_t left = 0, top = 0;
};
struct FontArt {
  Place place;
  std::vector<std::array<int32_t, 7>> glyphs;  // code, x, y, w, h, shift, offset
};
// The art in memory, keyed by the manifest's names. ReadAtlas fills an entry for each sprite,
// background and font of the manifest or throws, so Pack_Image can look them up with at().
struct Atlas {
  std::vector<std::vector<uint8_t>> pages;
  std::map<std::string, SpriteArt> sprites;
  std::map<std::string, BackgroundArt> backgrounds;
  std::map<std::string, FontArt> fonts;
};

// A view of one json-c node together with its path from the file, such as
// "atlas.json.sprites.x.frames[2]", so that a failed check can say where it happened. It borrows
// the node and takes no reference: the root must outlive the Json values made from it.
class Json {
 public:
  Json(json_object* o, std::string where) : o_(o), where_(std::move(where)) {}
  Json Get(const char* key) const {
    json_object* v = nullptr;
    // The type test comes first because the lookup is meant for objects. A key whose value is JSON
    // null is found, with v left null; the type checks of Int, String and Size then reject it.
    if (!json_object_is_type(o_, json_type_object) || !json_object_object_get_ex(o_, key, &v))
      throw PackError(where_ + ": no \"" + key + "\"");
    return Json(v, where_ + "." + key);
  }
  size_t Size() const {
    if (!json_object_is_type(o_, json_type_array)) throw PackError(where_ + ": not an array");
    return json_object_array_length(o_);
  }
  Json At(size_t i) const {
    // Called for its type check alone; the length is not compared with i. An index past the end
    // gives a null node, which Int, String or a further Get refuses with its path.
    Size();
    return Json(json_object_array_get_idx(o_, i), where_ + "[" + std::to_string(i) + "]");
  }
  int32_t Int() const {
    if (!json_object_is_type(o_, json_type_int)) throw PackError(where_ + ": not a whole number");
    return json_object_get_int(o_);
  }
  std::string String() const {
    if (!json_object_is_type(o_, json_type_string)) throw PackError(where_ + ": not a string");
    return json_object_get_string(o_);
  }
  bool Has(const char* key) const {
    json_object* v = nullptr;
    return json_object_is_type(o_, json_type_object) && json_object_object_get_ex(o_, key, &v);
  }
  const std::string& where() const { return where_; }

 private:
  json_object* o_;
  std::string where_;
};

// Reads a place such as [0, 10, 20, 32, 32]: page 0, corner (10, 20), 32 x 32 pixels. The page
// must be one already loaded, the sides at least 1, and the right and bottom edges at most 32767,
// so that the numbers fit the 16-bit fields of a page entry.
Place ReadPlace(const Json& j, size_t pages) {
  if (j.Size() != 5) throw PackError(j.where() + ": not [page, x, y, w, h]");
  Place p{j.At(0).Int(), j.At(1).Int(), j.At(2).Int(), j.At(3).Int(), j.At(4).Int()};
  if (p.page < 0 || static_cast<size_t>(p.page) >= pages || p.x < 0 || p.y < 0 || p.w < 1 || p.h < 1 ||
      p.x + p.w > 32767 || p.y + p.h > 32767)
    throw PackError(j.where() + ": a place outside the texture pages");
  return p;
}

// Goes by the manifest, not by the JSON: a name missing from atlas.json throws, while an extra one
// there is ignored. The pages are loaded first because ReadPlace checks page numbers against their
// count. With tiny set, the page files are not opened, but the page count and all the records stay
// the same.
Atlas ReadAtlas(const Manifest& m, const std::string& folder, bool tiny) {
  const std::string path = folder + "/atlas.json";
  const std::string text = ReadText(path);
  json_object* root = json_tokener_parse(text.c_str());
  if (root == nullptr) throw PackError(path + ": not valid JSON");
  Atlas atlas;
  // The tree is released by hand, so whatever throws in here must pass through the catch below.
  // The Json values point into the tree, while Atlas holds copies and may outlive it.
  try {
    const Json a(root, path);
    const Json pages = a.Get("pages");
    for (size_t i = 0; i < pages.Size(); ++i)
      atlas.pages.push_back(tiny ? kTinyPng : ReadBytes(folder + "/" + pages.At(i).String()));
    for (const SpriteDef& s : m.sprites) {
      const Json j = a.Get("sprites").Get(s.name.c_str());
      SpriteArt art;
      const Json frames = j.Get("frames");
      // The frame count and the frame size must both agree with the manifest, so stale art is
      // refused rather than packed.
      if (frames.Size() != static_cast<size_t>(s.frames))
        throw PackError(j.where() + ": " + std::to_string(frames.Size()) + " frames, the manifest has " +
                        std::to_string(s.frames));
      for (size_t k = 0; k < frames.Size(); ++k) {
        Place p = ReadPlace(frames.At(k), atlas.pages.size());
        if (p.w != s.width || p.h != s.height) throw PackError(frames.At(k).where() + ": not the sprite's size");
        art.frames.push_back(p);
      }
      const Json masks = j.Get("masks");
      // Mask rows are padded to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes a row.
      const size_t rowbytes = (static_cast<size_t>(s.width) + 7) / 8;
      for (size_t k = 0; k < masks.Size(); ++k) {
        const std::vector<uint8_t> packed = Base64(masks.At(k).String(), masks.At(k).where());
        if (packed.size() != rowbytes * static_cast<size_t>(s.height))
          throw PackError(masks.At(k).where() + ": a mask of the wrong size");
        // Unpacks one bit to one byte, the highest bit being the leftmost pixel. In a row 10 wide,
        // x = 9 is in byte 1, shifted right by 7 - 1 = 6. The size check above keeps these reads
        // inside packed.
        std::vector<uint8_t> mask(static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
        for (int32_t y = 0; y < s.height; ++y)
          for (int32_t x = 0; x < s.width; ++x)
            mask[static_cast<size_t>(y * s.width + x)] =
                (packed[static_cast<size_t>(y) * rowbytes + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
        art.masks.push_back(std::move(mask));
      }
      // One mask can serve several frames, so fewer masks than frames is allowed; none, or more
      // than there are frames, is not.
      if (art.masks.empty() || art.masks.size() > frames.Size()) throw PackError(j.where() + ": mask count");
      atlas.sprites[s.name] = std::move(art);
    }
    for (const BackgroundDef& b : m.backgrounds) {
      const Json j = a.Get("backgrounds").Get(b.name.c_str());
      BackgroundArt art;
      art.place = ReadPlace(j.Get("place"), atlas.pages.size());
      if (j.Has("trim")) {
        const Json trim = j.Get("trim");
        if (trim.Size() != 2) throw PackError(trim.where() + ": not [left, top]");
        // A tile set may not carry "trim" at all, not even [0, 0], since tiles are addressed by
        // their position in the whole picture.
        if (b.tile_width > 0) throw PackError(trim.where() + ": tile set " + b.name + " is stored whole");
        art.trimmed = true;
        art.left = trim.At(0).Int();
        art.top = trim.At(1).Int();
        // Subtracting also catches a stored box larger than the background: width 100 with a box
        // 120 wide gives a limit of -20, which even left = 0 exceeds.
        if (art.left < 0 || art.top < 0 || art.left > b.width - art.place.w || art.top > b.height - art.place.h)
          throw PackError(trim.where() + ": the stored box is not inside background " + b.name);
      } else if (art.place.w != b.width || art.place.h != b.height) {
        throw PackError(path + ": background " + b.name + " has another size");
      }
      atlas.backgrounds[b.name] = art;
    }
    for (const FontDef& f : m.fonts) {
      const Json j = a.Get("fonts").Get(f.name.c_str());
      FontArt art;
      art.place = ReadPlace(j.Get("place"), atlas.pages.size());
      const Json glyphs = j.Get("glyphs");
      for (size_t k = 0; k < glyphs.Size(); ++k) {
        const Json g = glyphs.At(k);
        if (g.Size() != 7) throw PackError(g.where() + ": not a glyph record");
        std::array<int32_t, 7> record{};
        for (size_t i = 0; i < 7; ++i) record[i] = g.At(i).Int();
        // The file's order is kept, and it matters: Pack_Image takes the font's first and last
        // codes from the two ends of this list.
        art.glyphs.push_back(record);
      }
      atlas.fonts[f.name] = std::move(art);
    }
  } catch (...) {
    // The error's text holds its own copy of the path, so the tree can go before the exception
    // travels on.
    json_object_put(root);
    throw;
  }
  json_object_put(root);
  return atlas;
}

// Narrows without a check of its own. Values of a Place fit because ReadPlace has bounded them.
int16_t Short(int32_t v) { return static_cast<int16_t>(v); }

// The bounding box of masks (left, top, right, bottom); an empty mask gives
// the whole image.
std::array<int32_t, 4> MaskBox(const std::vector<std::vector<uint8_t>>& masks, int32_t w, int32_t h) {
  // Starts as an inside-out box, so the first set pixel fixes all four sides. Pixels of all the
  // masks widen the same box, and right and bottom are inclusive.
  int32_t l = w, t = h, r = -1, b = -1;
  for (const auto& mask : masks)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (mask[static_cast<size_t>(y * w + x)]) {
          l = std::min(l, x);
          t = std::min(t, y);
          r = std::max(r, x);
          b = std::max(b, y);
        }
  // r is still -1 when no pixel was set. A 16 x 16 sprite then gets {0, 0, 15, 15}.
  if (r < 0) return {0, 0, w - 1, h - 1};
  return {l, t, r, b};
}

// Turns a name from the manifest or a level into its index. The where text is the one that refers
// to the name, so the error points at the reference.
int32_t Find(const std::map<std::string, int32_t>& names, const std::string& name, const char* kind,
             const std::string& where) {
  auto it = names.find(name);
  if (it == names.end()) throw PackError(where + " names the unknown " + kind + " \"" + name + "\"");
  return it->second;
}

}  // namespace

// Builds the records from the manifest and hands them to the writer chunk by chunk. Two positions
// must be kept apart throughout: a definition's place in the manifest (i, r) and its index in the
// image (n.*_index), which decides its slot. The art is read and the rooms are built before the
// first chunk is added, because GEN8 comes first but needs the highest ids the rooms use.
std::vector<uint8_t> Pack_Image(const Manifest& m, const Numbering& n, const PackInputs& in) {
  const Atlas atlas = ReadAtlas(m, in.art, in.tiny_pages);
  Writer w(Format{16, false});

  // Texture page entries: one per sprite frame, background and font sheet.
  std::vector<std::optional<TexturePageEntry>> entries;
  // Records a page entry and returns its label for the sprite, background or font that uses it.
  // The entries themselves are handed over later, at AddTpag, so the calls must all come before
  // that. An entry starts out untrimmed: stored, crop and full sizes are equal.
  auto entry = [&](const Place& p) {
    TexturePageEntry e;
    e.x = Short(p.x);
    e.y = Short(p.y);
    e.width = e.crop_width = e.full_width = Short(p.w);
    e.height = e.crop_height = e.full_height = Short(p.h);
    e.page = Short(p.page);
    e.label = w.NewLabel("page entry");
    entries.push_back(e);
    return e.label;
  };

  // Rooms first: their instance ids and tiles decide GEN8's counters.
  std::vector<std::optional<Room>> rooms(static_cast<size_t>(n.room_count));
  // Ids written in the manifest are collected over all rooms before any is handed out, so that an
  // automatic id in an early room cannot collide with a fixed one in a later room.
  std::set<int32_t> fixed_ids;
  for (const RoomDef& r : m.rooms)
    for (const InstanceDef& i : r.instances) {
      // Zero means that no id was given; new_id supplies one below. It may therefore occur many
      // times.
      if (i.id == 0) continue;
      if (i.id < 100000) throw PackError("room " + r.name + ": instance id " + std::to_string(i.id) + " below 100000");
      if (!fixed_ids.insert(i.id).second) throw PackError("instance id " + std::to_string(i.id) + " is given twice");
    }
  int32_t next_id = 100000, last_id = 0, next_tile = 10000000;
  // Takes the lowest id not yet used or reserved. With 100000 and 100002 fixed, the first two
  // calls give 100001 and 100003.
  auto new_id = [&] {
    while (fixed_ids.count(next_id) != 0) ++next_id;
    return next_id++;
  };
  // Rooms are visited by their index in the image, not in manifest order, so automatic instance
  // ids and tile ids rise with the room index. by_index holds manifest positions, which
  // n.instance_code is also indexed by.
  std::vector<size_t> by_index(m.rooms.size());
  for (size_t r = 0; r < m.rooms.size(); ++r) by_index[r] = r;
  std::sort(by_index.begin(), by_index.end(), [&](size_t a, size_t b) { return n.room_index[a] < n.room_index[b]; });
  for (size_t r : by_index) {
    const RoomDef& def = m.rooms[r];
    Room room;
    room.name = def.name;
    if (!def.caption.empty()) room.caption = def.caption;
    room.width = def.width;
    room.height = def.height;
    room.speed = def.speed;
    room.persistent = def.persistent;
    room.colour = def.colour;
    room.show_colour = def.show_colour;
    room.flags = def.views_enabled ? 1 : 0;
    // The room has 8 background slots however many are defined; slots not filled keep their
    // defaults, and definitions after the eighth are left out.
    room.backgrounds.resize(8);
    for (size_t b = 0; b < def.backgrounds.size() && b < 8; ++b) {
      const RoomBackgroundDef& bd = def.backgrounds[b];
      RoomBackground& rb = room.backgrounds[b];
      rb.visible = 1;
      rb.foreground = bd.foreground;
      rb.index = Find(n.backgrounds, bd.background, "background", "room " + def.name);
      rb.x = bd.x;
      rb.y = bd.y;
      rb.tile_h = bd.tile_h;
      rb.tile_v = bd.tile_v;
      rb.speed_h = bd.speed_h;
      rb.speed_v = bd.speed_v;
    }
    room.views.resize(8);
    // Gives unused views a size as well: that of the room, but at most 640 x 480. A 320 x 600 room
    // gets 320 x 480. Views that are defined overwrite it below.
    for (RoomView& v : room.views) {
      v.view_w = v.port_w = def.width < 640 ? def.width : 640;
      v.view_h = v.port_h = def.height < 480 ? def.height : 480;
    }
    for (size_t k = 0; k < def.views.size() && k < 8; ++k) {
      const ViewDef& vd = def.views[k];
      RoomView& v = room.views[k];
      v.visible = 1;
      v.view_x = vd.view_x;
      v.view_y = vd.view_y;
      v.view_w = vd.view_w;
      v.view_h = vd.view_h;
      v.port_x = vd.port_x;
      v.port_y = vd.port_y;
      v.port_w = vd.port_w;
      v.port_h = vd.port_h;
      v.border_h = vd.border_h;
      v.border_v = vd.border_v;
      v.speed_h = vd.speed_h;
      v.speed_v = vd.speed_v;
      // -1 stands for a view that follows no object.
      v.object = vd.follow.empty() ? -1 : Find(n.objects, vd.follow, "object", "room " + def.name);
    }
    for (size_t k = 0; k < def.instances.size(); ++k) {
      const InstanceDef& i = def.instances[k];
      RoomInstance ri;
      ri.x = i.x;
      ri.y = i.y;
      ri.object = Find(n.objects, i.object, "object", "room " + def.name);
      ri.id = i.id != 0 ? i.id : new_id();
      // The code list runs parallel to the manifest's instances, so it must be read by k here,
      // before the sort by id moves the records.
      ri.creation_code = n.instance_code[r][k];
      ri.scale_x = i.scale_x;
      ri.scale_y = i.scale_y;
      room.instances.push_back(ri);
    }
    if (!def.level.empty()) {
      const Level level = Level_Load(in.content + "/" + def.level);
      // A level grid has to cover the room exactly, so changing a room's size means changing its
      // level too.
      if (level.width != def.width || level.height != def.height)
        throw PackError(def.level + ": the grid is " + std::to_string(level.width) + " x " +
                        std::to_string(level.height) + ", the room " + std::to_string(def.width) + " x " +
                        std::to_string(def.height));
      for (const LevelObject& o : level.objects) {
        RoomInstance ri;
        ri.x = o.x;
        ri.y = o.y;
        ri.object = Find(n.objects, o.object, "object", def.level);
        // Level objects carry no id of their own. They draw theirs after the room's listed
        // instances, so they follow those that were also numbered automatically.
        ri.id = new_id();
        room.instances.push_back(ri);
      }
      for (const LevelTile& t : level.tiles) {
        RoomTile rt;
        rt.x = t.x;
        rt.y = t.y;
        rt.background = Find(n.backgrounds, t.background, "background", def.level);
        rt.source_left = t.left;
        rt.source_top = t.top;
        rt.width = 16;
        rt.height = 16;
        rt.depth = t.depth;
        // Tile ids run on from room to room and are not reset, which keeps them unique in the
        // whole image.
        rt.id = next_tile++;
        room.tiles.push_back(rt);
      }
    }
    // Instances are created in the order of their ids, as they were placed.
    std::stable_sort(room.instances.begin(), room.instances.end(),
                     [](const RoomInstance& a, const RoomInstance& b) { return a.id < b.id; });
    // The maximum is taken over all rooms, because a fixed id can be higher than any automatic one
    // and may be in any room.
    for (const RoomInstance& ri : room.instances) last_id = std::max(last_id, ri.id);
    rooms[static_cast<size_t>(n.room_index[r])] = std::move(room);
  }
  // The room order in GEN8 lists the indices from 0 to room_count - 1, so a slot without a room is
  // an error here. For sprites, backgrounds and the other optional records, an unused slot simply
  // stays empty.
  for (size_t i = 0; i < rooms.size(); ++i)
    if (!rooms[i]) throw PackError("room index " + std::to_string(i) + " names no room");

  GeneralInfo info;
  info.debug = 1;
  info.file_name = m.game.file_name;
  info.config_name = m.game.config_name;
  info.last_instance_id = last_id;
  // next_tile is the id that would come next: after three tiles it is 10000003 and the last id is
  // 10000002. Without any tiles this gives 9999999.
  info.last_tile_id = next_tile - 1;
  info.game_id = m.game.game_id;
  info.game_name = m.game.name;
  info.window_width = m.game.window_width;
  info.window_height = m.game.window_height;
  info.display_name = m.game.display_name;
  info.steam_app_id = m.game.steam_app_id;
  // The order of play is the index order, so the room with index 0 comes first.
  for (int32_t i = 0; i < n.room_count; ++i) info.room_order.push_back(i);
  info.game_speed = m.game.game_speed;
  w.AddGen8(info);
  Options options;
  options.window_colour = m.game.window_colour;
  // The game plays its sounds and music through the audio_ functions, which
  // need the sound system of option flag 2.
  options.flags |= uint64_t{1} << 2;
  w.AddOptn(options);
  w.AddLang(Languages{});

  std::vector<std::optional<ExtensionPackage>> packages;
  for (const ExtensionDef& e : m.extensions) {
    ExtensionPackage p;
    // Left unset when the manifest has no text, rather than set to an empty string; the same goes
    // for third, init and final.
    if (!e.marker.empty()) p.marker = e.marker;
    p.name = e.name;
    if (!e.third.empty()) p.third = e.third;
    for (const ExtensionFileDef& f : e.files) {
      ExtensionFile file;
      file.file_name = f.name;
      if (!f.init.empty()) file.init_function = f.init;
      if (!f.final.empty()) file.final_function = f.final;
      file.kind = static_cast<uint32_t>(f.kind);
      for (const ExtensionFunctionDef& fn : f.functions) {
        ExtensionFunction x;
        x.name = fn.name;
        x.id = static_cast<uint32_t>(fn.id);
        x.kind = static_cast<uint32_t>(fn.kind);
        x.return_type = static_cast<uint32_t>(fn.returns);
        x.external_name = fn.external;
        for (int32_t t : fn.arguments) x.argument_types.push_back(static_cast<uint32_t>(t));
        file.functions.push_back(x);
      }
      p.files.push_back(file);
    }
    packages.push_back(p);
  }
  w.AddExtn(packages);
  w.AddRawChunk("SOND", {});
  w.AddRawChunk("AGRP", {});

  // Sized by the highest numbering, not by the manifest's list, and filled by index. The
  // backgrounds, paths, shaders, fonts and objects below follow the same pattern.
  std::vector<std::optional<Sprite>> sprites(static_cast<size_t>(n.sprite_count));
  for (size_t i = 0; i < m.sprites.size(); ++i) {
    const SpriteDef& d = m.sprites[i];
    const SpriteArt& art = atlas.sprites.at(d.name);
    Sprite s;
    s.name = d.name;
    s.width = d.width;
    s.height = d.height;
    // A box given in the manifest wins over the one measured from the masks, and the mode two
    // lines of fields below records which it was: 2 for given, 0 for measured.
    const std::array<int32_t, 4> box = d.box ? *d.box : MaskBox(art.masks, d.width, d.height);
    s.bbox_left = box[0];
    s.bbox_top = box[1];
    s.bbox_right = box[2];
    s.bbox_bottom = box[3];
    s.bbox_mode = d.box ? 2 : 0;
    s.precise = d.precise;
    s.origin_x = d.origin_x;
    s.origin_y = d.origin_y;
    // Labels are added in frame order, so the position in s.frames remains the frame number.
    for (const Place& p : art.frames) s.frames.push_back(entry(p));
    s.masks = art.masks;
    sprites[static_cast<size_t>(n.sprite_index[i])] = std::move(s);
  }
  w.AddSprt(sprites);

  std::vector<std::optional<Background>> backgrounds(static_cast<size_t>(n.background_count));
  for (size_t i = 0; i < m.backgrounds.size(); ++i) {
    Background b;
    b.name = m.backgrounds[i].name;
    b.transparent = true;
    const BackgroundArt& art = atlas.backgrounds.at(b.name);
    b.sheet = entry(art.place);
    // entry() has just appended this background's record, so it is the last one. For a 100 x 80
    // picture stored as a 60 x 40 box at (20, 10), the offsets become 20 and 10 and the full size
    // 100 x 80, while the stored and crop sizes stay 60 x 40. The reference must not be kept past
    // the next entry() call, which can move the vector's contents.
    if (art.trimmed) {
      // The stored box drawn at its place in the whole picture.
      TexturePageEntry& e = *entries.back();
      e.x_offset = Short(art.left);
      e.y_offset = Short(art.top);
      e.full_width = Short(m.backgrounds[i].width);
      e.full_height = Short(m.backgrounds[i].height);
    }
    backgrounds[static_cast<size_t>(n.background_index[i])] = std::move(b);
  }
  w.AddBgnd(backgrounds);

  std::vector<std::optional<Path>> paths(static_cast<size_t>(n.path_count));
  for (size_t i = 0; i < m.paths.size(); ++i) {
    const PathDef& d = m.paths[i];
    Path p;
    p.name = d.name;
    p.kind = d.kind;
    p.closed = d.closed;
    p.precision = d.precision;
    for (const PathPointDef& q : d.points) p.points.push_back({q.x, q.y, q.speed});
    paths[static_cast<size_t>(n.path_index[i])] = std::move(p);
  }
  w.AddPath(paths);

  std::vector<Script> scripts(static_cast<size_t>(n.script_count));
  for (size_t i = 0; i < m.scripts.size(); ++i) {
    const int32_t s = n.script_index[i];
    // script_code is indexed by the script's number s, unlike instance_code and event_code, which
    // go by manifest position.
    scripts[static_cast<size_t>(s)] = {m.scripts[i].name, static_cast<uint32_t>(n.script_code[static_cast<size_t>(s)])};
  }
  w.AddScpt(scripts);
  w.AddGlob({});

  std::vector<std::optional<Shader>> shaders(static_cast<size_t>(n.shader_count));
  for (size_t i = 0; i < m.shaders.size(); ++i) {
    const ShaderDef& d = m.shaders[i];
    Shader s;
    s.name = d.name;
    s.kind = 1;
    // Sources come from the content folder and are read here, so a missing shader file stops the
    // packing with a PackError.
    s.sources[kGlslVertex] = ReadText(in.content + "/" + d.vertex);
    s.sources[kGlslFragment] = ReadText(in.content + "/" + d.fragment);
    s.attributes = d.attributes;
    shaders[static_cast<size_t>(n.shader_index[i])] = std::move(s);
  }
  w.AddShdr(shaders);

  std::vector<std::optional<Font>> fonts(static_cast<size_t>(n.font_count));
  for (size_t i = 0; i < m.fonts.size(); ++i) {
    const FontDef& d = m.fonts[i];
    const FontArt& art = atlas.fonts.at(d.name);
    Font f;
    f.name = d.name;
    f.face = d.face;
    f.size = d.points;
    // The rendered glyphs decide the range when there are any: codes 32, 65 and 90 give first 32
    // and last 90, whatever the manifest says. Its own range serves a font without glyph records.
    f.first = static_cast<uint16_t>(art.glyphs.empty() ? d.first : art.glyphs.front()[0]);
    f.last = art.glyphs.empty() ? d.last : art.glyphs.back()[0];
    f.sheet = entry(art.place);
    for (const auto& g : art.glyphs)
      f.glyphs.push_back({static_cast<uint16_t>(g[0]), Short(g[1]), Short(g[2]), Short(g[3]), Short(g[4]), Short(g[5]),
                          Short(g[6])});
    fonts[static_cast<size_t>(n.font_index[i])] = std::move(f);
  }
  w.AddFont(fonts);
  w.AddTmln({});

  std::vector<std::optional<Object>> objects(static_cast<size_t>(n.object_count));
  for (size_t i = 0; i < m.objects.size(); ++i) {
    const ObjectDef& d = m.objects[i];
    Object o;
    o.name = d.name;
    // -1 means no sprite or no mask, while a missing parent is -100.
    o.sprite = d.sprite.empty() ? -1 : n.sprites.at(d.sprite);
    o.mask = d.mask.empty() ? -1 : n.sprites.at(d.mask);
    o.parent = d.parent.empty() ? -100 : n.objects.at(d.parent);
    o.visible = d.visible;
    o.solid = d.solid;
    o.depth = d.depth;
    o.persistent = d.persistent;
    // Event lists are indexed by type, so there must be one for each type up to the highest used.
    // Events of types 0 and 3 give 4 lists, with 1 and 2 empty; an object without events gets
    // none.
    int32_t types = 0;
    for (const EventDef& e : d.events) types = std::max(types, e.type + 1);
    o.events.resize(static_cast<size_t>(types));
    for (size_t k = 0; k < d.events.size(); ++k) {
      const EventDef& e = d.events[k];
      // For type 4 the number is the index of the other object, looked up by name; other types use
      // the manifest's number as it is.
      const int32_t number = e.type == 4 ? n.objects.at(e.other) : e.number;
      // event_code follows the manifest's order of events, so the code is paired with its event
      // here, before the lists are sorted by number.
      o.events[static_cast<size_t>(e.type)].push_back({static_cast<uint32_t>(number), {n.event_code[i][k]}});
    }
    for (auto& list : o.events)
      std::sort(list.begin(), list.end(), [](const Event& a, const Event& b) { return a.number < b.number; });
    objects[static_cast<size_t>(n.object_index[i])] = std::move(o);
  }
  w.AddObjt(objects);
  // Built long before, but added here to keep the chunk order.
  w.AddRoom(rooms);
  w.AddRawChunk("DAFL", {});
  // Must follow the sprites, backgrounds and fonts, since their loops fill entries.
  w.AddTpag(entries);
  w.AddRawChunk("CODE", {});
  w.AddRawChunk("VARI", {});
  w.AddRawChunk("FUNC", {});
  w.AddStrg();
  // Page order is kept, because the page field of the entries is an index into this list. With
  // tiny pages the entries still give their full-size coordinates.
  std::vector<TexturePage> pages;
  for (const std::vector<uint8_t>& png : atlas.pages) pages.push_back({0, 0, png});
  w.AddTxtr(pages);
  w.AddRawChunk("AUDO", {});
  return w.Build();
}

}  // namespace gamedata
