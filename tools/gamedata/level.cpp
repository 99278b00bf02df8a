// Reading the level text grids.
#include "gamedata/level.h"

#include <fstream>
#include <set>
#include <sstream>

namespace gamedata {

namespace {

// Turns a level text into tiles and object placements in two passes. The first pass of Level_Parse
// reads the lines into a size, a legend and one Grid per layer, and checks each row against the
// legend read so far, so an entry must stand before the rows that use it. The second pass walks
// the grids and picks each tile's cell from its kind and, for ground, two-cell slopes, water and
// pipes, from its neighbours, so it needs the whole layer first. Level_WallOf tests the same cell
// coordinates and has to change together with them. Faults are thrown as LevelError.
constexpr int32_t kCell = 16;

enum class Kind {
  None, Ground, Ledge, SlopeSR, SlopeSL, SlopeR, SlopeL, ISlopeSR, ISlopeSL, ISlopeR, ISlopeL, Block,
  Grass, Flowers, Bush, Stones, Pipe, Water, Object
};

struct KindName {
  const char* name;
  Kind kind;
};
// Object is not in this table, because the legend reader handles the word "object" itself and
// reads further fields after it.
constexpr KindName kKinds[] = {
    {"ground", Kind::Ground},       {"ledge", Kind::Ledge},         {"slope_sr", Kind::SlopeSR},
    {"slope_sl", Kind::SlopeSL},    {"slope_r", Kind::SlopeR},      {"slope_l", Kind::SlopeL},
    {"islope_sr", Kind::ISlopeSR},  {"islope_sl", Kind::ISlopeSL},  {"islope_r", Kind::ISlopeR},
    {"islope_l", Kind::ISlopeL},    {"block", Kind::Block},         {"grass", Kind::Grass},
    {"flowers", Kind::Flowers},     {"bush", Kind::Bush},           {"stones", Kind::Stones},
    {"pipe", Kind::Pipe},           {"water", Kind::Water},
};

// The meaning of one legend character. object, dx and dy matter for Kind::Object alone; dx and dy
// are pixels added to the cell's top-left corner.
struct Legend {
  Kind kind = Kind::None;
  std::string object;
  int32_t dx = 0, dy = 0;
};

// Cells that count as filled ground for the edge choice.
bool Filled(Kind k) {
  // Ledges, pipes and water are not filled, so ground next to them shows an edge.
  switch (k) {
    case Kind::Ground:
    case Kind::Block:
    case Kind::SlopeSR:
    case Kind::SlopeSL:
    case Kind::SlopeR:
    case Kind::SlopeL:
    case Kind::ISlopeSR:
    case Kind::ISlopeSL:
    case Kind::ISlopeR:
    case Kind::ISlopeL:
      return true;
    default:
      return false;
  }
}

struct Grid {
  int32_t columns = 0, rows = 0;
  std::vector<std::string> lines;
  // Gives '.' outside the room, below the last written row and past the end of a short row, so
  // neighbour look-ups need no bounds checks of their own.
  char At(int32_t c, int32_t r) const {
    if (r < 0 || r >= rows || c < 0 || c >= columns || static_cast<size_t>(r) >= lines.size()) return '.';
    const std::string& line = lines[static_cast<size_t>(r)];
    return static_cast<size_t>(c) < line.size() ? line[static_cast<size_t>(c)] : '.';
  }
};

// While the text is read, line counts from 1. The tile pass gives 0, because the grids do not keep
// the line numbers of their rows.
[[noreturn]] void Fail(const std::string& where, int line, const std::string& what) {
  throw LevelError(where + ":" + std::to_string(line) + ": " + what);
}

}  // namespace

std::string Level_WallOf(int32_t left, int32_t top) {
  // These are the ground cells but for two: the inner cell (16, 32), which makes nothing, and (16,
  // 16), which is semisolid. Ground takes (16, 16) for a top cell with filled cells on both sides,
  // the same cell as a ledge, so the two give the same answer here.
  static const std::set<std::pair<int32_t, int32_t>> walls = {
      {0, 16}, {32, 16}, {48, 16}, {0, 32}, {32, 32}, {48, 32}, {0, 48}, {16, 48},
      {32, 48}, {48, 48}, {0, 64}, {16, 64}, {32, 64}, {48, 64}};
  if (top >= 272 || walls.count({left, top}) != 0) return "solid";
  if (left == 16 && top == 16) return "semisolid";
  if (top == 80 || top == 128) {
    const char* prefix = top == 80 ? "obj_slope_" : "obj_islope_";
    // Just the first cell of a two-cell slope gives a name: in row 80, left 32 gives
    // "obj_slope_r", while its second cell at left 48 falls through to the empty string. A pair
    // therefore makes one slope object, not two.
    if (left == 0) return std::string(prefix) + "sr";
    if (left == 16) return std::string(prefix) + "sl";
    if (left == 32) return std::string(prefix) + "r";
    if (left == 64) return std::string(prefix) + "l";
  }
  return "";
}

Level Level_Parse(const std::string& text, const std::string& where) {
  Level level;
  std::map<char, Legend> legend;
  std::map<std::string, Grid> layers;
  // Keeps the layers in the order of the text. Walking the map instead would sort them by name and
  // change the order of the tiles.
  std::vector<std::string> layer_order;
  std::string section;
  // Points into layers. A std::map never moves its elements, so the pointer stays good when
  // another layer is added.
  Grid* grid = nullptr;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // A blank line is skipped inside a layer too and does not count as a row, so an empty row
    // needs at least one '.'. Within a legend or layer '#' is a usable character and starts no
    // comment.
    if (line.empty() || (line[0] == '#' && section != "legend" && section != "layer")) continue;
    // This holds inside a layer as well, so no row can begin with ':'.
    if (line[0] == ':') {
      std::istringstream words(line.substr(1));
      std::string word;
      words >> word;
      if (word == "size") {
        if (!(words >> level.width >> level.height) || level.width <= 0 || level.height <= 0 ||
            level.width % kCell != 0 || level.height % kCell != 0)
          Fail(where, number, "a size is two positive multiples of 16");
        section = "size";
      } else if (word == "legend") {
        section = "legend";
      } else if (word == "layer") {
        std::string name;
        words >> name;
        if (name != "solid" && name != "deco" && name != "back" && name != "objects")
          Fail(where, number, "unknown layer \"" + name + "\"");
        if (level.width == 0) Fail(where, number, "a layer before the size");
        if (layers.count(name) != 0) Fail(where, number, "layer \"" + name + "\" twice");
        grid = &layers[name];
        // The size is in pixels: 9600 x 240 gives 600 columns and 15 rows.
        grid->columns = level.width / kCell;
        grid->rows = level.height / kCell;
        layer_order.push_back(name);
        section = "layer";
      } else {
        Fail(where, number, "unknown section \":" + word + "\"");
      }
      continue;
    }
    if (section == "legend") {
      std::istringstream words(line);
      std::string key, kind;
      words >> key >> kind;
      // '.' is reserved for empty cells; kind_at below relies on it never being in the legend.
      if (key.size() != 1 || key == "." || key == " ")
        Fail(where, number, "a legend line is \"<character> <kind> ...\"");
      if (legend.count(key[0]) != 0) Fail(where, number, "'" + key + "' is in the legend twice");
      Legend entry;
      if (kind == "object") {
        entry.kind = Kind::Object;
        if (!(words >> entry.object) || entry.object.rfind("obj_", 0) != 0)
          Fail(where, number, "an object entry names an object");
        // The offset is optional: with no numbers left on the line the reads fail and dx and dy
        // stay 0.
        words >> entry.dx >> entry.dy;
      } else {
        for (const KindName& k : kKinds)
          if (kind == k.name) entry.kind = k.kind;
        if (entry.kind == Kind::None) Fail(where, number, "unknown terrain kind \"" + kind + "\"");
      }
      legend[key[0]] = entry;
    } else if (section == "layer") {
      // Too many rows are an error, but too few are not: the missing ones read as empty cells.
      if (static_cast<int32_t>(grid->lines.size()) >= grid->rows)
        Fail(where, number, "more rows than the room is high");
      if (static_cast<int32_t>(line.size()) > grid->columns)
        Fail(where, number, "a row wider than the room (" + std::to_string(line.size()) + " cells)");
      for (char c : line)
        if (c != '.' && c != ' ' && legend.count(c) == 0) Fail(where, number, std::string("'") + c + "' is not in the legend");
      grid->lines.push_back(line);
    } else {
      Fail(where, number, "a row outside a layer");
    }
  }
  if (level.width == 0) throw LevelError(where + ": no :size");

  auto kind_at = [&](const Grid& g, int32_t c, int32_t r) {
    const char ch = g.At(c, r);
    auto it = legend.find(ch);
    return it == legend.end() ? Kind::None : it->second.kind;
  };
  for (const std::string& name : layer_order) {
    const Grid& g = layers[name];
    // The objects layer falls into the last case too, but it never makes a tile, so its depth is
    // not used.
    const int32_t depth = name == "solid" ? kSolidDepth : name == "deco" ? kDecoDepth : kBackDepth;
    for (int32_t r = 0; r < g.rows; ++r) {
      for (int32_t c = 0; c < g.columns; ++c) {
        const char ch = g.At(c, r);
        if (ch == '.' || ch == ' ') continue;
        const Legend& entry = legend[ch];
        const int32_t x = c * kCell, y = r * kCell;
        if (entry.kind == Kind::Object) {
          if (name != "objects") Fail(where, 0, std::string("object '") + ch + "' on the " + name + " layer");
          level.objects.push_back({entry.object, x + entry.dx, y + entry.dy});
          continue;
        }
        if (name == "objects") Fail(where, 0, std::string("terrain '") + ch + "' on the objects layer");
        LevelTile tile;
        tile.background = "fv_solid";
        tile.x = x;
        tile.y = y;
        tile.depth = depth;
        // A run of a two-cell slope alternates its first and second cell.
        auto run_position = [&](Kind k) {
          // Finds the left end of the run by kind, not by character. For a run in columns 5 to 8
          // the positions are 0, 1, 0, 1, so slope_r takes left 32, 48, 32, 48.
          int32_t start = c;
          while (start > 0 && kind_at(g, start - 1, r) == k) --start;
          return (c - start) % 2;
        };
        switch (entry.kind) {
          case Kind::Ground: {
            // Outside the room counts as filled, so ground meets the edges.
            auto filled = [&](int32_t cc, int32_t rr) {
              if (cc < 0 || cc >= g.columns || rr >= g.rows) return true;
              return Filled(kind_at(g, cc, rr));
            };
            const bool west = filled(c - 1, r), east = filled(c + 1, r);
            // The row above the room counts as empty, unlike the other three sides, so ground in
            // row 0 shows its top edge.
            const bool north = r > 0 && filled(c, r - 1), south = filled(c, r + 1);
            // With filled cells to the west and south only, left is 32 and top is 16, the top
            // right corner. With none filled on any side they are 48 and 64, a single free cell.
            tile.left = west && east ? 16 : east ? 0 : west ? 32 : 48;
            tile.top = !north && south ? 16 : north && south ? 32 : north ? 48 : 64;
            break;
          }
          case Kind::Ledge: tile.left = 16; tile.top = 16; break;
          case Kind::SlopeSR: tile.left = 0; tile.top = 80; break;
          case Kind::SlopeSL: tile.left = 16; tile.top = 80; break;
          case Kind::SlopeR: tile.left = 32 + 16 * run_position(Kind::SlopeR); tile.top = 80; break;
          case Kind::SlopeL: tile.left = 64 + 16 * run_position(Kind::SlopeL); tile.top = 80; break;
          case Kind::ISlopeSR: tile.left = 0; tile.top = 128; break;
          case Kind::ISlopeSL: tile.left = 16; tile.top = 128; break;
          case Kind::ISlopeR: tile.left = 32 + 16 * run_position(Kind::ISlopeR); tile.top = 128; break;
          case Kind::ISlopeL: tile.left = 64 + 16 * run_position(Kind::ISlopeL); tile.top = 128; break;
          case Kind::Block: tile.left = 0; tile.top = 272; break;
          case Kind::Grass: tile.left = 0; tile.top = 0; break;
          case Kind::Flowers: tile.left = 16; tile.top = 0; break;
          case Kind::Bush: tile.left = 32; tile.top = 0; break;
          case Kind::Stones: tile.left = 48; tile.top = 0; break;
          // The surface where no water lies above, the body below it.
          case Kind::Water: tile.left = kind_at(g, c, r - 1) == Kind::Water ? 80 : 64; tile.top = 0; break;
          case Kind::Pipe: {
            // Two cells wide: the left half unless a pipe lies to the left
            // that is itself a left half; the mouth where no pipe is above,
            // or, for a pipe that hangs from the room's top row over empty
            // space, where no pipe is below (the downward mouth, row 32).
            int32_t start = c;
            while (start > 0 && kind_at(g, start - 1, r) == Kind::Pipe) --start;
            int32_t top = r, bottom = r;
            while (top > 0 && kind_at(g, c, top - 1) == Kind::Pipe) --top;
            while (kind_at(g, c, bottom + 1) == Kind::Pipe) ++bottom;
            // A pipe that reaches the room's bottom row or ends on another kind of cell does not
            // hang, and keeps its mouth at the top. One in rows 0 to 2 over an empty cell gets top
            // 16, 16, 32.
            const bool hangs = top == 0 && bottom + 1 < g.rows && kind_at(g, c, bottom + 1) == Kind::None;
            tile.background = "pipes";
            // Four pipe cells in a row give 0, 16, 0, 16: two pipes side by side.
            tile.left = (c - start) % 2 == 0 ? 0 : 16;
            if (hangs)
              tile.top = r == bottom ? 32 : 16;
            else
              tile.top = kind_at(g, c, r - 1) == Kind::Pipe ? 16 : 0;
            break;
          }
          default:
            break;
        }
        // Water is a picture only (the swimming areas are objects): the
        // level manager would make walls of it on the solid layer.
        if (name == "solid" && entry.kind == Kind::Water)
          Fail(where, 0, std::string("water '") + ch + "' belongs on the deco or back layer");
        // Ledges, slopes and pipes are refused on the deco and back layers; ground and blocks may
        // stand there as scenery.
        if (name != "solid" && entry.kind != Kind::Water && entry.kind != Kind::Grass && entry.kind != Kind::Flowers && entry.kind != Kind::Bush &&
            entry.kind != Kind::Stones && entry.kind != Kind::Block && entry.kind != Kind::Ground)
          Fail(where, 0, std::string("'") + ch + "' belongs on the solid layer");
        level.tiles.push_back(tile);
      }
    }
  }
  return level;
}

Level Level_Load(const std::string& path) {
  // Binary mode can leave '\r' at the line ends, which Level_Parse strips. An empty file ends in
  // its error for a missing size.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw LevelError(path + ": cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  return Level_Parse(text.str(), path);
}

}  // namespace gamedata
