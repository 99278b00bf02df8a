// TBitmap blocks, Windows bitmap loading and the pixel loader.
#include "data/bitmap.h"

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/stream.h"

namespace {

// The header fields are assembled byte by byte, low byte first, so the result depends neither on
// the machine's byte order nor on the address being aligned. Bytes 28 00 00 00 (hex) give 40.
uint32_t BitmapReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// A set top bit comes out as a negative number, which is how a negative width or height in a
// header reaches the size checks and is refused there.
int32_t ReadI32(const uint8_t* p) { return static_cast<int32_t>(BitmapReadU32(p)); }
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void WriteU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
void WriteU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Size of a block holding the header and height rows of stride bytes; 0 when
// the sides are outside the image limit.
uint32_t BlockSizeFor(int32_t stride, int32_t width, int32_t height) {
  // A side of 0 is valid and gives the header size alone, so 0 can serve as the failure value and
  // is never the size of an empty image.
  if (!Bitmap_SizeIsValid(width, height) || stride < 0) return 0;
  return kBitmapHeaderSize + static_cast<uint32_t>(stride) * static_cast<uint32_t>(height);
}

}  // namespace

// Zero counts as valid, so an empty image can have a block; callers that need at least one pixel
// test for that themselves, as LoadFromStream does.
bool Bitmap_SizeIsValid(int64_t width, int64_t height) {
  return width >= 0 && height >= 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

// Bit counts not listed, 32 among them, become format 7. Header readers therefore always get a
// format that the stride and bit count functions handle.
int32_t Bitmap_FormatFromBitCount(int32_t bits) {
  switch (bits) {
    case 1: return 1;
    case 4: return 2;
    case 8: return 3;
    case 15: return 4;
    case 16: return 5;
    case 24: return 6;
    default: return 7;
  }
}

int32_t Bitmap_BitCountFromFormat(int32_t format) {
  switch (format) {
    case 1: return 1;
    case 2: return 4;
    case 3: return 8;
    case 4: return 15;
    case 5: return 16;
    case 6: return 24;
    default: return 32;
  }
}

// Bytes per row with no padding, unlike rows in a bitmap file. A 24-bit row of 3 pixels takes 9
// bytes here and 12 in a file.
int32_t Bitmap_Stride(int32_t format, int32_t width) {
  switch (format) {
    case 1: return width / 8;
    case 2: return width / 2;
    case 3: return width;
    case 4:
    case 5: return width * 2;
    case 6: return width * 3;
    default: return width * 4;
  }
}

// The block must hold at least kBitmapHeaderSize bytes; fields not written below stay zero. The
// layout is that of a bitmap file without its leading "BM".
void Bitmap_WriteHeader(uint8_t* block, uint32_t blockSize, int32_t width, int32_t height, int32_t bits,
                        uint32_t pixelOffset) {
  std::memset(block, 0, kBitmapHeaderSize);
  // The 2 bytes added stand for the "BM" that the block leaves out, so the field holds the size of
  // the complete file. The pixel offset, by contrast, is counted from the start of the block.
  WriteU32(block + kBitmapOffFileSize, blockSize + 2);
  WriteU32(block + kBitmapOffPixelOffset, pixelOffset);
  WriteU32(block + kBitmapOffInfoSize, 40);
  WriteU32(block + kBitmapOffWidth, static_cast<uint32_t>(width));
  WriteU32(block + kBitmapOffHeight, static_cast<uint32_t>(height));
  WriteU16(block + kBitmapOffPlanes, 1);
  WriteU16(block + kBitmapOffBitCount, static_cast<uint16_t>(bits));
  WriteU32(block + kBitmapOffCompression, 0);
}

// ---- TBitmap ----

TBitmap::TBitmap()
    : m_block(nullptr),
      m_data(nullptr),
      m_pixels(nullptr),
      m_blockSize(0),
      m_format(7),
      m_width(0),
      m_height(0),
      m_stride(0),
      m_reserved(-1),
      m_changeCount(-1) {}

TBitmap::~TBitmap() { DropBlock(); }

TBitmap* TBitmap_Create() { return new TBitmap(); }

// m_pixels points into the block, so both are cleared together. Width, height, format and stride
// stay, which lets a later Lock make a new block of the same shape.
void TBitmap::DropBlock() {
  if (m_block != nullptr) MemoryManager::Free(m_block);
  m_block = nullptr;
  m_pixels = nullptr;
  m_blockSize = 0;
}

// The setters change just the description and leave the block alone. The next Lock finds that the
// header disagrees and replaces the block, and the old pixels are lost with it.
void TBitmap::SetWidth(int32_t width) {
  m_width = width;
  ++m_changeCount;
  RecomputeStride();
}

void TBitmap::SetHeight(int32_t height) {
  m_height = height;
  ++m_changeCount;
  RecomputeStride();
}

void TBitmap::SetFormat(int32_t format) {
  m_format = format;
  ++m_changeCount;
  RecomputeStride();
}

bool TBitmap::BlockMatches() const {
  if (m_block == nullptr || m_pixels == nullptr) return false;
  const uint8_t* h = m_block;
  if (ReadI32(h + kBitmapOffWidth) != m_width || ReadI32(h + kBitmapOffHeight) != m_height) return false;
  // Both sides go through the same mapping, so an m_format outside 1 to 6 and an unlisted bit
  // count in the header both compare as format 7.
  if (Bitmap_FormatFromBitCount(ReadU16(h + kBitmapOffBitCount)) != Bitmap_FormatFromBitCount(Bitmap_BitCountFromFormat(m_format)))
    return false;
  // The end of the last row, in 64 bits so that the product cannot wrap. With a stride of 40 and 4
  // rows, the block must reach 160 bytes past the start of the pixels.
  const uint64_t end = static_cast<uint64_t>(m_pixels - m_block) +
                       static_cast<uint64_t>(m_stride) * static_cast<uint64_t>(m_height);
  return m_stride >= 0 && end <= m_blockSize;
}

// The old block goes first, so a failure leaves the bitmap with no block at all, not with one of
// the wrong shape.
bool TBitmap::CreateBlock() {
  DropBlock();
  const uint32_t size = BlockSizeFor(m_stride, m_width, m_height);
  if (size == 0) {
    g_RunnerLog->Output("TBitmap :: cannot make a bitmap of %d x %d\n", m_width, m_height);
    return false;
  }
  m_block = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true));
  if (m_block == nullptr) return false;
  m_blockSize = size;
  Bitmap_WriteHeader(m_block, size, m_width, m_height, Bitmap_BitCountFromFormat(m_format), kBitmapHeaderSize);
  m_pixels = m_block + kBitmapHeaderSize;
  return true;
}

// A block that still matches is kept, so pixels written under one Lock are there at the next. The
// addresses hold until the block is dropped or replaced. A row outside the image gives a null row
// address while the return value still points to the first row.
void* TBitmap::Lock(int32_t row, void** rowAddress, int32_t* stride) {
  if (!BlockMatches() && !CreateBlock()) {
    if (rowAddress != nullptr) *rowAddress = nullptr;
    if (stride != nullptr) *stride = m_stride;
    return nullptr;
  }
  if (rowAddress != nullptr) {
    *rowAddress = (row >= 0 && row < m_height)
                      ? m_pixels + static_cast<size_t>(row) * static_cast<size_t>(m_stride)
                      : nullptr;
  }
  if (stride != nullptr) *stride = m_stride;
  return m_pixels;
}

// Takes size, format and pixel start from the block's own header. The members change after the
// checks have passed; on failure the block is dropped and the earlier size and format remain.
bool TBitmap::ParseHeader() {
  if (m_block == nullptr || m_blockSize < kBitmapHeaderSize) {
    DropBlock();
    return false;
  }
  const uint32_t offset = BitmapReadU32(m_block + kBitmapOffPixelOffset);
  const int32_t width = ReadI32(m_block + kBitmapOffWidth);
  const int32_t height = ReadI32(m_block + kBitmapOffHeight);
  const int32_t format = Bitmap_FormatFromBitCount(ReadU16(m_block + kBitmapOffBitCount));
  const int32_t stride = Bitmap_Stride(format, width);
  const uint64_t end = static_cast<uint64_t>(offset) + static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
  // The size test has to come before the comparison with end: a negative side converted to
  // unsigned would make end meaningless.
  if (!Bitmap_SizeIsValid(width, height) || offset < kBitmapHeaderSize || end > m_blockSize) {
    g_RunnerLog->Output("TBitmap :: the bitmap header does not fit its pixels\n");
    DropBlock();
    return false;
  }
  m_pixels = m_block + offset;
  m_width = width;
  m_height = height;
  m_format = format;
  m_stride = stride;
  return true;
}

void TBitmap::Assign(IBitmap* other) {
  // Assigning to itself must stop here, because DropBlock would free the very pixels to be copied.
  if (other == nullptr || other == this) return;
  DropBlock();
  m_width = other->GetWidth();
  m_height = other->GetHeight();
  RecomputeStride();
  // The block can be reached in a TBitmap but not through IBitmap. For another kind of source, or
  // one without a block, just the size is taken over, and the pixels come into being at the next
  // Lock.
  TBitmap* source = dynamic_cast<TBitmap*>(other);
  if (source != nullptr && source->m_block != nullptr && source->m_blockSize > 0) {
    m_block = static_cast<uint8_t*>(MemoryManager::Alloc(source->m_blockSize, __FILE__, __LINE__, false));
    if (m_block != nullptr) {
      std::memcpy(m_block, source->m_block, source->m_blockSize);
      m_blockSize = source->m_blockSize;
      // The source's pixel pointer refers to the source's block, so it is worked out afresh from
      // the copied header. That header also decides size and format, even if the source's setters
      // were called after its block was made.
      ParseHeader();
    }
  }
  ++m_changeCount;
}

void TBitmap::FreePixels() {
  DropBlock();
  ++m_changeCount;
}

// Ownership passes in every case: a block that is refused is freed here, so the caller must not
// touch it afterwards. It has to come from MemoryManager and hold 32-bit pixels, since the
// header's bit count is not consulted.
void TBitmap::Attach(void* block, uint32_t size) {
  DropBlock();
  if (block == nullptr) return;
  uint8_t* bytes = static_cast<uint8_t*>(block);
  bool ok = size >= kBitmapHeaderSize;
  int32_t width = 0, height = 0;
  uint32_t offset = 0;
  if (ok) {
    offset = BitmapReadU32(bytes + kBitmapOffPixelOffset);
    width = ReadI32(bytes + kBitmapOffWidth);
    height = ReadI32(bytes + kBitmapOffHeight);
    const uint64_t end =
        static_cast<uint64_t>(offset) + static_cast<uint64_t>(width) * 4u * static_cast<uint64_t>(height);
    ok = Bitmap_SizeIsValid(width, height) && offset >= kBitmapHeaderSize && end <= size;
  }
  if (!ok) {
    g_RunnerLog->Output("TBitmap :: the attached block does not hold its pixels\n");
    MemoryManager::Free(block);
    return;
  }
  m_block = bytes;
  m_blockSize = size;
  m_pixels = bytes + offset;
  m_width = width;
  m_height = height;
  m_format = 7;
  m_stride = width * 4;
}

// The new image is built completely before the old block is dropped, so a failed load leaves the
// bitmap as it was. The stream does move: once "BM" has been read, it ends up at its end whatever
// the outcome.
bool TBitmap::LoadFromStream(CStream* stream) {
  if (stream == nullptr || stream->GetBuffer() == nullptr || stream->GetPosition() >= stream->GetSize()) return false;
  uint8_t signature[2];
  if (stream->ReadBytes(signature, 2) != 2 || signature[0] != 'B' || signature[1] != 'M') return false;

  // The file after its "BM": header fields sit 2 bytes earlier than in the file.
  const uint8_t* data = stream->GetBuffer() + stream->GetPosition();
  const uint64_t size = stream->GetSize() - stream->GetPosition();
  stream->SetPosition(static_cast<uint32_t>(stream->GetSize()));

  if (size < kBitmapHeaderSize) {
    g_RunnerLog->Output("TBitmap :: the bitmap header is truncated\n");
    return false;
  }
  const uint32_t infoSize = BitmapReadU32(data + kBitmapOffInfoSize);
  const uint32_t fileOffset = BitmapReadU32(data + kBitmapOffPixelOffset);
  const int32_t width = ReadI32(data + kBitmapOffWidth);
  const int32_t height = ReadI32(data + kBitmapOffHeight);
  const int32_t format = Bitmap_FormatFromBitCount(ReadU16(data + kBitmapOffBitCount));
  // Rows in the file are padded to 4 bytes; ours are not.
  const uint64_t fileStride =
      (static_cast<uint64_t>(width < 0 ? 0 : width) * static_cast<uint64_t>(Bitmap_BitCountFromFormat(format)) + 31) /
      32 * 4;
  const uint64_t paletteStart = kBitmapOffInfoSize + static_cast<uint64_t>(infoSize);
  const uint64_t pixelStart = fileOffset >= 2 ? fileOffset - 2u : 0;

  // Requiring the pixels to start at or after the palette also keeps the subtraction that counts
  // the palette entries from going below zero.
  if (infoSize < 40 || paletteStart > size || fileOffset < 2 || pixelStart < paletteStart) {
    g_RunnerLog->Output("TBitmap :: the bitmap header is broken\n");
    return false;
  }
  // Run-length (1, 2) and other packed encodings are not read; plain pixels
  // with or without colour masks (0, 3) are.
  const uint32_t compression = BitmapReadU32(data + kBitmapOffCompression);
  if (compression != 0 && compression != 3) {
    g_RunnerLog->Output("TBitmap :: compressed bitmaps (method %u) are not supported\n", compression);
    return false;
  }
  // Negative heights, which mark files with rows stored top-down, are refused here; the row loop
  // relies on bottom-up order.
  if (width <= 0 || height <= 0 || !Bitmap_SizeIsValid(width, height)) {
    g_RunnerLog->Output("TBitmap :: unsupported bitmap size %d x %d\n", width, height);
    return false;
  }
  if (pixelStart + fileStride * static_cast<uint64_t>(height) > size) {
    g_RunnerLog->Output("TBitmap :: the bitmap pixels are truncated\n");
    return false;
  }

  const bool expand = format == 3;  // 8-bit palette images become 32-bit
  const int32_t newFormat = expand ? 7 : format;
  const int32_t stride = Bitmap_Stride(newFormat, width);
  const uint32_t blockSize = BlockSizeFor(stride, width, height);
  uint8_t* block = static_cast<uint8_t*>(MemoryManager::Alloc(blockSize, __FILE__, __LINE__, true));
  if (block == nullptr) return false;
  // The file's header is copied whole, then the fields that differ in the new layout are
  // overwritten. The pixels now follow the header directly, with no palette between.
  std::memcpy(block, data, kBitmapHeaderSize);
  WriteU32(block + kBitmapOffFileSize, blockSize + 2);
  WriteU32(block + kBitmapOffPixelOffset, kBitmapHeaderSize);
  if (expand) WriteU16(block + kBitmapOffBitCount, 32);
  uint8_t* pixels = block + kBitmapHeaderSize;

  // The number of entries comes from the gap before the pixels, 4 bytes each: a gap of 64 bytes
  // gives 16 entries, and one of 1024 or more gives 256.
  const uint64_t paletteEntries = std::min<uint64_t>(256, (pixelStart - paletteStart) / 4);
  // The flip makes row 0 of the block the top of the image: with a height of 3, row 0 reads file
  // row 2.
  for (int32_t row = 0; row < height; ++row) {
    // Bitmap rows are stored bottom-up.
    const uint8_t* source = data + pixelStart + fileStride * static_cast<uint64_t>(height - 1 - row);
    uint8_t* target = pixels + static_cast<size_t>(row) * static_cast<size_t>(stride);
    if (!expand) {
      // The file row can be the shorter one: 32 pixels of 15 bits take 60 bytes in the file and 64
      // in the block. The smaller count keeps the read inside the row.
      std::memcpy(target, source, std::min<uint64_t>(static_cast<uint64_t>(stride), fileStride));
      continue;
    }
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t index = source[x];
      uint8_t* out = target + static_cast<size_t>(x) * 4;
      if (index < paletteEntries) {
        const uint8_t* entry = data + paletteStart + static_cast<uint64_t>(index) * 4;
        out[0] = entry[0];
        out[1] = entry[1];
        out[2] = entry[2];
      }  // an index past the palette gives black
      // The fourth byte of a palette entry is not used; every expanded pixel gets 255 instead.
      out[3] = 255;
    }
  }

  // Nothing can fail from here on, so the old block may go.
  DropBlock();
  m_block = block;
  m_blockSize = blockSize;
  m_pixels = pixels;
  m_width = width;
  m_height = height;
  m_format = newFormat;
  m_stride = stride;
  ++m_changeCount;
  return true;
}

// ---- BitmapLoader ----

BitmapLoader::BitmapLoader(const void* pixels, int32_t width, int32_t height)
    : m_block(nullptr), m_imageCount(1), m_word0(0), m_word1(1), m_blockSize(0) {
  // On refusal m_block stays null, and LoadImage then returns null. Otherwise pixels must point to
  // width * height * 4 bytes; 16 x 8 needs 512.
  if (pixels == nullptr || !Bitmap_SizeIsValid(width, height)) {
    g_RunnerLog->Output("BitmapLoader :: cannot hold an image of %d x %d\n", width, height);
    return;
  }
  const uint32_t pixelBytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4u;
  const uint32_t size = pixelBytes + kBitmapHeaderSize;
  m_block = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
  if (m_block == nullptr) return;
  m_blockSize = size;
  Bitmap_WriteHeader(m_block, size, width, height, 32, kBitmapHeaderSize);
  if (pixelBytes > 0) std::memcpy(m_block + kBitmapHeaderSize, pixels, pixelBytes);
}

BitmapLoader::~BitmapLoader() {
  if (m_block != nullptr) MemoryManager::Free(m_block);
}

// Each call hands out a bitmap with its own copy of the block, so drawing into it does not alter
// the loader's image, and it may outlive the loader.
IBitmap* BitmapLoader::LoadImage(int32_t index) {
  if (index < 0 || index >= m_imageCount || m_block == nullptr) return nullptr;
  void* copy = MemoryManager::Alloc(m_blockSize, __FILE__, __LINE__, false);
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, m_block, m_blockSize);
  TBitmap* bitmap = TBitmap_Create();
  // Attach owns the copy from here, including when it refuses it, so there is nothing to free in
  // this method.
  bitmap->Attach(copy, m_blockSize);
  return bitmap;
}

// The result is a loader even when the image was refused; the failure shows when LoadImage returns
// null.
BitmapLoader* BitmapLoader_Create(const void* pixels, int32_t width, int32_t height) {
  return new BitmapLoader(pixels, width, height);
}
