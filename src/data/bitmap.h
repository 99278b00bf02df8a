// The engine's general bitmap (IBitmap / TBitmap) and the loader that hands
// bitmaps out from decoded pixels (IBitmapLoader / BitmapLoader).
//
// A TBitmap keeps one block from MemoryManager: a 52-byte header (a Windows
// bitmap file header without its "BM" followed by the 40-byte information
// header) and then the pixels, top row first, rows not padded. Blocks built
// here always have their pixels right after the header (pixel offset 52).
//
// Pixel convention of 32-bit images: the little-endian word 0xAARRGGBB, so the
// bytes in memory are blue, green, red, alpha.
#pragma once

#include <cstdint>

class CStream;

// Largest side of any image the runner makes or decodes (the texture limit).
// It also keeps width x height x 4 well inside 32 bits.
constexpr int32_t kMaxImageSide = 16384;

// True when 0 <= width, height <= kMaxImageSide.
bool Bitmap_SizeIsValid(int64_t width, int64_t height);

// Block header layout (offsets into the block, little-endian).
constexpr uint32_t kBitmapHeaderSize = 52;
constexpr uint32_t kBitmapOffFileSize = 0;
constexpr uint32_t kBitmapOffPixelOffset = 8;
constexpr uint32_t kBitmapOffInfoSize = 12;
constexpr uint32_t kBitmapOffWidth = 16;
constexpr uint32_t kBitmapOffHeight = 20;
constexpr uint32_t kBitmapOffPlanes = 24;
constexpr uint32_t kBitmapOffBitCount = 26;
constexpr uint32_t kBitmapOffCompression = 28;

// 1 bit -> 1, 4 -> 2, 8 -> 3, 15 -> 4, 16 -> 5, 24 -> 6, 32 and any other -> 7.
int32_t Bitmap_FormatFromBitCount(int32_t bits);
// The bit count a format stands for (1, 4, 8, 15, 16, 24; 32 for 7 and others).
int32_t Bitmap_BitCountFromFormat(int32_t format);
// Bytes per row: width / 8, width / 2, width, width x 2 (formats 4, 5),
// width x 3, width x 4 (format 7 and any other).
int32_t Bitmap_Stride(int32_t format, int32_t width);
// Writes a complete block header: information size 40, planes 1,
// compression 0, the given pixel offset, file size = block size + 2.
void Bitmap_WriteHeader(uint8_t* block, uint32_t blockSize, int32_t width, int32_t height, int32_t bits,
                        uint32_t pixelOffset);

class IBitmap {
 public:
  virtual ~IBitmap() = default;
  // Loads a Windows bitmap ("BM" ...) from the stream's position; false, with
  // the bitmap unchanged, for anything else or for broken data.
  virtual bool LoadFromStream(CStream* stream) = 0;
  virtual void SetWidth(int32_t width) = 0;
  virtual int32_t GetWidth() const = 0;
  virtual void SetHeight(int32_t height) = 0;
  virtual int32_t GetHeight() const = 0;
  virtual void SetFormat(int32_t format) = 0;
  virtual int32_t GetFormat() const = 0;
  // The first pixel's address; *rowAddress gets the given row's address
  // (null for a row outside the image) and *stride the bytes per row. Null
  // when no block can be made for the size.
  virtual void* Lock(int32_t row, void** rowAddress, int32_t* stride) = 0;
  virtual void Unlock(void* lockValue) = 0;
  virtual void Assign(IBitmap* other) = 0;
  virtual void FreePixels() = 0;
  virtual void* GetData() = 0;
  // Takes ownership of a block built elsewhere (header and 32-bit pixels).
  virtual void Attach(void* block, uint32_t size) = 0;
};

class TBitmap : public IBitmap {
 public:
  TBitmap();
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  bool LoadFromStream(CStream* stream) override;
  void SetWidth(int32_t width) override;
  int32_t GetWidth() const override { return m_width; }
  void SetHeight(int32_t height) override;
  int32_t GetHeight() const override { return m_height; }
  void SetFormat(int32_t format) override;
  int32_t GetFormat() const override { return m_format; }
  // Makes the block when there is none, or when the one held no longer
  // matches the size and format set since (its pixels are then dropped).
  void* Lock(int32_t row, void** rowAddress, int32_t* stride) override;
  void Unlock(void*) override {}
  void Assign(IBitmap* other) override;
  void FreePixels() override;
  void* GetData() override { return m_data; }
  void Attach(void* block, uint32_t size) override;

  // Reads width, height, format, stride and the pixel address from the
  // header of the block held; false (and the block freed) when the header
  // does not describe pixels that lie inside the block.
  bool ParseHeader();

  uint8_t* m_block;      // header then pixels (owned); null when none
  void* m_data;          // never set by this system
  uint8_t* m_pixels;     // first pixel inside m_block
  uint32_t m_blockSize;
  int32_t m_format;
  int32_t m_width;
  int32_t m_height;
  int32_t m_stride;      // bytes per row
  int32_t m_reserved;    // -1
  int32_t m_changeCount; // -1 at creation, raised by every change

 private:
  void RecomputeStride() { m_stride = Bitmap_Stride(m_format, m_width); }
  bool BlockMatches() const;
  bool CreateBlock();
  void DropBlock();
};

// A new bitmap of format 7, 0 x 0, without a block.
TBitmap* TBitmap_Create();

class IBitmapLoader {
 public:
  virtual ~IBitmapLoader() = default;
  virtual bool Query() = 0;
  virtual int32_t GetImageCount() = 0;
  // A new bitmap the caller owns, or null.
  virtual IBitmap* LoadImage(int32_t index) = 0;
};

class BitmapLoader : public IBitmapLoader {
 public:
  // Copies width x height 32-bit pixels behind a 52-byte header. A size
  // outside the image limit (or null pixels) leaves the loader without a
  // block, so it hands out no image.
  BitmapLoader(const void* pixels, int32_t width, int32_t height);
  ~BitmapLoader() override;
  BitmapLoader(const BitmapLoader&) = delete;
  BitmapLoader& operator=(const BitmapLoader&) = delete;

  bool Query() override { return false; }
  int32_t GetImageCount() override { return m_imageCount; }
  IBitmap* LoadImage(int32_t index) override;

  uint8_t* m_block;
  int32_t m_imageCount;  // 1
  int32_t m_word0;       // 0
  int32_t m_word1;       // 1
  uint32_t m_blockSize;
};

BitmapLoader* BitmapLoader_Create(const void* pixels, int32_t width, int32_t height);
