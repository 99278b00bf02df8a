// The surface rows of the "Graphic.." family: off-screen render targets
// known by integer ids, created, resized and freed, made the drawing target,
// drawn like sprites, copied, read back and saved as PNG files; with the
// direct-call form of surface_set_target.
//
// The surface table, both target stacks and the read-back are the
// renderer's (render/surfaces.h, render/readback.h). Ids, sizes, indices,
// colours and pixel positions are read as 32-bit integers, positions,
// scales, angles and alphas of the drawing rows as floats, flags as
// booleans, file names as text. A surface id that names no surface is
// reported once ("Trying to use non-existing surface.") by every drawing,
// saving, reading and copying row, which then does nothing.
#include <cstring>

#include "core/builtin.h"
#include "builtins/graphic_functions.h"
#include "core/error_report.h"
#include "core/memory_manager.h"
#include "data/image_decode.h"
#include "data/room.h"
#include "render/batch.h"
#include "render/draw_pass.h"
#include "render/gpu_state.h"
#include "render/primitives.h"
#include "render/readback.h"
#include "render/surfaces.h"
#include "render/textures.h"
#include "render/transforms.h"
#include "run/main_loop.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
// The largest side surface_resize accepts.
constexpr int32_t kMaxSurfaceSide = 8192;

void Report(const char* text) {
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime(text, false);
}

// The surface of an id, or null after the missing-surface report.
SSurface* SurfaceOrReport(int32_t id) {
  SSurface* surface = Surface_Find(id);
  if (surface == nullptr) Report("Trying to use non-existing surface.");
  return surface;
}

// ---- creating, resizing, freeing

// A size of 0 is a runtime error; when the runner carries on after it, the
// texture of that size cannot be made and the result is -1.
int32_t CreateSurface(int32_t width, int32_t height, bool special, int32_t format) {
  if (width == 0 || height == 0) Runtime_Error("Can't create a surface with either a width or height of 0");
  const int32_t id =
      special ? Surface_CreateSpecial(width, height, -1, format) : Surface_Create(width, height, -1);
  if (id >= 0) Run_AddDebugTag(DEBUG_TAG_GRAPHICS, "Create %ix%i surface (id %i)", width, height, id);
  return id;
}

void F_SurfaceCreate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, CreateSurface(a.Int32(0), a.Int32(1), false, 0));
}

// The format code: 1 and 2 select the two further render-target formats,
// anything else the default one.
void F_SurfaceCreateSpecial(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, CreateSurface(a.Int32(0), a.Int32(1), true, a.Int32(2)));
}

void F_SurfaceCreateExt(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Runtime_Error("surface_create_ext() not supported");
  Result_SetReal(result, -1);
}

// The application surface's new size waits for the next frame, so its
// recorded size answers the old one until then.
void F_SurfaceResize(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t id = a.Int32(0), width = a.Int32(1), height = a.Int32(2);
  if (width < 1 || width > kMaxSurfaceSide || height < 1 || height > kMaxSurfaceSide)
    return Report("Invalid surface dimensions");
  // Between a display reset and the next frame the application surface
  // reads -1; a size asked for it then waits for the surface as well.
  if (Surface_IsApplicationSurface(id) || (id == -1 && Surface_ApplicationSurfaceAwaited())) {
    Graphics_RequestApplicationSurfaceSize(width, height);
    return Result_SetReal(result, 1);
  }
  if (!Surface_Exists(id)) return Report("Surface does not exist");
  if (!Surface_Resize(id, width, height)) return;
  Run_AddDebugTag(DEBUG_TAG_GRAPHICS, "Resize surface to %ix%i (id %i)", width, height, id);
  Result_SetReal(result, 1);
}

void F_SurfaceExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetTruth(result, Surface_Exists(BuiltinArgs(argc, args).Int32(0)));
}

// Never the application surface.
void F_SurfaceFree(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t id = BuiltinArgs(argc, args).Int32(0);
  if (Surface_IsApplicationSurface(id) || !Surface_Exists(id)) return;
  Surface_Free(id, false);
  Run_AddDebugTag(DEBUG_TAG_GRAPHICS, "Free surface (id %i)", id);
}

// ---- queries

void F_SurfaceGetWidth(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Surface_GetWidth(BuiltinArgs(argc, args).Int32(0)));
}

void F_SurfaceGetHeight(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Surface_GetHeight(BuiltinArgs(argc, args).Int32(0)));
}

// The texture id as a pointer-kind value: a texture handle the drawing and
// shader rows take.
void F_SurfaceGetTexture(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const intptr_t texture = Surface_GetTexture(BuiltinArgs(argc, args).Int32(0));
  Result_SetPtr(result, reinterpret_cast<void*>(texture));
}

// ---- targets

void F_SurfaceSetTarget(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetTruth(result, Direct_SurfaceSetTarget(BuiltinArgs(argc, args).Int32(0)));
}

void F_SurfaceSetTargetExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetTruth(result, Surface_SetTarget(a.Int32(0), a.Int32(1)));
}

void F_SurfaceResetTarget(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, Surface_ResetTarget());
}

void F_SurfaceDepthDisable(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Surface_SetDepthDisabled(BuiltinArgs(argc, args).Bool(0));
}

void F_SurfaceGetDepthDisable(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, Surface_GetDepthDisabled());
}

// ---- drawing (white and the draw alpha where no colour is given)

void F_DrawSurface(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (SurfaceOrReport(a.Int32(0)) != nullptr) Surface_Draw(a.Int32(0), a.Float(1), a.Float(2));
}

void F_DrawSurfaceExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (SurfaceOrReport(a.Int32(0)) == nullptr) return;
  Surface_DrawExt(a.Int32(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Bits32(6), a.Float(7));
}

void DrawSurfaceStretched(const BuiltinArgs& a, uint32_t colour, float alpha) {
  if (SurfaceOrReport(a.Int32(0)) == nullptr) return;
  Surface_DrawStretched(a.Int32(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), colour, alpha);
}

void F_DrawSurfaceStretched(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  DrawSurfaceStretched(BuiltinArgs(argc, args), kWhite, Draw_GetAlpha());
}

void F_DrawSurfaceStretchedExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  DrawSurfaceStretched(a, a.Bits32(5), a.Float(6));
}

// The part rows: (left, top, width, height, x, y) from argument 1. The
// renderer reports a missing surface itself.
void DrawSurfacePart(const BuiltinArgs& a, float xscale, float yscale, uint32_t colour, float alpha) {
  Surface_DrawPart(a.Int32(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), xscale, yscale,
                   colour, alpha);
}

void F_DrawSurfacePart(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  DrawSurfacePart(BuiltinArgs(argc, args), 1.0f, 1.0f, kWhite, Draw_GetAlpha());
}

void F_DrawSurfacePartExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  DrawSurfacePart(a, a.Float(7), a.Float(8), a.Bits32(9), a.Float(10));
}

void F_DrawSurfaceGeneral(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (SurfaceOrReport(a.Int32(0)) == nullptr) return;
  Surface_DrawGeneral(a.Int32(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7),
                      a.Float(8), a.Float(9), a.Bits32(10), a.Bits32(11), a.Bits32(12), a.Bits32(13), a.Float(14));
}

// Tiled both ways over the current room.
void DrawSurfaceTiled(const BuiltinArgs& a, float xscale, float yscale, uint32_t colour, float alpha) {
  if (SurfaceOrReport(a.Int32(0)) == nullptr) return;
  const float w = Run_CurrentRoom != nullptr ? static_cast<float>(Run_CurrentRoom->m_width) : 0.0f;
  const float h = Run_CurrentRoom != nullptr ? static_cast<float>(Run_CurrentRoom->m_height) : 0.0f;
  Surface_DrawTiled(a.Int32(0), a.Float(1), a.Float(2), xscale, yscale, true, true, 0.0f, 0.0f, w, h, colour, alpha);
}

void F_DrawSurfaceTiled(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  DrawSurfaceTiled(BuiltinArgs(argc, args), 1.0f, 1.0f, kWhite, Draw_GetAlpha());
}

void F_DrawSurfaceTiledExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  DrawSurfaceTiled(a, a.Float(3), a.Float(4), a.Bits32(5), a.Float(6));
}

// ---- reading back and saving

// The surface's device texture, or null (a missing surface reported).
SDeviceTexture* SurfaceRecord(int32_t id, SSurface** surface) {
  *surface = SurfaceOrReport(id);
  return *surface != nullptr ? Texture_GetDeviceTexture((*surface)->texture) : nullptr;
}

// The rectangle (x, y, w, h) of the surface as a PNG file. A negative x or y
// is raised to 0 and the rectangle is cut to the surface, so the file holds
// pixels of the surface only; nothing is written for an empty rectangle.
void SaveSurfaceRect(int32_t id, const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
  SSurface* surface = nullptr;
  SDeviceTexture* record = SurfaceRecord(id, &surface);
  if (record == nullptr) return;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (w > surface->width - x) w = surface->width - x;
  if (h > surface->height - y) h = surface->height - y;
  if (w <= 0 || h <= 0) return;
  uint32_t* pixels = Graphics_ReadSurfacePixels(record, x, y, w, h);
  if (pixels != nullptr) Graphic_SavePixels(name, pixels, w, h, false);
}

void F_SurfaceSave(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  SaveSurfaceRect(a.Int32(0), a.String(1), 0, 0, INT32_MAX, INT32_MAX);
}

void F_SurfaceSavePart(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  SaveSurfaceRect(a.Int32(0), a.String(1), a.Int32(2), a.Int32(3), a.Int32(4), a.Int32(5));
}

// The pixel at (x, y) as an engine colour with the alpha byte on top; 0 when
// it lies outside the surface or cannot be read. True for an existing
// surface (the result then written).
bool SurfacePixel(const BuiltinArgs& a, uint32_t* colour) {
  SSurface* surface = nullptr;
  SDeviceTexture* record = SurfaceRecord(a.Int32(0), &surface);
  if (surface == nullptr) return false;
  *colour = 0;
  const int32_t x = a.Int32(1), y = a.Int32(2);
  // The read raises a negative origin to 0, which would answer another pixel.
  if (record == nullptr || x < 0 || y < 0 || x >= surface->width || y >= surface->height) return true;
  if (uint32_t* pixel = Graphics_ReadSurfacePixels(record, x, y, 1, 1)) {
    *colour = Graphics_SwapRedBlue(*pixel);
    VD_FREE(pixel);
  }
  return true;
}

void F_SurfaceGetpixel(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  uint32_t colour = 0;
  if (SurfacePixel(BuiltinArgs(argc, args), &colour)) Result_SetReal(result, colour & 0xFFFFFF);
}

void F_SurfaceGetpixelExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  uint32_t colour = 0;
  if (SurfacePixel(BuiltinArgs(argc, args), &colour)) Result_SetReal(result, colour);
}

// ---- copying

// The source rectangle (the whole source for a whole copy) to (x, y) of the
// destination, clipped to both surfaces, with the destination as the target
// and the GPU state kept around the copy.
void CopySurface(const BuiltinArgs& a, bool whole) {
  const int32_t destinationId = a.Int32(0), sourceId = a.Int32(3);
  SSurface* destination = Surface_Find(destinationId);
  SSurface* source = Surface_Find(sourceId);
  if (destination == nullptr || source == nullptr) return Report("Trying to use non-existing surface.");
  const int32_t xs = whole ? 0 : a.Int32(4), ys = whole ? 0 : a.Int32(5);
  const int32_t ws = whole ? source->width : a.Int32(6), hs = whole ? source->height : a.Int32(7);
  // The target is reset only when it was set, so a refused set never takes
  // away a target the script set.
  const bool targeted = Surface_SetTarget(0, destinationId);
  GPUState_Push();
  Graphics_CopySurfaceRect(Texture_GetDeviceTexture(destination->texture), a.Int32(1), a.Int32(2),
                           Texture_GetDeviceTexture(source->texture), xs, ys, ws, hs);
  GPUState_Pop();
  if (targeted) Surface_ResetTarget();
}

void F_SurfaceCopy(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  CopySurface(BuiltinArgs(argc, args), true);
}

void F_SurfaceCopyPart(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  CopySurface(BuiltinArgs(argc, args), false);
}

constexpr SBuiltinRow kSurfaceRows[] = {
    {"surface_create", &F_SurfaceCreate, 2, 0},
    {"surface_create_special", &F_SurfaceCreateSpecial, 3, 0},
    {"surface_create_ext", &F_SurfaceCreateExt, 3, 0},
    {"surface_resize", &F_SurfaceResize, 3, 0},
    {"surface_exists", &F_SurfaceExists, 1, 0},
    {"surface_free", &F_SurfaceFree, 1, 0},
    {"surface_get_width", &F_SurfaceGetWidth, 1, 0},
    {"surface_get_height", &F_SurfaceGetHeight, 1, 0},
    {"surface_get_texture", &F_SurfaceGetTexture, 1, 0},
    {"surface_set_target", &F_SurfaceSetTarget, 1, 0},
    {"surface_set_target_ext", &F_SurfaceSetTargetExt, 2, 0},
    {"surface_reset_target", &F_SurfaceResetTarget, 0, 0},
    {"surface_depth_disable", &F_SurfaceDepthDisable, 1, 0},
    {"surface_get_depth_disable", &F_SurfaceGetDepthDisable, 0, 0},
    {"draw_surface", &F_DrawSurface, 3, 0},
    {"draw_surface_ext", &F_DrawSurfaceExt, 8, 0},
    {"draw_surface_stretched", &F_DrawSurfaceStretched, 5, 0},
    {"draw_surface_stretched_ext", &F_DrawSurfaceStretchedExt, 7, 0},
    {"draw_surface_part", &F_DrawSurfacePart, 7, 0},
    {"draw_surface_part_ext", &F_DrawSurfacePartExt, 11, 0},
    {"draw_surface_general", &F_DrawSurfaceGeneral, 15, 0},
    {"draw_surface_tiled", &F_DrawSurfaceTiled, 3, 0},
    {"draw_surface_tiled_ext", &F_DrawSurfaceTiledExt, 7, 0},
    {"surface_save", &F_SurfaceSave, 2, 0},
    {"surface_save_part", &F_SurfaceSavePart, 6, 0},
    {"surface_getpixel", &F_SurfaceGetpixel, 3, 0},
    {"surface_getpixel_ext", &F_SurfaceGetpixelExt, 3, 0},
    {"surface_copy", &F_SurfaceCopy, 4, 0},
    {"surface_copy_part", &F_SurfaceCopyPart, 8, 0},
};

}  // namespace

void Graphic_AddSurfaceFunctions() { Function_AddRows(kSurfaceRows); }

bool Direct_SurfaceSetTarget(int32_t id) { return Surface_SetTarget(0, id); }

void Graphic_SavePixels(const char* name, uint32_t* pixels, int32_t width, int32_t height, bool opaque) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i) {
    // Device order (bytes blue, green, red, alpha) to the writer's red,
    // green, blue, alpha.
    const uint32_t p = Graphics_SwapRedBlue(pixels[i]);
    pixels[i] = opaque ? p | 0xFF000000u : p;
  }
  write_png_file(name != nullptr ? name : "", pixels, width, height);
  VD_FREE(pixels);
}
