// Textures on the real GL device: sizes and texel scales, the slot table,
// RAW blocks, image files made with ImageMagick against the tool's own
// pixel dump, creation on demand, the bind counter, freeing a texture a
// saved render target names, and the runner's own images.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "data/game_data.h"
#include "data/texture_pages.h"
#include "render/readback.h"
#include "render/render_fixtures.h"
#include "render/surfaces.h"
#include "support/temp_dir.h"

// OwnImageFile below shows the layout: 4 bytes, then 8 bytes for each image, holding its size and
// its offset from the table's start. The declaration stands outside the unnamed namespace because
// inside it the name would have internal linkage and could not refer to the table defined
// elsewhere.
extern const uint8_t g_RunnerImageTable[];

namespace {

using TextureTest = TextureGLTest;

// The texels of a record, read back from the device.
std::vector<uint32_t> Texels(SDeviceTexture* r, int32_t x, int32_t y, int32_t w, int32_t h) {
  std::vector<uint32_t> out(size_t(w) * size_t(h));
  // EXPECT rather than ASSERT, since ASSERT needs a function returning void. After a failed read
  // the caller still gets a vector of the right length.
  EXPECT_TRUE(Graphics_Device()->ReadTexture(r->texture, x, y, w, h, out.data()));
  return out;
}

// Puts a header of four 32-bit words before the pixel bytes. The pixel count is not compared with
// the sides, which lets the tests below build blocks that contradict themselves.
std::vector<uint8_t> RawBlock(uint32_t width, uint32_t height, uint32_t kind, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> b(16);
  const uint32_t header[4] = {kRawImageMagic, width, height, kind};
  std::memcpy(b.data(), header, sizeof header);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

TEST_F(TextureTest, PixelTexturesArePowersOfTwoAndRenderTargetsExact) {
  // The last image column is green and the rest red, so the edge between image and padding can be
  // seen in the texels.
  const int32_t id = MakeTexture(300, 200, [](int32_t x, int32_t) { return x == 299 ? 0xFF00FF00u : 0xFFFF0000u; });
  ASSERT_GE(id, 0);
  SDeviceTexture* r = Texture_GetDeviceTexture(id);
  EXPECT_EQ(r->width, 512);
  EXPECT_EQ(r->height, 256);
  // The slot keeps the image size while the device record has the rounded one; the scales below
  // are the ratio of the two.
  EXPECT_EQ(Texture_GetSlot(id)->width, 300);
  EXPECT_FLOAT_EQ(Texture_GetUScale(id), 300.0f / 512.0f);
  EXPECT_FLOAT_EQ(Texture_GetVScale(id), 200.0f / 256.0f);
  // Columns 298 to 300: the last red one, the green edge at 299, then the first padding texel,
  // which is 0.
  EXPECT_EQ(Texels(r, 298, 10, 3, 1), (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0u}));

  const int32_t target = Texture_Create(300, 200, true, false, 0);
  ASSERT_GE(target, 0);
  EXPECT_EQ(Texture_GetDeviceTexture(target)->width, 300);
  EXPECT_EQ(Texture_GetDeviceTexture(target)->height, 200);
  // With no padding the image fills the whole texture.
  EXPECT_FLOAT_EQ(Texture_GetUScale(target), 1.0f);
  EXPECT_TRUE(Texture_GetDeviceTexture(target)->renderTarget);
}

TEST_F(TextureTest, SlotsAreReusedLowestFirstAndBadIdsAnswerNeutrally) {
  const int32_t a = MakeTexture(2, 2, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
  const int32_t b = MakeTexture(2, 2, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
  const int32_t c = MakeTexture(2, 2, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
  ASSERT_EQ(b, a + 1);
  ASSERT_EQ(c, a + 2);
  Texture_Free(c);
  // c is freed before a, yet a is handed out first below: the lowest free slot wins, not the one
  // that was freed earliest.
  Texture_Free(a);
  // A negative id, the id one past the last slot, and a slot that exists but was freed.
  for (int32_t id : {-1, g_Textures.count, a}) {
    EXPECT_FALSE(Texture_Exists(id)) << id;
    // A scale of 1 leaves texture coordinates unchanged when multiplied in, so callers get a
    // usable value for a bad id.
    EXPECT_EQ(Texture_GetUScale(id), 1.0f) << id;
    EXPECT_EQ(Texture_GetDeviceTexture(id), nullptr) << id;
  }
  EXPECT_EQ(MakeTexture(1, 1, [](int32_t, int32_t) { return 0u; }), a);
  EXPECT_EQ(MakeTexture(1, 1, [](int32_t, int32_t) { return 0u; }), c);
  EXPECT_TRUE(Texture_Exists(b));
}

TEST_F(TextureTest, RawBlocksAreConvertedAndCheckedAgainstTheirBytes) {
  // 32-bit pixels stored R, G, B, A.
  const std::vector<uint8_t> rgba = RawBlock(2, 1, 0, {0x11, 0x22, 0x33, 0x44, 0xFF, 0x00, 0x00, 0xFF});
  const int32_t wide = Texture_CreateFromImageFile(rgba.data(), static_cast<uint32_t>(rgba.size()));
  ASSERT_GE(wide, 0);
  // The bytes 11 22 33 44 become 0x44112233. Read directly as a little-endian word they would be
  // 0x44332211, so red and blue have to change places.
  EXPECT_EQ(Texels(Texture_GetDeviceTexture(wide), 0, 0, 2, 1), (std::vector<uint32_t>{0x44112233u, 0xFFFF0000u}));
  EXPECT_EQ(rgba[16], 0x11) << "the source stays as it was";

  // 16-bit: the four fields reversed, 0x1234 -> 0x4321 (A 4, R 3, G 2, B 1).
  const std::vector<uint8_t> sixteen = RawBlock(3, 1, 1, {0x34, 0x12, 0x00, 0xF0, 0xFF, 0xFF});
  const int32_t narrow = Texture_CreateFromImageFile(sixteen.data(), static_cast<uint32_t>(sixteen.size()));
  ASSERT_GE(narrow, 0);
  SDeviceTexture* r = Texture_GetDeviceTexture(narrow);
  EXPECT_EQ(r->format, TEXTURE_FORMAT_A4R4G4B4);
  uint16_t stored;
  // Looks at the converted pixel in system memory, before the device widens it to 8 bits a
  // channel.
  std::memcpy(&stored, r->systemCopy, 2);
  EXPECT_EQ(stored, 0x4321);
  EXPECT_EQ(Texture_GetSlot(narrow)->width, 3);
  EXPECT_EQ(r->width, 4);  // rounded up; each row at the record's pitch
  // Each 4-bit field is widened by repeating it: 0x4321 gives 0x44332211. The second pixel is
  // 0xF000, reversed to 0x000F, which is full blue with alpha 0.
  EXPECT_EQ(Texels(r, 0, 0, 3, 1), (std::vector<uint32_t>{0x44332211u, 0x000000FFu, 0xFFFFFFFFu}));

  struct Broken {
    const char* what;
    std::vector<uint8_t> block;
  };
  // Sixteen pixels of 4 bytes need 64 bytes, so this block is one short.
  std::vector<uint8_t> cut = RawBlock(4, 4, 0, std::vector<uint8_t>(63));
  std::vector<uint8_t> huge = RawBlock(0x10000, 0x10000, 0, std::vector<uint8_t>(16));  // 2^34 bytes wrap to 0
  const Broken broken[] = {
      {"kind 2", RawBlock(1, 1, 2, {0, 0, 0, 0})},
      {"pixels cut short", cut},
      {"a side of 0", RawBlock(0, 4, 0, {})},
      {"sides beyond the largest texture and 32-bit sizes", huge},
      {"header cut short", std::vector<uint8_t>{'R', 'A', 'W', ' ', 1, 0, 0, 0}},
  };
  // Counted after the valid images were made, so a slot taken by a failing call would show as
  // growth.
  const int32_t slots = g_Textures.count;
  for (const Broken& b : broken) {
    EXPECT_EQ(Texture_CreateFromImageFile(b.block.data(), static_cast<uint32_t>(b.block.size())), -1) << b.what;
  }
  EXPECT_EQ(g_Textures.count, slots) << "no slot is left behind";
}

// Runs a command; true on success.
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// A file that can't be opened gives an empty vector, which the size check on the dump then
// catches.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(TextureTest, PngPagesMadeByImageMagickMatchItsOwnDump) {
  if (!Shell("convert -version > /dev/null 2>&1")) GTEST_SKIP() << "ImageMagick is not installed";
  TempDir dir;
  // A gradient with transparency, written in several PNG forms.
  const std::string source = dir.path() + "/source.png";
  // The second gradient is turned to run sideways, and the "!" forces 37x21 instead of keeping the
  // proportions. Colours thus vary both down and across, and a row or column out of place shows
  // up.
  ASSERT_TRUE(Shell("convert -size 37x21 gradient:red-blue \\( -size 37x21 gradient:white-none -rotate 90 -resize "
                  "37x21! \\) -compose over -composite " + source));
  struct Form {
    const char* name;
    const char* options;
    int tolerance;  // 16-bit channels: the tools round to 8 bits each their own way
  };
  const Form forms[] = {
      {"rgba8", "PNG32:", 0},
      {"rgb8", "-alpha off PNG24:", 0},
      {"palette", "-colors 16 PNG8:", 0},
      {"grey-alpha", "-colorspace Gray -depth 8 -define png:color-type=4 PNG:", 0},
      {"rgba16", "-depth 16 PNG64:", 1},
      {"interlaced", "-interlace PNG PNG32:", 0},
  };
  for (const Form& f : forms) {
    std::string options = f.options;
    // The last word of the options is the format prefix that must touch the file name; what comes
    // before it are flags. "-alpha off PNG24:" splits into "-alpha off" and "PNG24:", while
    // "PNG32:" has no space and so no flags.
    const size_t colon = options.rfind(' ');
    const std::string prefix = colon == std::string::npos ? options : options.substr(colon + 1);
    const std::string flags = colon == std::string::npos ? "" : options.substr(0, colon);
    const std::string png = dir.path() + "/" + f.name + ".png";
    const std::string dump = dir.path() + "/" + f.name + ".rgba";
    ASSERT_TRUE(Shell("convert " + source + " " + flags + " " + prefix + png)) << f.name;
    ASSERT_TRUE(Shell("convert " + png + " -depth 8 rgba:" + dump)) << f.name;
    const std::vector<uint8_t> file = ReadFile(png), expected = ReadFile(dump);
    // The loop below indexes the dump by texel, 4 bytes each, so its size of 3108 bytes has to be
    // certain first.
    ASSERT_EQ(expected.size(), size_t(37) * 21 * 4) << f.name;
    const int32_t id = Texture_CreateFromImageFile(file.data(), static_cast<uint32_t>(file.size()));
    ASSERT_GE(id, 0) << f.name;
    SDeviceTexture* r = Texture_GetDeviceTexture(id);
    EXPECT_EQ(r->width, 37) << "decoded files keep their size";
    EXPECT_EQ(Texture_GetSlot(id)->height, 21);
    const std::vector<uint32_t> texels = Texels(r, 0, 0, 37, 21);
    int32_t wrong = 0;
    for (size_t i = 0; i < texels.size(); ++i) {
      const uint8_t* e = &expected[4 * i];
      // The dump holds R, G, B, A bytes; they are packed here with alpha on top and red next, as
      // the device read returns them.
      const uint32_t want = (uint32_t{e[3]} << 24) | (uint32_t{e[0]} << 16) | (uint32_t{e[1]} << 8) | e[2];
      bool close = true;
      // The tolerance applies to each channel by itself: with 1, a channel of 127 against 128
      // still passes.
      for (int c = 0; c < 4; ++c) close = close && std::abs(Channel(texels[i], c) - Channel(want, c)) <= f.tolerance;
      // The counter rises for every texel that differs, but only the first three are printed, so a
      // wholly wrong image doesn't flood the log.
      if (!close && ++wrong <= 3) {
        ADD_FAILURE() << f.name << " texel " << i << ": " << std::hex << texels[i] << " against " << want;
      }
    }
    EXPECT_EQ(wrong, 0) << f.name;
    Texture_Free(id);
  }
  // The complete 8-byte PNG signature and two bytes more: recognisable as a PNG, but ending before
  // its first chunk.
  const std::vector<uint8_t> broken = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0};
  EXPECT_EQ(Texture_CreateFromImageFile(broken.data(), static_cast<uint32_t>(broken.size())), -1);
}

TEST_F(TextureTest, TheBindCountCountsChangesOnly) {
  const int32_t a = MakeTexture(1, 1, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
  const int32_t b = MakeTexture(1, 1, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
  // Earlier work may already have counted switches, so the test compares with this value rather
  // than with 0.
  const int32_t before = g_FrameStats.textureSwitches;
  DeviceTexture_Bind(0, Texture_GetDeviceTexture(a));
  // The same texture again is no change and isn't counted.
  DeviceTexture_Bind(0, Texture_GetDeviceTexture(a));
  EXPECT_EQ(g_FrameStats.textureSwitches, before + 1);
  DeviceTexture_Bind(0, nullptr);
  DeviceTexture_Bind(0, Texture_GetDeviceTexture(a));
  // Binding null neither counts nor makes the counter forget a, so binding a again is not a
  // switch.
  EXPECT_EQ(g_FrameStats.textureSwitches, before + 1) << "unbinding in between changes nothing";
  DeviceTexture_Bind(0, Texture_GetDeviceTexture(b));
  DeviceTexture_Bind(9, Texture_GetDeviceTexture(a));  // no such stage
  // Only the change to b was added; the call with stage 9 left the counter alone.
  EXPECT_EQ(g_FrameStats.textureSwitches, before + 2);
}

TEST_F(TextureTest, AFreedTextureThatASavedTargetNamesKeepsItsSlotUntilItCanGo) {
  const int32_t id = Texture_Create(16, 16, true, false, 0);
  ASSERT_GE(id, 0);
  SDeviceTexture* target = Texture_GetDeviceTexture(id);
  // The target drawn into, then saved on the render-target stack under
  // the back buffer.
  ASSERT_TRUE(RenderTarget_Set(0, target));
  ASSERT_TRUE(RenderTarget_Push());
  // With the back buffer current again, the saved stack entry is what still refers to the texture.
  ASSERT_TRUE(RenderTarget_Set(0, nullptr));
  ASSERT_TRUE(RenderTarget_IsSaved(target));
  // Popping the stack would make this target current again, so its record must not disappear while
  // the entry stands.
  Texture_Free(id);
  EXPECT_TRUE(Texture_Exists(id)) << "refused: the slot stays with its record";
  EXPECT_EQ(Texture_GetDeviceTexture(id), target);
  const int32_t other = Texture_Create(8, 8, false, false, 0);
  EXPECT_NE(other, id) << "a waiting slot is not handed out";
  // The entry has to go first: as long as the target is saved, releasing pending textures could
  // not let it go.
  RenderTarget_PopAll();
  ASSERT_FALSE(RenderTarget_IsSaved(target));
  // Carries out the free that was refused above; the slot is empty only after this call.
  Texture_ReleasePending();
  EXPECT_FALSE(Texture_Exists(id));
  // The lowest free slot is handed out, and that is the released one again.
  EXPECT_EQ(Texture_Create(8, 8, false, false, 0), id);
}

TEST_F(TextureTest, OnDemandTexturesAreMadeAtFirstUseAndCanBeFlushed) {
  // Read when a texture is created, so it must be set before the calls below. It is global and is
  // switched off again at the end.
  g_OptionsIniSettings.createTexturesOnDemand = true;
  std::vector<uint8_t> block = RawBlock(3, 1, 0, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255});
  const int32_t id = Texture_CreateFromImageFile(block.data(), static_cast<uint32_t>(block.size()));
  // Clearing the block shows that the record holds its own copy: the colours checked after the
  // bind could not come from these zeros.
  block.assign(block.size(), 0);  // the caller's buffer is its own
  ASSERT_GE(id, 0);
  SDeviceTexture* r = Texture_GetDeviceTexture(id);
  EXPECT_EQ(r->texture, nullptr);
  // Compare the 16-bit block above, where 3 columns were rounded up to 4.
  EXPECT_EQ(r->width, 3) << "on demand the exact size stays";
  // The first bind creates the device texture from the kept copy.
  DeviceTexture_Bind(0, r);
  ASSERT_NE(r->texture, nullptr);
  EXPECT_EQ(Texels(r, 0, 0, 3, 1), (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}));
  // Drops the device texture but keeps the record and its data, so r stays valid and can be filled
  // again.
  Texture_FlushAll();
  EXPECT_EQ(r->texture, nullptr);
  // Makes the texture again without binding it.
  D3DTexture_Prefetch(r);
  ASSERT_NE(r->texture, nullptr);
  EXPECT_EQ(Texels(r, 2, 0, 1, 1), (std::vector<uint32_t>{0xFF0000FFu}));

  const int32_t target = Texture_Create(5, 7, true, false, 0);
  SDeviceTexture* t = Texture_GetDeviceTexture(target);
  EXPECT_EQ(t->systemCopy, nullptr) << "render targets made on demand keep no system copy";
  // A target has no pixels to upload, so creating the empty device texture is all that is left to
  // do.
  EXPECT_TRUE(DeviceTexture_Ensure(t));
  EXPECT_TRUE(t->texture != nullptr && t->renderTarget);
  g_OptionsIniSettings.createTexturesOnDemand = false;
}

TEST_F(TextureTest, PixelRecordsTakeRegionUpdates) {
  const int32_t id = Texture_Create(8, 8, false, false, 4);
  SDeviceTexture* r = Texture_GetDeviceTexture(id);
  ASSERT_NE(r->pixels.pixels, nullptr);
  EXPECT_EQ(r->pixels.width, 8);
  // Pixels are stored row by row, so column 2 of row 3 is index 3 * 8 + 2 = 26. The next column is
  // written too, to show later that updates reach just the given rectangle.
  r->pixels.pixels[3 * 8 + 2] = 0xFF123456u;
  r->pixels.pixels[3 * 8 + 3] = 0xFF654321u;
  EXPECT_EQ(Texels(r, 2, 3, 1, 1)[0], 0u) << "nothing is sent before the update";
  EXPECT_TRUE(DeviceTexture_UpdateRect(r, 2, 3, 1, 1));
  // The neighbour was changed in memory but lay outside the 1x1 update, so the device still has 0
  // there.
  EXPECT_EQ(Texels(r, 2, 3, 2, 1), (std::vector<uint32_t>{0xFF123456u, 0u}));
  // The rectangle starts outside the texture and ends far beyond it; what remains after clipping
  // is all 8 by 8 texels.
  EXPECT_TRUE(DeviceTexture_UpdateRect(r, -5, -5, 100, 100)) << "clipped to the texture";
  EXPECT_EQ(Texels(r, 3, 3, 1, 1)[0], 0xFF654321u);

  const uint8_t alpha[4] = {0, 64, 128, 255};
  const int32_t sheet = Texture_CreateFromAlpha(2, 2, alpha);
  // Each alpha byte goes to the top of a white texel: 64 is 0x40 and gives 0x40FFFFFF. Even at
  // alpha 0 the colour stays white.
  EXPECT_EQ(Texels(Texture_GetDeviceTexture(sheet), 0, 0, 2, 2),
            (std::vector<uint32_t>{0x00FFFFFFu, 0x40FFFFFFu, 0x80FFFFFFu, 0xFFFFFFFFu}));
}

TEST_F(TextureTest, TheRunnersOwnImages) {
  SDeviceTexture* font = EmbeddedImage_CreateTexture(15);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->width, 256);
  EXPECT_EQ(font->height, 128);
  // The question is whether an address lies inside the image table; the font's record is allocated
  // elsewhere.
  EXPECT_TRUE(EmbeddedImage_Contains(g_RunnerImageTable + 0x100));
  EXPECT_FALSE(EmbeddedImage_Contains(font));
  // Decoded when first drawn with, not when made.
  EXPECT_EQ(font->texture, nullptr);
  DeviceTexture_Bind(0, font);
  ASSERT_NE(font->texture, nullptr);
  // The glyph of "A" has coverage; the space between glyphs has none.
  const SDebugGlyph* a = DebugFont_Glyph('A');
  // The glyph's u and v are used directly as texel positions in the font texture.
  const std::vector<uint32_t> cell = Texels(font, a->u, a->v, a->width, a->height);
  int32_t covered = 0;
  // A texel counts as covered when its alpha, the top byte, is above 128; faint edge texels are
  // left out.
  for (uint32_t t : cell) covered += (t >> 24) > 128 ? 1 : 0;
  EXPECT_GT(covered, 10);
  EXPECT_EQ(Texels(font, 0, 120, 1, 1)[0] >> 24, 0u);
  // These calls return device records without a texture slot, so they are freed as records and not
  // through Texture_Free.
  DeviceTexture_Free(font);

  SDeviceTexture* pixel = EmbeddedImage_CreateTexture(1);
  ASSERT_NE(pixel, nullptr);
  EXPECT_EQ(pixel->width, 64);
  // Decodes the image as a bind would, without binding it.
  ASSERT_TRUE(DeviceTexture_EnsureOnUse(pixel));
  // Texel 32, 32 alone is opaque here; its neighbours to the left and right are transparent but
  // still white.
  EXPECT_EQ(Texels(pixel, 31, 32, 3, 1), (std::vector<uint32_t>{0x00FFFFFFu, 0xFFFFFFFFu, 0x00FFFFFFu}));
  DeviceTexture_Free(pixel);
  // An index that can't be served gives null, whether it is past the font's 15 or negative.
  EXPECT_EQ(EmbeddedImage_CreateTexture(16), nullptr);
  EXPECT_EQ(EmbeddedImage_CreateTexture(18), nullptr);
  EXPECT_EQ(EmbeddedImage_CreateTexture(-1), nullptr);
}

// The bytes of one of the runner's own images (PNG files).
std::vector<uint8_t> OwnImageFile(int32_t index) {
  uint32_t entry[2];
  // Image 15 has its entry at 4 + 8 * 15 = 124. Copying the bytes out avoids any demand on their
  // alignment.
  std::memcpy(entry, g_RunnerImageTable + 4 + 8 * size_t(index), sizeof entry);
  // The first word of the entry is the size, the second the offset.
  return std::vector<uint8_t>(g_RunnerImageTable + entry[1], g_RunnerImageTable + entry[1] + entry[0]);
}

TEST_F(TextureTest, PngPagesOfTheGameDataAreMadeAtFirstUseAsTheLoadWouldMakeThem) {
  const std::vector<uint8_t> file = OwnImageFile(15);
  ASSERT_TRUE(file.size() > 64 && file[1] == 'P');
  const uint32_t size = static_cast<uint32_t>(file.size());
  // Outside the game data a file is decoded when it is made.
  const int32_t eager = Texture_CreateFromImageFile(file.data(), size);
  ASSERT_GE(eager, 0);
  SDeviceTexture* e = Texture_GetDeviceTexture(eager);
  ASSERT_NE(e->texture, nullptr);
  // The eagerly decoded texels are what both deferred pages are compared with.
  const std::vector<uint32_t> want = Texels(e, 0, 0, e->width, e->height);

  // The game data: the file twice, then with its header broken (a width
  // byte of the IHDR chunk), then with its pixel data damaged.
  std::vector<uint8_t> image;
  // Four copies back to back, copy n starting at n * size: 0 and 1 stay intact, 2 gets a bad
  // header and 3 bad pixel data.
  for (int copy = 0; copy < 4; ++copy) image.insert(image.end(), file.begin(), file.end());
  // The signature, the chunk length and the chunk type take 16 bytes, so the big-endian width
  // occupies bytes 16 to 19. Flipping 0x40 in byte 18 changes it by 16384, and the chunk's
  // checksum no longer fits.
  image[2 * size + 18] ^= 0x40;
  const char kData[] = "IDAT";
  // Searches for 4 characters, leaving out the terminating zero of the array.
  const size_t idat = std::search(file.begin(), file.end(), kData, kData + 4) - file.begin();
  // A search without a match returns the end, so this also guards the byte accesses below.
  ASSERT_LT(idat + 4, file.size());
  // A PNG chunk stores its length in the 4 bytes before its type, highest byte first.
  const uint32_t length = uint32_t{file[idat - 4]} << 24 | uint32_t{file[idat - 3]} << 16 |
                          uint32_t{file[idat - 2]} << 8 | file[idat - 1];
  // The data starts 4 bytes after the type. Damage begins in its middle and covers at most 16
  // bytes and at most a quarter of the length, so it stays inside this chunk and leaves the header
  // intact.
  for (uint32_t at = 0; at < 16 && at < length / 4; ++at) image[3 * size + idat + 4 + length / 2 + at] ^= 0x5A;
  uint8_t* const formerStart = g_GameData.imageStart;
  const uint32_t formerSize = g_GameData.imageSize;
  // From here on an address inside image counts as game data. The vector must not grow any more,
  // since a reallocation would leave this pointer dangling.
  g_GameData.imageStart = image.data();
  g_GameData.imageSize = static_cast<uint32_t>(image.size());

  const int32_t drawn = Texture_CreateFromImageFile(image.data(), size);
  const int32_t read = Texture_CreateFromImageFile(image.data() + size, size);
  ASSERT_GE(drawn, 0);
  ASSERT_GE(read, 0);
  for (int32_t id : {drawn, read}) {
    SDeviceTexture* r = Texture_GetDeviceTexture(id);
    EXPECT_TRUE(r->deferred);
    EXPECT_EQ(r->texture, nullptr) << "nothing is decoded yet";
    // The size is known before any decoding, so layout and scales can be used at once.
    EXPECT_EQ(r->width, e->width);
    EXPECT_EQ(r->height, e->height);
    EXPECT_EQ(Texture_GetSlot(id)->width, Texture_GetSlot(eager)->width);
    EXPECT_EQ(Texture_GetSlot(id)->height, Texture_GetSlot(eager)->height);
    EXPECT_FLOAT_EQ(Texture_GetUScale(id), Texture_GetUScale(eager));
    EXPECT_FLOAT_EQ(Texture_GetVScale(id), Texture_GetVScale(eager));
  }
  // Bound for drawing, or read back: either way the texels are the eager ones.
  SDeviceTexture* d = Texture_GetDeviceTexture(drawn);
  DeviceTexture_Bind(0, d);
  ASSERT_NE(d->texture, nullptr);
  // The mark is cleared by the decode, so a later use doesn't start it again.
  EXPECT_FALSE(d->deferred);
  EXPECT_EQ(Texels(d, 0, 0, d->width, d->height), want);
  // This page was never bound; reading its pixels has to trigger the decode by itself.
  uint32_t* pixels = Graphics_ReadSurfacePixels(Texture_GetDeviceTexture(read), 0, 0, e->width, e->height);
  ASSERT_NE(pixels, nullptr);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), pixels));
  // The pixels come in a buffer of the caller's own, released with the matching macro.
  VD_FREE(pixels);

  // A broken header fails at once, in the game data as outside it.
  EXPECT_EQ(Texture_CreateFromImageFile(image.data() + 2 * size, size), -1);
  // Damaged pixels fail when they are decoded: at once outside the game
  // data, at first use inside it, after which the page has no texture.
  std::vector<uint8_t> damaged(image.begin() + 3 * size, image.end());
  // The same damaged bytes, but copied to a vector outside the game data range, so they are
  // decoded on creation and the failure is reported there.
  EXPECT_EQ(Texture_CreateFromImageFile(damaged.data(), size), -1);
  const int32_t late = Texture_CreateFromImageFile(image.data() + 3 * size, size);
  // Creation succeeds because the header of this copy is intact; the damage can't be noticed until
  // the pixels are decoded.
  ASSERT_GE(late, 0);
  SDeviceTexture* l = Texture_GetDeviceTexture(late);
  // The bind runs into the failed decode, and the record stays without a texture.
  DeviceTexture_Bind(0, l);
  EXPECT_EQ(l->texture, nullptr);
  EXPECT_FALSE(l->deferred) << "a failed decode is not tried again";

  // Freed while image still exists and is still the game data; the page that failed to decode
  // holds a slot as well.
  for (int32_t id : {eager, drawn, read, late}) Texture_Free(id);
  // image is local to this test, so the global must stop pointing at it before the vector is
  // destroyed.
  g_GameData.imageStart = formerStart;
  g_GameData.imageSize = formerSize;
}

}  // namespace
