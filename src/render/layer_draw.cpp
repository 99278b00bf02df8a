// Layer and tilemap drawing.
#include "render/layer_draw.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/collector.h"
#include "core/instance.h"
#include "core/instance_link.h"
#include "core/matrix.h"
#include "core/render_link.h"
#include "core/value.h"
#include "data/background.h"
#include "data/game_data.h"
#include "data/object.h"
#include "data/room.h"
#include "data/script.h"
#include "data/sprite.h"
#include "data/texture_pages.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/colour.h"
#include "render/draw_pass.h"
#include "render/gpu_state.h"
#include "render/shaders.h"
#include "render/particles.h"
#include "render/textures.h"
#include "render/transforms.h"
#include "run/layers.h"

// Draws the current room's layers and their elements, and single tiles or tilemaps on request.
// Layer_Draw walks the layer list from its last entry to its first; for a visible layer it sets
// the depth and shader, runs the begin script, hands the elements to a drawer by kind and runs the
// end script. Tiles go through TileSource, which resolves a tile word to an image tile and either
// writes a quad into the batch or, for a trimmed image, draws a scaled part. The drawers share the
// depth in g_RenderState, and the variable here holds the id of the layer whose script is running,
// -1 outside one.
int32_t g_LayerScriptLayer = -1;

namespace {

// A tile word carries the tile index in its low 19 bits and the orientation in bits 28 to 30:
// 0x10000005 is tile 5, mirrored. Index 0 is an empty cell.
constexpr uint32_t kTileIndexMask = 0x7FFFF;
constexpr uint32_t kTileMirror = 1u << 28;
constexpr uint32_t kTileFlip = 1u << 29;
constexpr uint32_t kTileRotate = 1u << 30;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
// Quads per vertex request of a tilemap.
constexpr int32_t kQuadsPerPiece = Graphics_MaxVertsPerAlloc / 6;
constexpr int32_t kLayerEventDraw = 8;

// Written straight into batch memory, so the field order and the 24 bytes have to agree with
// VERTEX_LAYOUT_TEXTURED.
struct TexturedVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
// The same agreement holds here with VERTEX_LAYOUT_COLOUR, at 16 bytes.
struct LayerDrawColourVertex {
  float x, y, z;
  uint32_t colour;
};

// A negative scale hands the corners over in reverse, hence the swaps: a 32 wide tile at x 100
// with scale -1 covers 68 to 100. Edges count as touching, so a tile that just meets the rectangle
// is still drawn.
bool Touches(float x1, float y1, float x2, float y2, const SDrawRect& rect) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  return x2 >= static_cast<float>(rect.left) && x1 <= static_cast<float>(rect.right) &&
         y2 >= static_cast<float>(rect.top) && y1 <= static_cast<float>(rect.bottom);
}

// A tileset as the tile drawers read it: its texture, its geometry and its
// frame table (checked to lie inside the game data).
class TileSource {
 public:
  // Leaves ok() false unless the texture, the sizes and the frame table all hold up. Callers must
  // test ok() before they use the rest, because ImageTile and WriteQuad divide by the frame and
  // column counts without a test of their own.
  explicit TileSource(const CBackground* tileset) : m_tileset(tileset) {
    if (tileset == nullptr || !Tileset_GetTextureInfo(tileset, &m_texture)) return;
    m_tileWidth = tileset->m_tileWidth;
    m_tileHeight = tileset->m_tileHeight;
    m_hborder = tileset->m_tileFields[0];
    m_vborder = tileset->m_tileFields[1];
    m_columns = tileset->m_tileFields[2];
    m_framesPerTile = tileset->m_framesPerTile;
    // Multiplied in 64 bits, so two large counts cannot overflow.
    const int64_t words = static_cast<int64_t>(tileset->m_tileCount) * m_framesPerTile;
    const uint8_t* table = tileset->m_framesTable;
    // Checks the first and the last byte of the table: 100 tiles of 4 frames are 400 words, so the
    // last byte is at offset 1599. The frame count is tested by itself because two negative counts
    // would also give a positive product.
    if (table != nullptr && words > 0 && m_framesPerTile > 0 && GameData_ContainsPointer(table) &&
        GameData_ContainsPointer(table + words * 4 - 1)) {
      m_table = table;
      m_words = words;
    }
    // A table is kept only with a positive frame count, so this test covers m_framesPerTile too.
    m_ok = m_tileWidth > 0 && m_tileHeight > 0 && m_columns > 0 && m_table != nullptr;
  }

  bool ok() const { return m_ok; }
  bool fast() const { return m_texture.fast; }
  int32_t tileWidth() const { return m_tileWidth; }
  int32_t tileHeight() const { return m_tileHeight; }
  SDeviceTexture* texture() const { return m_texture.texture; }

  // The image tile of a tile index and frame; 0 for none.
  uint32_t ImageTile(uint32_t index, int32_t frame) const {
    // Brings a negative frame back into the cycle. With 4 frames, -1 becomes 3, while -4 becomes 4
    // and needs the next line to reach 0.
    if (frame < 0) frame = frame % m_framesPerTile + m_framesPerTile;
    if (frame >= m_framesPerTile) frame %= m_framesPerTile;
    // The table holds the frames of one tile side by side: with 4 frames per tile, tile 3 at frame
    // 2 is word 14. An index past the table gives 0, which the callers treat as nothing to draw.
    const int64_t at = static_cast<int64_t>(m_framesPerTile) * index + frame;
    if (at < 0 || at >= m_words) return 0;
    uint32_t word;
    // Copied bytewise, so the table needs no 4-byte alignment.
    std::memcpy(&word, m_table + at * 4, sizeof word);
    return word;
  }

  // Six vertices of the image tile covering (x, y) to one tile further,
  // white, with the tile word's mirror, flip and rotate.
  void WriteQuad(TexturedVertex* v, uint32_t imageTile, uint32_t data, float x, float y, float z) const {
    const STilesetTexture& t = m_texture;
    // Image tiles count along the rows: with 5 columns, tile 13 is column 3, row 2. The step spans
    // a tile with the border on both sides, and the base already lies past the first border.
    const float column = static_cast<float>(imageTile % static_cast<uint32_t>(m_columns));
    const float row = static_cast<float>(imageTile / static_cast<uint32_t>(m_columns));
    float u0 = column * t.stepU + t.baseU, v0 = row * t.stepV + t.baseV;
    float u1 = u0 + t.tileU, v1 = v0 + t.tileV;
    // Mirror and flip come before the turn and so act along the image's own axes; swapping the
    // order would change tiles that have both. DrawPart keeps the same order.
    if ((data & kTileMirror) != 0) std::swap(u0, u1);
    if ((data & kTileFlip) != 0) std::swap(v0, v1);
    // Corners TL, TR, BR, BL and their texture coordinates.
    float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    // Moving the texture coordinates one corner on turns the picture a quarter clockwise, while
    // the cell's corners stay put.
    if ((data & kTileRotate) != 0) {
      // TL takes BL's, BL takes BR's, BR takes TR's, TR takes TL's.
      const float u[4] = {us[3], us[0], us[1], us[2]}, w[4] = {vs[3], vs[0], vs[1], vs[2]};
      std::memcpy(us, u, sizeof us);
      std::memcpy(vs, w, sizeof vs);
    }
    const float x1 = x + static_cast<float>(m_tileWidth), y1 = y + static_cast<float>(m_tileHeight);
    const float px[4] = {x, x1, x1, x}, py[4] = {y, y, y1, y1};
    constexpr int kOrder[6] = {0, 1, 3, 3, 1, 2};  // TL, TR, BL, BL, TR, BR
    for (int i = 0; i < 6; ++i) {
      const int c = kOrder[i];
      v[i] = TexturedVertex{px[c], py[c], z, kOpaqueWhite, us[c], vs[c]};
    }
  }

  // A tile of a trimmed image: its part of the image in page pixels, drawn
  // scaled back to a cell and turned and mirrored about the cell's centre.
  void DrawPart(uint32_t imageTile, uint32_t data, float x, float y) const {
    const STilesetTexture& t = m_texture;
    const int32_t column = static_cast<int32_t>(imageTile % static_cast<uint32_t>(m_columns));
    const int32_t row = static_cast<int32_t>(imageTile / static_cast<uint32_t>(m_columns));
    // Finds the tile in image pixels, then scales to page pixels. With 16 wide tiles, a border of
    // 2 and scaleX 0.5, column 3 starts at 3 x 20 + 2 = 62, which is 31 on the page.
    const float left = static_cast<float>(column * (m_tileWidth + 2 * m_hborder) + m_hborder) * t.scaleX;
    const float top = static_cast<float>(row * (m_tileHeight + 2 * m_vborder) + m_vborder) * t.scaleY;
    const float width = static_cast<float>(m_tileWidth) * t.scaleX,
                height = static_cast<float>(m_tileHeight) * t.scaleY;
    // The inverse scale undoes the page's shrinking: at scaleX 0.5 the 8 page pixels of a 16 wide
    // tile are drawn at 2. The sign carries the mirror.
    const float xscale = ((data & kTileMirror) != 0 ? -1.0f : 1.0f) / t.scaleX;
    const float yscale = ((data & kTileFlip) != 0 ? -1.0f : 1.0f) / t.scaleY;
    const bool rotate = (data & kTileRotate) != 0;
    // The part's centre from its anchor, turned as the quad is (a quarter
    // turn clockwise maps an offset (dx, dy) to (-dy, dx)).
    float cx = width * xscale * 0.5f, cy = height * yscale * 0.5f;
    if (rotate) {
      const float turned = -cy;
      cy = cx;
      cx = turned;
    }
    // Places the anchor so that the part's centre falls on the cell's centre whatever the
    // orientation. A mirrored 16 wide tile at x 0 has cx = -8, so its anchor is 16 and it is drawn
    // leftwards to 0.
    const float anchorX = x + static_cast<float>(m_tileWidth) * 0.5f - cx;
    const float anchorY = y + static_cast<float>(m_tileHeight) * 0.5f - cy;
    // The -90 is the same clockwise quarter turn that WriteQuad gets by moving its coordinates.
    m_tileset->DrawGeneral(left, top, width, height, anchorX, anchorY, xscale, yscale, rotate ? -90.0f : 0.0f, 0xFFFFFF,
                           0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1.0f);
  }

 private:
  const CBackground* m_tileset;
  STilesetTexture m_texture;
  int32_t m_tileWidth = 0, m_tileHeight = 0, m_hborder = 0, m_vborder = 0, m_columns = 0, m_framesPerTile = 0;
  const uint8_t* m_table = nullptr;
  int64_t m_words = 0;
  bool m_ok = false;
};

// Tile quads asked of the batch in pieces; the unused rest of the last
// piece is given back.
class QuadPieces {
 public:
  // The cell count is an upper limit for the quads still to come. Callers take at most one quad
  // per cell and call Visited after Next, so the current cell is still counted when a piece is
  // requested.
  QuadPieces(SDeviceTexture* texture, int64_t cells) : m_texture(texture), m_toVisit(cells) {}
  // Blank cells leave requested quads unwritten. If one piece served 100 cells and 30 were drawn,
  // the 70 left over, 420 vertices, go back.
  ~QuadPieces() {
    if (m_left > 0) Graphics_ReleaseVerts(m_left * 6);
  }
  // Room for one more quad; `visited` cells came before this one.
  TexturedVertex* Next() {
    if (m_left == 0) {
      // Asks for no more than the cells left could fill, and for one quad at the least.
      const int64_t want = std::min<int64_t>(kQuadsPerPiece, m_toVisit);
      m_left = static_cast<int32_t>(want > 0 ? want : 1);
      m_at = static_cast<TexturedVertex*>(
          Graphics_AllocVerts(PRIMITIVE_TRIANGLE_LIST, m_texture, VERTEX_LAYOUT_TEXTURED, m_left * 6));
    }
    TexturedVertex* v = m_at;
    m_at += 6;
    --m_left;
    return v;
  }
  // One cell visited (whether drawn or not).
  void Visited() { --m_toVisit; }

 private:
  SDeviceTexture* m_texture;
  int64_t m_toVisit;
  int32_t m_left = 0;
  TexturedVertex* m_at = nullptr;
};

// The drawing depth set for a call of the tile drawers, put back after.
class DepthScope {
 public:
  // Setting goes through GPU_SetDepth with its clamp and 2-D rule; the destructor assigns
  // directly, so the earlier depth returns exactly as it was.
  explicit DepthScope(float depth) : m_saved(g_RenderState.depth) { GPU_SetDepth(depth); }
  ~DepthScope() { g_RenderState.depth = m_saved; }

 private:
  float m_saved;
};

void DrawCells(const SDrawRect& rect, const CLayerTilemapElement* tilemap, float fx, float fy, float depth) {
  const CBackground* tileset = Background_Data(tilemap->m_tileset);
  const TileSource source(tileset);
  if (!source.ok() || tilemap->m_cells == nullptr) return;
  const DepthScope scope(depth);
  const int32_t tw = source.tileWidth(), th = source.tileHeight();
  // The position is cut to whole pixels towards zero, 10.7 to 10, so the cells lie on the pixel
  // grid and meet without gaps.
  const int32_t x = static_cast<int32_t>(fx), y = static_cast<int32_t>(fy);
  // Cell range to draw, the end exclusive. For a rectangle from 0 to 320, 16 wide cells and x =
  // -40, c0 is 40 / 16 = 2 and c1 is 376 / 16 = 23, cut to the map's width. The clamps also keep
  // the cell index inside the map.
  const int32_t c0 = std::max(0, (rect.left - x) / tw), c1 = std::min(tilemap->m_width, (rect.right - x + tw) / tw);
  const int32_t r0 = std::max(0, (rect.top - y) / th), r1 = std::min(tilemap->m_height, (rect.bottom - y + th) / th);
  if (c0 >= c1 || r0 >= r1) return;
  // Both masks apply to the whole tile word, so clearing bit 28 in either draws mirrored tiles
  // unmirrored, and clearing index bits changes the tile.
  const uint32_t mask = g_LayerSystem.globalTilemapMask & tilemap->m_mask;
  const int32_t frame = static_cast<int32_t>(tilemap->m_frame);
  // Read after the scope has set it, since GPU_SetDepth may have clamped the depth or forced it to
  // 0.
  const float z = g_RenderState.depth;
  // A trimmed image has no texture steps that fit each tile, so its tiles are drawn one by one
  // through the tileset.
  if (!source.fast()) {
    for (int32_t row = r0; row < r1; ++row) {
      for (int32_t column = c0; column < c1; ++column) {
        // Cells are stored row by row; the row is widened before the multiplication so that a
        // large map does not overflow.
        const uint32_t data = tilemap->m_cells[static_cast<size_t>(row) * tilemap->m_width + column] & mask;
        if ((data & kTileIndexMask) == 0) continue;
        const uint32_t image = source.ImageTile(data & kTileIndexMask, frame);
        if (image == 0) continue;
        source.DrawPart(image, data, static_cast<float>(x + column * tw), static_cast<float>(y + row * th));
      }
    }
    return;
  }
  QuadPieces pieces(source.texture(), static_cast<int64_t>(c1 - c0) * (r1 - r0));
  for (int32_t row = r0; row < r1; ++row) {
    for (int32_t column = c0; column < c1; ++column) {
      const uint32_t data = tilemap->m_cells[static_cast<size_t>(row) * tilemap->m_width + column] & mask;
      const uint32_t image = (data & kTileIndexMask) != 0 ? source.ImageTile(data & kTileIndexMask, frame) : 0;
      if (image != 0) {
        source.WriteQuad(pieces.Next(), image, data, static_cast<float>(x + column * tw),
                         static_cast<float>(y + row * th), z);
      }
      // Blank cells count too; without them the next piece would be requested too large.
      pieces.Visited();
    }
  }
}

// The whole target in the element's colour: a strip over clip space with
// identity matrices.
void FillTarget(uint32_t colour, float alpha) {
  float saved[3][16], identity[16];
  Matrix_Identity(identity);
  const int32_t kinds[3] = {MATRIX_WORLD, MATRIX_VIEW, MATRIX_PROJECTION};
  for (int i = 0; i < 3; ++i) {
    // The state stack does not hold matrices, so they are saved here by hand. With identity
    // matrices the vertices below are already clip-space positions.
    Graphics_GetMatrix(kinds[i], saved[i]);
    Graphics_SetMatrix(kinds[i], identity);
  }
  GPUState_Push();
  GPU_SetCulling(false);
  const uint32_t device = Colour_ToDeviceARGB(colour, alpha);
  const float xs[4] = {-1, 1, -1, 1}, ys[4] = {1, 1, -1, -1};
  constexpr float z = 0.5f;
  const bool shader = Shader_IsSet();
  // With a shader set, the strip takes the textured layout and the white texture, so the shader
  // finds texture coordinates. Without a shader, or when the white texture is missing, plain
  // colour vertices do.
  SDeviceTexture* white = shader ? Texture_GetDeviceTexture(g_Textures.whiteTexture) : nullptr;
  if (white != nullptr) {
    auto* v = static_cast<TexturedVertex*>(
        Graphics_AllocVerts(gfx::PRIMITIVE_TRIANGLE_STRIP, white, VERTEX_LAYOUT_TEXTURED, 4));
    for (int i = 0; i < 4; ++i)
      v[i] = TexturedVertex{xs[i], ys[i], z, device, xs[i] * 0.5f + 0.5f, 0.5f - ys[i] * 0.5f};
  } else {
    auto* v = static_cast<LayerDrawColourVertex*>(
        Graphics_AllocVerts(gfx::PRIMITIVE_TRIANGLE_STRIP, nullptr, VERTEX_LAYOUT_COLOUR, 4));
    for (int i = 0; i < 4; ++i) v[i] = LayerDrawColourVertex{xs[i], ys[i], z, device};
  }
  // The strip is still waiting in the batch; it has to be drawn before the matrices and states
  // return, or it would be drawn with the caller's.
  Graphics_Flush();
  for (int i = 0; i < 3; ++i) Graphics_SetMatrix(kinds[i], saved[i]);
  GPUState_Pop();
}

SDrawRect LayerDrawVisibleRect() { return SDrawRect{g_ViewState.left, g_ViewState.top, g_ViewState.right, g_ViewState.bottom}; }

}  // namespace

// ---------------------------------------------------------------- tilesets

bool Tileset_GetTextureInfo(const CBackground* tileset, STilesetTexture* info) {
  *info = STilesetTexture{};
  // The result was cleared first, so a caller that gets false finds default fields and not old
  // ones.
  if (tileset == nullptr) return false;
  const STexturePageEntry* e = tileset->GetPageEntry();
  const STextureSlot* slot = Texture_GetSlot(e != nullptr ? e->texture : tileset->GetTexture());
  if (slot == nullptr || slot->texture == nullptr) return false;
  info->texture = slot->texture;
  const float tw = static_cast<float>(tileset->m_tileWidth), th = static_cast<float>(tileset->m_tileHeight);
  const float hb = static_cast<float>(tileset->m_tileFields[0]), vb = static_cast<float>(tileset->m_tileFields[1]);
  if (e == nullptr) {
    // An own texture: the image from its top-left corner (a texel is the
    // slot's size, which also serves a texture rounded up to a power of two).
    info->tileU = tw * slot->texelWidth;
    info->tileV = th * slot->texelHeight;
    info->baseU = hb * slot->texelWidth;
    info->baseV = vb * slot->texelHeight;
    info->stepU = 2.0f * info->baseU + info->tileU;
    info->stepV = 2.0f * info->baseV + info->tileV;
    info->fast = true;
    return true;
  }
  // These sizes are divisors below.
  if (e->targetWidth <= 0 || e->targetHeight <= 0) return false;
  // Page pixels per image pixel: the stored part over the part it covers
  // (for an untrimmed image the whole image).
  info->scaleX = static_cast<float>(e->sourceWidth) / static_cast<float>(e->targetWidth);
  info->scaleY = static_cast<float>(e->sourceHeight) / static_cast<float>(e->targetHeight);
  const bool untrimmed =
      e->targetX == 0 && e->targetY == 0 && e->targetWidth == e->fullWidth && e->targetHeight == e->fullHeight;
  // True with fast still false: the texture and the page scale are valid, the coordinates are not
  // filled in, and the tile must be drawn with TileSource::DrawPart.
  if (!untrimmed) return true;
  // Worked through in page pixels: a 16 wide tile with border 2 at scaleX 0.5 and page x 100 gives
  // a width of 8, a base of 101 and a step of 10. The texel size turns these into texture
  // coordinates.
  info->tileU = tw * slot->texelWidth * info->scaleX;
  info->tileV = th * slot->texelHeight * info->scaleY;
  const float borderU = hb * slot->texelWidth * info->scaleX, borderV = vb * slot->texelHeight * info->scaleY;
  info->baseU = static_cast<float>(e->x) * slot->texelWidth + borderU;
  info->baseV = static_cast<float>(e->y) * slot->texelHeight + borderV;
  info->stepU = 2.0f * borderU + info->tileU;
  info->stepV = 2.0f * borderV + info->tileV;
  info->fast = true;
  return true;
}

void Tilemap_Draw(const SDrawRect& rect, const CLayer* layer, const CLayerTilemapElement* tilemap, float x, float y,
                  float depth) {
  if (tilemap == nullptr) return;
  // With a layer, the x, y and depth arguments are ignored: the position is the element's plus the
  // layer's, and the depth is the one already set.
  if (layer != nullptr) {
    DrawCells(rect, tilemap, tilemap->m_x + layer->m_x, tilemap->m_y + layer->m_y, g_RenderState.depth);
  } else {
    DrawCells(rect, tilemap, x, y, depth);
  }
}

void Tile_Draw(int32_t tileset, uint32_t data, int32_t frame, float x, float y, float depth) {
  const TileSource source(Background_Data(tileset));
  if (!source.ok()) return;
  // There is no tilemap here, so the global mask alone applies.
  data &= g_LayerSystem.globalTilemapMask;
  if ((data & kTileIndexMask) == 0) return;
  const uint32_t image = source.ImageTile(data & kTileIndexMask, frame);
  if (image == 0) return;
  // Opened after the last test, so a tile that draws nothing leaves the depth alone. The quad
  // below reads the depth back while the scope is open.
  const DepthScope scope(depth);
  if (!source.fast()) {
    source.DrawPart(image, data, x, y);
    return;
  }
  auto* v = static_cast<TexturedVertex*>(
      Graphics_AllocVerts(PRIMITIVE_TRIANGLE_LIST, source.texture(), VERTEX_LAYOUT_TEXTURED, 6));
  source.WriteQuad(v, image, data, x, y, g_RenderState.depth);
}

// ------------------------------------------------------------- elements

void Layer_DrawBackground(const SDrawRect& rect, const CLayer* layer, const CLayerBackgroundElement* element) {
  const SLayerBackground* b = element->m_settings;
  if (b == nullptr || !b->visible) return;
  CSprite* sprite = Sprite_Data(b->sprite);
  const uint32_t colour = static_cast<uint32_t>(b->blend) & 0xFFFFFF;
  // A background without a sprite is a plain colour, spread over the whole target whatever the
  // rectangle or the layer's offset.
  if (sprite == nullptr) {
    FillTarget(colour, b->alpha);
    return;
  }
  float xscale = b->xscale, yscale = b->yscale;
  // Stretching replaces the element's own scales: a 256 wide sprite in a 1024 wide room gets
  // xscale 4. An empty sprite or a missing room keeps the stored scales.
  if (b->stretch && sprite->m_width > 0 && sprite->m_height > 0 && Run_CurrentRoom != nullptr) {
    xscale = static_cast<float>(Run_CurrentRoom->m_width) / static_cast<float>(sprite->m_width);
    yscale = static_cast<float>(Run_CurrentRoom->m_height) / static_cast<float>(sprite->m_height);
  }
  // Drawn from the image's corner: the origin is (0, 0) for the call.
  const int32_t ox = sprite->m_originX, oy = sprite->m_originY;
  // The origin belongs to the sprite and is shared by its other users, so it must be put back
  // after the call; do not add a return in between.
  sprite->m_originX = sprite->m_originY = 0;
  sprite->DrawTiled(static_cast<int32_t>(b->imageIndex), layer->m_x, layer->m_y, xscale, yscale, b->htiled, b->vtiled,
                    static_cast<float>(rect.left), static_cast<float>(rect.top),
                    static_cast<float>(rect.right - rect.left), static_cast<float>(rect.bottom - rect.top), colour,
                    b->alpha);
  sprite->m_originX = ox;
  sprite->m_originY = oy;
}

void Layer_DrawOldTiles(const SDrawRect& rect, const CLayer* layer, const CLayerTileListElement* element) {
  // Tiles sit in a chain of fixed-size blocks that may be partly filled; the loop stops at the
  // used count and never passes the array's end.
  for (const SLayerTileBlock* block = element->m_blocksFirst; block != nullptr; block = block->m_next) {
    for (int32_t i = 0; i < block->used && i < LAYER_TILE_BLOCK_SIZE; ++i) {
      const SLayerTile& t = block->tiles[i];
      if (!t.visible) continue;
      // The tile's background field is looked up as a sprite index.
      CSprite* sprite = Sprite_Data(t.background);
      if (sprite == nullptr) continue;
      const float x = t.x + layer->m_x, y = t.y + layer->m_y;
      if (!Touches(x, y, x + static_cast<float>(t.width) * t.xscale, y + static_cast<float>(t.height) * t.yscale, rect))
        continue;
      sprite->DrawPart(0, static_cast<float>(t.left), static_cast<float>(t.top), static_cast<float>(t.width),
                       static_cast<float>(t.height), x, y, t.xscale, t.yscale, t.blend, t.alpha);
    }
  }
}

// The rectangle goes unused: sprites are drawn without the visibility test that tiles get.
void Layer_DrawSprite(const SDrawRect&, const CLayer* layer, const CLayerSpriteElement* element) {
  CSprite* sprite = Sprite_Data(element->m_sprite);
  if (sprite == nullptr) return;
  sprite->DrawExt(static_cast<int32_t>(element->m_imageIndex), element->m_x + layer->m_x, element->m_y + layer->m_y,
                  element->m_xscale, element->m_yscale, element->m_angle, element->m_blend, element->m_alpha);
}

void Layer_DrawTile(const SDrawRect& rect, const CLayer* layer, const CLayerTileElement* element) {
  if (!element->m_visible) return;
  CSprite* sprite = Sprite_Data(element->m_sprite);
  if (sprite == nullptr) return;
  // The layer's offset is added before the test, so a scrolled layer is judged by where it
  // appears.
  const float x = element->m_x + layer->m_x, y = element->m_y + layer->m_y;
  if (!Touches(x, y, x + static_cast<float>(element->m_width) * element->m_xscale,
               y + static_cast<float>(element->m_height) * element->m_yscale, rect))
    return;
  sprite->DrawPart(0, static_cast<float>(element->m_left), static_cast<float>(element->m_top),
                   static_cast<float>(element->m_width), static_cast<float>(element->m_height), x, y, element->m_xscale,
                   element->m_yscale, element->m_blend, element->m_alpha);
}

// ---------------------------------------------------------------- layers

void Layer_RunScript(int32_t layerId, int32_t script, int32_t type, int32_t number) {
  // Script -1 means that none is assigned.
  if (script == -1) return;
  // The outer values are kept in locals, so a call made from within another event or layer script
  // hands them back unchanged.
  const int32_t layer = g_LayerScriptLayer, savedType = g_CurrentEventType, savedNumber = g_CurrentEventNumber;
  g_LayerScriptLayer = layerId;
  g_CurrentEventType = type;
  g_CurrentEventNumber = number;
  // Starts as undefined, so that Value_Free meets a valid value even if the script returns
  // nothing.
  SValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
  // A layer has no instance of its own, so the dummy stands in as both instance arguments.
  Script_Execute(script, Layer_DummyInstance, Layer_DummyInstance, 0, &result, nullptr);
  Value_Free(&result);
  g_LayerScriptLayer = layer;
  g_CurrentEventType = savedType;
  g_CurrentEventNumber = savedNumber;
}

void Layer_Draw(const SDrawRect* rectangle) {
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr || rectangle == nullptr) return;
  // A copy, so the rectangle stays the same for the whole pass whatever the scripts do to the
  // caller's.
  const SDrawRect rect = *rectangle;
  // Later layers paint over earlier ones, so the list's first layer ends up on top.
  for (CLayer* layer = room->m_layers.last; layer != nullptr; layer = layer->m_previous) {
    if (!layer->m_visible) continue;
    // Set before the begin script and the elements; Tilemap_Draw takes its depth from here.
    GPU_SetDepth(static_cast<float>(g_LayerSystem.forceDrawDepth ? g_LayerSystem.forcedDrawDepth : layer->m_depth));
    const bool shader = layer->m_shader != -1;
    // Set ahead of the begin script and reset after the end script, so both scripts run with the
    // layer's shader.
    if (shader) Shader_SetForLayer(layer->m_shader);
    Layer_RunScript(layer->m_id, layer->m_beginScript, kLayerEventDraw, 0);
    for (CLayerElement* element = layer->m_elementsFirst; element != nullptr;) {
      // Read before the element is drawn, because an instance's drawing can run code that changes
      // the list.
      CLayerElement* next = element->m_next;
      switch (element->m_kind) {
        case eLayerElementType_Background:
          Layer_DrawBackground(rect, layer, static_cast<CLayerBackgroundElement*>(element));
          break;
        case eLayerElementType_Instance: {
          CInstance* instance = static_cast<CLayerInstanceElement*>(element)->m_instance;
          if (instance != nullptr && instance->m_deactivated != 0)
            next = nullptr;
          else if (instance != nullptr)
            Room_DrawInstance(instance);
          break;
        }
        case eLayerElementType_TileList:
          Layer_DrawOldTiles(rect, layer, static_cast<CLayerTileListElement*>(element));
          break;
        case eLayerElementType_Sprite:
          Layer_DrawSprite(rect, layer, static_cast<CLayerSpriteElement*>(element));
          break;
        case eLayerElementType_Tilemap:
          // The zeros are placeholders; with a layer given they are not read.
          Tilemap_Draw(rect, layer, static_cast<CLayerTilemapElement*>(element), 0.0f, 0.0f, 0.0f);
          break;
        case eLayerElementType_ParticleSystem:
          ParticleSystem_DrawIfAuto(static_cast<CLayerParticleElement*>(element)->m_systemId);
          break;
        case eLayerElementType_Tile:
          Layer_DrawTile(rect, layer, static_cast<CLayerTileElement*>(element));
          break;
        default:
          break;
      }
      element = next;
    }
    Layer_RunScript(layer->m_id, layer->m_endScript, kLayerEventDraw, 0);
    if (shader) Shader_ResetForLayer();
  }
  // Draws what is still gathered, so the pass leaves nothing waiting for later states.
  Graphics_Flush();
}

void Tilemap_DrawAt(const CLayerTilemapElement* tilemap, float x, float y, float depth) {
  // The null layer is what makes Tilemap_Draw use the given position and depth; cells are limited
  // to the current view's rectangle.
  Tilemap_Draw(LayerDrawVisibleRect(), nullptr, tilemap, x, y, depth);
}
