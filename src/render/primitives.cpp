// The flat primitives and the draw colour.
#include "render/primitives.h"

#include <cmath>
#include <cstring>

#include "core/error_report.h"
#include "core/render_link.h"
#include "data/texture_pages.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/colour.h"
#include "render/textures.h"
#include "render/transforms.h"

// Everything here turns shape calls into vertices that are written straight into the render batch,
// and this state supplies their current colour and alpha. colour is kept ready to store in a
// vertex: device byte order, with the alpha byte on top. alpha holds that same byte again, 0..255,
// so a new colour can pick it up. Draw_SetColour and Draw_SetAlpha keep the two in step, and code
// that writes either field directly must do the same.
SDrawState g_DrawState;

namespace {

constexpr float kPrimitivesPi = 3.1415927f;  // the single-precision value
constexpr int32_t kMaxPrecision = 64;

struct SColourVertex {
  float x, y, z;
  uint32_t colour;
};
using STexVertex = SVertexTextured;
// These vertices are written directly into batch memory laid out as VERTEX_LAYOUT_COLOUR, so the
// struct must stay at three floats and one colour word with no padding.
static_assert(sizeof(SColourVertex) == 16);

// Unit-circle points shared by ellipses and rounded rectangles. Entries 0..precision are valid;
// the last one repeats the angle of entry 0 a full turn later, so loops can read entry i + 1 and
// outlines close without wrapping the index.
struct SCircleTables {
  int32_t precision = 0;
  float cosine[kMaxPrecision + 1] = {};
  float sine[kMaxPrecision + 1] = {};
  // Filled at construction, so circles have a valid table even before Draw_InitCirclePrecision
  // runs.
  SCircleTables() { Fill(24); }
  // p must lie in 1..kMaxPrecision, or the division or the array writes go wrong. RoundRectCore
  // further needs a multiple of 4, which Draw_SetCirclePrecision takes care of.
  void Fill(int32_t p) {
    precision = p;
    for (int32_t i = 0; i <= p; ++i) {
      const float angle = static_cast<float>(2.0 * i * static_cast<double>(kPrimitivesPi) / p);
      cosine[i] = std::cos(angle);
      sine[i] = std::sin(angle);
    }
  }
};
SCircleTables s_circle;

// The one primitive being collected between begin and end. There is a single instance, so a second
// begin discards the vertices gathered so far; primitives cannot be nested.
struct SUserPrimitive {
  int32_t kind = 0;
  int32_t count = 0;
  int32_t texture = -1;
  const STexturePageEntry* entry = nullptr;
  // Divisors for turning page pixels into texture coordinates; kept at 1 when the size is unknown,
  // so that the division in AddUserVertex never meets a zero.
  float pageWidth = 1.0f, pageHeight = 1.0f;
  STexVertex vertices[DRAW_USER_PRIMITIVE_VERTICES];
};
SUserPrimitive s_user;

// Read each time a vertex is stored, so a user vertex takes the depth in force when it was added,
// not the one at Draw_PrimitiveEnd.
float PrimitivesDepth() { return g_RenderState.depth; }

SDeviceTexture* White() { return Texture_GetDeviceTexture(g_Textures.whiteTexture); }

// Returns batch memory for exactly count vertices; the caller has to fill every one of them, since
// the batch takes them as part of its geometry.
SColourVertex* AllocColour(int32_t type, int32_t count) {
  return static_cast<SColourVertex*>(Graphics_AllocVerts(type, White(), VERTEX_LAYOUT_COLOUR, count));
}

STexVertex* AllocTextured(int32_t type, int32_t count) {
  return static_cast<STexVertex*>(Graphics_AllocVerts(type, White(), VERTEX_LAYOUT_TEXTURED, count));
}

void Put(SColourVertex* v, float x, float y, uint32_t colour) { *v = SColourVertex{x, y, PrimitivesDepth(), colour}; }

// u and v are not used by untextured drawing; they are written as 0.
void Put(STexVertex* v, float x, float y, uint32_t colour) { *v = STexVertex{x, y, PrimitivesDepth(), colour, 0.0f, 0.0f}; }

void Order(float* a, float* b) {
  if (*a > *b) {
    const float t = *a;
    *a = *b;
    *b = t;
  }
}

bool Whole(float v) { return std::floor(v) == v; }

uint32_t ByteOfAlpha(float alpha) { return Colour_AlphaToByte(alpha); }

// Engine colour with an alpha byte to a device colour.
uint32_t WithAlpha(uint32_t colour, uint32_t alpha) {
  // Swaps the outer colour bytes and ignores the top byte of the input: engine red 0x0000FF with
  // alpha 0x80 gives 0x80FF0000.
  return (alpha << 24) | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// Draws the ellipse inscribed in the box of the two corners. The centre is their mean and the
// radii are absolute values, so the corners may come in either order. Both colours must already be
// device colours.
void EllipseCore(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
  const float ox = DRAW_PRIMITIVE_OFFSET, oy = DRAW_PRIMITIVE_OFFSET;
  const float X1 = x1 + ox, X2 = x2 + ox, Y1 = y1 + oy, Y2 = y2 + oy;
  const float cx = (X1 + X2) / 2.0f, cy = (Y1 + Y2) / 2.0f;
  const float rx = std::fabs((X1 - X2) / 2.0f), ry = std::fabs((Y1 - Y2) / 2.0f);
  const int32_t p = s_circle.precision;
  const float* c = s_circle.cosine;
  const float* s = s_circle.sine;
  if (outline) {
    // One vertex more than there are segments: 25 points for precision 24, the last falling back
    // on the first.
    SColourVertex* v = AllocColour(gfx::PRIMITIVE_LINE_STRIP, p + 1);
    for (int32_t i = 0; i <= p; ++i) Put(v + i, c[i] * rx + cx, s[i] * ry + cy, edge);
    return;
  }
  // Separate triangles from the centre to each pair of neighbouring edge points, 72 vertices for
  // precision 24. At i = p - 1 the index i + 1 reads the table's closing entry.
  SColourVertex* v = AllocColour(gfx::PRIMITIVE_TRIANGLE_LIST, 3 * p);
  for (int32_t i = 0; i < p; ++i) {
    Put(v++, cx, cy, centre);
    Put(v++, c[i] * rx + cx, s[i] * ry + cy, edge);
    Put(v++, c[i + 1] * rx + cx, s[i + 1] * ry + cy, edge);
  }
}

// Builds the outline from four quarter arcs; the straight sides are simply the jumps from the end
// of one arc to the start of the next. Colours are device colours.
void RoundRectCore(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, uint32_t centre,
                   uint32_t edge, bool outline) {
  const float ox = DRAW_PRIMITIVE_OFFSET, oy = DRAW_PRIMITIVE_OFFSET;
  const float X1 = x1 + ox, X2 = x2 + ox, Y1 = y1 + oy, Y2 = y2 + oy;
  const float w = std::fabs(X2 - X1), h = std::fabs(Y2 - Y1);
  const float cx = (X1 + X2) / 2.0f, cy = (Y1 + Y2) / 2.0f;
  // A corner wider than the rectangle is cut to its full width, which keeps dx from going negative
  // and the arcs from crossing. Width 100 with corner 20 gives rx 10 and dx 40; width 10 with
  // corner 20 gives rx 5 and dx 0.
  if (cornerWidth > w) cornerWidth = w;
  if (cornerHeight > h) cornerHeight = h;
  const float rx = cornerWidth / 2.0f, ry = cornerHeight / 2.0f;
  const float dx = w / 2.0f - rx, dy = h / 2.0f - ry;
  const int32_t p = s_circle.precision;
  const int32_t q = p / 4;
  // The count is 1 centre, 4 arcs of q + 1 points and 1 closing vertex. With p = 24 and q = 6 that
  // is 1 + 28 + 1 = 30, equal to p + 6 only because p is a multiple of 4.
  STexVertex* v = AllocTextured(outline ? gfx::PRIMITIVE_LINE_STRIP : gfx::PRIMITIVE_TRIANGLE_FAN, p + 6);
  Put(v, cx, cy, centre);
  int32_t n = 1;
  // Each arc covers a quarter of the table, and sx and sy move its centre towards the matching
  // corner. Neighbouring arcs both include their shared angle, as it lands on a different point in
  // each.
  const struct {
    int32_t from, to;
    float sx, sy;
  } arcs[4] = {{0, q, 1, 1}, {q, p / 2, -1, 1}, {p / 2, 3 * q, -1, -1}, {3 * q, p, 1, -1}};
  for (const auto& arc : arcs) {
    const float px = cx + arc.sx * dx, py = cy + arc.sy * dy;
    for (int32_t i = arc.from; i <= arc.to; ++i) {
      Put(v + n++, s_circle.cosine[i] * rx + px, s_circle.sine[i] * ry + py, edge);
    }
  }
  // Repeats the first edge point to close the shape. In an outline the centre vertex is then
  // overwritten too, or the strip would begin with a line from the middle to the edge.
  v[n] = v[1];
  if (outline) v[0] = v[1];
}

// Colours belong to positions after ordering, not to the arguments: top left, top right, bottom
// right, bottom left. Swapped corners therefore do not carry their colours along.
void RectangleColourCore(float x1, float y1, float x2, float y2, const uint32_t colours[4], bool outline) {
  float X2 = x2 + DRAW_PRIMITIVE_OFFSET, Y2 = y2 + DRAW_PRIMITIVE_OFFSET;
  Order(&x1, &X2);
  Order(&y1, &Y2);
  // Only a far edge that falls exactly on a whole number is nudged: 10 becomes 10.01, while 10.5
  // stays.
  if (Whole(X2)) X2 += 0.01f;
  if (Whole(Y2)) Y2 += 0.01f;
  // Five vertices serve both modes. The repeated first corner closes the line strip, and in the
  // fan it only adds a triangle with no area.
  STexVertex* v = AllocTextured(outline ? gfx::PRIMITIVE_LINE_STRIP : gfx::PRIMITIVE_TRIANGLE_FAN, 5);
  Put(v + 0, x1, y1, colours[0]);
  Put(v + 1, X2, y1, colours[1]);
  Put(v + 2, X2, Y2, colours[2]);
  Put(v + 3, x1, Y2, colours[3]);
  Put(v + 4, x1, y1, colours[0]);
}

// A page-entry reference of the game data's page table, or null.
const STexturePageEntry* PageEntryOf(int64_t reference) {
  // The number is compared with the addresses of the table's entries and is never dereferenced
  // itself, so an arbitrary value just finds no match. The search is linear in the size of the
  // page table.
  const int32_t count = TPAG_Count();
  for (int32_t i = 0; i < count; ++i) {
    const STexturePageEntry* entry = TPAG_Entry(i);
    if (entry != nullptr && reinterpret_cast<intptr_t>(entry) == reference) return entry;
  }
  return nullptr;
}

void AddUserVertex(float x, float y, float u, float v, uint32_t colour) {
  SUserPrimitive& p = s_user;
  // Vertices past the capacity are dropped silently; the primitive is later drawn with those that
  // fitted.
  if (p.count >= DRAW_USER_PRIMITIVE_VERTICES) return;
  // With a page entry, u and v run 0..1 over the entry's own rectangle and are mapped to the whole
  // page. An entry at x 64 with target width 32 on a page 256 wide turns u = 0.5 into (64 + 16) /
  // 256 = 0.3125. Without an entry they pass through unchanged.
  if (p.entry != nullptr) {
    u = (static_cast<float>(p.entry->x) + static_cast<float>(p.entry->targetWidth) * u) / p.pageWidth;
    v = (static_cast<float>(p.entry->y) + static_cast<float>(p.entry->targetHeight) * v) / p.pageHeight;
  }
  p.vertices[p.count++] = STexVertex{x, y, PrimitivesDepth(), colour, u, v};
}

}  // namespace

// ---------------------------------------------------------------- colour

uint32_t Draw_MakeColour(uint8_t red, uint8_t green, uint8_t blue) {
  // Engine order: red in the lowest byte, blue in the third, the top byte 0.
  return uint32_t{red} + uint32_t{green} * 256u + uint32_t{blue} * 65536u;
}

void Draw_SetColour(uint32_t colour) {
  // Any alpha in the top byte of the argument is ignored; the current draw alpha is used.
  g_DrawState.colour = WithAlpha(colour, static_cast<uint32_t>(g_DrawState.alpha));
}

void Draw_SetAlpha(float alpha) {
  g_DrawState.alpha = static_cast<int32_t>(ByteOfAlpha(alpha));
  // Rewrites the alpha byte in the stored colour as well, because several shapes use that word
  // directly.
  g_DrawState.colour = (g_DrawState.colour & 0xFFFFFF) | (static_cast<uint32_t>(g_DrawState.alpha) << 24);
}

uint32_t Draw_GetColour() {
  const uint32_t c = g_DrawState.colour;
  // Converts back to engine order but leaves the alpha in the top byte, so callers that want a
  // plain colour mask it with 0xFFFFFF.
  return (c & 0xFF000000) | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// The alpha was stored as a byte, so the result is a multiple of 1/255 and may differ slightly
// from the value set.
float Draw_GetAlpha() { return static_cast<float>(g_DrawState.alpha) / 255.0f; }

uint32_t Draw_DeviceColour(uint32_t colour) { return WithAlpha(colour, static_cast<uint32_t>(g_DrawState.alpha)); }

void Draw_ResetState() { g_DrawState = SDrawState{}; }

void Draw_Clear(uint32_t colour) {
  // Shapes already batched must be drawn before the clear; otherwise they would appear on top of
  // the cleared surface.
  Graphics_Flush();
  Graphics_Clear(colour, 1.0f, 0, 7);
}

void Draw_ClearAlpha(uint32_t colour, float alpha) { Draw_Clear((colour & 0xFFFFFF) | (ByteOfAlpha(alpha) << 24)); }

// ---------------------------------------------------------- points, lines

void Draw_Point(float x, float y) { Draw_PointColour(x, y, Draw_GetColour() & 0xFFFFFF); }

void Draw_PointColour(float x, float y, uint32_t colour) {
  SColourVertex* v = AllocColour(gfx::PRIMITIVE_POINT_LIST, 1);
  Put(v, x + DRAW_PRIMITIVE_OFFSET, y + DRAW_PRIMITIVE_OFFSET, Draw_DeviceColour(colour));
}

void Draw_Line(float x1, float y1, float x2, float y2) {
  const uint32_t c = Draw_GetColour() & 0xFFFFFF;
  Draw_LineColour(x1, y1, x2, y2, c, c);
}

void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2) {
  SColourVertex* v = AllocColour(gfx::PRIMITIVE_LINE_LIST, 2);
  const float o = DRAW_PRIMITIVE_OFFSET;
  Put(v + 0, x1 + o, y1 + o, Draw_DeviceColour(colour1));
  Put(v + 1, x2 + o, y2 + o, Draw_DeviceColour(colour2));
}

void Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
  const uint32_t c = Draw_GetColour() & 0xFFFFFF;
  Draw_LineWidthColour(x1, y1, x2, y2, width, c, c);
}

void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2) {
  // A line of length 0 has no direction: nothing is drawn (the corners
  // would not be finite).
  const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  if (length == 0.0f) return;
  const float o = DRAW_PRIMITIVE_OFFSET;
  const float X1 = x1 + o, Y1 = y1 + o, X2 = x2 + o, Y2 = y2 + o;
  // (a, b) is the line's direction scaled to half the width, and (-b, a) is its perpendicular. For
  // (0,0) to (10,0) with width 4, a is 2 and b is 0, so the corners lie 2 above and 2 below the
  // line, before the offset.
  const float h = width * 0.5f;
  const float a = (X2 - X1) * h / length, b = (Y2 - Y1) * h / length;
  const uint32_t c1 = Draw_DeviceColour(colour1), c2 = Draw_DeviceColour(colour2);
  SColourVertex* v = AllocColour(gfx::PRIMITIVE_TRIANGLE_FAN, 4);
  Put(v + 0, X1 - b, Y1 + a, c1);
  Put(v + 1, X2 - b, Y2 + a, c2);
  Put(v + 2, X2 + b, Y2 - a, c2);
  Put(v + 3, X1 + b, Y1 - a, c1);
}

// ------------------------------------------------- triangles, rectangles

void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
  const uint32_t c = Draw_GetColour() & 0xFFFFFF;
  Draw_TriangleColour(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1, uint32_t colour2,
                         uint32_t colour3, bool outline) {
  const float o = DRAW_PRIMITIVE_OFFSET;
  STexVertex* v = AllocTextured(outline ? gfx::PRIMITIVE_LINE_STRIP : gfx::PRIMITIVE_TRIANGLE_LIST, outline ? 4 : 3);
  Put(v + 0, x1 + o, y1 + o, Draw_DeviceColour(colour1));
  Put(v + 1, x2 + o, y2 + o, Draw_DeviceColour(colour2));
  Put(v + 2, x3 + o, y3 + o, Draw_DeviceColour(colour3));
  // An outline needs a fourth vertex equal to the first, or the third side would be missing.
  if (outline) v[3] = v[0];
}

void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
  Order(&x1, &x2);
  Order(&y1, &y2);
  // Already a device colour with alpha, so it goes into the vertices without conversion.
  const uint32_t c = g_DrawState.colour;
  const float o = DRAW_PRIMITIVE_OFFSET;
  if (!outline) {
    // The filled form moves only the right and bottom edges by the offset; the outline below moves
    // all four.
    const float X2 = x2 + o, Y2 = y2 + o;
    STexVertex* v = AllocTextured(gfx::PRIMITIVE_TRIANGLE_LIST, 6);
    Put(v + 0, x1, y1, c);
    Put(v + 1, X2, y1, c);
    Put(v + 2, X2, Y2, c);
    Put(v + 3, X2, Y2, c);
    Put(v + 4, x1, Y2, c);
    Put(v + 5, x1, y1, c);
    return;
  }
  const float X1 = x1 + o, Y1 = y1 + o, X2 = x2 + o, Y2 = y2 + o;
  const auto corners = [&](STexVertex* v) {
    Put(v + 0, X1, Y1, c);
    Put(v + 1, X2, Y1, c);
    Put(v + 2, X2, Y2, c);
    Put(v + 3, X1, Y2, c);
  };
  STexVertex* strip = AllocTextured(gfx::PRIMITIVE_LINE_STRIP, 5);
  corners(strip);
  strip[4] = strip[0];
  // The corner pixels, which the strip's ends may leave out.
  corners(AllocTextured(gfx::PRIMITIVE_POINT_LIST, 4));
}

void Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                          uint32_t colour4, bool outline) {
  const uint32_t colours[4] = {Draw_DeviceColour(colour1), Draw_DeviceColour(colour2), Draw_DeviceColour(colour3),
                               Draw_DeviceColour(colour4)};
  RectangleColourCore(x1, y1, x2, y2, colours, outline);
}

// ---------------------------------------------------------------- circles

void Draw_SetCirclePrecision(int32_t precision) {
  int32_t p = precision < 4 ? 4 : precision > kMaxPrecision ? kMaxPrecision : precision;
  // Rounded down to a multiple of 4 for the quarter arcs of rounded rectangles: 30 becomes 28, 3
  // becomes 4 and 100 becomes 64.
  p = p / 4 * 4;
  s_circle.Fill(p);
}

int32_t Draw_GetCirclePrecision() { return s_circle.precision; }

void Draw_InitCirclePrecision() { Draw_SetCirclePrecision(24); }

void Draw_Circle(float x, float y, float r, bool outline) {
  EllipseCore(x - r, y - r, x + r, y + r, g_DrawState.colour, g_DrawState.colour, outline);
}

void Draw_CircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline) {
  EllipseCore(x - r, y - r, x + r, y + r, Draw_DeviceColour(centre), Draw_DeviceColour(edge), outline);
}

void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
  EllipseCore(x1, y1, x2, y2, g_DrawState.colour, g_DrawState.colour, outline);
}

void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
  EllipseCore(x1, y1, x2, y2, Draw_DeviceColour(centre), Draw_DeviceColour(edge), outline);
}

void Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, bool outline) {
  const uint32_t c = Draw_GetColour() & 0xFFFFFF;
  Draw_RoundRectColour(x1, y1, x2, y2, cornerWidth, cornerHeight, c, c, outline);
}

void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                          uint32_t centre, uint32_t edge, bool outline) {
  // RoundRectCore takes its corners as given, so ordering and the nudge of whole far edges happen
  // here, before it adds the offset.
  Order(&x1, &x2);
  Order(&y1, &y2);
  if (Whole(x2)) x2 += 0.01f;
  if (Whole(y2)) y2 += 0.01f;
  RoundRectCore(x1, y1, x2, y2, cornerWidth, cornerHeight, Draw_DeviceColour(centre), Draw_DeviceColour(edge), outline);
}

// ------------------------------------------------------ composite shapes

void Draw_Arrow(float x1, float y1, float x2, float y2, float headSize) {
  const float dx = x2 - x1, dy = y2 - y1;
  const float length = std::sqrt(dx * dx + dy * dy);
  // Stops before the divisions below, which have no direction to work with when both ends
  // coincide.
  if (length == 0.0f) return;
  // The head is never longer than the line. (a, b) points along the line with the head's length,
  // and the base extends a third of that to each side: (0,0) to (30,0) with head 12 puts the base
  // corners at (18,4) and (18,-4), before the offset.
  const float s = headSize > length ? length : headSize;
  const float a = s * dx / length, b = s * dy / length;
  const float o = DRAW_PRIMITIVE_OFFSET;
  const uint32_t c = g_DrawState.colour;
  SColourVertex* line = AllocColour(gfx::PRIMITIVE_LINE_LIST, 2);
  Put(line + 0, x1 + o, y1 + o, c);
  Put(line + 1, x2 + o, y2 + o, c);
  STexVertex* head = AllocTextured(gfx::PRIMITIVE_TRIANGLE_LIST, 3);
  Put(head + 0, x2 - a - b / 3.0f + o, y2 - b + a / 3.0f + o, c);
  Put(head + 1, x2 + o, y2 + o, c);
  Put(head + 2, x2 - a + b / 3.0f + o, y2 - b - a / 3.0f + o, c);
}

void Draw_Button(float x1, float y1, float x2, float y2, int32_t up) {
  // Two triangles split the box along a diagonal, one tone for the upper left and one for the
  // lower right; any value of up other than 1 exchanges them. The face, inset by 2, is painted
  // last in the current draw colour and leaves the tones visible as a rim.
  const uint32_t light = up == 1 ? 0xFFFFFFu : 0x808080u;
  const uint32_t dark = up == 1 ? 0x808080u : 0xFFFFFFu;
  Draw_TriangleColour(x1, y1, x2, y1, x1, y2, light, light, light, false);
  Draw_TriangleColour(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
  Draw_Rectangle(x1 + 2.0f, y1 + 2.0f, x2 - 2.0f, y2 - 2.0f, false);
}

void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                    uint32_t midColour, uint32_t maxColour, int32_t direction, bool showBack, bool showBorder) {
  if (showBack) {
    Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, false);
    if (showBorder) Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
  }
  if (amount < 0.0f) amount = 0.0f;
  if (amount > 100.0f) amount = 100.0f;
  // An empty bar still shows its background, which has been drawn by now, but no fill or fill
  // border.
  if (amount == 0.0f) return;
  const float f = amount / 100.0f;
  float left = x1, top = y1, right = x2, bottom = y2;
  // The direction picks the fixed edge: 1 right, 2 top, 3 bottom, anything else left. For a bar
  // from x 0 to 200 at amount 25, direction 1 fills 150..200 and the default fills 0..50.
  switch (direction) {
    case 1:
      left = x2 - (x2 - x1) * f;
      break;
    case 2:
      bottom = y1 + (y2 - y1) * f;
      break;
    case 3:
      top = y2 - (y2 - y1) * f;
      break;
    default:
      right = x1 + (x2 - x1) * f;
      break;
  }
  // Two ramps that meet at 50, where the colour is midColour: 25 lies halfway between minColour
  // and midColour, 75 halfway between midColour and maxColour.
  const uint32_t colour = amount > 50.0f ? Colour_Merge(midColour, maxColour, (amount - 50.0f) / 50.0f)
                                         : Colour_Merge(minColour, midColour, amount / 50.0f);
  Draw_RectangleColour(left, top, right, bottom, colour, colour, colour, colour, false);
  if (showBorder) Draw_RectangleColour(left, top, right, bottom, 0, 0, 0, 0, true);
}

// -------------------------------------------------------- user primitive

void Draw_PrimitiveBegin(int32_t kind, int64_t texture) {
  // Small numbers are texture ids and -1 means no texture; anything above DRAW_TEXTURE_ID_LIMIT
  // can only be a page-entry reference.
  if (texture == -1 ||
      (texture >= 0 && texture <= DRAW_TEXTURE_ID_LIMIT && Texture_Exists(static_cast<int32_t>(texture)))) {
    Draw_PrimitiveBeginEntry(kind, nullptr);
    // Must follow the begin call, which resets the texture to -1. The entry stays null, so u and v
    // address the whole texture.
    s_user.texture = static_cast<int32_t>(texture);
    return;
  }
  const STexturePageEntry* entry = texture > DRAW_TEXTURE_ID_LIMIT ? PageEntryOf(texture) : nullptr;
  if (entry == nullptr) {
    // The primitive is started untextured before the error is raised, so vertices added afterwards
    // do not join those of an earlier primitive.
    Draw_PrimitiveBeginEntry(kind, nullptr);
    Runtime_Error("Illegal texture supplied.");
    return;
  }
  Draw_PrimitiveBeginEntry(kind, entry);
}

void Draw_PrimitiveBeginEntry(int32_t kind, const STexturePageEntry* entry) {
  SUserPrimitive& p = s_user;
  p.count = 0;
  p.kind = kind;
  p.texture = -1;
  p.entry = nullptr;
  p.pageWidth = p.pageHeight = 1.0f;
  if (entry == nullptr) return;
  p.entry = entry;
  p.texture = entry->texture;
  int32_t w = 0, h = 0;
  if (const STextureSlot* slot = Texture_GetSlot(entry->texture)) {
    // The size of the device texture is preferred; the slot's own size stands in while there is
    // none.
    w = slot->texture != nullptr ? slot->texture->width : slot->width;
    h = slot->texture != nullptr ? slot->texture->height : slot->height;
  }
  p.pageWidth = w > 0 ? static_cast<float>(w) : 1.0f;
  p.pageHeight = h > 0 ? static_cast<float>(h) : 1.0f;
}

void Draw_Vertex(float x, float y) { AddUserVertex(x, y, 0.0f, 0.0f, g_DrawState.colour); }

void Draw_VertexColour(float x, float y, uint32_t colour, float alpha) {
  // The given alpha replaces the draw alpha for this vertex instead of multiplying it.
  AddUserVertex(x, y, 0.0f, 0.0f, WithAlpha(colour, ByteOfAlpha(alpha)));
}

void Draw_VertexTexture(float x, float y, float u, float v) { AddUserVertex(x, y, u, v, g_DrawState.colour); }

void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha) {
  AddUserVertex(x, y, u, v, WithAlpha(colour, ByteOfAlpha(alpha)));
}

// Sends the collected vertices to the batch in one piece. The count is not reset, so
// Draw_PrimitiveVertexCount still reports it afterwards and a second call without a new begin
// draws the same vertices again.
void Draw_PrimitiveEnd() {
  const SUserPrimitive& p = s_user;
  const int32_t n = p.count;
  int32_t primitives = 0;
  switch (p.kind) {
    case gfx::PRIMITIVE_POINT_LIST:
      primitives = n;
      break;
    case gfx::PRIMITIVE_LINE_LIST:
      primitives = n / 2;
      break;
    case gfx::PRIMITIVE_LINE_STRIP:
      primitives = n - 1;
      break;
    case gfx::PRIMITIVE_TRIANGLE_LIST:
      primitives = n / 3;
      break;
    case gfx::PRIMITIVE_TRIANGLE_STRIP:
    case gfx::PRIMITIVE_TRIANGLE_FAN:
      primitives = n - 2;
      break;
    default:
      return;
  }
  // Strips and fans with too few vertices give 0 or a negative number here, for example -2 for an
  // empty fan, and draw nothing. A triangle list of 7 vertices gives 2 primitives, so 6 vertices
  // are sent.
  if (primitives <= 0) return;
  // Only the vertices of whole primitives go to the batch: a stray vertex
  // would shift every later primitive of a list batch.
  const int32_t send = static_cast<int32_t>(gfx::VerticesOfPrimitives(p.kind, static_cast<uint32_t>(primitives)));
  SDeviceTexture* texture = Texture_GetDeviceTexture(p.texture);
  auto* v = static_cast<STexVertex*>(Graphics_AllocVerts(p.kind, texture, VERTEX_LAYOUT_TEXTURED, send));
  if (v != nullptr) std::memcpy(v, p.vertices, sizeof(STexVertex) * static_cast<size_t>(send));
}

int32_t Draw_PrimitiveVertexCount() { return s_user.count; }
