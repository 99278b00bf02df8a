// PNG (libpng), JPEG (libjpeg) and GIF (giflib) decoding from memory, and
// PNG writing. The libraries report errors by long jumps back into the
// routine that called them: no C++ object with a destructor lives in the
// frames a jump crosses, and what the error paths free is reached through
// pointers set before the jump point or through volatile locals.
#include "data/image_decode.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/stream.h"
#include "data/bitmap.h"
#include "data/save_area.h"

// Read through TextureScale, where a value of 1 or less means no scaling.
int32_t g_TextureGlobalScale = 1;

namespace {

// True for 1..kMaxImageSide on both sides; logs the refusal otherwise.
bool DecodedSizeIsValid(const char* who, int64_t width, int64_t height) {
  if (width >= 1 && height >= 1 && Bitmap_SizeIsValid(width, height)) return true;
  // The casts match %lld whatever type int64_t is on the platform.
  g_RunnerLog->Output("%s :: image size %lld x %lld is outside 1..%d\n", who, static_cast<long long>(width),
                      static_cast<long long>(height), kMaxImageSide);
  return false;
}

// Gives at least 1 whatever the global holds, so PNG_GetImageSize can divide by the result and the
// halving loop in PNG_DecodeImage does not run when scaling is off.
int32_t TextureScale(bool scale) { return scale && g_TextureGlobalScale > 1 ? g_TextureGlobalScale : 1; }

// ---------------------------------------------------------------- PNG ----

struct PNGDecoder {
  // Set by PNG_Fail, which also releases what the decoder held.
  bool error;
  const uint8_t* data;  // next byte the library reads
  uint32_t size;        // bytes left after it
  int32_t width;
  int32_t height;
  png_structp read;
  png_infop info;
  png_infop endInfo;
  uint8_t* pixels;  // C heap
  // One pointer into pixels for each image row, in the form png_read_image takes.
  png_bytep* rows;  // C heap
};

// Holds the last image PNG_DecodeImage produced. Between calls it is either null or completely
// decoded, because a failed decode frees it before returning.
PNGDecoder* g_PNGDecoder = nullptr;

// The images kept by PNG_KeepDecodedImages, the most recent last: the PNG
// data and the pixels it decoded to (before any halving).
struct KeptImage {
  // A copy of the encoded bytes, compared in full, so a match does not depend on where the caller
  // keeps its data.
  std::vector<uint8_t> data;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};
bool s_keepDecoded = false;
std::vector<KeptImage> s_kept;

// Searches from the most recent image back and compares the sizes first, so memcmp runs only on
// buffers of equal length. The pointer it returns is good until s_kept next changes.
const KeptImage* FindKept(const uint8_t* data, uint32_t size) {
  for (auto it = s_kept.rbegin(); it != s_kept.rend(); ++it) {
    if (it->data.size() == size && std::memcmp(it->data.data(), data, size) == 0) return &*it;
  }
  return nullptr;
}

// Adds a decoded image to s_kept, dropping the oldest ones until encoded bytes and pixels together
// fit the budget. A 2048 x 2048 image has 16 MiB of pixels: five fit in 96 MiB, and a sixth pushes
// out the first because the PNG bytes count as well.
void ImageDecodeKeep(const uint8_t* data, uint32_t size, const PNGDecoder* d) {
  const uint64_t bytes = uint64_t(d->width) * uint64_t(d->height) * 4;
  // An image too big for the whole budget is turned away before anything is dropped for it. This
  // also ensures that the loop below reaches a fitting total, at the latest when the list is
  // empty.
  if (bytes + size > kKeptDecodedBytes) return;
  uint64_t total = bytes + size;
  for (const KeptImage& k : s_kept) total += k.pixels.size() + k.data.size();
  while (!s_kept.empty() && total > kKeptDecodedBytes) {
    total -= s_kept.front().pixels.size() + s_kept.front().data.size();
    s_kept.erase(s_kept.begin());
  }
  KeptImage k;
  k.data.assign(data, data + size);
  k.width = d->width;
  k.height = d->height;
  k.pixels.assign(d->pixels, d->pixels + bytes);
  s_kept.push_back(std::move(k));
}

// The kept pixels of the data into the decoder; false when none are kept.
bool ReadKept(PNGDecoder* d) {
  // Must run before PNG_Read, which moves data and size past what it has read: the lookup needs
  // the complete input.
  const KeptImage* k = s_keepDecoded ? FindKept(d->data, d->size) : nullptr;
  if (k == nullptr) return false;
  // The decoder gets its own copy because PNG_DecodeImage halves pixels in place and
  // PNG_ReleaseImage frees them; the kept image has to survive both. If the allocation fails, the
  // caller decodes the data in the normal way.
  d->pixels = static_cast<uint8_t*>(std::malloc(k->pixels.size()));
  if (d->pixels == nullptr) return false;
  std::memcpy(d->pixels, k->pixels.data(), k->pixels.size());
  d->width = k->width;
  d->height = k->height;
  return true;
}

// libpng requires that an error handler does not return. The jump lands at the setjmp on
// png_jmpbuf in PNG_Read or write_png_file, the two routines that install this handler.
void PNG_ErrorHandler(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PNG_WarningHandler(png_structp, png_const_charp) {}

void PNG_ReadCallback(png_structp png, png_bytep out, size_t count) {
  PNGDecoder* d = static_cast<PNGDecoder*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below never reads past the input, and the count is
  // known to fit the 32-bit size it is subtracted from.
  if (count > d->size) png_error(png, "the data ends early");
  std::memcpy(out, d->data, count);
  d->data += count;
  d->size -= static_cast<uint32_t>(count);
}

// Clears the pointers after freeing, so PNG_DeleteDecoder can run after PNG_Fail without freeing
// anything twice.
void PNG_ReleaseImage(PNGDecoder* d) {
  std::free(d->pixels);
  std::free(d->rows);
  d->pixels = nullptr;
  d->rows = nullptr;
}

// The common exit for a failed read, also after a jump: everything to free is reached through the
// decoder. It returns false so that PNG_Read can return its result directly.
bool PNG_Fail(PNGDecoder* d) {
  if (d->read != nullptr) png_destroy_read_struct(&d->read, &d->info, &d->endInfo);
  d->read = nullptr;
  d->info = nullptr;
  d->endInfo = nullptr;
  PNG_ReleaseImage(d);
  d->error = true;
  g_RunnerLog->Output("ReadPNG :: a PNG error occured\n");
  return false;
}

// Reads the header and sets up the transformations to 8-bit BGRA; with
// readPixels also reads the image into d->pixels.
bool PNG_Read(PNGDecoder* d, bool readPixels) {
  // The signature is tested before any library structure exists. A null input arrives here with
  // size 0 from PNG_NewDecoder and fails the same test.
  if (d->data == nullptr || d->size < 8 || png_sig_cmp(d->data, 0, 8) != 0) {
    g_RunnerLog->Output("Not a PNG\n");
    return PNG_Fail(d);
  }
  d->read = png_create_read_struct(PNG_LIBPNG_VER_STRING, d, PNG_ErrorHandler, PNG_WarningHandler);
  if (d->read == nullptr) return PNG_Fail(d);
  d->info = png_create_info_struct(d->read);
  d->endInfo = png_create_info_struct(d->read);
  if (d->info == nullptr || d->endInfo == nullptr) return PNG_Fail(d);
  // From here on, an error in any libpng call resumes at this line with a non-zero value. It has
  // to come before the first call that reads data, because the handler jumps to this point.
  if (setjmp(png_jmpbuf(d->read))) return PNG_Fail(d);

  // The eight signature bytes were checked above and are stepped over here; png_set_sig_bytes
  // tells libpng not to expect them. The two go together: with only one of them the header would
  // be read from the wrong place.
  d->data += 8;
  d->size -= 8;
  png_set_read_fn(d->read, d, PNG_ReadCallback);
  png_set_sig_bytes(d->read, 8);
  png_read_info(d->read, d->info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0;
  png_get_IHDR(d->read, d->info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
  // Refuses the size before the pixel buffer is allocated, which keeps the size products further
  // down within the image limit.
  if (!DecodedSizeIsValid("ReadPNG", width, height)) return PNG_Fail(d);

  const bool palette = colour == PNG_COLOR_TYPE_PALETTE;
  bool paletteAlpha = false;
  if (palette) {
    png_bytep alpha = nullptr;
    int count = 0;
    // A palette with a tRNS chunk gains its alpha channel when it is expanded, so a filler byte
    // must not be added to it as well.
    paletteAlpha = png_get_tRNS(d->read, d->info, &alpha, &count, nullptr) != 0 && count > 0;
  }
  // From here to png_read_update_info, each colour type is brought to four bytes per pixel. An
  // 8-bit RGB image, for instance, gets a filler byte and has red and blue swapped: 10 20 30
  // becomes 30 20 10 FF in hexadecimal.
  if (depth == 16) png_set_scale_16(d->read);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
    // Expansion also scales the samples to the full range, so a 1-bit sample of 1 becomes 255 and
    // a 2-bit sample of 2 becomes 170.
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(d->read);
    png_set_gray_to_rgb(d->read);
  }
  // Images without an alpha channel get an opaque one. Types that already carry alpha are left
  // out.
  if (colour == PNG_COLOR_TYPE_RGB || colour == PNG_COLOR_TYPE_GRAY || (palette && !paletteAlpha))
    png_set_filler(d->read, 0xFF, PNG_FILLER_AFTER);
  if (palette) png_set_palette_to_rgb(d->read);
  // Grey images need no swap, since their three colour bytes are equal.
  if (colour == PNG_COLOR_TYPE_RGB || colour == PNG_COLOR_TYPE_RGB_ALPHA || palette) png_set_bgr(d->read);
  png_set_interlace_handling(d->read);
  // Applies the transformations requested above. They have to be set before this call, and
  // png_get_rowbytes reports the converted row length only after it.
  png_read_update_info(d->read, d->info);
  d->width = static_cast<int32_t>(width);
  d->height = static_cast<int32_t>(height);
  // The dimensions are stored before this return because PNG_GetImageSize needs them without the
  // pixels.
  if (!readPixels) return true;

  const size_t rowBytes = png_get_rowbytes(d->read, d->info);
  // Callers treat the rows as tightly packed 32-bit pixels, so a layout of any other length fails
  // rather than being misread.
  if (rowBytes != static_cast<size_t>(width) * 4) return PNG_Fail(d);
  d->pixels = static_cast<uint8_t*>(std::malloc(rowBytes * height));
  d->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  // Either allocation may have succeeded; PNG_Fail frees whichever did.
  if (d->pixels == nullptr || d->rows == nullptr) return PNG_Fail(d);
  for (png_uint_32 y = 0; y < height; ++y) d->rows[y] = d->pixels + rowBytes * y;
  png_read_image(d->read, d->rows);
  // Reads on to the end of the file, so damage after the last row also fails the image.
  png_read_end(d->read, d->endInfo);
  return true;
}

// The zeroed memory is what lets PNG_Fail and PNG_DeleteDecoder run at any stage: a null pointer
// marks what has not been created yet. The input is referenced, not copied, and must stay valid
// while it is read.
PNGDecoder* PNG_NewDecoder(const void* data, uint32_t size) {
  PNGDecoder* d = static_cast<PNGDecoder*>(std::calloc(1, sizeof(PNGDecoder)));
  if (d == nullptr) return nullptr;
  d->data = static_cast<const uint8_t*>(data);
  d->size = data != nullptr ? size : 0;
  return d;
}

void PNG_DeleteDecoder(PNGDecoder* d) {
  if (d == nullptr) return;
  if (d->read != nullptr) png_destroy_read_struct(&d->read, &d->info, &d->endInfo);
  PNG_ReleaseImage(d);
  std::free(d);
}

// --------------------------------------------------------------- JPEG ----

struct JPEGErrorManager {
  // Has to stay the first member: JPEG_ErrorExit turns the library's pointer to it back into a
  // pointer to the whole structure.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// libjpeg requires that this callback does not return. The message is logged before the jump,
// while the decompressor that describes it is still intact.
void JPEG_ErrorExit(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  g_RunnerLog->Output("JPEG_Decode :: %s\n", text);
  std::longjmp(reinterpret_cast<JPEGErrorManager*>(cinfo->err)->jump, 1);
}

// Sends the library's warnings to the runner log in place of standard error.
void JPEG_OutputMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  g_RunnerLog->Output("JPEG_Decode :: %s\n", text);
}

// libjpeg calls both of these without a null test, so they must exist even though a memory source
// has nothing to open or close.
void JPEG_InitSource(j_decompress_ptr) {}
void JPEG_TermSource(j_decompress_ptr) {}

// The whole image is in the buffer from the start: asking for more means the
// data is truncated, which fails the decode.
boolean JPEG_FillInputBuffer(j_decompress_ptr cinfo) {
  ERREXIT(cinfo, JERR_INPUT_EOF);
  return FALSE;
}

void JPEG_SkipInputData(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* source = cinfo->src;
  if (count <= 0) return;
  // A skip past the end stops at the end: with 100 bytes left, a skip of 300 leaves none, and the
  // next read then fails in JPEG_FillInputBuffer.
  const size_t n = static_cast<size_t>(count) <= source->bytes_in_buffer ? static_cast<size_t>(count)
                                                                        : source->bytes_in_buffer;
  source->next_input_byte += n;
  source->bytes_in_buffer -= n;
}

// Converts one scanline of 1, 3 or 4 components.
void JPEG_ConvertRow(const uint8_t* in, uint32_t* out, uint32_t width, int components) {
  for (uint32_t x = 0; x < width; ++x) {
    if (components == 1) {
      const uint32_t g = in[x];
      // Grey 80 hexadecimal becomes FF808080, and the three-component pixel 10 20 30 below becomes
      // FF102030. Assembling words by shifts makes the result independent of byte order.
      out[x] = 0xFF000000u | g << 16 | g << 8 | g;
    } else if (components == 3) {
      const uint8_t* c = in + x * 3;
      out[x] = 0xFF000000u | static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
    } else {
      const uint8_t* c = in + x * 4;
      out[x] = static_cast<uint32_t>(c[3]) << 24 | static_cast<uint32_t>(c[0]) << 16 |
               static_cast<uint32_t>(c[1]) << 8 | c[2];
    }
  }
}

// ---------------------------------------------------------------- GIF ----

struct GIFSource {
  const uint8_t* data;
  uint32_t size;
  // Never exceeds size, because GIF_ReadCallback advances it by no more than the bytes left; the
  // subtraction there depends on that.
  uint32_t position;
};

int GIF_ReadCallback(GifFileType* gif, GifByteType* out, int count) {
  GIFSource* source = static_cast<GIFSource*>(gif->UserData);
  if (count <= 0) return 0;
  const uint32_t left = source->size - source->position;
  const uint32_t n = static_cast<uint32_t>(count) < left ? static_cast<uint32_t>(count) : left;
  // At the end of the data the callback returns fewer bytes than asked for, down to 0, which
  // giflib reports as a read error. Nothing is copied then, so a null input is not touched.
  if (n > 0) std::memcpy(out, source->data + source->position, n);
  source->position += n;
  return static_cast<int>(n);
}

// Reading the whole file keeps every frame's raster, each allocated from its
// descriptor before its data is read. This walk over the block structure
// refuses a file with a frame beyond the image limit, or with more frame
// pixels in all than kGifMaxTotalPixels, before anything is allocated.
// Broken structure ends the walk; giflib then reports it.
constexpr uint64_t kGifMaxTotalPixels = 4ull * kMaxImageSide * kMaxImageSide;

bool GIF_FramesFit(const uint8_t* data, uint32_t size) {
  auto skipColourTable = [](uint64_t pos, uint8_t flags) {
    // The top bit of the flags says whether a table follows; the low three bits give its size as a
    // power of two. Flags F7 hexadecimal mean 256 colours of three bytes, so a global table
    // starting at 13 ends at 781.
    return (flags & 0x80) != 0 ? pos + 3ull * (1u << ((flags & 7) + 1)) : pos;
  };
  auto skipSubBlocks = [&](uint64_t pos) {
    while (pos < size) {
      // Each sub-block is a length byte followed by that many bytes, and a zero length ends the
      // chain. The bytes 02 AA BB 00 move the position on by four.
      const uint8_t n = data[pos++];
      if (n == 0) break;
      // May step past the end of the data. The position is 64 bits wide and so does not wrap, and
      // the loops stop at the comparison with size.
      pos += n;
    }
    return pos;
  };
  // The signature and the screen descriptor take 13 bytes; the byte at 10 holds the flags of the
  // global colour table.
  if (data == nullptr || size < 13) return true;
  uint64_t pos = skipColourTable(13, data[10]);
  uint64_t total = 0;
  while (pos < size) {
    const uint8_t kind = data[pos++];
    if (kind == 0x21) {  // extension: label, then sub-blocks
      pos = skipSubBlocks(pos + 1);
    } else if (kind == 0x2C) {  // image descriptor
      // The descriptor holds left, top, width and height as two bytes each, low byte first, and
      // then a flags byte.
      if (pos + 9 > size) return true;
      const uint32_t w = data[pos + 4] | data[pos + 5] << 8;
      const uint32_t h = data[pos + 6] | data[pos + 7] << 8;
      // The sum covers all frames because reading the file keeps every one of them in memory at
      // once. It is 64-bit, so two large sides cannot overflow it.
      total += static_cast<uint64_t>(w) * h;
      if (w > static_cast<uint32_t>(kMaxImageSide) || h > static_cast<uint32_t>(kMaxImageSide) ||
          total > kGifMaxTotalPixels) {
        g_RunnerLog->Output("GIF_Decode :: a frame of %u x %u is beyond the image limit\n", w, h);
        return false;
      }
      // Passes over the local colour table, if there is one, then the single byte giving the LZW
      // code size, then the compressed data.
      pos = skipSubBlocks(skipColourTable(pos + 9, data[pos + 8]) + 1);
    } else {
      return true;  // trailer, or something giflib will refuse
    }
  }
  return true;
}

const char* GIF_ErrorText(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? text : "unknown error";
}

// --------------------------------------------------------- PNG writing ----

void PNGWrite_ToStream(png_structp png, png_bytep data, size_t length) {
  CStream* stream = static_cast<CStream*>(png_get_io_ptr(png));
  // A short write ends the encoding through the jump in write_png_file, which discards the partial
  // stream.
  if (stream->WriteBytes(data, static_cast<int64_t>(length)) != static_cast<int64_t>(length))
    png_error(png, "out of memory");
}

// Given to libpng although it does nothing: with a null flush function the library falls back on
// flushing the stream pointer as a stdio file.
void PNGWrite_FlushStream(png_structp) {}

}  // namespace

// ---------------------------------------------------------------- PNG ----

uint32_t* PNG_DecodeImage(const void* data, uint32_t size, int32_t* width, int32_t* height, bool scale) {
  // While the shared decoder exists, data, size and scale are not looked at. A caller must use
  // PNG_FreeDecoder before asking for a different image.
  if (g_PNGDecoder == nullptr) {
    g_PNGDecoder = PNG_NewDecoder(data, size);
    const bool kept = g_PNGDecoder != nullptr && ReadKept(g_PNGDecoder);
    if (g_PNGDecoder == nullptr || (!kept && !PNG_Read(g_PNGDecoder, true))) {
      // Removing the failed decoder lets the next call try again instead of returning an image
      // without pixels.
      PNG_FreeDecoder();
      if (width != nullptr) *width = -1;
      if (height != nullptr) *height = -1;
      return nullptr;
    }
    PNGDecoder* d = g_PNGDecoder;
    // Passes the caller's data and size because PNG_Read has advanced the decoder's own. It has to
    // come before the halving, so that the kept pixels suit any later scale.
    if (s_keepDecoded && !kept) ImageDecodeKeep(static_cast<const uint8_t*>(data), size, d);
    uint32_t* pixels = reinterpret_cast<uint32_t*>(d->pixels);
    // With a scale of 4, a 1024 x 512 image goes to 512 x 256 and then to 256 x 128, and the
    // factor falls from 4 to 2 to 1. The size test keeps both sides at 1 or more.
    for (int32_t factor = TextureScale(scale); factor > 1 && d->width >= 2 && d->height >= 2; factor /= 2) {
      PNG_HalveImage(d->width / 2, d->height / 2, pixels, d->width, d->height, pixels);
      d->width /= 2;
      d->height /= 2;
    }
  }
  if (width != nullptr) *width = g_PNGDecoder->width;
  if (height != nullptr) *height = g_PNGDecoder->height;
  return reinterpret_cast<uint32_t*>(g_PNGDecoder->pixels);
}

bool PNG_GetImageSize(const void* data, uint32_t size, int32_t* width, int32_t* height, bool scale) {
  // Works on a decoder of its own, so an image held by the shared one stays valid.
  PNGDecoder* d = PNG_NewDecoder(data, size);
  const bool ok = d != nullptr && PNG_Read(d, false);
  const int32_t s = TextureScale(scale);
  // When ok is false the decoder may be null, and it is then not read.
  if (width != nullptr) *width = ok ? d->width / s : -1;
  if (height != nullptr) *height = ok ? d->height / s : -1;
  PNG_DeleteDecoder(d);
  return ok;
}

void PNG_FreeDecoder() {
  PNG_DeleteDecoder(g_PNGDecoder);
  g_PNGDecoder = nullptr;
}

void PNG_KeepDecodedImages(bool keep) {
  s_keepDecoded = keep;
  if (!keep) {
    s_kept.clear();
    // Clearing alone would keep the list's own storage; this asks for that to be released as well.
    s_kept.shrink_to_fit();
  }
}

// In-place use works when the new size is no larger than the old: each source pixel then lies at
// or after the destination pixel, and all four are read before the result is written. The order
// from top left to bottom right is part of this.
void PNG_HalveImage(int32_t newWidth, int32_t newHeight, uint32_t* destination, int32_t oldWidth, int32_t oldHeight,
                    const uint32_t* source) {
  if (newWidth < 1 || newHeight < 1 || oldWidth < 1 || oldHeight < 1) return;
  // The step is the size ratio with 16 fraction bits. From width 5 to 2 it is 2.5, so the
  // destination columns start at source columns 0 and 2, and the last source column is not used.
  const uint64_t sx = (static_cast<uint64_t>(oldWidth) << 16) / static_cast<uint64_t>(newWidth);
  const uint64_t sy = (static_cast<uint64_t>(oldHeight) << 16) / static_cast<uint64_t>(newHeight);
  for (int32_t y = 0; y < newHeight; ++y) {
    const int32_t y0 = static_cast<int32_t>((static_cast<uint64_t>(y) * sy) >> 16);
    // At the bottom or right edge the last row or column is used twice instead of reading beyond
    // the image.
    const int32_t y1 = y0 + 1 < oldHeight ? y0 + 1 : y0;
    for (int32_t x = 0; x < newWidth; ++x) {
      const int32_t x0 = static_cast<int32_t>((static_cast<uint64_t>(x) * sx) >> 16);
      const int32_t x1 = x0 + 1 < oldWidth ? x0 + 1 : x0;
      const uint32_t p[4] = {source[static_cast<size_t>(y0) * oldWidth + x0],
                             source[static_cast<size_t>(y0) * oldWidth + x1],
                             source[static_cast<size_t>(y1) * oldWidth + x0],
                             source[static_cast<size_t>(y1) * oldWidth + x1]};
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        // Each channel, alpha included, is averaged separately. The sum is at most 1020 and the
        // division rounds down: 255, 255, 0 and 0 give 127.
        const uint32_t sum = (p[0] >> shift & 0xFFu) + (p[1] >> shift & 0xFFu) + (p[2] >> shift & 0xFFu) +
                             (p[3] >> shift & 0xFFu);
        out |= (sum / 4) << shift;
      }
      destination[static_cast<size_t>(y) * newWidth + x] = out;
    }
  }
}

// --------------------------------------------------------------- JPEG ----

uint32_t* JPEG_Decode(const void* data, uint32_t size, int32_t* width, int32_t* height) {
  if (data == nullptr || size == 0) {
    g_RunnerLog->Output("JPEG_Decode :: no data\n");
    return nullptr;
  }
  jpeg_decompress_struct cinfo;
  JPEGErrorManager errors;
  jpeg_source_mgr source;
  // Both pointers change after the setjmp below. Without volatile their values would be
  // indeterminate after a jump, and the error path could not free them.
  uint8_t* volatile scanline = nullptr;
  uint32_t* volatile pixels = nullptr;

  // The error manager is installed before the decompressor is created, since creation itself can
  // report an error.
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = JPEG_ErrorExit;
  errors.pub.output_message = JPEG_OutputMessage;
  // Errors raised by libjpeg and by the ERREXIT calls below arrive here. Whatever was allocated is
  // freed, and *width and *height stay as the caller left them.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    if (scanline != nullptr) MemoryManager::Free(scanline);
    if (pixels != nullptr) MemoryManager::Free(pixels);
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  // Points the library straight at the caller's data, which must stay valid until decoding ends.
  source.next_input_byte = static_cast<const JOCTET*>(data);
  source.bytes_in_buffer = size;
  source.init_source = JPEG_InitSource;
  source.fill_input_buffer = JPEG_FillInputBuffer;
  source.skip_input_data = JPEG_SkipInputData;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = JPEG_TermSource;
  cinfo.src = &source;

  // The source never suspends, so the header is read in one call.
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
      !DecodedSizeIsValid("JPEG_Decode", cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  // Comes after the size check because it allocates the working memory; the output fields read
  // below are set by it.
  jpeg_start_decompress(&cinfo);
  const uint32_t w = cinfo.output_width;
  const uint32_t h = cinfo.output_height;
  const int components = cinfo.output_components;
  if (!DecodedSizeIsValid("JPEG_Decode", w, h) || (components != 1 && components != 3 && components != 4)) {
    if (components != 1 && components != 3 && components != 4)
      g_RunnerLog->Output("JPEG_Decode :: %d colour components are not supported\n", components);
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  // One row at a time is decoded here in the file's own component count, then converted into the
  // final buffer.
  scanline = static_cast<uint8_t*>(MemoryManager::Alloc(w * static_cast<uint32_t>(components), __FILE__, __LINE__, false));
  pixels = static_cast<uint32_t*>(MemoryManager::Alloc(w * h * 4u, __FILE__, __LINE__, false));
  // Raises a library error so that the jump path frees whichever allocation succeeded.
  if (scanline == nullptr || pixels == nullptr) ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
  while (cinfo.output_scanline < h) {
    JSAMPROW row = scanline;
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    const uint32_t y = cinfo.output_scanline;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) ERREXIT(&cinfo, JERR_INPUT_EOF);
    JPEG_ConvertRow(scanline, pixels + static_cast<size_t>(y) * w, w, components);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  MemoryManager::Free(scanline);
  if (width != nullptr) *width = static_cast<int32_t>(w);
  if (height != nullptr) *height = static_cast<int32_t>(h);
  // Ownership passes to the caller; only the scanline buffer is freed here.
  return pixels;
}

// ---------------------------------------------------------------- GIF ----

uint32_t* GIF_Decode(const void* data, uint32_t size, int32_t* width, int32_t* height) {
  GIFSource source{static_cast<const uint8_t*>(data), data != nullptr ? size : 0, 0};
  int error = 0;
  // giflib hands the address of source back through UserData, so source has to outlive the open
  // file.
  GifFileType* gif = DGifOpen(&source, GIF_ReadCallback, &error);
  if (gif == nullptr) {
    g_RunnerLog->Output("GIF_Decode :: %s\n", GIF_ErrorText(error));
    return nullptr;
  }
  uint32_t* pixels = nullptr;
  const int32_t w = gif->SWidth;
  const int32_t h = gif->SHeight;
  // Both tests come before DGifSlurp, which allocates the rasters of all frames. Every outcome in
  // this chain leads to the single close at the end.
  if (!DecodedSizeIsValid("GIF_Decode", w, h) || !GIF_FramesFit(source.data, source.size)) {
    // refused before the frames are read
  } else if (DGifSlurp(gif) != GIF_OK) {
    g_RunnerLog->Output("GIF_Decode :: %s\n", GIF_ErrorText(gif->Error));
  } else if (gif->ImageCount < 1 || gif->SColorMap == nullptr || gif->SColorMap->Colors == nullptr) {
    g_RunnerLog->Output("GIF_Decode :: no first frame or no global colour table\n");
  } else {
    const SavedImage& frame = gif->SavedImages[0];
    const GifImageDesc& desc = frame.ImageDesc;
    // The frame may be larger than the screen but not smaller; the conversion then reads only the
    // part that lies on the screen.
    if (frame.RasterBits == nullptr || desc.Left != 0 || desc.Top != 0 || desc.Width < w || desc.Height < h) {
      g_RunnerLog->Output("GIF_Decode :: the first frame does not cover the screen\n");
    } else {
      // No raster index is negative, so -1 makes every pixel opaque when no transparent index is
      // given.
      int transparent = -1;
      for (int i = 0; i < frame.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = frame.ExtensionBlocks[i];
        // In a graphics-control block, the lowest bit of the first byte says that a transparent
        // index is present, and the fourth byte holds it.
        if (block.Function == GRAPHICS_EXT_FUNC_CODE && block.ByteCount == 4 && (block.Bytes[0] & 1) != 0) {
          transparent = block.Bytes[3];
          break;
        }
      }
      const ColorMapObject* map = gif->SColorMap;
      pixels = static_cast<uint32_t*>(MemoryManager::Alloc(static_cast<uint32_t>(w) * h * 4u, __FILE__, __LINE__, false));
      // If the allocation failed, the loop does not run and the function returns null.
      for (int32_t y = 0; pixels != nullptr && y < h; ++y) {
        // The input steps by the frame's width and the output by the screen's. With a frame 12
        // wide on a screen 10 wide, row 2 starts at 24 in the raster and at 20 in the result.
        const GifByteType* in = frame.RasterBits + static_cast<size_t>(y) * desc.Width;
        uint32_t* out = pixels + static_cast<size_t>(y) * w;
        for (int32_t x = 0; x < w; ++x) {
          const int index = in[x];
          uint32_t colour = 0;  // an index past the table gives black
          if (index < map->ColorCount) {
            const GifColorType& c = map->Colors[index];
            colour = static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue;
          }
          // A transparent pixel keeps its colour and loses only its alpha.
          out[x] = colour | (index == transparent ? 0u : 0xFF000000u);
        }
      }
      if (pixels != nullptr && width != nullptr) *width = w;
      if (pixels != nullptr && height != nullptr) *height = h;
    }
  }
  // Also frees the rasters and colour tables, so it must follow the conversion.
  DGifCloseFile(gif, &error);
  return pixels;
}

// --------------------------------------------------------- PNG writing ----

void write_png_file(const char* name, const void* pixels, int32_t width, int32_t height) {
  const bool sizeOk = pixels != nullptr && width > 0 && height > 0 && Bitmap_SizeIsValid(width, height);
  // Stays null for unusable arguments as well as for a failed allocation. Neither returns at once:
  // they end in the common error path, either in the header checks or at the test for missing
  // rows.
  png_bytep* const rows =
      sizeOk ? static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * static_cast<size_t>(height))) : nullptr;
  if (rows != nullptr) {
    for (int32_t y = 0; y < height; ++y)
      rows[y] = const_cast<png_bytep>(static_cast<const uint8_t*>(pixels)) + static_cast<size_t>(y) * width * 4;
  }
  // Held by pointer and deleted by hand, because a local object with a destructor must not live in
  // a frame the jump returns to.
  CStream* const encoded = new CStream(0);

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PNG_ErrorHandler, PNG_WarningHandler);
  if (png == nullptr) {
    g_RunnerLog->Output("[write_png_file] png_create_write_struct failed\n");
    std::free(rows);
    delete encoded;
    return;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    g_RunnerLog->Output("[write_png_file] png_create_info_struct failed\n");
    png_destroy_write_struct(&png, nullptr);
    std::free(rows);
    delete encoded;
    return;
  }

  static const char* const kStageMessages[] = {
      "[write_png_file] Error during init_io\n", "[write_png_file] Error during writing header\n",
      "[write_png_file] Error during writing bytes\n", "[write_png_file] Error during end of write\n"};
  // Selects the message for the step that failed. It is volatile because it changes between the
  // setjmp and a possible jump.
  volatile int stage = 0;
  if (setjmp(png_jmpbuf(png))) {
    g_RunnerLog->Output("%s", kStageMessages[stage]);
    png_destroy_write_struct(&png, &info);
    std::free(rows);
    delete encoded;
    return;
  }
  png_set_write_fn(png, encoded, PNGWrite_ToStream, PNGWrite_FlushStream);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);

  stage = 1;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);

  stage = 2;
  // Raised as a library error so that it shares the logging and clean-up above.
  if (rows == nullptr) png_error(png, "no pixels");
  png_write_image(png, rows);

  stage = 3;
  png_write_end(png, nullptr);
  // No libpng call follows, so the error path can no longer be entered and rows can be freed here.
  png_destroy_write_struct(&png, &info);
  std::free(rows);

  // The encoded file replaces the old one whole (the save-area writer maps
  // the name, refusing names that would leave the save area).
  if (!SaveArea_WriteFile(name, encoded->GetBuffer(), static_cast<int32_t>(encoded->GetPosition())))
    g_RunnerLog->Output("[write_png_file] Error during writing bytes\n");
  // The stream is deleted only now because SaveArea_WriteFile reads from its buffer.
  delete encoded;
}
