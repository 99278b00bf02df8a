// Vector sprites (sprite type 1): triangulated shapes with solid, gradient
// and bitmap fills, a timeline of frames that place items with a matrix, a
// colour transform and a depth (clip layers through the stencil), and
// optional run-length collision masks.
//
// Shape data, all 32-bit little-endian words (u32/i32 or f32; 16-bit
// indices one per word, the low 16 bits kept); coordinates in twips (1/20
// pixel); colours as bytes red, green, blue, alpha (kept as ARGB):
//   header H: bit 31 set: JPEG-table length H & 0x7FFFFFFF and a version
//     word follow; else H is that length and the version is 4;
//   the JPEG tables, padded to 4 (put in front of every kind-0 bitmap);
//   u32 item count, items {u32 kind, u32 id, ...}: kind 1 shape {f32 x 4
//     bounds, u32 group count, groups}; kind 2 bitmap {u32 bitmap kind, u32
//     width, u32 height, then from version 8 an i32 texture-page index, else
//     u32 lengths A, B, C and A + B + C bytes padded to 4}; other kinds end
//     there;
//   timeline {u32 unused, u32 frame count, f32 x 4 bounds (min x, max x,
//     min y, max y), u32 mask count, u32 mask width, u32 mask height, frames
//     {u32 placement count, f32 x 4 bounds, placements of 25 words}};
//   masks {u32 length, run-length bytes padded to 4} (bit 7 the value, bits
//     0-6 plus 1 the run length).
// Group: u32 fill style count, u32 line style count, u32 subshape count,
// fill styles {u32 kind: 1 solid {colour}; 2 gradient {u32 kind (0 linear,
// 1 radial), from version 8 an i32 texture-page index, f32 x 6 matrix a, b,
// tx, c, d, ty, 3 unused words, u32 stop count, stops {u32 ratio, colour}};
// 3 bitmap {u32 fill mode, u32 bitmap item id, f32 x 6 matrix, 3 unused
// words}; others nothing more}, line styles (one colour each), subshapes
// {8 header words (10 from version 5, 12 from version 6), then the arrays}.
//
// Every count, index and run is checked against the data and the mask
// size while loading: broken data is refused with a message and leaves the
// sprite cleared.
#pragma once

#include <cstdint>

class CSprite;
class ChunkData;

enum : int32_t {
  SWF_ITEM_SHAPE = 1,
  SWF_ITEM_BITMAP = 2,
};
enum : int32_t {
  SWF_FILL_SOLID = 1,
  SWF_FILL_GRADIENT = 2,
  SWF_FILL_BITMAP = 3,
};

// The head of every item; an item of another kind is only this.
struct SWFItem {
  int32_t kind;
  int32_t id;
};

// Counts first as they are in the data; the arrays follow them in the data.
enum SWFSubShapeWord : int32_t {
  SWF_SUB_UNUSED = 0,
  SWF_SUB_FILL_STYLE = 1,
  SWF_SUB_LINE_STYLE = 2,
  SWF_SUB_FILL_VERTS = 3,
  SWF_SUB_EDGES = 4,
  SWF_SUB_FILL_TRIANGLES = 5,
  SWF_SUB_LINE_VERTS = 6,
  SWF_SUB_LINE_TRIANGLES = 7,
  SWF_SUB_FILL_AA_EDGES = 8,
  SWF_SUB_FILL_AA_VECTORS = 9,
  SWF_SUB_LINE_AA_EDGES = 10,
  SWF_SUB_LINE_AA_VECTORS = 11,
};

struct SWFSubShape {
  float* fillVertices;       // x, y pairs (twips)
  uint16_t* edges;           // pairs; kept, not drawn
  uint16_t* fillTriangles;   // triples of fill-vertex indices
  float* lineVertices;
  uint16_t* lineTriangles;
  uint16_t* fillAAEdges;     // pairs of fill-vertex indices
  float* fillAAVectors;      // one x, y pair per fill vertex
  uint16_t* lineAAEdges;
  float* lineAAVectors;
  int32_t words[12];         // SWFSubShapeWord
};

struct SWFFillStyle {
  int32_t kind;
};
struct SWFFillSolid {
  int32_t kind;  // 1
  uint32_t colour;
};
struct SWFGradientStop {
  uint32_t ratio;  // 0..255
  uint32_t colour;
};
struct SWFFillGradient {
  int32_t kind;  // 2
  int32_t gradientKind;  // 0 linear, 1 radial
  int32_t texturePageIndex;  // -1 none
  float matrix[16];
  int32_t stopCount;
  SWFGradientStop* stops;
  int32_t textureId;  // -1 until made
};
struct SWFFillBitmap {
  int32_t kind;  // 3
  int32_t fillMode;
  int32_t bitmapId;
  int32_t bitmapIndex;  // the first earlier item with that id, -1 none
  float matrix[16];
};

struct SWFShapeGroup {
  SWFSubShape* subshapes;
  SWFFillStyle** fillStyles;  // null for kinds without a fill
  uint32_t* lineColours;
  int32_t subshapeCount;
  int32_t fillStyleCount;
  int32_t lineStyleCount;
};

struct SWFShape {
  int32_t kind;  // 1
  int32_t id;
  SWFShapeGroup* groups;
  float bounds[4];
  int32_t groupCount;
};

struct SWFBitmap {
  int32_t kind;  // 2
  int32_t id;
  int32_t textureId;  // -1 none
  int32_t texturePageIndex;  // -1 none
  int32_t width;
  int32_t height;
};

struct SWFFramePlacement {
  int32_t drawFlag;
  int32_t itemIndex;
  int32_t depth;
  int32_t clipDepth;
  int32_t multiply[4];  // blue, green, red, alpha; 256 is 1
  int32_t add[4];
  int32_t aaAdd[4];     // 0, green, red, alpha of the add terms
  float bounds[4];      // pixels: min x, max x, min y, max y
  float matrix[16];
};

struct SWFFrame {
  SWFFramePlacement* placements;
  float bounds[4];  // pixels: min x, max x, min y, max y
  int32_t placementCount;
};

struct SWFTimeline {
  SWFFrame* frames;
  uint32_t unused;
  float bounds[4];  // pixels: min x, max x, min y, max y
  int32_t frameCount;
};

// The 4 x 4 matrix (row vectors) of the six words a, b, tx, c, d, ty.
void SWF_MatrixFromWords(float out[16], float a, float b, float tx, float c, float d, float ty);

// The ARGB colour of a gradient at a position (clamped to 0..255); 0 for a
// gradient without stops.
uint32_t Gradient_ColourAt(const SWFFillGradient* gradient, int32_t position);
// The gradient's texture (linear 256 x 1, radial 64 x 64); no texture for
// another kind.
void Gradient_MakeTexture(SWFFillGradient* gradient);

// The vector anti-aliasing switch and fringe width in pixels, set by the
// built-ins draw_enable_swf_aa and draw_set_swf_aa_level.
extern bool g_SwfAAEnabled;
extern float g_SwfAALevel;

// What the sprite module asks of this one for type 1 sprites: the shape
// data of a record at `at` read into the sprite (false for broken data,
// the fault recorded in `record`), and the timeline's bounds (left, top,
// right, bottom) of one frame, or of all frames for frame -1 (false
// without a timeline).
bool VectorSprite_LoadShapes(CSprite* sprite, ChunkData& record, uint64_t at);
bool VectorSprite_Bounds(const CSprite* sprite, int32_t frame, float out[4]);

// The clip stack of draw_shape holds this many records.
constexpr int32_t kShapeClipStackSize = 240;

// What RenderShape draws one shape with.
struct SWFRenderArgs {
  float matrix[16];           // shape space to the room
  float gradientMap[16];      // gradient square to 0..1
  float aaWidth;              // fringe width in shape units
  bool antialias;
  bool shaderTexture;         // a shader is set and the page texture is live
  uint32_t drawColour[4];     // blue, green, red, alpha
  uint32_t fringeColour[4];
  int32_t multiply[4];
  int32_t add[4];
  int32_t aaAdd[4];
  int32_t pageTexture;        // the first page entry's texture, -1 none
  float pageU, pageV;         // its page position over the texture size
};

// Draws one frame of a vector sprite (CSprite::DrawVector's work): the
// placements of the frame in order, clip layers through the stencil.
void VectorSprite_DrawFrame(CSprite* sprite, int32_t frame, float originX, float originY, float x, float y,
                            float xscale, float yscale, float angle, uint32_t colour, float alpha);
