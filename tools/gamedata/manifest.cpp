// Reading and numbering the game's manifest.
#include "gamedata/manifest.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace gamedata {

namespace {

// A JSON value with the path that led to it, for error messages.
class Node {
 public:
  // The object is borrowed, without a reference of its own, so a Node must not outlive the
  // Document it came from. It may be null, which is how json-c represents a JSON null.
  Node(json_object* object, std::string path) : object_(object), path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  bool IsObject() const { return json_object_is_type(object_, json_type_object); }
  bool IsArray() const { return json_object_is_type(object_, json_type_array); }
  bool IsString() const { return json_object_is_type(object_, json_type_string); }

  // The path makes the message point at the faulty value, as in "manifest.rooms[2].size: is not a
  // pair [a, b]".
  [[noreturn]] void Fail(const std::string& what) const { throw ManifestError(path_ + ": " + what); }

  // A member whose value is null counts as present. The readers with a fallback then fail on its
  // type instead of using the fallback, so an optional member has to be left out, not set to null.
  bool Has(const char* key) const {
    json_object* value = nullptr;
    return IsObject() && json_object_object_get_ex(object_, key, &value);
  }
  // For required members: a missing key throws. Optional ones are tested with Has first.
  Node Get(const char* key) const {
    if (!IsObject()) Fail("is not an object");
    json_object* value = nullptr;
    if (!json_object_object_get_ex(object_, key, &value)) Fail(std::string("has no \"") + key + "\"");
    return Node(value, path_ + "." + key);
  }
  size_t Size() const {
    if (!IsArray()) Fail("is not an array");
    return json_object_array_length(object_);
  }
  // The index is not checked here; callers loop up to Size() or have tested the size before.
  Node At(size_t i) const {
    if (!IsArray()) Fail("is not an array");
    return Node(json_object_array_get_idx(object_, i), path_ + "[" + std::to_string(i) + "]");
  }
  std::string String() const {
    if (!IsString()) Fail("is not a string");
    return json_object_get_string(object_);
  }
  // Accepts both JSON number types, so 60 and 60.0 read the same.
  double Number() const {
    if (!json_object_is_type(object_, json_type_int) && !json_object_is_type(object_, json_type_double))
      Fail("is not a number");
    return json_object_get_double(object_);
  }
  // Goes through double, so 16.0 is accepted as 16. The range is tested before the cast, because
  // converting a double that does not fit is undefined behaviour. A NaN fails the comparison with
  // its own floor and is refused too.
  int32_t Int() const {
    const double d = Number();
    if (d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0) Fail("is not a 32-bit whole number");
    return static_cast<int32_t>(d);
  }
  bool Bool() const {
    if (!json_object_is_type(object_, json_type_boolean)) Fail("is not true or false");
    return json_object_get_boolean(object_) != 0;
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    if (!IsObject()) Fail("is not an object");
    json_object_object_foreach(object_, key, value) {
      (void)value;
      keys.emplace_back(key);
    }
    return keys;
  }

  // Optional members.
  std::string String(const char* key, const std::string& fallback) const {
    // In this group of overloads the fallback covers a missing key only; a value of the wrong type
    // still throws.
    return Has(key) ? Get(key).String() : fallback;
  }
  int32_t Int(const char* key, int32_t fallback) const { return Has(key) ? Get(key).Int() : fallback; }
  double Number(const char* key, double fallback) const { return Has(key) ? Get(key).Number() : fallback; }
  bool Bool(const char* key, bool fallback) const { return Has(key) ? Get(key).Bool() : fallback; }
  std::vector<std::string> Strings() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < Size(); ++i) out.push_back(At(i).String());
    return out;
  }
  std::vector<int32_t> Ints() const {
    std::vector<int32_t> out;
    for (size_t i = 0; i < Size(); ++i) out.push_back(At(i).Int());
    return out;
  }
  // A pair [a, b] of whole numbers.
  void Pair(int32_t* a, int32_t* b) const {
    if (Size() != 2) Fail("is not a pair [a, b]");
    *a = At(0).Int();
    *b = At(1).Int();
  }
  // Rejects members other than those named, so a misspelt key is noticed.
  void Only(std::initializer_list<const char*> allowed) const {
    // Has to name every member its caller reads: a key missing from the list is refused here
    // before it can be read.
    for (const std::string& key : Keys()) {
      if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; }))
        Fail("has an unknown member \"" + key + "\"");
    }
  }

 private:
  json_object* object_;
  std::string path_;
};

// Owns the parsed JSON tree for as long as Nodes point into it. The constructor either leaves a
// complete tree in root or throws.
struct Document {
  explicit Document(const std::string& text) {
    json_tokener* tokener = json_tokener_new();
    root = json_tokener_parse_ex(tokener, text.c_str(), static_cast<int>(text.size()));
    // The error and the end position live in the tokener, so both are taken before it is freed.
    const json_tokener_error error = json_tokener_get_error(tokener);
    const size_t offset = json_tokener_get_parse_end(tokener);
    json_tokener_free(tokener);
    if (root == nullptr || error != json_tokener_success) {
      // A constructor that throws does not get its destructor run, so the tree is released by hand
      // here and before the throw below.
      if (root != nullptr) json_object_put(root);
      size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + std::min(offset, text.size()), '\n'));
      throw ManifestError("manifest: not valid JSON near line " + std::to_string(line) + ": " +
                          json_tokener_error_desc(error));
    }
    // The parser stops at the end of the first complete value, so whatever follows has to be
    // looked at separately. White space, such as a final line break, is allowed.
    if (offset != text.size() && text.find_first_not_of(" \t\r\n", offset) != std::string::npos) {
      json_object_put(root);
      throw ManifestError("manifest: text after the JSON value");
    }
  }
  ~Document() { json_object_put(root); }
  // A copy would make two destructors release the same reference.
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  json_object* root = nullptr;
};

// Reads a code range as [first, last], both inclusive as FillRange counts them. Without the key,
// out keeps the values it had.
void Range(const Node& n, const char* key, int32_t (&out)[2]) {
  if (n.Has(key)) n.Get(key).Pair(&out[0], &out[1]);
}

// Each entry is either a plain name or an object with more settings. The group is stored with
// every script, because Manifest_Number uses it to pick the code range the script goes into.
std::vector<ScriptDef> Scripts(const Node& list, const char* group) {
  std::vector<ScriptDef> out;
  for (size_t i = 0; i < list.Size(); ++i) {
    const Node s = list.At(i);
    ScriptDef d;
    d.group = group;
    if (s.IsString()) {
      d.name = s.String();
    } else {
      s.Only({"name", "index", "late"});
      d.name = s.Get("name").String();
      // -1 stands for "no index given" here and in the other readers; Assign then picks a free
      // one.
      d.index = s.Int("index", -1);
      d.late = s.Bool("late", false);
    }
    out.push_back(d);
  }
  return out;
}

// The order is left, top, right, bottom, so the last two numbers are edges, not a width and
// height.
std::array<int32_t, 4> Box(const Node& n) {
  if (n.Size() != 4) n.Fail("is not a box [left, top, right, bottom]");
  return {n.At(0).Int(), n.At(1).Int(), n.At(2).Int(), n.At(3).Int()};
}

// Reads the members first and checks the ranges at the end, so the checks cover defaults as well
// as given values.
SpriteDef Sprite(const Node& s) {
  s.Only({"name", "index", "size", "frames", "origin", "box", "precise", "speed", "own_page"});
  SpriteDef d;
  d.name = s.Get("name").String();
  d.index = s.Int("index", -1);
  if (s.Has("size")) s.Get("size").Pair(&d.width, &d.height);
  d.frames = s.Int("frames", 1);
  if (s.Has("origin")) s.Get("origin").Pair(&d.origin_x, &d.origin_y);
  if (s.Has("box")) d.box = Box(s.Get("box"));
  d.precise = s.Bool("precise", false);
  d.own_page = s.Bool("own_page", false);
  d.playback_speed = static_cast<float>(s.Number("speed", 1.0));
  if (d.width < 1 || d.height < 1 || d.width > 4096 || d.height > 4096) s.Fail("has a size outside 1..4096");
  if (d.frames < 1 || d.frames > 256) s.Fail("has a frame count outside 1..256");
  return d;
}

BackgroundDef Background(const Node& b) {
  b.Only({"name", "index", "size", "tile"});
  BackgroundDef d;
  d.name = b.Get("name").String();
  d.index = b.Int("index", -1);
  // Unlike a sprite's, a background's size is required.
  b.Get("size").Pair(&d.width, &d.height);
  if (b.Has("tile")) b.Get("tile").Pair(&d.tile_width, &d.tile_height);
  if (d.width < 1 || d.height < 1 || d.width > 4096 || d.height > 4096) b.Fail("has a size outside 1..4096");
  return d;
}

FontDef Font(const Node& f) {
  f.Only({"name", "index", "face", "points", "scale", "first", "last", "chars"});
  FontDef d;
  d.name = f.Get("name").String();
  d.index = f.Int("index", -1);
  d.face = f.String("face", "Vozur Pixel");
  d.points = f.Int("points", 12);
  d.scale = f.Int("scale", 1);
  d.first = f.Int("first", 32);
  d.last = f.Int("last", 126);
  d.chars = f.String("chars", "");
  if (d.scale < 1 || d.scale > 16) f.Fail("has a scale outside 1..16");
  // The range is inclusive and must lie within printable ASCII; first equal to last is a font
  // range of one character.
  if (d.first < 32 || d.last > 126 || d.first > d.last) f.Fail("has a character range outside 32..126");
  return d;
}

PathDef Path(const Node& p) {
  p.Only({"name", "index", "kind", "closed", "precision", "points"});
  PathDef d;
  d.name = p.Get("name").String();
  d.index = p.Int("index", -1);
  d.kind = p.Int("kind", 0);
  d.closed = p.Bool("closed", false);
  d.precision = p.Int("precision", 4);
  // Required, though the list itself may be empty.
  const Node points = p.Get("points");
  for (size_t i = 0; i < points.Size(); ++i) {
    const Node q = points.At(i);
    if (q.Size() != 2 && q.Size() != 3) q.Fail("is not a point [x, y] or [x, y, speed]");
    PathPointDef point;
    point.x = static_cast<float>(q.At(0).Number());
    point.y = static_cast<float>(q.At(1).Number());
    // A point of two numbers keeps the default speed of PathPointDef.
    if (q.Size() == 3) point.speed = static_cast<float>(q.At(2).Number());
    d.points.push_back(point);
  }
  return d;
}

ShaderDef Shader(const Node& s) {
  s.Only({"name", "index", "vertex", "fragment", "attributes"});
  ShaderDef d;
  d.name = s.Get("name").String();
  d.index = s.Int("index", -1);
  d.vertex = s.Get("vertex").String();
  d.fragment = s.Get("fragment").String();
  if (s.Has("attributes")) d.attributes = s.Get("attributes").Strings();
  return d;
}

// Reads three nested levels: the extension, its files and the functions of each file. Each level
// checks its own member names, so a misplaced key is reported with the path of the level it stands
// in.
ExtensionDef Extension(const Node& e) {
  e.Only({"marker", "name", "third", "files"});
  ExtensionDef d;
  d.marker = e.String("marker", "");
  d.name = e.Get("name").String();
  d.third = e.String("third", "");
  const Node files = e.Get("files");
  for (size_t i = 0; i < files.Size(); ++i) {
    const Node f = files.At(i);
    f.Only({"name", "kind", "init", "final", "functions"});
    ExtensionFileDef file;
    file.name = f.Get("name").String();
    file.kind = f.Int("kind", 1);
    file.init = f.String("init", "");
    file.final = f.String("final", "");
    if (f.Has("functions")) {
      const Node fns = f.Get("functions");
      for (size_t k = 0; k < fns.Size(); ++k) {
        const Node g = fns.At(k);
        g.Only({"name", "id", "kind", "returns", "external", "arguments"});
        ExtensionFunctionDef fn;
        fn.name = g.Get("name").String();
        // Has no default and is not numbered automatically, unlike the indices of resources.
        fn.id = g.Get("id").Int();
        fn.kind = g.Int("kind", 11);
        fn.returns = g.Int("returns", 2);
        // Falls back to the function's own name, so the name has to be read first.
        fn.external = g.String("external", fn.name);
        if (g.Has("arguments")) fn.arguments = g.Get("arguments").Ints();
        file.functions.push_back(fn);
      }
    }
    d.files.push_back(file);
  }
  return d;
}

// Sprite, mask and parent stay names here, and an empty one means none. They may refer to things
// defined later in the manifest, so Manifest_Number resolves them once all names are known.
ObjectDef Object(const Node& o) {
  o.Only({"name", "index", "sprite", "mask", "parent", "visible", "solid", "persistent", "depth", "events"});
  ObjectDef d;
  d.name = o.Get("name").String();
  d.index = o.Int("index", -1);
  d.sprite = o.String("sprite", "");
  d.mask = o.String("mask", "");
  d.parent = o.String("parent", "");
  d.visible = o.Bool("visible", true);
  d.solid = o.Bool("solid", false);
  d.persistent = o.Bool("persistent", false);
  d.depth = o.Int("depth", 0);
  if (o.Has("events")) {
    const Node events = o.Get("events");
    for (size_t i = 0; i < events.Size(); ++i) {
      const Node e = events.At(i);
      EventDef event;
      // Manifest_ParseEvent knows just the event's text. Catching its error and failing through
      // the node adds the place in the manifest, such as "manifest.objects[4].events[1]".
      try {
        if (e.IsString()) {
          event = Manifest_ParseEvent(e.String());
        } else {
          e.Only({"event", "late"});
          event = Manifest_ParseEvent(e.Get("event").String());
          event.late = e.Bool("late", false);
        }
      } catch (const ManifestError& error) {
        e.Fail(error.what());
      }
      d.events.push_back(event);
    }
  }
  return d;
}

// Reads a room with its views, backgrounds and placed instances. The names of objects and
// backgrounds are kept as text, and level is stored as given without opening it.
RoomDef Room(const Node& r) {
  r.Only({"name", "index", "caption", "size", "speed", "persistent", "colour", "show_colour", "views",
          "backgrounds", "instances", "level"});
  RoomDef d;
  d.name = r.Get("name").String();
  d.index = r.Int("index", -1);
  d.caption = r.String("caption", "");
  r.Get("size").Pair(&d.width, &d.height);
  d.speed = r.Int("speed", 60);
  d.persistent = r.Bool("persistent", false);
  // Read as a double because Int stops at 2147483647, while an unsigned 32-bit colour can be
  // larger.
  d.colour = static_cast<uint32_t>(r.Number("colour", 0));
  d.show_colour = r.Bool("show_colour", true);
  if (r.Has("views")) {
    const Node views = r.Get("views");
    // An empty list leaves views switched off, the same as no list at all would with views_enabled
    // unset.
    d.views_enabled = views.Size() > 0;
    for (size_t i = 0; i < views.Size(); ++i) {
      const Node v = views.At(i);
      v.Only({"view", "port", "border", "speed", "follow"});
      ViewDef view;
      const Node area = v.Get("view");
      if (area.Size() != 4) area.Fail("is not [x, y, w, h]");
      view.view_x = area.At(0).Int();
      view.view_y = area.At(1).Int();
      view.view_w = area.At(2).Int();
      view.view_h = area.At(3).Int();
      // Without a port the view is shown at its own position and size, unscaled.
      const Node port = v.Has("port") ? v.Get("port") : area;
      if (port.Size() != 4) port.Fail("is not [x, y, w, h]");
      view.port_x = port.At(0).Int();
      view.port_y = port.At(1).Int();
      view.port_w = port.At(2).Int();
      view.port_h = port.At(3).Int();
      if (v.Has("border")) v.Get("border").Pair(&view.border_h, &view.border_v);
      if (v.Has("speed")) v.Get("speed").Pair(&view.speed_h, &view.speed_v);
      view.follow = v.String("follow", "");
      d.views.push_back(view);
    }
  }
  if (r.Has("backgrounds")) {
    const Node list = r.Get("backgrounds");
    for (size_t i = 0; i < list.Size(); ++i) {
      const Node b = list.At(i);
      b.Only({"background", "foreground", "x", "y", "tile_h", "tile_v", "speed_h", "speed_v"});
      RoomBackgroundDef bg;
      bg.background = b.Get("background").String();
      bg.foreground = b.Bool("foreground", false);
      bg.x = b.Int("x", 0);
      bg.y = b.Int("y", 0);
      bg.tile_h = b.Bool("tile_h", true);
      bg.tile_v = b.Bool("tile_v", true);
      bg.speed_h = b.Int("speed_h", 0);
      bg.speed_v = b.Int("speed_v", 0);
      d.backgrounds.push_back(bg);
    }
  }
  if (r.Has("instances")) {
    const Node list = r.Get("instances");
    for (size_t i = 0; i < list.Size(); ++i) {
      const Node p = list.At(i);
      p.Only({"object", "x", "y", "id", "code", "late", "sets", "scale"});
      InstanceDef inst;
      inst.object = p.Get("object").String();
      inst.x = p.Int("x", 0);
      inst.y = p.Int("y", 0);
      inst.id = p.Int("id", 0);
      // -1 means that the instance has no creation code at a fixed index.
      inst.code = p.Int("code", -1);
      inst.late_code = p.Bool("late", false);
      inst.code_sets = p.String("sets", "");
      if (p.Has("scale")) {
        const Node s = p.Get("scale");
        if (s.Size() != 2) s.Fail("is not [x, y]");
        inst.scale_x = static_cast<float>(s.At(0).Number());
        inst.scale_y = static_cast<float>(s.At(1).Number());
      }
      // A late code gets its index at the end of the code table, so a fixed index beside it would
      // contradict it.
      if (inst.late_code && inst.code >= 0) p.Fail("is late and names a code index at once");
      d.instances.push_back(inst);
    }
  }
  d.level = r.String("level", "");
  if (d.width < 1 || d.height < 1 || d.width > 65536 || d.height > 65536) r.Fail("has a size outside 1..65536");
  if (d.speed < 1) r.Fail("has a speed below 1");
  return d;
}

// Reads an optional array with one of the readers above, keeping the order of the text. That order
// matters later: Assign hands out free indices in it.
template <typename T, typename F>
std::vector<T> List(const Node& root, const char* key, F read) {
  std::vector<T> out;
  if (!root.Has(key)) return out;
  const Node list = root.Get(key);
  for (size_t i = 0; i < list.Size(); ++i) out.push_back(read(list.At(i)));
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Events

namespace {

struct EventWord {
  const char* word;
  int32_t type;
};
// Used in both directions: Manifest_ParseEvent turns a word into its type, and Manifest_EventWord
// turns the type back into the word for the code row's name.
constexpr EventWord kEventWords[] = {
    {"Create", 0},   {"Destroy", 1},  {"Alarm", 2},       {"Step", 3},     {"Collision", 4},
    {"Keyboard", 5}, {"Mouse", 6},    {"Other", 7},       {"Draw", 8},     {"KeyPress", 9},
    {"KeyRelease", 10}, {"Trigger", 11}, {"CleanUp", 12}, {"Gesture", 13}, {"PreCreate", 14},
};

bool WholeNumber(const std::string& text, int32_t* out) {
  // Nine digits at most, so the largest value is 999999999 and std::stoi cannot overflow. Signs
  // and spaces are refused, while leading zeros pass: "007" gives 7.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *out = std::stoi(text);
  return true;
}

}  // namespace

// The way back from type to word; a type outside the table gives "Unknown" instead of an error.
const char* Manifest_EventWord(int32_t type) {
  for (const EventWord& w : kEventWords)
    if (w.type == type) return w.word;
  return "Unknown";
}

// Splits the text at its first underscore into kind and number. "Alarm_3" gives type 2 and number
// 3; "Collision_obj_door" gives type 4 and the object name "obj_door", whose own underscore is
// untouched.
EventDef Manifest_ParseEvent(const std::string& text) {
  const size_t cut = text.find('_');
  if (cut == std::string::npos) throw ManifestError("event \"" + text + "\" is not <Kind>_<number>");
  const std::string word = text.substr(0, cut);
  const std::string rest = text.substr(cut + 1);
  EventDef event;
  event.text = text;
  event.type = -1;
  for (const EventWord& w : kEventWords)
    if (word == w.word) event.type = w.type;
  if (event.type < 0) throw ManifestError("event \"" + text + "\" has an unknown kind \"" + word + "\"");
  // A collision is numbered by the other object's index, which is not known yet. Only the name is
  // kept, and Manifest_Number looks it up.
  if (event.type == 4) {
    if (rest.rfind("obj_", 0) != 0) throw ManifestError("collision \"" + text + "\" names no object");
    event.other = rest;
    return event;
  }
  if (!WholeNumber(rest, &event.number)) throw ManifestError("event \"" + text + "\" has no event number");
  // Alarm takes 0 to 11, Step 0 to 2, Other 0 to 75, and Draw 0 or 64 to 77. Keyboard, Mouse,
  // KeyPress and KeyRelease take any number that was read, and the remaining kinds take 0 alone.
  // So "Draw_64" passes and "Draw_5" is refused.
  const bool fits = (event.type == 2 && event.number <= 11) || (event.type == 3 && event.number <= 2) ||
                    (event.type == 8 && (event.number == 0 || (event.number >= 64 && event.number <= 77))) ||
                    (event.type == 7 && event.number <= 75) || event.type == 5 || event.type == 9 ||
                    event.type == 10 || event.type == 6 || (event.type != 2 && event.type != 3 && event.type != 7 &&
                                                            event.type != 8 && event.number == 0);
  if (!fits) throw ManifestError("event \"" + text + "\" has an event number its kind does not have");
  return event;
}

// ---------------------------------------------------------------------------
// Loading

Manifest Manifest_Parse(const std::string& text) {
  // Must stay alive until the end of the function, since every Node below points into its tree.
  // The returned Manifest holds its own copies.
  Document doc(text);
  const Node root(doc.root, "manifest");
  // "comment" is accepted here but never read, so it can carry a remark for people.
  root.Only({"comment", "game", "code_ranges", "globals", "instance_variables", "builtin_variables", "functions",
             "scripts", "bridge_scripts", "input_scripts", "sprites", "backgrounds", "fonts", "paths", "shaders",
             "extensions", "objects", "rooms", "sounds", "music", "level_objects"});
  Manifest m;
  const Node game = root.Get("game");
  game.Only({"name", "display_name", "file_name", "config_name", "game_id", "window", "steam_app_id", "speed",
             "window_colour", "object_count"});
  m.game.name = game.Get("name").String();
  // The display and file names fall back to the game's name, which therefore has to be read before
  // them.
  m.game.display_name = game.String("display_name", m.game.name);
  m.game.file_name = game.String("file_name", m.game.name);
  m.game.config_name = game.String("config_name", "Default");
  m.game.game_id = game.Int("game_id", 0);
  if (game.Has("window")) game.Get("window").Pair(&m.game.window_width, &m.game.window_height);
  m.game.steam_app_id = game.Int("steam_app_id", 0);
  m.game.game_speed = static_cast<float>(game.Number("speed", 60));
  m.game.window_colour = static_cast<uint32_t>(game.Number("window_colour", 0));
  // 0 means that the object table has no fixed size; see Assign.
  m.game.object_count = game.Int("object_count", 0);

  if (root.Has("code_ranges")) {
    const Node r = root.Get("code_ranges");
    r.Only({"scripts", "events", "room_codes", "bridge", "input"});
    Range(r, "scripts", m.ranges.scripts);
    Range(r, "events", m.ranges.events);
    Range(r, "room_codes", m.ranges.room_codes);
    Range(r, "bridge", m.ranges.bridge);
    Range(r, "input", m.ranges.input);
  }
  // These four lists are required, though they may be empty. Their order is kept, and for the
  // variables it decides the numbering.
  m.globals = root.Get("globals").Strings();
  m.instance_variables = root.Get("instance_variables").Strings();
  m.builtin_variables = root.Get("builtin_variables").Strings();
  m.functions = root.Get("functions").Strings();
  // The group order is also the order in which scripts without a fixed index get their numbers:
  // game scripts first, then bridge, then input.
  for (const char* group : {"scripts", "bridge_scripts", "input_scripts"}) {
    if (!root.Has(group)) continue;
    // "bridge_scripts" becomes "bridge" and "input_scripts" becomes "input". "scripts" has no
    // underscore to cut at and is named "game" instead. Manifest_Number looks the groups up by
    // exactly these three names.
    const std::string name = std::string(group) == "scripts" ? "game" : std::string(group).substr(0, std::string(group).find('_'));
    for (ScriptDef& s : Scripts(root.Get(group), name.c_str())) m.scripts.push_back(s);
  }
  m.sprites = List<SpriteDef>(root, "sprites", Sprite);
  m.backgrounds = List<BackgroundDef>(root, "backgrounds", Background);
  m.fonts = List<FontDef>(root, "fonts", Font);
  m.paths = List<PathDef>(root, "paths", Path);
  m.shaders = List<ShaderDef>(root, "shaders", Shader);
  m.extensions = List<ExtensionDef>(root, "extensions", Extension);
  m.objects = List<ObjectDef>(root, "objects", Object);
  m.rooms = List<RoomDef>(root, "rooms", Room);
  // Both lists end up in one table, sounds before music, with a flag that tells them apart.
  for (const char* group : {"sounds", "music"}) {
    if (!root.Has(group)) continue;
    for (const std::string& name : root.Get(group).Strings()) m.sounds.push_back({name, std::string(group) == "music"});
  }
  if (root.Has("level_objects")) m.level_objects = root.Get("level_objects").Strings();
  return m;
}

Manifest Manifest_Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ManifestError(path + ": cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  // Puts the file's path in front of the message, which so far knows only the place inside the
  // JSON.
  try {
    return Manifest_Parse(text.str());
  } catch (const ManifestError& error) {
    throw ManifestError(path + ": " + error.what());
  }
}

// ---------------------------------------------------------------------------
// Numbering

namespace {

// Gives every definition its index: a fixed one where given (checked
// against the table's size and against the others), else the lowest free
// slot in definition order. Names must be unique.
template <typename Def>
void Assign(const std::vector<Def>& defs, const char* kind, int32_t minimum_count, std::vector<int32_t>* index,
            std::map<std::string, int32_t>* by_name, int32_t* count) {
  // Fixed indices are collected in a first pass over all definitions, so an automatic index cannot
  // take one that a later definition asks for.
  std::set<int32_t> taken;
  index->assign(defs.size(), -1);
  for (size_t i = 0; i < defs.size(); ++i) {
    // The -1 is a placeholder that makes a second use of the name show up at once; the real index
    // is filled in further down. This needs by_name to be empty at the start.
    if (!by_name->emplace(defs[i].name, -1).second)
      throw ManifestError(std::string(kind) + " \"" + defs[i].name + "\" is defined twice");
    if (defs[i].index < -1) throw ManifestError(std::string(kind) + " \"" + defs[i].name + "\" has a negative index");
    if (defs[i].index >= 0) {
      if (!taken.insert(defs[i].index).second)
        throw ManifestError(std::string(kind) + " index " + std::to_string(defs[i].index) + " is given twice (\"" +
                            defs[i].name + "\")");
      (*index)[i] = defs[i].index;
    }
  }
  // next never goes back, so free slots are filled from low to high. Three definitions with the
  // indices -1, 0, -1 end up with 1, 0 and 2.
  int32_t next = 0;
  for (size_t i = 0; i < defs.size(); ++i) {
    if ((*index)[i] >= 0) continue;
    while (taken.count(next) != 0) ++next;
    (*index)[i] = next;
    taken.insert(next);
  }
  // Stays -1 without definitions, which makes the count 0 or the given minimum.
  int32_t highest = -1;
  for (size_t i = 0; i < defs.size(); ++i) {
    (*by_name)[defs[i].name] = (*index)[i];
    highest = std::max(highest, (*index)[i]);
  }
  *count = std::max(highest + 1, minimum_count);
  // A positive minimum is the full size of the table, not just a lower limit: with 100, index 99
  // fits and index 100 throws. With 0 the table grows as needed, and fixed indices may leave gaps
  // in it.
  if (*count > minimum_count && minimum_count > 0)
    throw ManifestError(std::string(kind) + " index " + std::to_string(highest) + " lies beyond the table of " +
                        std::to_string(minimum_count));
}

// For lists whose positions serve as numbers: a repeated name would have two of them.
void CheckUnique(const std::vector<std::string>& names, const char* what) {
  std::set<std::string> seen;
  for (const std::string& n : names) {
    if (n.empty()) throw ManifestError(std::string(what) + ": an empty name");
    if (!seen.insert(n).second) throw ManifestError(std::string(what) + ": \"" + n + "\" is listed twice");
  }
}

// Puts one row at a given index, growing the table when needed. Rows skipped by the growth stay
// unused and can be filled by a later call.
void Place(std::vector<CodeRow>* code, int32_t at, CodeRow row) {
  if (at < 0) throw ManifestError("code row " + row.name + " has a negative index");
  if (static_cast<size_t>(at) >= code->size()) code->resize(static_cast<size_t>(at) + 1);
  CodeRow& slot = (*code)[static_cast<size_t>(at)];
  // Catches two fixed room codes with the same index as well as code ranges that overlap where
  // both have rows.
  if (slot.kind != CodeKind::Unused)
    throw ManifestError("code index " + std::to_string(at) + " is taken by " + slot.name + " and " + row.name);
  slot = std::move(row);
}

// Places rows in order from the start of a range, which must hold them.
void FillRange(std::vector<CodeRow>* code, const int32_t (&range)[2], std::vector<CodeRow> rows, const char* what) {
  // Both ends belong to the range: 10 to 14 holds 5 rows, and 0 to -1 holds none. The subtraction
  // is done in 64 bits so that extreme limits cannot overflow.
  const int64_t room = int64_t{range[1]} - range[0] + 1;
  if (static_cast<int64_t>(rows.size()) > room)
    throw ManifestError(std::string(what) + ": " + std::to_string(rows.size()) + " rows do not fit the code range " +
                        std::to_string(range[0]) + "-" + std::to_string(range[1]));
  // Fewer rows than the range holds are fine; the rest of its slots stay unused.
  int32_t at = range[0];
  for (CodeRow& row : rows) Place(code, at++, std::move(row));
}

}  // namespace

// Works in an order that later steps depend on. Every resource gets its index first, because
// references, collision events and code rows are expressed in those indices. Then names and
// parents are checked, variables are numbered and the code table is built: fixed ranges, room
// codes at their given indices, and late rows behind them all. The maps back from scripts, events
// and instances to their code are read off the finished table. Any contradiction throws
// ManifestError, so a returned Numbering is complete.
Numbering Manifest_Number(const Manifest& m) {
  Numbering n;
  Assign(m.sprites, "sprite", 0, &n.sprite_index, &n.sprites, &n.sprite_count);
  Assign(m.backgrounds, "background", 0, &n.background_index, &n.backgrounds, &n.background_count);
  Assign(m.fonts, "font", 0, &n.font_index, &n.fonts, &n.font_count);
  Assign(m.paths, "path", 0, &n.path_index, &n.paths, &n.path_count);
  Assign(m.shaders, "shader", 0, &n.shader_index, &n.shaders, &n.shader_count);
  // Objects are the one kind whose table can have a size set by the manifest.
  Assign(m.objects, "object", m.game.object_count, &n.object_index, &n.objects, &n.object_count);
  Assign(m.rooms, "room", 0, &n.room_index, &n.rooms, &n.room_count);
  Assign(m.scripts, "script", 0, &n.script_index, &n.scripts, &n.script_count);

  // Every resource name is unique across kinds too: the game looks names up
  // without saying which kind it means.
  std::map<std::string, std::string> kinds;
  // Assign has already refused repeats within one kind, so a name found here belongs to a
  // different kind.
  auto claim = [&](const std::map<std::string, int32_t>& names, const char* kind) {
    for (const auto& [name, index] : names) {
      (void)index;
      auto [it, fresh] = kinds.emplace(name, kind);
      if (!fresh) throw ManifestError("\"" + name + "\" names two resources: " + it->second + " and " + kind);
    }
  };
  claim(n.sprites, "sprite");
  claim(n.backgrounds, "background");
  claim(n.fonts, "font");
  claim(n.paths, "path");
  claim(n.shaders, "shader");
  claim(n.objects, "object");
  claim(n.rooms, "room");
  claim(n.scripts, "script");

  // Resolves a name or throws; where tells the reader which definition holds the bad reference.
  auto find = [](const std::map<std::string, int32_t>& names, const std::string& name, const char* kind,
                 const std::string& where) {
    auto it = names.find(name);
    if (it == names.end()) throw ManifestError(where + " names the unknown " + kind + " \"" + name + "\"");
    return it->second;
  };
  for (const ObjectDef& o : m.objects) {
    // Called just for the check here; the index it returns is not kept.
    if (!o.sprite.empty()) find(n.sprites, o.sprite, "sprite", "object " + o.name);
    if (!o.mask.empty()) find(n.sprites, o.mask, "sprite", "object " + o.name);
    if (!o.parent.empty()) find(n.objects, o.parent, "object", "object " + o.name);
  }
  CheckUnique(m.level_objects, "level objects");
  // The indices keep the order of the manifest's list.
  for (const std::string& name : m.level_objects)
    n.level_objects.push_back(find(n.objects, name, "object", "level_objects"));
  // No object is its own ancestor.
  for (const ObjectDef& o : m.objects) {
    // Follows the parents upwards until one has none. If A has parent B and B has parent A, the
    // chain holds A and B when A comes up again, and the insert fails. Without this test the loop
    // would never end.
    std::set<std::string> chain{o.name};
    for (std::string p = o.parent; !p.empty();) {
      if (!chain.insert(p).second) throw ManifestError("object " + o.name + " is its own ancestor");
      // The search always finds the parent, because the loop over all objects above has already
      // refused unknown parent names. Without that check it could index past the end.
      p = m.objects[static_cast<size_t>(std::find_if(m.objects.begin(), m.objects.end(),
                                                     [&](const ObjectDef& d) { return d.name == p; }) -
                                        m.objects.begin())]
              .parent;
    }
  }

  // Variables and functions.
  CheckUnique(m.globals, "globals");
  CheckUnique(m.instance_variables, "instance variables");
  CheckUnique(m.builtin_variables, "built-in variables");
  CheckUnique(m.functions, "functions");
  const int32_t globals = static_cast<int32_t>(m.globals.size());
  // References are numbered in one sequence: globals, then instance variables, then built-in
  // variables.
  n.instance_name_count = globals + static_cast<int32_t>(m.instance_variables.size());
  n.variable_ref_count = n.instance_name_count + static_cast<int32_t>(m.builtin_variables.size());
  n.variable_record.resize(static_cast<size_t>(n.variable_ref_count));
  // Each reference starts out with a record of its own, numbered like itself.
  for (int32_t i = 0; i < n.variable_ref_count; ++i) n.variable_record[static_cast<size_t>(i)] = i;
  for (size_t i = 0; i < m.instance_variables.size(); ++i) {
    // An instance variable that shares its name with a global uses the global's record. With the
    // globals a, b, c and the instance variables x, b, the references 3 and 4 belong to x and b,
    // and reference 4 gets record 1.
    auto g = std::find(m.globals.begin(), m.globals.end(), m.instance_variables[i]);
    if (g != m.globals.end()) n.variable_record[static_cast<size_t>(globals) + i] = static_cast<int32_t>(g - m.globals.begin());
  }
  // Sharing a name is allowed between globals and instance variables only; a built-in name must
  // differ from both.
  for (const std::string& b : m.builtin_variables) {
    if (std::find(m.globals.begin(), m.globals.end(), b) != m.globals.end() ||
        std::find(m.instance_variables.begin(), m.instance_variables.end(), b) != m.instance_variables.end())
      throw ManifestError("built-in variable \"" + b + "\" is also a game variable");
  }

  // Code rows.
  std::vector<CodeRow> late;
  // Rows waiting for their code range, keyed by the group names that Manifest_Parse gives out.
  std::map<std::string, std::vector<CodeRow>> groups;
  n.script_code.assign(static_cast<size_t>(n.script_count), -1);
  // Turns the numbering round, from index to definition, so that the rows below come out in index
  // order rather than in the order of the manifest.
  std::vector<const ScriptDef*> by_index(static_cast<size_t>(n.script_count), nullptr);
  for (size_t i = 0; i < m.scripts.size(); ++i) by_index[static_cast<size_t>(n.script_index[i])] = &m.scripts[i];
  for (int32_t s = 0; s < n.script_count; ++s) {
    const ScriptDef* def = by_index[static_cast<size_t>(s)];
    // Gaps are refused for scripts: if the only fixed index were 5 and there were three scripts,
    // the slots 2 to 4 would have no definition.
    if (def == nullptr) throw ManifestError("script index " + std::to_string(s) + " names no script");
    CodeRow row;
    row.name = "vdl_Script_" + def->name;
    row.kind = CodeKind::Script;
    row.script = s;
    (def->late ? late : groups[def->group]).push_back(row);
  }
  n.event_code.resize(m.objects.size());
  // One event with its sort keys, plus def and event, its positions in m.objects and in that
  // object's list. The positions lead back to the right slot of event_code after sorting.
  struct EventRef {
    int32_t object, type, number;
    size_t def, event;
    bool late;
  };
  std::vector<EventRef> events;
  for (size_t i = 0; i < m.objects.size(); ++i) {
    const ObjectDef& o = m.objects[i];
    n.event_code[i].assign(o.events.size(), -1);
    std::set<std::pair<int32_t, int32_t>> seen;
    for (size_t k = 0; k < o.events.size(); ++k) {
      const EventDef& e = o.events[k];
      // For a collision this is the index of the other object, so the order and the row names
      // depend on the object numbering.
      const int32_t number = e.type == 4 ? find(n.objects, e.other, "object", "object " + o.name) : e.number;
      // Compares the resolved numbers, not the text, so "Alarm_1" and "Alarm_01" on one object
      // count as the same event.
      if (!seen.insert({e.type, number}).second)
        throw ManifestError("object " + o.name + " has the event " + e.text + " twice");
      events.push_back({n.object_index[i], e.type, number, i, k, e.late});
    }
  }
  // Groups the events by object, then by type and number, with all late ones behind. Adding an
  // ordinary event therefore shifts the code indices of the events sorted after it, while a late
  // one goes to the end of the table.
  std::stable_sort(events.begin(), events.end(), [](const EventRef& a, const EventRef& b) {
    return std::tie(a.late, a.object, a.type, a.number) < std::tie(b.late, b.object, b.type, b.number);
  });
  std::vector<CodeRow> event_rows;
  std::vector<const EventRef*> event_order;
  for (const EventRef& e : events) {
    CodeRow row;
    // Gives names such as "vdl_Object_obj_door_Alarm_1"; for a collision the last part is the
    // other object's index.
    row.name = "vdl_Object_" + m.objects[e.def].name + "_" + Manifest_EventWord(e.type) + "_" + std::to_string(e.number);
    row.kind = CodeKind::Event;
    row.object = e.object;
    row.type = e.type;
    row.number = e.number;
    if (e.late) {
      late.push_back(row);
    } else {
      event_rows.push_back(row);
      event_order.push_back(&e);
    }
  }
  std::vector<CodeRow> code;
  // A group without scripts gives an empty list here, which fits any range with room for zero
  // rows.
  FillRange(&code, m.ranges.scripts, groups["game"], "scripts");
  FillRange(&code, m.ranges.events, event_rows, "events");
  FillRange(&code, m.ranges.bridge, groups["bridge"], "bridge scripts");
  FillRange(&code, m.ranges.input, groups["input"], "input scripts");
  for (size_t r = 0; r < m.rooms.size(); ++r) {
    const RoomDef& room = m.rooms[r];
    for (size_t i = 0; i < room.instances.size(); ++i) {
      const InstanceDef& inst = room.instances[i];
      // Stands before the test for creation code, so instances without any code have their object
      // name checked too.
      find(n.objects, inst.object, "object", "room " + room.name);
      if (inst.code < 0 && !inst.late_code) continue;
      CodeRow row;
      row.kind = CodeKind::RoomCode;
      row.room = n.room_index[r];
      row.instance = static_cast<int32_t>(i);
      if (inst.late_code) {
        row.name = "vdl_RoomCC_" + room.name + "_";  // the index is known once placed
        late.push_back(row);
        continue;
      }
      // Keeps room codes out of the ranges filled above and below the end that fixed_end works
      // out.
      if (inst.code < m.ranges.room_codes[0] || inst.code > m.ranges.room_codes[1])
        throw ManifestError("room " + room.name + ": creation code " + std::to_string(inst.code) +
                            " lies outside the room-code range");
      row.name = "vdl_RoomCC_" + room.name + "_" + std::to_string(inst.code) + "_Create";
      Place(&code, inst.code, row);
    }
  }
  // The first index behind all the ranges, whether they are full or not. If the highest range ends
  // at 99 and 80 rows exist, the table is widened to 100 and the first late row gets index 100, so
  // filling up a range later does not move late rows.
  const int32_t fixed_end = std::max({m.ranges.scripts[1], m.ranges.events[1], m.ranges.room_codes[1],
                                      m.ranges.bridge[1], m.ranges.input[1]}) + 1;
  if (static_cast<int32_t>(code.size()) < fixed_end) code.resize(static_cast<size_t>(fixed_end));
  for (CodeRow& row : late) {
    // Taken before Place makes the table one longer, so each late row lands right behind the
    // previous one: scripts first, then events, then room codes.
    const int32_t at = static_cast<int32_t>(code.size());
    if (row.kind == CodeKind::RoomCode) row.name += std::to_string(at) + "_Create";
    Place(&code, at, row);
  }
  for (size_t k = 0; k < code.size(); ++k) {
    // Unused slots stay in the table to keep the indices of the others, and get a name from their
    // own index.
    if (code[k].kind == CodeKind::Unused) code[k].name = "vdl_Unused_" + std::to_string(k);
  }
  // Distinct indices do not guarantee distinct names, since the names are put together from
  // several parts, so the finished table is checked as a whole.
  std::set<std::string> names;
  for (const CodeRow& row : code) {
    if (!names.insert(row.name).second) throw ManifestError("two code rows are named " + row.name);
  }
  // Done on the finished table, so that fixed and late scripts are covered by the same loop.
  for (size_t k = 0; k < code.size(); ++k) {
    const CodeRow& row = code[k];
    if (row.kind == CodeKind::Script) n.script_code[static_cast<size_t>(row.script)] = static_cast<int32_t>(k);
  }
  // The events' code indices, by object and event.
  for (size_t k = 0; k < code.size(); ++k) {
    const CodeRow& row = code[k];
    if (row.kind != CodeKind::Event) continue;
    for (const EventRef& e : events) {
      // Object, type and number identify an event, because repeats were refused when the events
      // were collected; the first match is the only one.
      if (e.object == row.object && e.type == row.type && e.number == row.number) {
        n.event_code[e.def][e.event] = static_cast<int32_t>(k);
        break;
      }
    }
  }
  // -1 stays for every instance without creation code.
  n.instance_code.resize(m.rooms.size());
  for (size_t r = 0; r < m.rooms.size(); ++r) n.instance_code[r].assign(m.rooms[r].instances.size(), -1);
  for (size_t k = 0; k < code.size(); ++k) {
    const CodeRow& row = code[k];
    if (row.kind != CodeKind::RoomCode) continue;
    for (size_t r = 0; r < m.rooms.size(); ++r)
      if (n.room_index[r] == row.room) n.instance_code[r][static_cast<size_t>(row.instance)] = static_cast<int32_t>(k);
  }
  // Moved last, since the loops above still read the table.
  n.code = std::move(code);
  return n;
}

}  // namespace gamedata
