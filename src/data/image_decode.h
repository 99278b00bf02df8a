// Image decoders (PNG, JPEG, GIF in memory to 32-bit pixels 0xAARRGGBB,
// bytes blue, green, red, alpha, top row first) and the PNG file writer.
//
// Every decoder checks its input: data that is not an image of its kind, is
// truncated or broken, or whose size exceeds kMaxImageSide (data/bitmap.h)
// on either side gives a line on the runner log and a null result, and
// leaves nothing allocated. Main thread only.
#pragma once

#include <cstdint>

// The global texture scale (a power of two, default 1) that the renderer's
// texture_global_scale sets; PNG_DecodeImage and PNG_GetImageSize divide
// sizes by it when asked.
extern int32_t g_TextureGlobalScale;

// Decodes PNG data (every colour type, bit depths 1 to 16, interlaced or
// not) into the shared decoder. The pixels belong to the decoder: they stay
// valid, and further calls return the same image, until PNG_FreeDecoder.
// With scale set the image is halved while the remaining texture scale
// exceeds 1 and both sides are at least 2. Failure: null, *width and
// *height -1, the decoder freed.
uint32_t* PNG_DecodeImage(const void* data, uint32_t size, int32_t* width, int32_t* height, bool scale);
// Reads only the PNG header: width / s and height / s (s the texture scale
// with scale set, else 1). Failure: false and -1, -1. Leaves the shared
// decoder alone.
bool PNG_GetImageSize(const void* data, uint32_t size, int32_t* width, int32_t* height, bool scale);
// The same operation under the name the texture code uses.
inline bool PNG_ReadSize(const void* data, uint32_t size, int32_t* width, int32_t* height, bool scale) {
  return PNG_GetImageSize(data, size, width, height, scale);
}
// Frees the shared decoder: library structures, pixels and row array.
void PNG_FreeDecoder();
// Whether PNG_DecodeImage keeps what it decodes (off by default): data
// decoded before, byte for byte, then gives a copy of the kept pixels
// without decoding again. For a process that starts the game many times
// (the tests' game runs decode the same texture pages at every start); the
// few most recent images are kept, in at most kKeptDecodedBytes. Switching
// it off frees them.
constexpr uint64_t kKeptDecodedBytes = 96ull << 20;
void PNG_KeepDecodedImages(bool keep);
// Box filter of 2 x 2 source pixels per destination pixel at 16.16 fixed
// point steps; the destination may be the source (in place).
void PNG_HalveImage(int32_t newWidth, int32_t newHeight, uint32_t* destination, int32_t oldWidth, int32_t oldHeight,
                    const uint32_t* source);

// Baseline and progressive JPEG: new pixels from MemoryManager (the caller
// frees them), or null. Grey gives opaque grey pixels; four-component images
// take alpha from the fourth component.
uint32_t* JPEG_Decode(const void* data, uint32_t size, int32_t* width, int32_t* height);

// The first frame of a GIF over the logical screen, coloured from the global
// colour table; the graphics-control extension's transparent index gives
// alpha 0. New pixels from MemoryManager (the caller frees them), or null. A
// first frame that does not cover the screen from its top-left corner, or a
// file without a global colour table, gives null.
uint32_t* GIF_Decode(const void* data, uint32_t size, int32_t* width, int32_t* height);

// Writes width x height pixels given as bytes red, green, blue, alpha (top
// row first) as an 8-bit RGBA PNG file in the save area through
// SaveArea_WriteFile (data/save_area.h), creating its directories. The image
// is encoded in memory first, then replaces any file of that name whole; a
// failure is logged and leaves that file untouched; a name the save area
// refuses writes nothing.
void write_png_file(const char* name, const void* pixels, int32_t width, int32_t height);
