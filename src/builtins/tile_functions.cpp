// The legacy tile built-ins over the running room's tile list: rectangles
// cut from backgrounds, placed at a position and depth and named by tile
// ids from the game-wide counter. They never look at room layers. Depths
// compare as floats for exact equality; the list keeps its insertion order
// and is never re-sorted here.
#include <type_traits>
#include <utility>
#include <vector>

#include "core/builtin.h"
#include "builtins/builtins.h"
#include "core/error_report.h"
#include "data/background.h"
#include "data/room.h"

namespace {

// Serves the script calls on the running room's tiles, with Run_CurrentRoom as the state they
// share. Calls that name one tile by id go through TileIndexOf or TileOf, which report a missing
// tile and hand back -1 or null, so the caller can leave early without a second message. Calls
// that work on a whole depth hand their arguments to the room and do nothing when no room runs.
// The list queries read m_tiles directly, bounded by m_tileCount. Tile_AddFunctions at the end
// ties each function to its script name and argument count.
constexpr uint32_t kWhite = 0xFFFFFF;

// The runtime error report that lets the game go on.
void ReportRuntime(const char* text) {
  // The hook is optional: with none installed the text goes to Builtin_ReportError, so a message
  // is not lost.
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime(text, false);
  else Builtin_ReportError(text);
}

// The list position of the tile of the id (first argument) in the running
// room, which remembers the last one found; -1, reported, when there is
// none.
int32_t TileIndexOf(const BuiltinArgs& a) {
  CRoom* room = Run_CurrentRoom;
  const int32_t index = room != nullptr ? room->FindTileIndex(a.Int32(0)) : -1;
  // A missing room and an unknown id both arrive here as -1 and give the same message, so callers
  // only test the sign and must not report again.
  if (index < 0) ReportRuntime("Tile does not exist.");
  return index;
}

// Turns the id into a pointer into the running room's own list, so a write through it changes the
// live tile. Use it at once and do not keep it across a call that adds or deletes tiles. Null
// means the miss has already been reported.
SRoomTile* TileOf(const BuiltinArgs& a) {
  const int32_t index = TileIndexOf(a);
  return index >= 0 ? &Run_CurrentRoom->m_tiles[index] : nullptr;
}

// A getter of one field as a number; 0 for a missing tile.
template <auto Field>
void F_TileGet(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const SRoomTile* tile = TileOf(BuiltinArgs(argc, args));
  if (tile == nullptr) return Result_SetReal(result, 0);
  // The member access on declval is an xvalue, so decltype gives bool&& for a bool field. Without
  // remove_cvref_t the comparison would fail and the flag would go out through the number branch.
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(std::declval<SRoomTile>().*Field)>, bool>) {
    Result_SetTruth(result, tile->*Field);
  } else {
    // The cast gives float, signed and unsigned fields one common path. A blend of 0xFFFFFF, for
    // example, comes out as 16777215.
    Result_SetReal(result, static_cast<double>(tile->*Field));
  }
}

void F_TileAdd(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Set before the tests, so a missing background and a missing room both leave -1 as the id. The
  // background is tested first and is therefore reported even when no room runs.
  Result_SetReal(result, -1);
  const int32_t background = a.Int32(0);
  if (!Background_Exists(background)) return ReportRuntime("Background does not exist.");
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr) return;
  // The initialisers are positional and follow the member order of SRoomTile, not the script's
  // argument order: the position comes from arguments 5 and 6, the region from 1 to 4 and the
  // depth from 7. Reordering the struct's members would silently mix up these values. A new tile
  // starts at scale 1, white, alpha 1 and visible.
  const SRoomTile tile{a.Float(5), a.Float(6), background, a.Int32(1), a.Int32(2), a.Int32(3), a.Int32(4),
                       a.Float(7), 0, 1.0f, 1.0f, kWhite, 1.0f, true};
  const int32_t index = room->AddLiveTile(tile);
  // The id is read from the tile as it stands in the room's list, since the local copy is built
  // before AddLiveTile runs.
  Result_SetReal(result, room->m_tiles[index].id);
}

void F_TileDelete(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t index = TileIndexOf(BuiltinArgs(argc, args));
  // DeleteTile takes a list position, not an id, hence the lookup first.
  if (index >= 0) Run_CurrentRoom->DeleteTile(index);
}

void F_TileExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CRoom* room = Run_CurrentRoom;
  // Asks the room directly instead of through TileIndexOf, because a missing tile is a normal
  // answer here and must not raise the error report.
  Result_SetTruth(result, room != nullptr && room->FindTileIndex(BuiltinArgs(argc, args).Int32(0)) >= 0);
}

// ------------------------------------------------------------ setters

void F_TileSetPosition(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The pattern of the setters: the id is argument 0, new values start at argument 1, and a
  // missing tile is reported by TileOf and changes nothing.
  if (SRoomTile* tile = TileOf(a)) {
    tile->x = a.Float(1);
    tile->y = a.Float(2);
  }
}

void F_TileSetVisible(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (SRoomTile* tile = TileOf(a)) tile->visible = a.Bool(1);
}

void F_TileSetBackground(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (SRoomTile* tile = TileOf(a)) tile->background = a.Int32(1);
}

void F_TileSetRegion(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (SRoomTile* tile = TileOf(a)) {
    // The four values are stored as given, with no comparison against the size of the background.
    tile->left = a.Int32(1);
    tile->top = a.Int32(2);
    tile->width = a.Int32(3);
    tile->height = a.Int32(4);
  }
}

void F_TileSetDepth(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Only the field changes, and the tile keeps its list position. A tile moved from depth 100 to
  // 50 is found by tile_get_ids_at_depth(50) from the next call on.
  if (SRoomTile* tile = TileOf(a)) tile->depth = a.Float(1);
}

void F_TileSetScale(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (SRoomTile* tile = TileOf(a)) {
    tile->xscale = a.Float(1);
    tile->yscale = a.Float(2);
  }
}

void F_TileSetBlend(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF and F_TileGet reads it back as
  // 4294967295.
  if (SRoomTile* tile = TileOf(a)) tile->blend = static_cast<uint32_t>(a.Int32(1));
}

void F_TileSetAlpha(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (SRoomTile* tile = TileOf(a)) tile->alpha = a.Float(1);
}

// ------------------------------------------------------------ depths

void F_TileLayerHide(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // Without a room the depth calls return silently, unlike the calls that take a tile id, which
  // report an error.
  if (Run_CurrentRoom != nullptr) Run_CurrentRoom->HideTileLayer(BuiltinArgs(argc, args).Float(0));
}

void F_TileLayerShow(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (Run_CurrentRoom != nullptr) Run_CurrentRoom->ShowTileLayer(BuiltinArgs(argc, args).Float(0));
}

void F_TileLayerDelete(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (Run_CurrentRoom != nullptr) Run_CurrentRoom->DeleteTileLayer(BuiltinArgs(argc, args).Float(0));
}

void F_TileLayerShift(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The three values go to the room in script order, each narrowed to float first.
  if (Run_CurrentRoom != nullptr) Run_CurrentRoom->ShiftTileLayer(a.Float(0), a.Float(1), a.Float(2));
}

void F_TileLayerDepth(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (Run_CurrentRoom != nullptr) Run_CurrentRoom->SetTileLayerDepth(a.Float(0), a.Float(1));
}

void F_TileLayerDeleteAt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (Run_CurrentRoom != nullptr) Run_CurrentRoom->DeleteTilesAt(a.Float(0), a.Float(1), a.Float(2));
}

// Of the tiles of the depth that contain the point, the one whose centre
// is nearest (the first on a tie).
void F_TileLayerFind(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CRoom* room = Run_CurrentRoom;
  // The index can only be 0 or more when there is a room, which is why the next line may read
  // through room after testing the index alone.
  const int32_t index = room != nullptr ? room->FindTileAt(a.Float(0), a.Float(1), a.Float(2)) : -1;
  Result_SetReal(result, index >= 0 ? room->m_tiles[index].id : -1);
}

// ------------------------------------------------------------ the list

void F_TileGetCount(SValue* result, CInstance*, CInstance*, int, SValue*) {
  // This is the upper bound for the positions tile_get_id accepts: with a count of 3, positions 0
  // to 2 give ids and 3 gives -1.
  Result_SetReal(result, Run_CurrentRoom != nullptr ? Run_CurrentRoom->m_tileCount : 0);
}

// The argument is a position in the list, not a tile id. A position out of range gives -1 without
// an error report.
void F_TileGetId(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t position = BuiltinArgs(argc, args).Int32(0);
  const CRoom* room = Run_CurrentRoom;
  const bool inside = room != nullptr && position >= 0 && position < room->m_tileCount;
  Result_SetReal(result, inside ? room->m_tiles[position].id : -1);
}

// A new one-row array of the numbers.
void Result_SetIds(SValue* result, const std::vector<int32_t>& ids) {
  Result_SetNewArray(result);
  // Runs from the last id to the first. The test happens before the decrement, so the unsigned
  // index ends at 0 without wrapping: three ids are written at 2, 1 and 0, and an empty list
  // writes nothing.
  for (size_t i = ids.size(); i-- > 0;) {
    SValue number = Value_MakeUndefined();
    // The kind has to be set along with the number, since the value starts out as undefined.
    number.kind = VALUE_REAL;
    number.real = ids[i];
    Value_ArraySetElement(result, &number, static_cast<int32_t>(i));
  }
}

// Both leave the result as it arrives when the room has no tiles.
void F_TileGetIds(SValue* result, CInstance*, CInstance*, int argc, SValue*) {
  // The count is checked here as well as being listed in the table, and a wrong one leaves the
  // result untouched.
  if (argc != 0) return ReportRuntime("Incorrect argument count");
  const CRoom* room = Run_CurrentRoom;
  if (room == nullptr || room->m_tileCount == 0) return;
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < room->m_tileCount; ++i) ids.push_back(room->m_tiles[i].id);
  Result_SetIds(result, ids);
}

// [0] when no tile has the depth.
void F_TileGetIdsAtDepth(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const CRoom* room = Run_CurrentRoom;
  if (room == nullptr || room->m_tileCount == 0) return;
  // Narrowed to float just as tile_add and tile_set_depth narrow the depth they store. A script
  // value of 0.1 thus matches a tile placed at 0.1, which a comparison against the double would
  // miss.
  const float depth = BuiltinArgs(argc, args).Float(0);
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < room->m_tileCount; ++i)
    if (room->m_tiles[i].depth == depth) ids.push_back(room->m_tiles[i].id);
  // With ids 5, 6 and 7 at depths 10, 20 and 10, asking for 10 gives [5, 7] and asking for 30
  // gives [0]. Callers must treat that single 0 as no match; a room without tiles has already
  // returned above.
  if (ids.empty()) ids.push_back(0);
  Result_SetIds(result, ids);
}

}  // namespace

// Registers the tile built-ins under their script names in one call. The third value of a row is
// the argument count and has to cover the highest argument its function reads: tile_add lists 8
// because it reads arguments 0 to 7. Each getter row is its own instance of F_TileGet, chosen by
// the member pointer, so a new plain field needs only another row.
void Tile_AddFunctions() {
  static constexpr SBuiltinRow kRows[] = {
      {"tile_add", &F_TileAdd, 8, 0},
      {"tile_delete", &F_TileDelete, 1, 0},
      {"tile_exists", &F_TileExists, 1, 0},
      {"tile_get_x", &F_TileGet<&SRoomTile::x>, 1, 0},
      {"tile_get_y", &F_TileGet<&SRoomTile::y>, 1, 0},
      {"tile_get_left", &F_TileGet<&SRoomTile::left>, 1, 0},
      {"tile_get_top", &F_TileGet<&SRoomTile::top>, 1, 0},
      {"tile_get_width", &F_TileGet<&SRoomTile::width>, 1, 0},
      {"tile_get_height", &F_TileGet<&SRoomTile::height>, 1, 0},
      {"tile_get_depth", &F_TileGet<&SRoomTile::depth>, 1, 0},
      {"tile_get_visible", &F_TileGet<&SRoomTile::visible>, 1, 0},
      {"tile_get_xscale", &F_TileGet<&SRoomTile::xscale>, 1, 0},
      {"tile_get_yscale", &F_TileGet<&SRoomTile::yscale>, 1, 0},
      {"tile_get_blend", &F_TileGet<&SRoomTile::blend>, 1, 0},
      {"tile_get_alpha", &F_TileGet<&SRoomTile::alpha>, 1, 0},
      {"tile_get_background", &F_TileGet<&SRoomTile::background>, 1, 0},
      {"tile_set_position", &F_TileSetPosition, 3, 0},
      {"tile_set_visible", &F_TileSetVisible, 2, 0},
      {"tile_set_background", &F_TileSetBackground, 2, 0},
      {"tile_set_region", &F_TileSetRegion, 5, 0},
      {"tile_set_depth", &F_TileSetDepth, 2, 0},
      {"tile_set_scale", &F_TileSetScale, 3, 0},
      {"tile_set_blend", &F_TileSetBlend, 2, 0},
      {"tile_set_alpha", &F_TileSetAlpha, 2, 0},
      {"tile_layer_hide", &F_TileLayerHide, 1, 0},
      {"tile_layer_show", &F_TileLayerShow, 1, 0},
      {"tile_layer_delete", &F_TileLayerDelete, 1, 0},
      {"tile_layer_shift", &F_TileLayerShift, 3, 0},
      {"tile_layer_depth", &F_TileLayerDepth, 2, 0},
      {"tile_layer_delete_at", &F_TileLayerDeleteAt, 3, 0},
      {"tile_layer_find", &F_TileLayerFind, 3, 0},
      {"tile_get_count", &F_TileGetCount, 0, 0},
      {"tile_get_id", &F_TileGetId, 1, 0},
      {"tile_get_ids", &F_TileGetIds, 0, 0},
      {"tile_get_ids_at_depth", &F_TileGetIdsAtDepth, 1, 0},
  };
  Function_AddRows(kRows);
}
