// The shape, primitive and clear rows of the "Graphic.." family: points,
// lines, rectangles, rounded rectangles, triangles, circles, ellipses,
// arrows, buttons, health bars and paths in the draw colour or their own
// colours; the user primitive built vertex by vertex; clearing the target;
// and reading a pixel of the screen back.
//
// The shapes themselves are the renderer's (render/primitives.h); these rows
// fix the argument lists and the defaults. Coordinates, sizes, widths,
// alphas and the amount are read as floats, colours, kinds, directions and
// indices as 32-bit integers, outline and flag arguments as booleans (a
// number above 0.5), except the outline of draw_roundrect_ext, which
// outlines for any number above 0.
#include "core/builtin.h"
#include "builtins/graphic_functions.h"
#include "core/error_report.h"
#include "data/path.h"
#include "render/colour.h"
#include "render/primitives.h"
#include "render/readback.h"
#include "render/texture_handles.h"
#include "render/textures.h"
#include "render/window_views.h"
#include "run/runner.h"

namespace {

// The corner radii of the rounded rectangles without their own.
constexpr float kRoundRectRadius = 10.0f;

void Report(const char* text) {
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime(text, false);
}

// ---- points and lines

void F_DrawPoint(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_Point(a.Float(0), a.Float(1));
}

void F_DrawPointColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_PointColour(a.Float(0), a.Float(1), a.Bits32(2));
}

void F_DrawLine(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_Line(a.Float(0), a.Float(1), a.Float(2), a.Float(3));
}

void F_DrawLineWidth(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_LineWidth(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4));
}

void F_DrawLineColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_LineColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Bits32(4), a.Bits32(5));
}

void F_DrawLineWidthColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_LineWidthColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Bits32(5), a.Bits32(6));
}

// ---- rectangles and triangles

void F_DrawRectangle(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_Rectangle(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Bool(4));
}

void F_DrawRectangleColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_RectangleColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Bits32(4), a.Bits32(5), a.Bits32(6),
                       a.Bits32(7), a.Bool(8));
}

void F_DrawRoundRect(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_RoundRect(a.Float(0), a.Float(1), a.Float(2), a.Float(3), kRoundRectRadius, kRoundRectRadius, a.Bool(4));
}

void F_DrawRoundRectExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_RoundRect(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6) > 0.0f);
}

void F_DrawRoundRectColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_RoundRectColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), kRoundRectRadius, kRoundRectRadius,
                       a.Bits32(4), a.Bits32(5), a.Bool(6));
}

void F_DrawRoundRectColourExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_RoundRectColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Bits32(6),
                       a.Bits32(7), a.Bool(8));
}

void F_DrawTriangle(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_Triangle(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Bool(6));
}

void F_DrawTriangleColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_TriangleColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Bits32(6),
                      a.Bits32(7), a.Bits32(8), a.Bool(9));
}

// ---- circles and ellipses (at the circle precision)

void F_DrawCircle(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_Circle(a.Float(0), a.Float(1), a.Float(2), a.Bool(3));
}

void F_DrawCircleColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_CircleColour(a.Float(0), a.Float(1), a.Float(2), a.Bits32(3), a.Bits32(4), a.Bool(5));
}

void F_DrawEllipse(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_Ellipse(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Bool(4));
}

void F_DrawEllipseColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_EllipseColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Bits32(4), a.Bits32(5), a.Bool(6));
}

void F_DrawSetCirclePrecision(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Draw_SetCirclePrecision(BuiltinArgs(argc, args).Int32(0));
}

// ---- composite shapes

void F_DrawArrow(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_Arrow(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4));
}

void F_DrawButton(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_Button(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Bool(4) ? 1 : 0);
}

// The renderer takes the colour at 50 too: the even merge of the colours at
// 0 and 100.
void F_DrawHealthbar(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const uint32_t minColour = a.Bits32(6), maxColour = a.Bits32(7);
  Draw_Healthbar(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Bits32(5), minColour,
                 Colour_Merge(minColour, maxColour, 0.5f), maxColour, a.Int32(8), a.Bool(9), a.Bool(10));
}

// An absolute drawing is at the path's own coordinates; otherwise the path
// starts at (x, y).
void F_DrawPath(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const CPath* path = Path_Data(a.Int32(0));
  if (path == nullptr) return Report("Trying to drawn non-existing path.");
  if (a.Bool(3)) {
    path->Draw(0.0f, 0.0f, true);
  } else {
    path->Draw(a.Float(1), a.Float(2), false);
  }
}

// ---- the user primitive

void F_DrawPrimitiveBegin(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Draw_PrimitiveBeginEntry(BuiltinArgs(argc, args).Int32(0), nullptr);
}

// -1 is no texture, a texture id must name a loaded texture, and anything
// else must be an existing texture-page entry, whose page the vertices'
// u and v are mapped into; other handles are the fatal "Illegal texture
// supplied." (the primitive then has no texture).
void F_DrawPrimitiveBeginTexture(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t kind = a.Int32(0);
  const STextureHandle handle = Texture_ResolveHandle(a.PtrOrReal(1));
  switch (handle.kind) {
    case STextureHandle::None:
      return Draw_PrimitiveBeginEntry(kind, nullptr);
    case STextureHandle::PageEntry:
      return Draw_PrimitiveBeginEntry(kind, handle.entry);
    case STextureHandle::Texture:
      // The renderer refuses a texture id that is not loaded itself.
      return Draw_PrimitiveBegin(kind, handle.texture);
    case STextureHandle::Invalid:
      break;
  }
  Draw_PrimitiveBeginEntry(kind, nullptr);
  Runtime_Error("Illegal texture supplied.");
}

void F_DrawPrimitiveEnd(SValue*, CInstance*, CInstance*, int, SValue*) { Draw_PrimitiveEnd(); }

void F_DrawVertex(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_Vertex(a.Float(0), a.Float(1));
}

void F_DrawVertexColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_VertexColour(a.Float(0), a.Float(1), a.Bits32(2), a.Float(3));
}

void F_DrawVertexTexture(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_VertexTexture(a.Float(0), a.Float(1), a.Float(2), a.Float(3));
}

void F_DrawVertexTextureColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_VertexTextureColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Bits32(4), a.Float(5));
}

// ---- clearing and reading back

// Colour, depth 1 and stencil 0 of the current target, opaque.
void F_DrawClear(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Draw_Clear((BuiltinArgs(argc, args).Bits32(0) & 0xFFFFFF) | 0xFF000000u);
}

void F_DrawClearAlpha(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Draw_ClearAlpha(a.Bits32(0), a.Float(1));
}

// The pixel of the screen that (x, y) of the current view shows, as an
// engine colour with the alpha byte on top.
uint32_t PixelThroughView(const BuiltinArgs& a) {
  int32_t px = 0, py = 0;
  Window_ViewToWindow(g_GameDefaults.currentView, a.Float(0), a.Float(1), &px, &py);
  return Graphics_GetPixel(px, py);
}

void F_DrawGetpixel(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, PixelThroughView(BuiltinArgs(argc, args)) & 0xFFFFFF);
}

void F_DrawGetpixelExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, PixelThroughView(BuiltinArgs(argc, args)));
}

constexpr SBuiltinRow kShapeRows[] = {
    {"draw_point", &F_DrawPoint, 2, 0},
    {"draw_point_colour", &F_DrawPointColour, 3, 0},
    {"draw_point_color", &F_DrawPointColour, 3, 0},
    {"draw_line", &F_DrawLine, 4, 0},
    {"draw_line_width", &F_DrawLineWidth, 5, 0},
    {"draw_line_colour", &F_DrawLineColour, 6, 0},
    {"draw_line_color", &F_DrawLineColour, 6, 0},
    {"draw_line_width_colour", &F_DrawLineWidthColour, 7, 0},
    {"draw_line_width_color", &F_DrawLineWidthColour, 7, 0},
    {"draw_rectangle", &F_DrawRectangle, 5, 0},
    {"draw_rectangle_colour", &F_DrawRectangleColour, 9, 0},
    {"draw_rectangle_color", &F_DrawRectangleColour, 9, 0},
    {"draw_roundrect", &F_DrawRoundRect, 5, 0},
    {"draw_roundrect_ext", &F_DrawRoundRectExt, 7, 0},
    {"draw_roundrect_colour", &F_DrawRoundRectColour, 7, 0},
    {"draw_roundrect_color", &F_DrawRoundRectColour, 7, 0},
    {"draw_roundrect_colour_ext", &F_DrawRoundRectColourExt, 9, 0},
    {"draw_roundrect_color_ext", &F_DrawRoundRectColourExt, 9, 0},
    {"draw_triangle", &F_DrawTriangle, 7, 0},
    {"draw_triangle_colour", &F_DrawTriangleColour, 10, 0},
    {"draw_triangle_color", &F_DrawTriangleColour, 10, 0},
    {"draw_circle", &F_DrawCircle, 4, 0},
    {"draw_circle_colour", &F_DrawCircleColour, 6, 0},
    {"draw_circle_color", &F_DrawCircleColour, 6, 0},
    {"draw_ellipse", &F_DrawEllipse, 5, 0},
    {"draw_ellipse_colour", &F_DrawEllipseColour, 7, 0},
    {"draw_ellipse_color", &F_DrawEllipseColour, 7, 0},
    {"draw_arrow", &F_DrawArrow, 5, 0},
    {"draw_button", &F_DrawButton, 5, 0},
    {"draw_healthbar", &F_DrawHealthbar, 11, 0},
    {"draw_path", &F_DrawPath, 4, 0},
    {"draw_set_circle_precision", &F_DrawSetCirclePrecision, 1, 0},
    {"draw_primitive_begin", &F_DrawPrimitiveBegin, 1, 0},
    {"draw_primitive_begin_texture", &F_DrawPrimitiveBeginTexture, 2, 0},
    {"draw_primitive_end", &F_DrawPrimitiveEnd, 0, 0},
    {"draw_vertex", &F_DrawVertex, 2, 0},
    {"draw_vertex_colour", &F_DrawVertexColour, 4, 0},
    {"draw_vertex_color", &F_DrawVertexColour, 4, 0},
    {"draw_vertex_texture", &F_DrawVertexTexture, 4, 0},
    {"draw_vertex_texture_colour", &F_DrawVertexTextureColour, 6, 0},
    {"draw_vertex_texture_color", &F_DrawVertexTextureColour, 6, 0},
    {"draw_clear", &F_DrawClear, 1, 0},
    {"draw_clear_alpha", &F_DrawClearAlpha, 2, 0},
    {"draw_getpixel", &F_DrawGetpixel, 2, 0},
    {"draw_getpixel_ext", &F_DrawGetpixelExt, 2, 0},
};

}  // namespace

void Graphic_AddShapeFunctions() { Function_AddRows(kShapeRows); }
