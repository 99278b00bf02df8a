// Vector sprite data: parsing the shape data into the sprite's item table
// and timeline, gradient and embedded bitmap textures, run-length collision
// masks, and freeing it all again.
#include "data/sprite_vector.h"

#include <strings.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/render_link.h"
#include "core/stream.h"
#include "core/value.h"
#include "data/bitmap.h"
#include "data/game_data.h"
#include "data/image_decode.h"
#include "data/resource_file.h"
#include "data/sprite.h"
#include "data/sprite_table.h"

bool g_SwfAAEnabled = false;
float g_SwfAALevel = 1.0f;

namespace {

// Bounded reads of the shape data: the first fault is kept and later reads
// give 0.
class VectorReader {
 public:
  // Borrows the data without copying it, so the buffer must outlive the reader and each pointer
  // that Bytes() hands out.
  VectorReader(const uint8_t* data, uint32_t size) : m_data(data), m_size(size) {}
  // The error text doubles as the state flag: an empty string means no fault so far. Fail() always
  // leaves text, as it appends the byte position.
  bool ok() const { return m_error[0] == '\0'; }
  const char* error() const { return m_error; }
  uint64_t position() const { return m_at; }
  // Never wraps below zero, so callers can compare sizes against it directly.
  uint64_t remaining() const { return m_at <= m_size ? m_size - m_at : 0; }

  // Keeps the first fault only, since what follows it is mostly a consequence. The position is
  // that of the read that failed, because Need() reports before anything moves m_at.
  void Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (!ok()) return;
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::snprintf(m_error, sizeof m_error, "%s at byte %llu", text, static_cast<unsigned long long>(m_at));
  }
  // True when `bytes` more bytes are there.
  bool Need(uint64_t bytes, const char* what) {
    // Once a fault is kept this answers false even for 0 bytes, which is what makes later reads
    // give 0 or null without moving on.
    if (!ok()) return false;
    if (bytes > remaining()) {
      Fail("%s needs %llu bytes, %llu left", what, static_cast<unsigned long long>(bytes),
           static_cast<unsigned long long>(remaining()));
      return false;
    }
    return true;
  }
  // A count of records of at least `each` bytes, checked against the data
  // that is left.
  uint32_t Count(uint64_t each, const char* what) {
    const uint32_t n = U32(what);
    // The product is taken in 64 bits: 0x20000000 records of 8 bytes would wrap to 0 in 32 bits
    // and pass. The bound also limits what callers allocate from the count.
    if (ok() && uint64_t(n) * each > remaining()) {
      Fail("%u %s cannot fit in %llu bytes", n, what, static_cast<unsigned long long>(remaining()));
      return 0;
    }
    return ok() ? n : 0;
  }
  uint32_t U32(const char* what) {
    if (!Need(4, what)) return 0;
    uint32_t v;
    // Copied rather than read through a cast pointer, since the position need not be aligned. The
    // word is taken in the host's byte order.
    std::memcpy(&v, m_data + m_at, 4);
    m_at += 4;
    return v;
  }
  int32_t I32(const char* what) { return static_cast<int32_t>(U32(what)); }
  float F32(const char* what) {
    const uint32_t bits = U32(what);
    float f;
    // Moves the bit pattern unchanged; after a fault the bits are 0 and the result is 0.0.
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // An RGBA colour word as ARGB.
  uint32_t Colour(const char* what) {
    const uint32_t v = U32(what);
    // Red is the lowest byte of the word. The bytes 11 22 33 FF read as 0xFF332211 and come out as
    // 0xFF112233.
    const uint32_t r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF, a = v >> 24;
    return (a << 24) | (r << 16) | (g << 8) | b;
  }
  const uint8_t* Bytes(uint64_t count, const char* what) {
    // The pointer leads into the source data and is not to be freed. It is null only after a
    // fault; a count of 0 still gives a valid position.
    if (!Need(count, what)) return nullptr;
    const uint8_t* at = m_data + m_at;
    m_at += count;
    return at;
  }
  // Skips the padding to the next multiple of 4 (missing padding at the
  // very end is allowed).
  void Pad() { m_at = std::min<uint64_t>((m_at + 3) & ~uint64_t{3}, m_size); }

 private:
  const uint8_t* m_data;
  uint64_t m_size;
  uint64_t m_at = 0;
  char m_error[200] = {};
};

// Zeroed memory is relied on throughout the parse: counts start at 0 and pointers at null, so a
// structure that was only partly filled can still be freed. Null is the normal result for an empty
// array.
void* SpriteVectorAlloc(uint64_t bytes) { return bytes == 0 ? nullptr : VD_CALLOC(bytes); }

float* ReadPoints(VectorReader& r, uint32_t count, const char* what) {
  // A point is two floats, 8 bytes. The size is checked before the allocation, so a huge count
  // fails without asking for memory.
  if (!r.Need(uint64_t(count) * 8, what) || count == 0) return nullptr;
  auto* out = static_cast<float*>(SpriteVectorAlloc(uint64_t(count) * 8));
  for (uint64_t i = 0; i < uint64_t(count) * 2; ++i) out[i] = r.F32(what);
  return out;
}

// count x per indices, each below `limit`.
uint16_t* ReadIndices(VectorReader& r, uint32_t count, uint32_t per, uint32_t limit, const char* what) {
  const uint64_t n = uint64_t(count) * per;
  // Each index takes 4 bytes in the data but 2 in memory. Null comes back both for a fault and for
  // no indices, and only r.ok() tells them apart.
  if (!r.Need(n * 4, what) || n == 0) return nullptr;
  auto* out = static_cast<uint16_t*>(SpriteVectorAlloc(n * 2));
  for (uint64_t i = 0; i < n && r.ok(); ++i) {
    out[i] = static_cast<uint16_t>(r.U32(what) & 0xFFFF);
    // The array is still returned after a bad index, so that the caller stores it and it is freed
    // with the rest of the shape.
    if (out[i] >= limit) r.Fail("%s: index %u beyond %u vertices", what, out[i], limit);
  }
  return out;
}

// The six words are stored as a, b, tx, c, d, ty, the order in which SWF_MatrixFromWords takes
// them.
void ReadMatrix(VectorReader& r, float out[16], const char* what) {
  float w[6];
  for (float& v : w) v = r.F32(what);
  SWF_MatrixFromWords(out, w[0], w[1], w[2], w[3], w[4], w[5]);
}

// The result is one of three structures seen through SWFFillStyle; its kind tells which one to
// cast back to. An unknown kind consumes just its own word and gives null, which users of the
// style table must skip.
SWFFillStyle* ReadFillStyle(VectorReader& r, uint32_t version) {
  const int32_t kind = r.I32("fill style");
  if (!r.ok()) return nullptr;
  if (kind == SWF_FILL_SOLID) {
    auto* f = static_cast<SWFFillSolid*>(SpriteVectorAlloc(sizeof(SWFFillSolid)));
    f->kind = kind;
    f->colour = r.Colour("solid fill");
    return reinterpret_cast<SWFFillStyle*>(f);
  }
  if (kind == SWF_FILL_GRADIENT) {
    auto* f = static_cast<SWFFillGradient*>(SpriteVectorAlloc(sizeof(SWFFillGradient)));
    f->kind = kind;
    // -1 means no texture. Gradient_MakeTexture fills it in once the whole data has parsed, and
    // ReleaseTexture skips it until then.
    f->textureId = -1;
    f->gradientKind = r.I32("gradient kind");
    // The page index exists in the data from version 8 on, so reading it for an older version
    // would shift all that follows.
    f->texturePageIndex = version >= 8 ? r.I32("gradient page index") : -1;
    ReadMatrix(r, f->matrix, "gradient matrix");
    // Three words of the record that are not kept; they are read to stay in step with the data.
    for (int i = 0; i < 3; ++i) r.U32("gradient");
    const uint32_t stops = r.Count(8, "gradient stops");
    f->stops = static_cast<SWFGradientStop*>(SpriteVectorAlloc(uint64_t(stops) * sizeof(SWFGradientStop)));
    // Set after the array is in place. If a stop then fails to read, the remaining ones stay zero
    // and the array is still freed by FreeShape.
    f->stopCount = static_cast<int32_t>(stops);
    for (uint32_t i = 0; i < stops && r.ok(); ++i) {
      f->stops[i].ratio = r.U32("gradient stop");
      f->stops[i].colour = r.Colour("gradient stop");
    }
    return reinterpret_cast<SWFFillStyle*>(f);
  }
  if (kind == SWF_FILL_BITMAP) {
    auto* f = static_cast<SWFFillBitmap*>(SpriteVectorAlloc(sizeof(SWFFillBitmap)));
    f->kind = kind;
    f->fillMode = r.I32("bitmap fill mode");
    f->bitmapId = r.I32("bitmap fill id");
    // Resolved by LoadVectorData, which looks the id up among the items read before this shape; -1
    // stays when none matches.
    f->bitmapIndex = -1;
    ReadMatrix(r, f->matrix, "bitmap fill matrix");
    for (int i = 0; i < 3; ++i) r.U32("bitmap fill");
    return reinterpret_cast<SWFFillStyle*>(f);
  }
  return nullptr;
}

void ReadSubShape(VectorReader& r, uint32_t version, SWFSubShape* s) {
  // The header grew with the version: 8 words up to version 4, 10 in version 5, 12 from version 6.
  // Words a version lacks stay 0 from the zeroed allocation, so a count held there gives a null
  // array.
  const int words = version >= 6 ? 12 : version >= 5 ? 10 : 8;
  if (!r.Need(uint64_t(words) * 4, "subshape header")) return;
  for (int i = 0; i < words; ++i) s->words[i] = r.I32("subshape header");
  const auto count = [&](int word) { return static_cast<uint32_t>(s->words[word]); };
  const uint32_t v = count(SWF_SUB_FILL_VERTS), p = count(SWF_SUB_LINE_VERTS);
  const uint32_t n = count(SWF_SUB_FILL_AA_VECTORS), sv = count(SWF_SUB_LINE_AA_VECTORS);
  // A count that is negative as a signed word is refused like one too large.
  for (int i = SWF_SUB_FILL_VERTS; i < words; ++i) {
    if (s->words[i] < 0) r.Fail("subshape count %d", s->words[i]);
  }
  // The arrays follow each other in the data without any offsets, so these calls must keep this
  // order. After a refused count the reader is at fault and each call returns null without
  // allocating.
  s->fillVertices = ReadPoints(r, v, "fill vertices");
  // Edges have no vertex limit of their own: 65536 admits any 16-bit index.
  s->edges = ReadIndices(r, count(SWF_SUB_EDGES), 2, 65536, "edges");
  s->fillTriangles = ReadIndices(r, count(SWF_SUB_FILL_TRIANGLES), 3, v, "fill triangles");
  s->lineVertices = ReadPoints(r, p, "line vertices");
  s->lineTriangles = ReadIndices(r, count(SWF_SUB_LINE_TRIANGLES), 3, p, "line triangles");
  // A fringe edge's index must be valid for both the vertices and the fringe vectors, so the
  // smaller count is the limit. With 10 vertices and 8 vectors, index 8 is refused.
  s->fillAAEdges = ReadIndices(r, count(SWF_SUB_FILL_AA_EDGES), 2, std::min(v, n), "fill fringe edges");
  s->fillAAVectors = ReadPoints(r, n, "fill fringe vectors");
  s->lineAAEdges = ReadIndices(r, count(SWF_SUB_LINE_AA_EDGES), 2, std::min(p, sv), "line fringe edges");
  s->lineAAVectors = ReadPoints(r, sv, "line fringe vectors");
}

// Always returns a shape, even after a fault, in which case it is partly filled. The caller must
// store it so that FreeVectorData can release it.
SWFShape* ReadShape(VectorReader& r, uint32_t version, int32_t id) {
  auto* shape = static_cast<SWFShape*>(SpriteVectorAlloc(sizeof(SWFShape)));
  shape->kind = SWF_ITEM_SHAPE;
  shape->id = id;
  for (float& b : shape->bounds) b = r.F32("shape bounds");
  // 12 bytes are the three counts that open each group, the least a group can take.
  const uint32_t groups = r.Count(12, "shape groups");
  shape->groups = static_cast<SWFShapeGroup*>(SpriteVectorAlloc(uint64_t(groups) * sizeof(SWFShapeGroup)));
  shape->groupCount = static_cast<int32_t>(groups);
  for (uint32_t g = 0; g < groups && r.ok(); ++g) {
    SWFShapeGroup& group = shape->groups[g];
    const uint32_t fills = r.U32("group"), lines = r.U32("group"), subs = r.U32("group");
    if (!r.ok()) break;
    // Least sizes: 4 bytes for a fill's kind or a line's colour, 32 for the shortest subshape
    // header of 8 words. One fill, one line and two subshapes need at least 8 + 64 = 72 bytes.
    if ((uint64_t(fills) + lines) * 4 + uint64_t(subs) * 32 > r.remaining()) {
      r.Fail("group of %u fills, %u lines and %u subshapes cannot fit in %llu bytes", fills, lines, subs,
             static_cast<unsigned long long>(r.remaining()));
      break;
    }
    group.fillStyles = static_cast<SWFFillStyle**>(SpriteVectorAlloc(uint64_t(fills) * sizeof(SWFFillStyle*)));
    // Each count is set only after its array is allocated, and the fill pointers start as null.
    // FreeShape can therefore walk a group whose reading stopped halfway.
    group.fillStyleCount = static_cast<int32_t>(fills);
    for (uint32_t i = 0; i < fills && r.ok(); ++i) group.fillStyles[i] = ReadFillStyle(r, version);
    group.lineColours = static_cast<uint32_t*>(SpriteVectorAlloc(uint64_t(lines) * 4));
    group.lineStyleCount = static_cast<int32_t>(lines);
    for (uint32_t i = 0; i < lines && r.ok(); ++i) group.lineColours[i] = r.Colour("line style");
    group.subshapes = static_cast<SWFSubShape*>(SpriteVectorAlloc(uint64_t(subs) * sizeof(SWFSubShape)));
    group.subshapeCount = static_cast<int32_t>(subs);
    for (uint32_t i = 0; i < subs && r.ok(); ++i) ReadSubShape(r, version, &group.subshapes[i]);
  }
  return shape;
}

// Takes four separate bytes, so p needs no alignment: 11 22 33 80 gives 0x80112233.
uint32_t RgbaToArgb(const uint8_t* p) {
  return (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

// The pixels of a bitmap item of the older versions, or null; *w and *h
// the image's size.
uint32_t* DecodeBitmap(uint32_t kind, const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength,
                       const uint8_t* c, uint32_t cLength, const uint8_t* tables, uint32_t tablesLength,
                       int32_t* w, int32_t* h) {
  // The returned pixels belong to the caller, who releases them with VD_FREE. On entry *w and *h
  // hold the item's size, which the raw kinds use as it is, while the JPEG, PNG and GIF decoders
  // are handed them to fill in.
  switch (kind) {
    case 0:
    case 1:
    case 2: {
      uint32_t* pixels = nullptr;
      // Kind 0 keeps its JPEG tables apart, shared by the whole sprite, so they are put in front
      // of the image data to make one stream. Kinds 1 and 2 are decoded from their own data alone.
      if (kind == 0 && tablesLength > 0) {
        auto* joined = static_cast<uint8_t*>(VD_MALLOC(uint64_t(tablesLength) + aLength));
        std::memcpy(joined, tables, tablesLength);
        if (aLength > 0) std::memcpy(joined + tablesLength, a, aLength);
        pixels = JPEG_Decode(joined, tablesLength + aLength, w, h);
        VD_FREE(joined);
      } else {
        pixels = JPEG_Decode(a, aLength, w, h);
      }
      if (pixels != nullptr && kind == 2 && bLength > 0) {
        // The alpha plane: one byte per pixel, inflated no further than the
        // image needs.
        const uint64_t count = uint64_t(*w) * uint64_t(*h);
        auto* alpha = static_cast<uint8_t*>(VD_CALLOC(count));
        z_stream z = {};
        z.zalloc = &Zlib_Alloc;
        z.zfree = &Zlib_Free;
        uint64_t got = 0;
        if (inflateInit(&z) == Z_OK) {
          z.next_in = const_cast<Bytef*>(b);
          z.avail_in = bLength;
          z.next_out = alpha;
          z.avail_out = static_cast<uInt>(count);
          // The output limit is one byte per pixel, and the return value is not needed: total_out
          // tells how many alpha bytes arrived.
          inflate(&z, Z_FINISH);
          got = z.total_out;
          inflateEnd(&z);
        }
        // Only the pixels that got an alpha byte change. A stream that ends after 100 bytes leaves
        // pixel 100 and later with the alpha the JPEG decoder gave them.
        for (uint64_t i = 0; i < got; ++i) pixels[i] = (pixels[i] & 0x00FFFFFFu) | (uint32_t(alpha[i]) << 24);
        VD_FREE(alpha);
      }
      return pixels;
    }
    case 3: {
      const uint32_t* decoded = PNG_DecodeImage(a, aLength, w, h, false);
      uint32_t* pixels = nullptr;
      if (decoded != nullptr) {
        const uint64_t bytes = uint64_t(*w) * uint64_t(*h) * 4;
        pixels = static_cast<uint32_t*>(VD_MALLOC(bytes));
        // Copied before PNG_FreeDecoder ends the decoder's work, and into VD_MALLOC memory because
        // the caller frees the result with VD_FREE.
        std::memcpy(pixels, decoded, bytes);
      }
      PNG_FreeDecoder();
      return pixels;
    }
    case 4:
      return GIF_Decode(a, aLength, w, h);
    case 5:
    case 8: {
      // One palette byte per pixel, rows padded to 4; an index beyond the
      // palette gives a transparent pixel.
      const uint64_t stride = (uint64_t(*w) + 3) & ~uint64_t{3};
      // The padded row is what counts: a width of 5 has a stride of 8, so 3 rows need 24 bytes,
      // not 15.
      if (stride * uint64_t(*h) > aLength) return nullptr;
      // The palette is the third data part, four bytes an entry; leftover bytes that make no whole
      // entry are ignored.
      const uint32_t entries = cLength / 4;
      auto* pixels = static_cast<uint32_t*>(VD_CALLOC(uint64_t(*w) * uint64_t(*h) * 4));
      for (int32_t y = 0; y < *h; ++y) {
        for (int32_t x = 0; x < *w; ++x) {
          const uint8_t index = a[uint64_t(y) * stride + uint64_t(x)];
          if (index < entries) pixels[uint64_t(y) * uint64_t(*w) + uint64_t(x)] = RgbaToArgb(c + 4 * uint64_t(index));
        }
      }
      return pixels;
    }
    case 6:
    case 7:
    case 9: {
      // Four bytes a pixel: data short of the image's size is broken (and
      // would have a few bytes ask for an image of any size).
      const uint64_t count = uint64_t(*w) * uint64_t(*h);
      if (count * 4 > aLength) return nullptr;
      auto* pixels = static_cast<uint32_t*>(VD_MALLOC(count * 4));
      for (uint64_t i = 0; i < count; ++i) pixels[i] = RgbaToArgb(a + 4 * i);
      return pixels;
    }
    default:
      return nullptr;
  }
}

SWFBitmap* ReadBitmap(VectorReader& r, uint32_t version, int32_t id, const uint8_t* tables, uint32_t tablesLength) {
  auto* bitmap = static_cast<SWFBitmap*>(SpriteVectorAlloc(sizeof(SWFBitmap)));
  bitmap->kind = SWF_ITEM_BITMAP;
  bitmap->id = id;
  // Both stay -1 unless set below: an item ends up with a texture of its own, with a page index,
  // or with neither.
  bitmap->textureId = -1;
  bitmap->texturePageIndex = -1;
  const uint32_t kind = r.U32("bitmap kind");
  const uint32_t width = r.U32("bitmap width"), height = r.U32("bitmap height");
  if (r.ok() && !Bitmap_SizeIsValid(width, height)) r.Fail("bitmap size %u x %u", width, height);
  bitmap->width = static_cast<int32_t>(width);
  bitmap->height = static_cast<int32_t>(height);
  // From version 8 on the item holds no pixels, just the index of a texture page entry, and its
  // record ends here.
  if (version >= 8) {
    bitmap->texturePageIndex = r.I32("bitmap page index");
    return bitmap;
  }
  const uint32_t la = r.U32("bitmap"), lb = r.U32("bitmap"), lc = r.U32("bitmap");
  const uint64_t total = uint64_t(la) + lb + lc;
  // The three parts are taken as one block, their lengths summed in 64 bits so that large ones
  // cannot wrap. Kind 5, for instance, has its pixels in the first part and its palette in the
  // third.
  const uint8_t* bytes = r.Bytes(total, "bitmap data");
  r.Pad();
  // Checked before the pointer arithmetic below, since bytes is null after a fault. An unknown
  // kind is no fault: its data has been skipped and the item stays without a texture.
  if (!r.ok() || kind > 9) return bitmap;
  int32_t w = bitmap->width, h = bitmap->height;
  uint32_t* pixels = DecodeBitmap(kind, bytes, la, bytes + la, lb, bytes + la + lb, lc, tables, tablesLength, &w, &h);
  // An image that does not decode does not fail the load either; the sprite is kept and this item
  // has texture -1.
  if (pixels == nullptr) return bitmap;
  bitmap->textureId = Texture_CreateFromPixels(w, h, pixels, uint32_t(w) * uint32_t(h) * 4);
  // The decoded size replaces the one in the record, as the two may differ for the compressed
  // kinds.
  bitmap->width = w;
  bitmap->height = h;
  VD_FREE(pixels);
  return bitmap;
}

void FreeSubShape(SWFSubShape& s) {
  void* arrays[] = {s.fillVertices, s.edges,        s.fillTriangles, s.lineVertices, s.lineTriangles,
                    s.fillAAEdges,  s.fillAAVectors, s.lineAAEdges,  s.lineAAVectors};
  for (void* a : arrays) {
    if (a != nullptr) VD_FREE(a);
  }
}

void ReleaseTexture(int32_t& id) {
  // Takes the id by reference and resets it, so releasing the same holder twice frees the texture
  // once.
  if (id >= 0) Texture_Free(id);
  id = -1;
}

// Frees what the shape owns but not the shape itself, which FreeVectorData frees like any other
// item. Null arrays and null fill styles are expected here, from empty tables, unknown kinds and
// loads that failed.
void FreeShape(SWFShape* shape) {
  for (int32_t g = 0; g < shape->groupCount; ++g) {
    SWFShapeGroup& group = shape->groups[g];
    for (int32_t i = 0; i < group.subshapeCount; ++i) FreeSubShape(group.subshapes[i]);
    if (group.subshapes != nullptr) VD_FREE(group.subshapes);
    for (int32_t i = 0; i < group.fillStyleCount; ++i) {
      SWFFillStyle* fill = group.fillStyles[i];
      if (fill == nullptr) continue;
      if (fill->kind == SWF_FILL_GRADIENT) {
        auto* gradient = reinterpret_cast<SWFFillGradient*>(fill);
        // A gradient owns its texture. A bitmap fill owns none, as it refers to a bitmap item that
        // releases its own.
        ReleaseTexture(gradient->textureId);
        if (gradient->stops != nullptr) VD_FREE(gradient->stops);
      }
      VD_FREE(fill);
    }
    if (group.fillStyles != nullptr) VD_FREE(group.fillStyles);
    if (group.lineColours != nullptr) VD_FREE(group.lineColours);
  }
  if (shape->groups != nullptr) VD_FREE(shape->groups);
}

}  // namespace

bool VectorSprite_LoadShapes(CSprite* sprite, ChunkData& record, uint64_t at) {
  char error[200];
  // Must come before the subtraction below, which would wrap for a start past the end. A start
  // exactly at the end passes and fails in the parser as missing data.
  if (at > record.size()) {
    record.Fail("vector shapes start past the record");
    return false;
  }
  // The sprite's own origin is passed back in, so a load from a record leaves it unchanged.
  const bool ok = sprite->LoadVectorData(record.body() + at, static_cast<uint32_t>(record.size() - at),
                                         sprite->m_originX, sprite->m_originY, error, sizeof error);
  if (!ok) record.Fail("vector shapes: %s", error);
  return ok;
}

bool VectorSprite_Bounds(const CSprite* sprite, int32_t frame, float out[4]) {
  const SWFTimeline* t = sprite->m_vectorTimeline;
  if (t == nullptr) return false;
  const float* b = t->bounds;
  // A negative frame asks for the bounds of the whole timeline, as does a timeline without frames,
  // for which there is no count to wrap by.
  if (frame >= 0 && t->frameCount > 0) b = t->frames[Sprite_WrapFrame(frame, t->frameCount)].bounds;
  // Stored as left, right, top, bottom but given out as left, top, right, bottom; hence the
  // swapped middle indices.
  out[0] = b[0];
  out[1] = b[2];
  out[2] = b[1];
  out[3] = b[3];
  return true;
}

// The result maps x to a*x + b*y + tx and y to c*x + d*y + ty, with the translation in elements 12
// and 13. Depth passes through unchanged.
void SWF_MatrixFromWords(float out[16], float a, float b, float tx, float c, float d, float ty) {
  std::fill(out, out + 16, 0.0f);
  out[0] = a;
  out[1] = c;
  out[4] = b;
  out[5] = d;
  out[10] = 1.0f;
  out[12] = tx;
  out[13] = ty;
  out[15] = 1.0f;
}

uint32_t Gradient_ColourAt(const SWFFillGradient* g, int32_t position) {
  if (g == nullptr || g->stopCount <= 0) return 0;
  position = std::clamp(position, 0, 255);
  const uint32_t p = static_cast<uint32_t>(position);
  // Positions before the first stop take its colour. Past this line p is not below stops[0].ratio,
  // so the subtraction of prev.ratio further down cannot wrap.
  if (p < g->stops[0].ratio) return g->stops[0].colour;
  // Finds the first stop at or after p; the one before it is then the left end of the span.
  int32_t i = 1;
  while (i < g->stopCount && g->stops[i].ratio < p) ++i;
  if (i >= g->stopCount) return g->stops[g->stopCount - 1].colour;
  const SWFGradientStop& prev = g->stops[i - 1];
  const SWFGradientStop& stop = g->stops[i];
  // Two stops at the same ratio form a hard edge; returning here also avoids a division by zero.
  if (stop.ratio == prev.ratio) return prev.colour;
  // The weight runs from 0 to 256. With stops at 0 and 255, position 128 gives 128 * 256 / 255 =
  // 128, so a channel going from 0 to 255 is 127 there. At the stop itself it is 256 and the
  // colour is exact.
  const uint32_t t = ((p - prev.ratio) * 256) / (stop.ratio - prev.ratio);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t a = (stop.colour >> shift) & 0xFF, b = (prev.colour >> shift) & 0xFF;
    const uint32_t channel = ((a * t) >> 8) + ((b * (256 - t)) >> 8);
    out |= (channel & 0xFF) << shift;
  }
  return out;
}

// Overwrites textureId without freeing an earlier one, so it is to be called once per gradient.
// Kinds other than 0 and 1 get no texture and keep their id.
void Gradient_MakeTexture(SWFFillGradient* g) {
  if (g == nullptr) return;
  if (g->gradientKind == 0) {
    uint32_t texels[256];
    // Kind 0 becomes a strip of one texel per gradient position, sampled along x.
    for (int32_t i = 0; i < 256; ++i) texels[i] = Gradient_ColourAt(g, i);
    g->textureId = Texture_CreateFromPixels(256, 1, texels, sizeof texels);
  } else if (g->gradientKind == 1) {
    auto* texels = static_cast<uint32_t*>(VD_MALLOC(64 * 64 * 4));
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 0; x < 64; ++x) {
        // Kind 1 is radial around texel (31, 31), with a radius of 31 texels. Texel (62, 31) gives
        // position 255; the corner (63, 63) lies about 45 away, gives 372 and is clamped to the
        // last position.
        const double d = std::sqrt(double((x - 31) * (x - 31) + (y - 31) * (y - 31)));
        texels[y * 64 + x] = Gradient_ColourAt(g, static_cast<int32_t>(d / 31.0 * 255.0));
      }
    }
    g->textureId = Texture_CreateFromPixels(64, 64, texels, 64 * 64 * 4);
    VD_FREE(texels);
  }
}

// ---------------------------------------------------------------- CSprite

bool CSprite::LoadVectorData(const uint8_t* data, uint32_t size, int32_t originX, int32_t originY, char* error,
                             uint32_t errorSize) {
  if (error != nullptr && errorSize > 0) error[0] = '\0';
  // Old data goes first, whatever comes of the new: a failed load leaves the sprite without vector
  // data.
  FreeVectorData();
  if (data == nullptr) {
    if (error != nullptr && errorSize > 0) std::snprintf(error, errorSize, "no data");
    return false;
  }
  VectorReader r(data, size);
  const uint32_t head = r.U32("header");
  uint32_t tablesLength = head, version = 4;
  // The top bit marks data that carries a version word. 0x80000010 followed by 8 means 16 bytes of
  // tables and version 8; a plain 16 means the same tables and version 4.
  if (head & 0x80000000u) {
    tablesLength = head & 0x7FFFFFFFu;
    version = r.U32("version");
  }
  const uint8_t* tables = r.Bytes(tablesLength, "JPEG tables");
  r.Pad();

  const uint32_t items = r.Count(8, "items");
  m_vectorItems = static_cast<SWFItem**>(SpriteVectorAlloc(uint64_t(items) * sizeof(SWFItem*)));
  // Array and count are attached to the sprite before any item is read, so a fault at any point
  // below is cleaned up by one call of FreeVectorData. Slots not reached are null.
  m_vectorItemCount = static_cast<int32_t>(items);
  for (uint32_t i = 0; i < items && r.ok(); ++i) {
    const int32_t kind = r.I32("item kind");
    const int32_t id = r.I32("item id");
    if (!r.ok()) break;
    SWFItem* item = nullptr;
    if (kind == SWF_ITEM_SHAPE) {
      SWFShape* shape = ReadShape(r, version, id);
      item = reinterpret_cast<SWFItem*>(shape);
      // Bitmap fills name an earlier item by id.
      for (int32_t g = 0; g < shape->groupCount; ++g) {
        for (int32_t f = 0; f < shape->groups[g].fillStyleCount; ++f) {
          SWFFillStyle* fill = shape->groups[g].fillStyles[f];
          if (fill == nullptr || fill->kind != SWF_FILL_BITMAP) continue;
          auto* bitmapFill = reinterpret_cast<SWFFillBitmap*>(fill);
          // Only items before this one are searched, and the first with the id wins. A fill that
          // names a later or unknown item keeps index -1.
          for (uint32_t k = 0; k < i; ++k) {
            if (m_vectorItems[k] != nullptr && m_vectorItems[k]->id == bitmapFill->bitmapId) {
              bitmapFill->bitmapIndex = static_cast<int32_t>(k);
              break;
            }
          }
        }
      }
    } else if (kind == SWF_ITEM_BITMAP) {
      item = reinterpret_cast<SWFItem*>(ReadBitmap(r, version, id, tables, tablesLength));
    } else {
      // Other kinds keep their place as a bare item, so that the item indices used by placements
      // and bitmap fills stay right.
      item = static_cast<SWFItem*>(SpriteVectorAlloc(sizeof(SWFItem)));
      item->kind = kind;
      item->id = id;
    }
    // Stored without asking r.ok(): a partly read item has to be reachable for FreeVectorData.
    m_vectorItems[i] = item;
  }

  auto* timeline = static_cast<SWFTimeline*>(SpriteVectorAlloc(sizeof(SWFTimeline)));
  m_vectorTimeline = timeline;
  timeline->unused = r.U32("timeline");
  const uint32_t frames = r.U32("frame count");
  // Lengths come in twentieths of a pixel, so 2000 becomes 100.
  for (float& b : timeline->bounds) b = r.F32("timeline bounds") * 0.05f;
  const uint32_t maskCount = r.U32("mask count");
  const uint32_t maskWidth = r.U32("mask width"), maskHeight = r.U32("mask height");
  // A frame takes at least 20 bytes: its placement count and four bounds.
  if (r.ok() && uint64_t(frames) * 20 > r.remaining()) r.Fail("%u frames cannot fit", frames);
  if (r.ok() && frames > 0x7FFFFFFFu) r.Fail("frame count %u", frames);
  if (r.ok() && maskCount > 0 && (!Bitmap_SizeIsValid(maskWidth, maskHeight) || maskWidth == 0 || maskHeight == 0))
    r.Fail("mask size %u x %u", maskWidth, maskHeight);
  if (r.ok()) {
    timeline->frames = static_cast<SWFFrame*>(SpriteVectorAlloc(uint64_t(frames) * sizeof(SWFFrame)));
    // Stays 0 when a check above failed, so the clean-up does not walk frames that were never
    // allocated.
    timeline->frameCount = static_cast<int32_t>(frames);
  }
  for (uint32_t f = 0; f < frames && r.ok(); ++f) {
    SWFFrame& frame = timeline->frames[f];
    const uint32_t placements = r.U32("placement count");
    for (float& b : frame.bounds) b = r.F32("frame bounds") * 0.05f;
    if (!r.ok()) break;
    // A placement is 25 words: four fields, eight colour terms, four bounds, six for the matrix
    // and three that are skipped.
    if (uint64_t(placements) * 100 > r.remaining()) {
      r.Fail("%u placements cannot fit in %llu bytes", placements, static_cast<unsigned long long>(r.remaining()));
      break;
    }
    frame.placements = static_cast<SWFFramePlacement*>(SpriteVectorAlloc(uint64_t(placements) * sizeof(SWFFramePlacement)));
    frame.placementCount = static_cast<int32_t>(placements);
    for (uint32_t p = 0; p < placements && r.ok(); ++p) {
      SWFFramePlacement& pl = frame.placements[p];
      pl.drawFlag = r.I32("placement");
      pl.itemIndex = r.I32("placement");
      pl.depth = r.I32("placement");
      pl.clipDepth = r.I32("placement");
      int32_t mul[4], add[4];  // red, green, blue, alpha
      for (int32_t& v : mul) v = r.I32("placement");
      for (int32_t& v : add) v = r.I32("placement");
      // The data has red first, the stored arrays blue first; green and alpha keep their places.
      pl.multiply[0] = mul[2], pl.multiply[1] = mul[1], pl.multiply[2] = mul[0], pl.multiply[3] = mul[3];
      pl.add[0] = add[2], pl.add[1] = add[1], pl.add[2] = add[0], pl.add[3] = add[3];
      pl.aaAdd[0] = 0, pl.aaAdd[1] = add[1], pl.aaAdd[2] = add[0], pl.aaAdd[3] = add[3];
      for (float& b : pl.bounds) b = r.F32("placement") * 0.05f;
      ReadMatrix(r, pl.matrix, "placement matrix");
      for (int i = 0; i < 3; ++i) r.U32("placement");
    }
  }

  // Masks: the runs of each mask fill it exactly (a mask is as large as its
  // runs say, so a few bytes cannot ask for masks of any size).
  const uint64_t maskSize = uint64_t(maskWidth) * maskHeight;
  if (r.ok() && uint64_t(maskCount) * 4 > r.remaining()) r.Fail("%u masks cannot fit", maskCount);
  // Scratch arrays for the run lengths and positions. The entries of runs point into data, so both
  // are used and freed before this function returns.
  uint32_t* lengths = r.ok() && maskCount > 0 ? static_cast<uint32_t*>(VD_CALLOC(uint64_t(maskCount) * 4)) : nullptr;
  const uint8_t** runs =
      lengths != nullptr ? static_cast<const uint8_t**>(VD_CALLOC(uint64_t(maskCount) * sizeof(uint8_t*))) : nullptr;
  for (uint32_t m = 0; m < maskCount && r.ok(); ++m) {
    lengths[m] = r.U32("mask length");
    runs[m] = r.Bytes(lengths[m], "mask runs");
    r.Pad();
    uint64_t filled = 0;
    for (uint32_t k = 0; k < lengths[m] && r.ok(); ++k) {
      // A run byte holds its length less one in the low 7 bits and its value in the top bit: 0x85
      // is six pixels set, 0x05 six clear.
      filled += (runs[m][k] & 0x7Fu) + 1;
      if (filled > maskSize) r.Fail("mask %u: runs past its %llu bytes", m, static_cast<unsigned long long>(maskSize));
    }
    if (r.ok() && filled < maskSize)
      r.Fail("mask %u: runs fill %llu of its %llu bytes", m, static_cast<unsigned long long>(filled),
             static_cast<unsigned long long>(maskSize));
  }

  if (!r.ok()) {
    if (error != nullptr && errorSize > 0) std::snprintf(error, errorSize, "%s", r.error());
    if (lengths != nullptr) VD_FREE(lengths);
    if (runs != nullptr) VD_FREE(runs);
    FreeVectorData();
    return false;
  }

  // Gradient textures are made only now that nothing can fail any more. Bitmap textures already
  // exist by this point, and a failed load releases them with their items.
  for (int32_t i = 0; i < m_vectorItemCount; ++i) {
    SWFItem* item = m_vectorItems[i];
    if (item == nullptr || item->kind != SWF_ITEM_SHAPE) continue;
    auto* shape = reinterpret_cast<SWFShape*>(item);
    for (int32_t g = 0; g < shape->groupCount; ++g) {
      for (int32_t f = 0; f < shape->groups[g].fillStyleCount; ++f) {
        SWFFillStyle* fill = shape->groups[g].fillStyles[f];
        if (fill != nullptr && fill->kind == SWF_FILL_GRADIENT)
          Gradient_MakeTexture(reinterpret_cast<SWFFillGradient*>(fill));
      }
    }
  }

  if (maskCount > 0) {
    // Size and precise flag must be set before BuildVectorMasks, which takes the mask size from
    // them and builds nothing when m_precise is 0.
    m_width = static_cast<int32_t>(maskWidth);
    m_height = static_cast<int32_t>(maskHeight);
    // A sprite from the game data keeps the collision settings of its record; just one loaded at
    // run time gets them from the shape data.
    if (!m_fromGameData) m_precise = 1;
    BuildVectorMasks(lengths, runs, static_cast<int32_t>(maskCount));
  } else {
    m_width = Real_TruncToInt32(timeline->bounds[1]);
    m_height = Real_TruncToInt32(timeline->bounds[3]);
    if (!m_fromGameData) m_precise = 0;
  }
  if (lengths != nullptr) VD_FREE(lengths);
  if (runs != nullptr) VD_FREE(runs);
  if (!m_fromGameData) {
    m_bboxMode = BBOX_MODE_AUTOMATIC;
    m_preload = 1;
  }
  // A game data sprite without precise collision keeps the box and origin it already has.
  if (!m_fromGameData || m_precise) {
    m_bbox.left = Real_TruncToInt32(timeline->bounds[0]);
    m_bbox.right = Real_TruncToInt32(timeline->bounds[1]);
    m_bbox.top = Real_TruncToInt32(timeline->bounds[2]);
    m_bbox.bottom = Real_TruncToInt32(timeline->bounds[3]);
    m_originX = originX;
    m_originY = originY;
  }
  m_frameCount = timeline->frameCount;
  m_transparent = 1;
  const float ox = static_cast<float>(m_originX), oy = static_cast<float>(m_originY);
  const float xs[2] = {static_cast<float>(m_bbox.left), static_cast<float>(m_bbox.right)};
  const float ys[2] = {static_cast<float>(m_bbox.top), static_cast<float>(m_bbox.bottom)};
  float radius = 0.0f;
  // The radius reaches from the origin to the farthest corner of the box, so box and origin must
  // be final here. An origin of (0, 0) and a box of 0..30 by 0..40 give 50.
  for (float cx : xs) {
    for (float cy : ys) radius = std::max(radius, std::sqrt((cx - ox) * (cx - ox) + (cy - oy) * (cy - oy)));
  }
  m_radius = Real_TruncToInt32(radius);
  return true;
}

bool CSprite::LoadVectorFile(const char* name, int32_t originX, int32_t originY) {
  if (name == nullptr) return false;
  uint32_t size = 0;
  uint8_t* data = ResourceFile_Read(name, &size);
  if (data == nullptr) {
    g_RunnerLog->Output("Vector sprite file \"%s\" could not be read\n", name);
    return false;
  }
  // Cleared only after the file was read: an unreadable file leaves the sprite as it was, a broken
  // one leaves it cleared.
  Clear();
  char error[200];
  const bool ok = LoadVectorData(data, size, originX, originY, error, sizeof error);
  VD_FREE(data);
  if (!ok) {
    g_RunnerLog->Output("Vector sprite file \"%s\" is broken: %s\n", name, error);
    Clear();
    return false;
  }
  m_type = SPRITE_TYPE_VECTOR;
  return true;
}

// Works on a sprite with no vector data, a complete set or one whose load stopped halfway, and
// resets the fields so that a second call does nothing.
void CSprite::FreeVectorData() {
  for (int32_t i = 0; i < m_vectorItemCount; ++i) {
    SWFItem* item = m_vectorItems[i];
    if (item == nullptr) continue;
    // The kind must be looked at before the item is freed, as it decides what else the item owns.
    if (item->kind == SWF_ITEM_SHAPE) FreeShape(reinterpret_cast<SWFShape*>(item));
    if (item->kind == SWF_ITEM_BITMAP) ReleaseTexture(reinterpret_cast<SWFBitmap*>(item)->textureId);
    VD_FREE(item);
  }
  if (m_vectorItems != nullptr) VD_FREE(m_vectorItems);
  m_vectorItems = nullptr;
  m_vectorItemCount = 0;
  if (SWFTimeline* t = m_vectorTimeline) {
    for (int32_t f = 0; f < t->frameCount; ++f) {
      if (t->frames[f].placements != nullptr) VD_FREE(t->frames[f].placements);
    }
    if (t->frames != nullptr) VD_FREE(t->frames);
    VD_FREE(t);
  }
  m_vectorTimeline = nullptr;
}

// The id is the one from the data, not the slot index. With duplicate ids the first item is found,
// as for bitmap fills.
SWFItem* CSprite::FindItemById(int32_t id) const {
  for (int32_t i = 0; i < m_vectorItemCount; ++i) {
    if (m_vectorItems[i] != nullptr && m_vectorItems[i]->id == id) return m_vectorItems[i];
  }
  return nullptr;
}

void CSprite::BuildVectorMasks(const uint32_t* lengths, const uint8_t* const* data, int32_t count) {
  if (lengths == nullptr || data == nullptr) return;
  // Null arguments leave the present masks alone; from here on they are gone, even if the next
  // check finds nothing to build.
  FreeMasks();
  if (!m_precise || count <= 0 || m_width <= 0 || m_height <= 0) return;
  const uint32_t size = static_cast<uint32_t>(m_width) * static_cast<uint32_t>(m_height);
  m_masks = static_cast<SCollisionMask*>(VD_CALLOC(uint64_t(count) * sizeof(SCollisionMask)));
  m_maskCount = count;
  for (int32_t m = 0; m < count; ++m) {
    m_masks[m].size = size;
    m_masks[m].pixels = static_cast<uint8_t*>(VD_CALLOC(size));
    uint32_t at = 0;
    for (uint32_t k = 0; k < lengths[m]; ++k) {
      const uint8_t run = data[m][k];
      // Cut to what is left of the mask, so a run cannot write past it whatever the caller passes.
      // Runs that end early leave the rest at 0.
      const uint32_t length = std::min<uint32_t>((run & 0x7Fu) + 1, size - at);
      std::memset(m_masks[m].pixels + at, run >> 7, length);
      at += length;
      if (at >= size) break;
    }
  }
  m_masksReady = 1;
}
