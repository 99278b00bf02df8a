// The tilemap and tile-word built-ins.
//
// A tile word holds the tile index in bits 0-18 (0 the empty tile), mirror
// in bit 28, flip in 29 and rotate in 30. A tilemap's effective mask is its
// own mask AND the global one; the range tests against the tileset's tile
// count use the masked index, and cells keep the words exactly as given.
// A room position maps to a cell in single precision, as the drawer does.
#include <cmath>
#include <cstdio>

#include "builtins/layer_functions.h"
#include "core/instance.h"
#include "data/background.h"
#include "data/room.h"
#include "render/layer_draw.h"
#include "run/layers.h"

namespace {

// Implements the script calls that find, create, edit, query and draw tilemaps on room layers, and
// the bit operations on single tile words. A call that can fail sets its default result of -1, 0
// or false before its first early return. Tilemap calls resolve their element in the target room,
// mostly through TilemapArg, and those that take a room position go on through PixelToCell. Code
// that then touches a cell must run ClampCell before Cell. The global mask in g_LayerSystem is
// shared by every tilemap and takes part in the index test of tilemap_set and
// tilemap_set_at_pixel. Tile-word calls use neither room nor tilemap.
constexpr uint32_t kTileIndexMask = 0x7ffff;
// The three flags are separate bits above the index, so they combine freely: index 5 with mirror
// and flip is 0x30000005.
constexpr uint32_t kTileMirror = 0x10000000;
constexpr uint32_t kTileFlip = 0x20000000;
constexpr uint32_t kTileRotate = 0x40000000;

// The largest cell count a tilemap is made with: its words stay below 2 GiB.
constexpr int64_t kMaxTilemapCells = 0x7fffffff / 4;

// Joins the script name and the message so that shared helpers can report under their caller's
// name. snprintf bounds the text to the buffer, and a longer one is cut short.
void ReportWithName(const char* name, const char* rest) {
  char text[160];
  std::snprintf(text, sizeof text, "%s%s", name, rest);
  Builtin_ReportError(text);
}

// The kind test is what makes the static_cast valid. Null and elements of another kind both come
// back as null, so callers need one test only.
CLayerTilemapElement* AsTilemap(CLayerElement* element) {
  return element != nullptr && element->m_kind == eLayerElementType_Tilemap
             ? static_cast<CLayerTilemapElement*>(element)
             : nullptr;
}

// The tilemap of element argument 0 in the target room (its layer through
// `layer`); null without a room or when the element is not a tilemap.
CLayerTilemapElement* TilemapArg(const BuiltinArgs& a, CLayer** layer = nullptr) {
  // A missing room and a missing element both end as null. Callers that log a missing tilemap but
  // stay silent without a room therefore test Layer_TargetRoom themselves beforehand.
  CRoom* room = Layer_TargetRoom();
  return room != nullptr ? AsTilemap(Room_FindElement(room, a.Int32(0), layer)) : nullptr;
}

// A bit survives only when both masks have it set, so either mask can hide bits but neither can
// bring back what the other removes.
uint32_t EffectiveMask(const CLayerTilemapElement* tilemap) {
  return tilemap->m_mask & g_LayerSystem.globalTilemapMask;
}

// Whether the word's masked index lies within the tileset (always without
// a tileset).
bool IndexFits(const CLayerTilemapElement* tilemap, uint32_t tile) {
  // With both masks full and a tileset of 5 tiles, 0x10000004 fits because its index is 4, while
  // 0x10000005 does not. The flags never count, as kTileIndexMask removes them.
  const CBackground* tileset = Background_Data(tilemap->m_tileset);
  return tileset == nullptr ||
         static_cast<int64_t>(tile & EffectiveMask(tilemap) & kTileIndexMask) < tileset->m_tileCount;
}

// Cells lie row after row: with a width of 10, cell (3, 2) is word 2 * 10 + 3 = 23. Nothing is
// checked here, so the caller must already know that m_cells is not null and that the cell is
// inside the grid. The reference serves both reading and writing.
uint32_t& Cell(CLayerTilemapElement* tilemap, int32_t cx, int32_t cy) {
  return tilemap->m_cells[static_cast<size_t>(cy) * static_cast<size_t>(tilemap->m_width) + static_cast<size_t>(cx)];
}

// The upper bounds are exclusive, so a map with no columns or no rows contains no cell.
bool InGrid(const CLayerTilemapElement* tilemap, int32_t cx, int32_t cy) {
  return cx >= 0 && cx < tilemap->m_width && cy >= 0 && cy < tilemap->m_height;
}

// ------------------------------------------------------ pixel to cell

enum class ePixel { Stop, Outside, Inside };

// PixelToCell fills this only when it returns Inside. After Stop or Outside the tilemap is still
// null, so test the return value before using any member.
struct SPixelCell {
  CLayerTilemapElement* tilemap = nullptr;
  int32_t cx = 0, cy = 0;
};

// The cell under the room position of arguments `xArg` and `xArg` + 1,
// after the not-found, no-cells and no-tileset messages; `lineBreak` ends
// the two script errors with a line break.
ePixel PixelToCell(const char* name, bool lineBreak, const BuiltinArgs& a, int xArg, SPixelCell* out) {
  // No room ends the call silently; past this point a failed lookup really means the tilemap was
  // not found and is logged.
  if (Layer_TargetRoom() == nullptr) return ePixel::Stop;
  CLayer* layer = nullptr;
  CLayerTilemapElement* tilemap = TilemapArg(a, &layer);
  // The layer is needed as well as the tilemap, because its offset is part of the map's place in
  // the room.
  if (tilemap == nullptr || layer == nullptr) {
    g_RunnerLog->Output("%s() - couldn't find specified tilemap\n", name);
    return ePixel::Stop;
  }
  // A tilemap made with zero width or height has no cell memory and ends here too.
  if (tilemap->m_cells == nullptr) {
    ReportWithName(name, lineBreak ? "() - tilemap element corrupted\n" : "() - tilemap element corrupted");
    return ePixel::Stop;
  }
  const CBackground* tileset = Background_Data(tilemap->m_tileset);
  // Here a missing tileset is an error, whereas IndexFits accepts it, because the tile size needed
  // to turn pixels into cells comes from the tileset.
  if (tileset == nullptr) {
    ReportWithName(name, lineBreak ? "() - could not find tileset for this map\n"
                                   : "() - could not find tileset for this map");
    return ePixel::Stop;
  }
  // Makes the position relative to the map's top left corner. With the map at 100, its layer at 20
  // and a room x of 184, px is 64, which at a tile width of 32 is column 2.
  const float px = a.Float(xArg) - (tilemap->m_x + layer->m_x);
  const float py = a.Float(xArg + 1) - (tilemap->m_y + layer->m_y);
  const int32_t tileWidth = tileset->m_tileWidth;
  const int32_t tileHeight = tileset->m_tileHeight;
  // Keeps the reciprocals below from dividing by zero. It counts as outside the map, without a
  // message.
  if (tileWidth <= 0 || tileHeight <= 0) return ePixel::Outside;
  // The product is formed in 64 bits, since cells times tile size can exceed the 32-bit range
  // before it becomes a float.
  const auto right = static_cast<float>(static_cast<int64_t>(tilemap->m_width) * tileWidth);
  const auto bottom = static_cast<float>(static_cast<int64_t>(tilemap->m_height) * tileHeight);
  // The left and top edges belong to the map, the right and bottom ones do not: 10 columns of 32
  // pixels accept a px of 0 but refuse 320.
  if (px < 0.0f || py < 0.0f || px >= right || py >= bottom) return ePixel::Outside;
  // The cell comes from multiplying by a rounded reciprocal rather than from a division, so close
  // to an edge it can differ from the exact quotient. Callers that index m_cells correct for that
  // with ClampCell.
  const auto rx = static_cast<float>(1.0 / tileWidth);
  const auto ry = static_cast<float>(1.0 / tileHeight);
  out->tilemap = tilemap;
  out->cx = static_cast<int32_t>(std::floor(px * rx));
  out->cy = static_cast<int32_t>(std::floor(py * ry));
  return ePixel::Inside;
}

// Single precision can land on the cell past the right or bottom edge.
void ClampCell(SPixelCell* cell) {
  // Call it only after PixelToCell returned Inside, since it reads through cell->tilemap. In a map
  // 10 cells wide, a column of 10 becomes 9.
  const CLayerTilemapElement* tilemap = cell->tilemap;
  if (cell->cx >= tilemap->m_width) cell->cx = tilemap->m_width - 1;
  if (cell->cy >= tilemap->m_height) cell->cy = tilemap->m_height - 1;
  if (cell->cx < 0) cell->cx = 0;
  if (cell->cy < 0) cell->cy = 0;
}

// Shared body of the two cell queries, with kColumn choosing the column or the row. A position
// outside the map and a failed lookup both leave -1.
template <bool kColumn>
void CellAtPixel(const char* name, SValue* result, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 3) return Layer_WrongCount(name);
  SPixelCell cell;
  if (PixelToCell(name, false, BuiltinArgs(argc, args), 1, &cell) != ePixel::Inside) return;
  Result_SetReal(result, kColumn ? cell.cx : cell.cy);
}

// ------------------------------------------------------------ tile words

// The default -1 and the count check of a tile-word built-in.
bool TileWordCall(const char* name, int count, SValue* result, int argc) {
  // Sets the default before looking at the count, so callers can simply return on false: the
  // result and the message are already in place.
  Result_SetReal(result, -1);
  if (argc == count) return true;
  Layer_WrongCount(name);
  return false;
}

// The word goes out as a signed 32-bit number, so one with bit 31 set becomes negative: 0x80000001
// gives -2147483647.
void SetWord(SValue* result, uint32_t word) { Result_SetReal(result, static_cast<int32_t>(word)); }

// Sets or clears the one bit and leaves the index and the other flags alone. With kTileFlip,
// 0x10000005 and true give 0x30000005, and false on that word gives 0x10000005 again.
template <uint32_t kBit>
void SetTileFlag(const char* name, SValue* result, int argc, SValue* args) {
  if (!TileWordCall(name, 2, result, argc)) return;
  const BuiltinArgs a(argc, args);
  const auto word = static_cast<uint32_t>(a.Int32(0));
  SetWord(result, a.Bool(1) ? word | kBit : word & ~kBit);
}

// Gives a truth value for the one bit. Only a wrong argument count leaves the -1 of TileWordCall.
template <uint32_t kBit>
void GetTileFlag(const char* name, SValue* result, int argc, SValue* args) {
  if (!TileWordCall(name, 1, result, argc)) return;
  Result_SetTruth(result, (static_cast<uint32_t>(BuiltinArgs(argc, args).Int32(0)) & kBit) != 0);
}

}  // namespace

// ---------------------------------------------------------- tilemaps

void F_LayerTilemapGetId(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 1) return Layer_WrongCount("layer_tilemap_get_id");
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  CLayer* layer = Layer_FromArg(room, BuiltinArgs(argc, args), 0);
  if (layer == nullptr) {
    g_RunnerLog->Output("layer_tilemap_get_id() - specified tilemap not found\n");
    return;
  }
  // The search uses the layer's own name, so it finds a tilemap only when the element is named
  // like its layer. An element of that name but of another kind still gives -1.
  const CLayerElement* element = Layer_FindElementByName(layer, layer->m_name);
  if (element != nullptr && element->m_kind == eLayerElementType_Tilemap) Result_SetReal(result, element->m_id);
}

void F_LayerTilemapExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, 0);
  if (argc != 2) return Layer_WrongCount("layer_tilemap_exists");
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  const BuiltinArgs a(argc, args);
  CLayer* layer = Layer_FromArg(room, a, 0);
  if (layer == nullptr) {
    g_RunnerLog->Output("layer_tilemap_exists() - specified tilemap not found\n");
    return;
  }
  // Only the given layer is searched: a tilemap on another layer of the same room counts as not
  // existing.
  const CLayerElement* element = Layer_FindElementById(layer, a.Int32(1));
  Result_SetTruth(result, element != nullptr && element->m_kind == eLayerElementType_Tilemap);
}

void F_LayerTilemapCreate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 6) return Layer_WrongCount("layer_tilemap_create");
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  const BuiltinArgs a(argc, args);
  CLayer* layer = Layer_FromArg(room, a, 0);
  if (layer == nullptr) {
    g_RunnerLog->Output("layer_tilemap_create() - could not find specified layer in current room\n");
    return;
  }
  const int32_t width = a.Int32(4);
  const int32_t height = a.Int32(5);
  // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass the size test
  // below.
  const int64_t count = static_cast<int64_t>(width) * height;
  // Both sides are tested for sign on their own, since two negative sizes have a positive product.
  // The limit is 536870911 cells, so 23170 x 23170 is accepted and 23171 x 23171 is refused.
  if (width < 0 || height < 0 || count > kMaxTilemapCells) {
    g_RunnerLog->Output("layer_tilemap_create() - invalid tilemap size %d x %d\n", width, height);
    return;
  }
  // Stays null for a map with no cells. Such a map is still created and gets an id, so the other
  // calls have to test m_cells before use.
  uint32_t* cells = nullptr;
  if (count > 0) {
    // Allocated before the element is taken, so a failure can return without an unfinished element
    // to give back.
    cells = static_cast<uint32_t*>(VD_CALLOC(static_cast<uint64_t>(count) * sizeof(uint32_t)));
    if (cells == nullptr) {
      g_RunnerLog->Output("layer_tilemap_create() - invalid tilemap size %d x %d\n", width, height);
      return;
    }
  }
  auto* tilemap = LayerElement_Take<CLayerTilemapElement>();
  tilemap->m_x = a.Float(1);
  tilemap->m_y = a.Float(2);
  tilemap->m_tileset = a.Int32(3);
  tilemap->m_width = width;
  tilemap->m_height = height;
  tilemap->m_cells = cells;
  // Marks the cell memory as belonging to this element, as it was allocated just for it above.
  tilemap->m_ownsCells = true;
  // The last argument is true only when the target room is also the running one. The value
  // returned becomes the script's result.
  Result_SetReal(result, Layer_AddElement(room, layer, tilemap, room == Run_CurrentRoom));
}

void F_LayerTilemapDestroy(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 1) return Layer_WrongCount("layer_tilemap_destroy");
  CRoom* room = Layer_TargetRoom();
  if (room == nullptr) return;
  // The result stays -1 whether or not an element was removed, so a script cannot read success
  // from it.
  Layer_RemoveElement(room, BuiltinArgs(argc, args).Int32(0), true, false);
}

void F_TilemapSet(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetBool(result, false);
  if (argc != 4) return Builtin_ReportError("tilemap_set() - wrong number of arguments\n");
  if (Layer_TargetRoom() == nullptr) return;
  const BuiltinArgs a(argc, args);
  CLayerTilemapElement* tilemap = TilemapArg(a);
  if (tilemap == nullptr) {
    g_RunnerLog->Output("tilemap_set() - couldn't find specified tilemap\n");
    return;
  }
  // Only logged here, while tilemap_get, tilemap_clear and draw_tilemap report the same state as
  // an error.
  if (tilemap->m_cells == nullptr) {
    g_RunnerLog->Output("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    return;
  }
  const int32_t cx = a.Int32(2);
  const int32_t cy = a.Int32(3);
  // A cell outside the grid gives false without a message. This test must come before Cell, which
  // does no checking.
  if (!InGrid(tilemap, cx, cy)) return;
  const auto tile = static_cast<uint32_t>(a.Int32(1));
  // The masks are applied for this test only; the word stored below keeps all its bits.
  if (!IndexFits(tilemap, tile)) {
    g_RunnerLog->Output("tilemap_set() - tile index outside tile set size\n");
    return;
  }
  Cell(tilemap, cx, cy) = tile;
  Result_SetBool(result, true);
}

void F_TilemapSetAtPixel(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetBool(result, false);
  if (argc != 4) return Layer_WrongCount("tilemap_set_at_pixel");
  const BuiltinArgs a(argc, args);
  SPixelCell cell;
  // The word is argument 1 here, so the position starts at argument 2; in the calls that only
  // read, it starts at 1.
  if (PixelToCell("tilemap_set_at_pixel", true, a, 2, &cell) != ePixel::Inside) return;
  // Has to run before Cell below, because the column or row may be one past the edge.
  ClampCell(&cell);
  const auto tile = static_cast<uint32_t>(a.Int32(1));
  if (!IndexFits(cell.tilemap, tile)) {
    g_RunnerLog->Output("tilemap_set_at_pixel() - tile index outside tile set count\n");
    return;
  }
  Cell(cell.tilemap, cell.cx, cell.cy) = tile;
  Result_SetBool(result, true);
}

// Shared body of the two size queries. A missing tilemap leaves -1 silently, while a tilemap
// without its tileset is reported under the caller's name.
template <bool kWidth>
void TileSize(const char* name, SValue* result, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 1) return Layer_WrongCount(name);
  const CLayerTilemapElement* tilemap = TilemapArg(BuiltinArgs(argc, args));
  if (tilemap == nullptr) return;
  const CBackground* tileset = Background_Data(tilemap->m_tileset);
  if (tileset == nullptr) return ReportWithName(name, "() - could not find tileset for this map");
  Result_SetReal(result, kWidth ? tileset->m_tileWidth : tileset->m_tileHeight);
}

void F_TilemapGetTileWidth(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  TileSize<true>("tilemap_get_tile_width", result, argc, args);
}

void F_TilemapGetTileHeight(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  TileSize<false>("tilemap_get_tile_height", result, argc, args);
}

void F_TilemapGet(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 3) return Layer_WrongCount("tilemap_get");
  if (Layer_TargetRoom() == nullptr) return;
  const BuiltinArgs a(argc, args);
  CLayerTilemapElement* tilemap = TilemapArg(a);
  if (tilemap == nullptr) {
    g_RunnerLog->Output("tilemap_get() - couldn't find specified tilemap\n");
    return;
  }
  if (tilemap->m_cells == nullptr) return Builtin_ReportError("tilemap_get() - tilemap element corrupted");
  const int32_t cx = a.Int32(1);
  const int32_t cy = a.Int32(2);
  // A cell outside the grid leaves -1 without a message. The word is handed over unsigned, unlike
  // the results of the tile-word calls, which pass through SetWord.
  if (InGrid(tilemap, cx, cy)) Result_SetReal(result, Cell(tilemap, cx, cy));
}

void F_TilemapGetAtPixel(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 3) return Layer_WrongCount("tilemap_get_at_pixel");
  SPixelCell cell;
  // With the position at arguments 1 and 2, a point outside the map gives the same -1 as a failed
  // lookup.
  if (PixelToCell("tilemap_get_at_pixel", false, BuiltinArgs(argc, args), 1, &cell) != ePixel::Inside) return;
  ClampCell(&cell);
  Result_SetReal(result, Cell(cell.tilemap, cell.cx, cell.cy));
}

void F_TilemapGetCellXAtPixel(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CellAtPixel<true>("tilemap_get_cell_x_at_pixel", result, argc, args);
}

void F_TilemapGetCellYAtPixel(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CellAtPixel<false>("tilemap_get_cell_y_at_pixel", result, argc, args);
}

void F_TilemapClear(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 2) return Layer_WrongCount("tilemap_clear");
  const BuiltinArgs a(argc, args);
  CLayerTilemapElement* tilemap = TilemapArg(a);
  if (tilemap == nullptr) return;
  if (tilemap->m_cells == nullptr) return Builtin_ReportError("tilemap_clear() - tilemap element corrupted");
  // Every cell receives the word exactly as given, flags included. Passing 0 makes the whole map
  // empty.
  const auto tile = static_cast<uint32_t>(a.Int32(1));
  // Both sides are widened before multiplying. A map without cells has already left through the
  // null test above.
  const size_t count = static_cast<size_t>(tilemap->m_width) * static_cast<size_t>(tilemap->m_height);
  for (size_t i = 0; i < count; ++i) tilemap->m_cells[i] = tile;
}

void F_DrawTilemap(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 3) return Layer_WrongCount("draw_tilemap");
  if (Layer_TargetRoom() == nullptr) return;
  const BuiltinArgs a(argc, args);
  CLayerTilemapElement* tilemap = TilemapArg(a);
  if (tilemap == nullptr) {
    g_RunnerLog->Output("draw_tilemap() - couldn't find specified tilemap\n");
    return;
  }
  if (tilemap->m_cells == nullptr) return Builtin_ReportError("draw_tilemap() - tilemap element corrupted");
  // The position comes from the arguments and the depth from the calling instance, or 0 when there
  // is none.
  Tilemap_DrawAt(tilemap, a.Float(1), a.Float(2), self != nullptr ? self->depth : 0.0f);
}

void F_DrawTile(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 5) return Layer_WrongCount("draw_tile");
  const BuiltinArgs a(argc, args);
  const int32_t index = a.Int32(0);
  const CBackground* tileset = Background_Data(index);
  if (tileset == nullptr) {
    g_RunnerLog->Output("draw_tile() - couldn't find specified tilemap\n");
    return;
  }
  const auto tile = static_cast<uint32_t>(a.Int32(1));
  // No tilemap takes part, so neither mask is applied to the index. In a tileset of 16 tiles,
  // 0x1000000F is drawn and 0x10000010 is refused, because its index is 16.
  if (static_cast<int64_t>(tile & kTileIndexMask) >= tileset->m_tileCount) {
    g_RunnerLog->Output("draw_tile() - tile index outside tile set count\n");
    return;
  }
  Tile_Draw(index, tile, a.Int32(2), a.Float(3), a.Float(4), self != nullptr ? self->depth : 0.0f);
}

void F_TilemapSetGlobalMask(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  if (argc != 1) return Layer_WrongCount("tilemap_set_global_mask");
  // Affects every tilemap at once, from the next use of EffectiveMask on. The stored cells are not
  // rewritten, so widening the mask again brings back the bits it had hidden. The result stays -1.
  g_LayerSystem.globalTilemapMask = BuiltinArgs(argc, args).UInt32(0);
}

void F_TilemapGetGlobalMask(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, g_LayerSystem.globalTilemapMask);
}

// ---------------------------------------------------------- tile words

void F_TileSetEmpty(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (!TileWordCall("tile_set_empty", 1, result, argc)) return;
  // Clears the index but keeps the remaining bits, so 0x10000005 becomes 0x10000000. The result is
  // an empty tile, though the word itself need not be 0.
  SetWord(result, static_cast<uint32_t>(BuiltinArgs(argc, args).Int32(0)) & ~kTileIndexMask);
}

// The index is not masked: one above 0x7ffff spills into the upper bits.
void F_TileSetIndex(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (!TileWordCall("tile_set_index", 2, result, argc)) return;
  const BuiltinArgs a(argc, args);
  // The old index has to be cleared first, as the OR alone would mix the two: 0x10000003 with
  // index 7 gives 0x10000007.
  SetWord(result, (static_cast<uint32_t>(a.Int32(0)) & ~kTileIndexMask) | static_cast<uint32_t>(a.Int32(1)));
}

void F_TileSetFlip(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SetTileFlag<kTileFlip>("tile_set_flip", result, argc, args);
}

void F_TileSetMirror(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SetTileFlag<kTileMirror>("tile_set_mirror", result, argc, args);
}

void F_TileSetRotate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SetTileFlag<kTileRotate>("tile_set_rotate", result, argc, args);
}

void F_TileGetEmpty(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (!TileWordCall("tilemap_tile_get_empty", 1, result, argc)) return;
  // Looks at the index bits only, so 0x10000000 counts as empty although its mirror bit is set.
  Result_SetTruth(result, (static_cast<uint32_t>(BuiltinArgs(argc, args).Int32(0)) & kTileIndexMask) == 0);
}

void F_TileGetIndex(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (!TileWordCall("tilemap_tile_get_index", 1, result, argc)) return;
  // Removes the flags, so 0x10000007 gives 7. Neither the tilemap's mask nor the global one is
  // involved.
  Result_SetReal(result, static_cast<uint32_t>(BuiltinArgs(argc, args).Int32(0)) & kTileIndexMask);
}

void F_TileGetFlip(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  GetTileFlag<kTileFlip>("tilemap_tile_get_flip", result, argc, args);
}

void F_TileGetMirror(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  GetTileFlag<kTileMirror>("tilemap_tile_get_mirror", result, argc, args);
}

void F_TileGetRotate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // The flags are independent of the index: 0x40000000 is an empty tile and still answers true
  // here.
  GetTileFlag<kTileRotate>("tilemap_tile_get_rotate", result, argc, args);
}
