// The layer built-ins: layers, their elements (backgrounds, sprites, tiles,
// instances), tilemaps and tile words, the room they act on and the forced
// draw depth, over the room layers of src/run (run/layers.h).
//
// Conventions of the family:
// - Target room: the room of the target room index (layer_set_target_room)
//   when that names a room, else the current room; without a room the
//   built-ins return their default silently unless a row says otherwise.
// - A layer argument holding a string names the layer (ASCII case ignored);
//   any other value is read as a layer id.
// - An element argument is an element id found through the room's element
//   cache and map; a property built-in acts only on an element of its kind
//   (a background with its settings record).
// - Every built-in first sets its default result and leaves it when it
//   stops early. A wrong argument count is a non-fatal script error; a
//   layer, element or tilemap that is not found is one line on the runner
//   log where the row says so.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/builtin.h"

class CLayer;
class CRoom;

// The registrar: every layer, element, tilemap and tile built-in, flag 1
// each. It runs last among the families (under "Tavrin..").
void Function_Layer_Init();

// ------------------------------------------------------- property rows

// How a setter reads its value argument.
enum class eLayerArg : uint8_t {
  None,      // a getter
  Flag,      // true above 0.5
  NonZero,   // true for any number other than 0
  Float,
  Int32,
  UInt32,
  Int64Low,  // a number truncated to 64 bits, its low 32 bits kept
};

// The stored type of a property's field.
enum class eLayerField : uint8_t { Bool, Int32, UInt32, Float };

// One property built-in: a getter (one argument) or a setter (two) of one
// field of a layer (kind 0) or of an element of one kind. The registrar
// makes one built-in per row.
struct SLayerPropertyRow {
  const char* name;
  int32_t kind;           // 0: a layer argument; 1..7: the element kind it acts on
  eLayerArg set;          // None for a getter
  double defaultResult;
  // The runner-log line, after the built-in's name, when the layer or
  // element is not found; null: silent.
  const char* missing;
  bool quotedName;        // the wrong-count text names the built-in in double quotes
  void* (*field)(void* record);  // the field in the layer, element or background settings
  eLayerField type;
};

// The property rows, in registration order.
const SLayerPropertyRow* LayerProperty_Rows(size_t* count);

// ------------------------------------ shared by the layer and tilemap rows

// The room the built-ins act on; null when there is none.
CRoom* Layer_TargetRoom();
// The layer of argument `index`: by name when it holds a string, else by
// id; null when not found.
CLayer* Layer_FromArg(CRoom* room, const BuiltinArgs& args, int index);
// The script error "<name>() - wrong number of arguments".
void Layer_WrongCount(const char* name);

// The tilemap and tile-word built-ins (tilemap_functions.cpp), registered
// with the layer rows.
void F_LayerTilemapGetId(SValue*, CInstance*, CInstance*, int, SValue*);
void F_LayerTilemapExists(SValue*, CInstance*, CInstance*, int, SValue*);
void F_LayerTilemapCreate(SValue*, CInstance*, CInstance*, int, SValue*);
void F_LayerTilemapDestroy(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TilemapSet(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TilemapSetAtPixel(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TilemapGetTileWidth(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TilemapGetTileHeight(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TilemapGet(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TilemapGetAtPixel(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TilemapGetCellXAtPixel(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TilemapGetCellYAtPixel(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TilemapClear(SValue*, CInstance*, CInstance*, int, SValue*);
void F_DrawTilemap(SValue*, CInstance*, CInstance*, int, SValue*);
void F_DrawTile(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TilemapSetGlobalMask(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TilemapGetGlobalMask(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TileSetEmpty(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TileSetIndex(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TileSetFlip(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TileSetMirror(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TileSetRotate(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TileGetEmpty(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TileGetIndex(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TileGetFlip(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TileGetMirror(SValue*, CInstance*, CInstance*, int, SValue*);
void F_TileGetRotate(SValue*, CInstance*, CInstance*, int, SValue*);
