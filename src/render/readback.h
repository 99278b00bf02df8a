// Pixels between video memory and main memory: a rectangle of the screen or
// of a surface read into a block of 32-bit pixels, such a block written into
// a surface, and a rectangle copied between two surfaces.
//
// A pixel block is w x h words 0xAARRGGBB (bytes blue, green, red, alpha),
// rows top to bottom, each exactly w x 4 bytes, allocated with
// MemoryManager and owned by the caller. Every transfer draws the pending
// batch first, so what was drawn before is part of what is read. Transfers
// that cannot run return null or do nothing, without a message.
//
// Main thread only.
#pragma once

#include <cstdint>

struct SDeviceTexture;
class IBitmap;

// The device viewport with depth 0 to 1, when a device exists.
void Graphics_SetDeviceViewport(int32_t x, int32_t y, int32_t w, int32_t h);
// Of the application surface while it is in use, else of the back buffer.
// An origin below 0 moves to 0 without shrinking the size; the size is cut
// to maxW x maxH and to the source, and written back.
uint32_t* Graphics_ReadScreenPixels(int32_t maxWidth, int32_t maxHeight, int32_t x, int32_t y, int32_t* w,
                                    int32_t* h);
// A new 32-bit bitmap (the caller deletes it) of a rectangle of the screen
// (the application surface while it is in use, else the back buffer, as
// Graphics_ReadScreenPixels reads it): the origin clamped to 0, the size cut
// to keep the rectangle inside the visible room rectangle's width and
// height; null when nothing is left or nothing can be read.
IBitmap* Graphics_GrabScreenBitmap(int32_t x, int32_t y, int32_t width, int32_t height);
// A new 32-bit bitmap (the caller deletes it) of width x height pixels
// 0xAARRGGBB, rows from the top; it takes the MemoryManager block and frees
// it. Null, the block freed, when the bitmap cannot be made.
IBitmap* Graphics_BitmapFromPixels(uint32_t* pixels, int32_t width, int32_t height);
// One pixel of what Graphics_ReadScreenPixels reads, within the display
// size: the device colour with red and blue exchanged (an engine colour with
// the alpha byte on top); 0 for a point outside or a failed read.
uint32_t Graphics_GetPixel(int32_t x, int32_t y);
// A w x h block; pixels of the rectangle outside the texture stay zero.
uint32_t* Graphics_ReadSurfacePixels(SDeviceTexture* record, int32_t x, int32_t y, int32_t w, int32_t h);
// The part of the block that lands on the texture, from rows w x 4 bytes
// apart.
void Graphics_WriteSurfacePixels(const uint32_t* pixels, SDeviceTexture* record, int32_t x, int32_t y, int32_t w,
                                 int32_t h);
// Clipped first on the source's left and top, then the destination's, then
// to both sizes; the destination must be a render target.
void Graphics_CopySurfaceRect(SDeviceTexture* destination, int32_t dx, int32_t dy, SDeviceTexture* source,
                              int32_t sx, int32_t sy, int32_t w, int32_t h);
