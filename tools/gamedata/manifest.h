// The game's manifest (content/manifest.json): every resource of the game
// data image and every row of the compiled code's tables, read into plain
// records. The packer builds the image from it and the code generator the
// code-entry table, the reference arrays and the constants header; both take
// their numbers from Manifest_Number, so an index is decided in one place.
//
// Indices. A resource with an "index" keeps it; the others take the free
// slots of their table in manifest order. Code rows: the game's scripts from
// code_ranges.scripts, object events (ordered by object index, event type and
// number) from code_ranges.events, the rooms' instance creation codes at the
// index their placement names, the bridge and input scripts from their
// ranges; rows marked "late" follow the last range. Rows of a range that
// nothing fills are reserved (named "vdl_Unused_<k>", no function).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace gamedata {

// A manifest that cannot be read, or one whose contents contradict each
// other (a name twice, an index taken twice, a reference to nothing, ...).
class ManifestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct GameDef {
  std::string name = "game";          // also the save area's folder name
  std::string display_name = "game";
  std::string file_name;
  std::string config_name = "Default";
  int32_t game_id = 0;
  int32_t window_width = 640;
  int32_t window_height = 480;
  int32_t steam_app_id = 0;
  float game_speed = 60.0f;
  uint32_t window_colour = 0;
  int32_t object_count = 0;  // slots of the object table (0: up to the last object)
};

struct CodeRanges {
  int32_t scripts[2] = {0, -1};
  int32_t events[2] = {0, -1};
  int32_t room_codes[2] = {0, -1};
  int32_t bridge[2] = {0, -1};
  int32_t input[2] = {0, -1};
};

struct ScriptDef {
  std::string name;
  int32_t index = -1;  // script index (SCPT position); fixed ones given
  bool late = false;   // a row after the fixed code ranges
  std::string group;   // "game", "bridge" or "input"
};

struct SpriteDef {
  std::string name;
  int32_t index = -1;
  int32_t width = 16, height = 16, frames = 1;
  int32_t origin_x = 0, origin_y = 0;
  // Collision box (left, top, right, bottom) set by hand; absent: the box of
  // the frames' masks.
  std::optional<std::array<int32_t, 4>> box;
  bool precise = false;  // the masks' pixels collide, not only the box
  bool own_page = false;  // each frame on a texture page of its own size (a texture sampled whole)
  float playback_speed = 1.0f;
};

struct BackgroundDef {
  std::string name;
  int32_t index = -1;
  int32_t width = 16, height = 16;
  int32_t tile_width = 0, tile_height = 0;  // a tile set's cell size, 0 for a picture
};

struct FontDef {
  std::string name;
  int32_t index = -1;
  std::string face;      // the name the record carries
  int32_t points = 12;   // the size the record carries
  int32_t scale = 1;     // whole-pixel scale of the game's pixel font
  int32_t first = 32, last = 126;
  std::string chars;     // only these characters when not empty
};

struct PathPointDef {
  float x = 0, y = 0, speed = 100;
};
struct PathDef {
  std::string name;
  int32_t index = -1;
  int32_t kind = 0;  // 0 straight, 1 smooth
  bool closed = false;
  int32_t precision = 4;
  std::vector<PathPointDef> points;
};

struct ShaderDef {
  std::string name;
  int32_t index = -1;
  std::string vertex;    // file under content/
  std::string fragment;  // file under content/
  std::vector<std::string> attributes;
};

struct ExtensionFunctionDef {
  std::string name;
  int32_t id = 0;
  int32_t kind = 11;
  int32_t returns = 2;
  std::string external;
  std::vector<int32_t> arguments;
};
struct ExtensionFileDef {
  std::string name;
  int32_t kind = 1;
  std::string init, final;
  std::vector<ExtensionFunctionDef> functions;
};
struct ExtensionDef {
  std::string marker, name, third;
  std::vector<ExtensionFileDef> files;
};

// One event of an object: type and number as the object table stores them;
// a collision names its other object, resolved to its index by Manifest_Number.
struct EventDef {
  int32_t type = 0;
  int32_t number = 0;
  std::string other;  // collisions: the other object's name
  bool late = false;
  std::string text;   // as written in the manifest
};

struct ObjectDef {
  std::string name;
  int32_t index = -1;
  std::string sprite, mask, parent;
  bool visible = true, solid = false, persistent = false;
  int32_t depth = 0;
  std::vector<EventDef> events;
};

struct ViewDef {
  int32_t view_x = 0, view_y = 0, view_w = 416, view_h = 240;
  int32_t port_x = 0, port_y = 0, port_w = 416, port_h = 240;
  int32_t border_h = 32, border_v = 32, speed_h = -1, speed_v = -1;
  std::string follow;  // object name or ""
};
struct RoomBackgroundDef {
  std::string background;
  bool foreground = false;
  int32_t x = 0, y = 0;
  bool tile_h = true, tile_v = true;
  int32_t speed_h = 0, speed_v = 0;
};
struct InstanceDef {
  std::string object;
  int32_t x = 0, y = 0;
  int32_t id = 0;              // 0: the packer gives one
  int32_t code = -1;           // creation code's code index (its row name carries it)
  bool late_code = false;      // a creation code added after the fixed ranges
  std::string code_sets;       // what the creation code sets, as the game writes it
  float scale_x = 1, scale_y = 1;
};
struct RoomDef {
  std::string name;
  int32_t index = -1;
  std::string caption;
  int32_t width = 416, height = 240, speed = 60;
  bool persistent = false;
  uint32_t colour = 0;
  bool show_colour = true;
  bool views_enabled = false;
  std::vector<ViewDef> views;
  std::vector<RoomBackgroundDef> backgrounds;
  std::vector<InstanceDef> instances;  // in creation order
  std::string level;  // a level text grid under content/ (tiles and further placements)
};

// A sound or music track the game plays by name; its recipe is
// content/sounds/<name>.sox or content/music/<name>.sox.
struct SoundDef {
  std::string name;
  bool music = false;
};

struct Manifest {
  GameDef game;
  CodeRanges ranges;
  std::vector<std::string> globals;
  std::vector<std::string> instance_variables;
  std::vector<std::string> builtin_variables;
  std::vector<std::string> functions;
  std::vector<ScriptDef> scripts;  // game, then bridge, then input scripts, each in order
  std::vector<SpriteDef> sprites;
  std::vector<BackgroundDef> backgrounds;
  std::vector<FontDef> fonts;
  std::vector<PathDef> paths;
  std::vector<ShaderDef> shaders;
  std::vector<ExtensionDef> extensions;
  std::vector<ObjectDef> objects;
  std::vector<RoomDef> rooms;
  std::vector<SoundDef> sounds;  // sounds, then music
  std::vector<std::string> level_objects;  // the objects a user level's object list may place
};

// Reads content/manifest.json; throws ManifestError naming the place.
Manifest Manifest_Load(const std::string& path);
Manifest Manifest_Parse(const std::string& text);

// ---------------------------------------------------------------------------
// Numbering

enum class CodeKind { Script, Event, RoomCode, Unused };

struct CodeRow {
  std::string name;  // also the compiled function's name
  CodeKind kind = CodeKind::Unused;
  int32_t script = -1;   // script index
  int32_t object = -1;   // object index (events)
  int32_t type = -1, number = -1;  // event type and number
  int32_t room = -1, instance = -1;  // room index, position in its instance list
};

// Every index of the image and the code tables, decided once.
struct Numbering {
  std::vector<int32_t> sprite_index;      // by manifest position
  std::vector<int32_t> background_index;
  std::vector<int32_t> font_index;
  std::vector<int32_t> path_index;
  std::vector<int32_t> shader_index;
  std::vector<int32_t> object_index;
  std::vector<int32_t> room_index;
  std::vector<int32_t> script_index;
  std::vector<int32_t> level_objects;     // object indices of Manifest::level_objects, in its order
  int32_t sprite_count = 0, background_count = 0, font_count = 0, path_count = 0, shader_count = 0;
  int32_t object_count = 0, room_count = 0, script_count = 0;
  std::map<std::string, int32_t> sprites, backgrounds, fonts, paths, shaders, objects, rooms, scripts;
  std::vector<CodeRow> code;  // by code index
  std::vector<int32_t> script_code;  // by script index: its code index
  // objects[i].events[k] -> code index
  std::vector<std::vector<int32_t>> event_code;
  // rooms[r].instances[i] -> its creation code's code index, or -1
  std::vector<std::vector<int32_t>> instance_code;
  // Variable-reference positions: globals 0.., instance variables after them
  // (a name that is also a global's points at the global's record), then the
  // built-in variables. Function references by position.
  int32_t instance_name_count = 0;  // globals + instance variables: the name counts of the link record
  int32_t variable_ref_count = 0;
  std::vector<int32_t> variable_record;  // by position: the position whose record it shares (itself if none)
};

// Numbers the manifest; throws ManifestError for contradictions.
Numbering Manifest_Number(const Manifest& manifest);

// "vdl_Object_<object>_<word>_<number>" for an event; "Create", "Destroy",
// "Alarm", "Step", "Collision", "Keyboard", "Mouse", "Other", "Draw",
// "KeyPress", "KeyRelease", "Trigger", "CleanUp", "Gesture", "PreCreate".
const char* Manifest_EventWord(int32_t type);
// Parses "Create_0", "Alarm_3", "Collision_obj_player", "Other_10", ... .
EventDef Manifest_ParseEvent(const std::string& text);

}  // namespace gamedata
