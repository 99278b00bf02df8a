// Drawing the layers of a layer-format room, and the tilemap and tile
// drawers of draw_tilemap and draw_tile.
//
// Layer_Draw walks the room's layers from the last of its list (the
// largest depth) back to the first; each visible layer draws at its depth
// (or at the forced depth of layer_force_draw_depth) with its shader set
// and its begin and end scripts run around its elements, which are drawn
// by kind. The first instance element whose instance is deactivated ends a
// layer's walk: a layer keeps its deactivated instances last.
//
// Tile words: bits 0-18 the tile index (0 empty), bit 28 mirror, bit 29
// flip, bit 30 rotate (a quarter turn clockwise, after mirror and flip);
// the global tile mask and a tilemap's own mask are ANDed with every word.
// A tileset (a background) shows image tile frames[frames per tile x
// index + frame] for a tile; 0 shows nothing.
//
// Main thread only, within a frame.
#pragma once

#include <cstdint>

struct SDeviceTexture;
struct SDrawRect;
class CBackground;
class CLayer;
class CLayerBackgroundElement;
class CLayerSpriteElement;
class CLayerTileElement;
class CLayerTileListElement;
class CLayerTilemapElement;

// The layer whose begin or end script runs, -1 outside them.
extern int32_t g_LayerScriptLayer;

void Layer_Draw(const SDrawRect* rect);
// Runs a begin or end script (nothing for -1) as the layer's, for the
// event (type, number), with the layers' spare instance as self and other.
void Layer_RunScript(int32_t layerId, int32_t script, int32_t type, int32_t number);

void Layer_DrawBackground(const SDrawRect& rect, const CLayer* layer, const CLayerBackgroundElement* element);
void Layer_DrawOldTiles(const SDrawRect& rect, const CLayer* layer, const CLayerTileListElement* element);
void Layer_DrawSprite(const SDrawRect& rect, const CLayer* layer, const CLayerSpriteElement* element);
void Layer_DrawTile(const SDrawRect& rect, const CLayer* layer, const CLayerTileElement* element);

// The texture of a tileset and where its tiles lie on it. `fast`: the
// image is untrimmed, so every tile is a rectangle of texture coordinates;
// otherwise only the page scale is known and tiles are drawn one by one as
// parts of the image.
struct STilesetTexture {
  SDeviceTexture* texture = nullptr;
  bool fast = false;
  float tileU = 0, tileV = 0;    // a tile's size
  float baseU = 0, baseV = 0;    // the first tile's top-left corner
  float stepU = 0, stepV = 0;    // from one tile to the next
  float scaleX = 1, scaleY = 1;  // page pixels per image pixel
};
// False when the tileset has no texture.
bool Tileset_GetTextureInfo(const CBackground* tileset, STilesetTexture* info);

// The tilemap within the room rectangle: with a layer at the tilemap's
// position plus the layer's offsets and at the current drawing depth,
// without one at (x, y) and the depth given.
void Tilemap_Draw(const SDrawRect& rect, const CLayer* layer, const CLayerTilemapElement* tilemap, float x, float y,
                  float depth);
// One tile word of the tileset at (x, y); `frame` modulo the frames per
// tile picks the frame of an animated tile.
void Tile_Draw(int32_t tileset, uint32_t data, int32_t frame, float x, float y, float depth);
// The whole tilemap within the visible rectangle with its top-left corner
// at (x, y) (its own position and its layer's offsets are not used), at
// the depth (draw_tilemap).
void Tilemap_DrawAt(const CLayerTilemapElement* tilemap, float x, float y, float depth);
