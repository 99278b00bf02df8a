// Screen and surface read-back.
#include "render/readback.h"

#include <cstring>

#include "core/memory_manager.h"
#include "data/bitmap.h"
#include "data/options.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/display.h"
#include "render/surfaces.h"
#include "render/textures.h"
#include "render/transforms.h"
#include "run/runner.h"

namespace {

// The device, after the pending batch is drawn; null without one.
gfx::Device* Prepared() {
  // The flush comes before any transfer touches the device, so quads still waiting in the batch
  // land in the pixels a read returns and are not drawn over pixels a write has just put there.
  gfx::Device* device = Graphics_Device();
  if (device != nullptr) Graphics_Flush();
  return device;
}

// Callers run this before they read r->texture, r->width or r->format, and give up when it answers
// false.
bool Usable(SDeviceTexture* r) { return DeviceTexture_EnsureOnUse(r); }

// The origin moved to 0 and the part inside the texture; false when empty.
bool Clip(const SDeviceTexture* r, int32_t* x, int32_t* y, int32_t w, int32_t h, int32_t* cw, int32_t* ch) {
  // Raising the origin leaves w and h alone: x = -5 with w = 20 on a texture 100 wide gives x = 0
  // and cw = 20, not 15.
  if (*x < 0) *x = 0;
  if (*y < 0) *y = 0;
  if (w <= 0 || h <= 0) return false;
  *cw = w < r->width - *x ? w : r->width - *x;
  *ch = h < r->height - *y ? h : r->height - *y;
  // An origin past the right or bottom edge makes the remainder zero or negative, which ends here
  // as empty.
  return *cw > 0 && *ch > 0;
}

}  // namespace

void Graphics_SetDeviceViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  // This does not go through Prepared, so the pending batch is not drawn here before the viewport
  // changes.
  gfx::Device* device = Graphics_Device();
  if (device == nullptr) return;
  gfx::Viewport v;
  v.x = x;
  v.y = y;
  v.width = w;
  v.height = h;
  device->SetViewport(v);
}

uint32_t* Graphics_ReadScreenPixels(int32_t maxWidth, int32_t maxHeight, int32_t x, int32_t y, int32_t* w,
                                    int32_t* h) {
  gfx::Device* device = Prepared();
  if (device == nullptr) return nullptr;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  // With maxWidth 640, x = 600 and *w = 100 the width becomes 40; with x = 700 it becomes -60 and
  // the test below returns null. The caller's *w and *h are changed even then, so they describe a
  // block only when one is returned.
  if (x + *w > maxWidth) *w = maxWidth - x;
  if (y + *h > maxHeight) *h = maxHeight - y;
  if (*w <= 0 || *h <= 0) return nullptr;
  gfx::Texture* source = nullptr;
  int32_t sourceW = g_Display.backBufferWidth, sourceH = g_Display.backBufferHeight;
  const int32_t surface = static_cast<int32_t>(g_GameDefaults.appSurfaceId);
  // A negative id means no application surface is in use; source then stays null, which makes
  // ReadTexture read the back buffer.
  if (surface >= 0) {
    const int32_t id = Surface_GetTexture(surface);
    SDeviceTexture* r = Texture_GetDeviceTexture(id);
    if (!Usable(r)) return nullptr;
    source = r->texture;
    sourceW = r->width;
    sourceH = r->height;
  } else {
    device->GetBackBufferSize(&sourceW, &sourceH);
  }
  // The caller's limits know nothing of the source's real size, so a second cut keeps the
  // rectangle inside it, and the emptiness test has to be repeated.
  if (*w > sourceW - x) *w = sourceW - x;
  if (*h > sourceH - y) *h = sourceH - y;
  if (*w <= 0 || *h <= 0) return nullptr;
  // The product is formed in 64 bits, so a large rectangle cannot overflow 32-bit arithmetic.
  uint32_t* block = static_cast<uint32_t*>(VD_CALLOC(uint64_t(*w) * uint64_t(*h) * 4));
  if (!device->ReadTexture(source, x, y, *w, *h, block)) {
    VD_FREE(block);
    return nullptr;
  }
  return block;
}

IBitmap* Graphics_GrabScreenBitmap(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  const int32_t visibleWidth = static_cast<int32_t>(g_ViewState.width);
  const int32_t visibleHeight = static_cast<int32_t>(g_ViewState.height);
  // Width and height go in as the wanted size and come back as the size read, so the bitmap below
  // is made to fit the rows of the block exactly.
  uint32_t* pixels = Graphics_ReadScreenPixels(visibleWidth, visibleHeight, x, y, &width, &height);
  return pixels != nullptr ? Graphics_BitmapFromPixels(pixels, width, height) : nullptr;
}

// Owns pixels from the call on: both the failure path and the normal one free the block, so a
// caller must not use or free it afterwards.
IBitmap* Graphics_BitmapFromPixels(uint32_t* pixels, int32_t width, int32_t height) {
  TBitmap* bitmap = TBitmap_Create();
  bitmap->SetFormat(7);
  bitmap->SetWidth(width);
  bitmap->SetHeight(height);
  void* row = nullptr;
  int32_t stride = 0;
  void* lock = bitmap->Lock(0, &row, &stride);
  if (lock == nullptr || row == nullptr) {
    VD_FREE(pixels);
    delete bitmap;
    return nullptr;
  }
  // The block's rows are width x 4 bytes apart, the bitmap's are stride bytes apart, so each row
  // is copied by itself. The offset is computed as ptrdiff_t, which keeps the sign of stride and
  // does not overflow on tall images.
  for (int32_t i = 0; i < height; ++i) {
    std::memcpy(static_cast<uint8_t*>(row) + static_cast<ptrdiff_t>(i) * stride, pixels + size_t(i) * size_t(width),
                size_t(width) * 4);
  }
  bitmap->Unlock(lock);
  VD_FREE(pixels);
  return bitmap;
}

// A result of 0 is ambiguous: a point outside, a failed read and a real pixel whose four bytes are
// all zero look the same.
uint32_t Graphics_GetPixel(int32_t x, int32_t y) {
  int32_t displayW = 0, displayH = 0;
  Graphics_GetDisplaySize(&displayW, &displayH);
  // The read raises a negative origin to 0, which would answer another pixel.
  if (x < 0 || y < 0 || x >= displayW || y >= displayH) return 0;
  int32_t w = 1, h = 1;
  uint32_t* pixel = Graphics_ReadScreenPixels(displayW, displayH, x, y, &w, &h);
  if (pixel == nullptr) return 0;
  // A read pixel 0xFF112233 is returned as 0xFF332211; the alpha byte stays in place.
  const uint32_t colour = Graphics_SwapRedBlue(*pixel);
  VD_FREE(pixel);
  return colour;
}

uint32_t* Graphics_ReadSurfacePixels(SDeviceTexture* r, int32_t x, int32_t y, int32_t w, int32_t h) {
  gfx::Device* device = Prepared();
  if (device == nullptr || !Usable(r)) return nullptr;
  int32_t cw = 0, ch = 0;
  if (!Clip(r, &x, &y, w, h, &cw, &ch)) return nullptr;
  // The block has the full size asked for and starts zeroed, so whatever the clipped read does not
  // cover remains zero without further work.
  uint32_t* block = static_cast<uint32_t*>(VD_CALLOC(uint64_t(w) * uint64_t(h) * 4));
  // ReadTexture is given no row pitch and fills rows cw pixels wide. When cw equals w they already
  // lie where the block needs them, even if ch is below h. Otherwise a packed temporary is read
  // and spread out: w = 8 at x = 96 on a texture 100 wide reads rows of 4 pixels and copies each
  // to the start of a row of 8.
  uint32_t* part = cw == w ? block : static_cast<uint32_t*>(VD_MALLOC(uint64_t(cw) * uint64_t(ch) * 4));
  const bool read = device->ReadTexture(r->texture, x, y, cw, ch, part);
  if (read && part != block) {
    for (int32_t row = 0; row < ch; ++row) {
      std::memcpy(block + size_t(row) * size_t(w), part + size_t(row) * size_t(cw), size_t(cw) * 4);
    }
  }
  if (part != block) VD_FREE(part);
  if (!read) {
    VD_FREE(block);
    return nullptr;
  }
  return block;
}

uint32_t* Texture_ReadPixels(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
  return Graphics_ReadSurfacePixels(Texture_GetDeviceTexture(id), x, y, width, height);
}

void Graphics_WriteSurfacePixels(const uint32_t* pixels, SDeviceTexture* r, int32_t x, int32_t y, int32_t w,
                                 int32_t h) {
  gfx::Device* device = Prepared();
  // The format test matters because the copies below count four bytes to a pixel.
  if (device == nullptr || pixels == nullptr || !Usable(r) || r->format != TEXTURE_FORMAT_A8R8G8B8) return;
  int32_t cw = 0, ch = 0;
  if (!Clip(r, &x, &y, w, h, &cw, &ch)) return;
  // The last argument is the source pitch in pixels: rows of the block stay w apart although only
  // cw of each are used. A failed update returns before the system copy or the flags are touched,
  // so they keep matching the texture.
  if (!device->UpdateTexture(r->texture, x, y, cw, ch, pixels, w)) return;
  Texture_NoteChanged(r);
  // The system copy, where there is one, stays what the texture holds.
  if (r->systemCopy != nullptr) {
    for (int32_t row = 0; row < ch; ++row) {
      // The system copy is addressed in bytes, with rows r->width pixels apart, hence the factor 4
      // around the whole pixel offset.
      std::memcpy(r->systemCopy + (size_t(y + row) * size_t(r->width) + size_t(x)) * 4, pixels + size_t(row) * size_t(w),
                  size_t(cw) * 4);
    }
  }
  if (r->renderTarget) r->flags |= DEVICE_TEXTURE_TARGET_DIRTY;
}

void Graphics_CopySurfaceRect(SDeviceTexture* dst, int32_t dx32, int32_t dy32, SDeviceTexture* src, int32_t sx32,
                              int32_t sy32, int32_t w32, int32_t h32) {
  gfx::Device* device = Prepared();
  if (device == nullptr || !Usable(dst) || !Usable(src)) return;
  // Clipped in 64 bits: a script's numbers may lie anywhere in 32.
  int64_t dx = dx32, dy = dy32, sx = sx32, sy = sy32, w = w32, h = h32;
  // Cutting the left of the source moves the destination by the same amount, so the remaining
  // pixels land where they would have: sx = -10, dx = 20, w = 50 becomes sx = 0, dx = 30, w = 40.
  if (sx < 0) {
    w += sx;
    dx -= sx;
    sx = 0;
  }
  if (sy < 0) {
    h += sy;
    dy -= sy;
    sy = 0;
  }
  // This comes after the source step, which may already have raised dx. It can only increase sx,
  // so sx stays at 0 or above.
  if (dx < 0) {
    w += dx;
    sx -= dx;
    dx = 0;
  }
  if (dy < 0) {
    h += dy;
    sy -= dy;
    dy = 0;
  }
  // Both origins are at least 0 by now, so only the right and bottom edges are left to limit, and
  // an origin beyond an edge gives a size of 0 or less.
  if (w > dst->width - dx) w = dst->width - dx;
  if (w > src->width - sx) w = src->width - sx;
  if (h > dst->height - dy) h = dst->height - dy;
  if (h > src->height - sy) h = src->height - sy;
  if (w <= 0 || h <= 0) return;
  const auto i32 = [](int64_t v) { return static_cast<int32_t>(v); };
  // The rectangles hold edges, not sizes, and both have the same extent, so nothing is scaled.
  // After the clipping each edge lies within a texture's size, which makes the narrowing to 32
  // bits lossless.
  const gfx::Rect from{i32(sx), i32(sy), i32(sx + w), i32(sy + h)}, to{i32(dx), i32(dy), i32(dx + w), i32(dy + h)};
  if (device->StretchRect(src->texture, from, dst->texture, to, true)) dst->flags |= DEVICE_TEXTURE_TARGET_DIRTY;
}
