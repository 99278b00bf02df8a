// Texture pages with RAW images and the embedded-image chunk, read from
// writer-built game data: the pages reach the renderer, the embedded images
// are found by name, and broken RAW pages, EMBI records and a page the
// renderer refuses fail the walk leaving no texture behind.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/sprite_fixtures.h"
#include "data/texture_pages.h"

using gamedata::EmbeddedImage;
using gamedata::Label;
using gamedata::RawImage;
using gamedata::TexturePage;
using gamedata::TexturePageEntry;
using gamedata::Writer;

namespace {

using TexturePagesTest = SpriteTest;

// Four 16-bit pixels, low byte first: 0x1234, 0x5678, 0x9ABC and 0xDEF0. Those 8 bytes are just
// what a 2 x 2 image at 2 bytes per pixel needs.
const std::vector<uint8_t> kPixels16 = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE};

// Entries 0 and 1 on pages 0 (a PNG) and 1 (a 2 x 2 RAW image of 16-bit
// pixels); embedded images "pt_shape_disk" on entry 1, "logo" on entry 0 and
// one with neither name nor entry.
void AddPages(Writer& w, std::vector<uint8_t> raw = RawImage(2, 2, 1, kPixels16)) {
  // Both labels are made up front because two chunks use them: each goes with its entry in the
  // TPAG list, and the embedded images then refer to the entries through the same labels.
  const Label e0 = w.NewLabel("entry 0"), e1 = w.NewLabel("entry 1");
  w.AddTpag({TexturePageEntry{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0, e0}, TexturePageEntry{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 1, e1}});
  // The RAW page has to stay last. The size of the last image is taken from the end of the chunk,
  // and the cases that declare too many pixels or check the 24-byte size rely on that.
  w.AddTxtr({TexturePage{0, 0, {0x89, 'P', 'N', 'G', 1}}, TexturePage{0, 0, raw}});
  w.AddEmbi({EmbeddedImage{"pt_shape_disk", e1}, EmbeddedImage{"logo", e0}, EmbeddedImage{std::nullopt, Label{}}});
}

TEST_F(TexturePagesTest, RawPagesReachTheRendererAndEmbeddedImagesAreFoundByName) {
  Writer w;
  AddPages(w);
  w.AddStrg();
  ASSERT_TRUE(Load(w)) << log.text;
  ASSERT_EQ(renderer.textures.size(), 2u);
  const FakeTexture& raw = renderer.textures[1];
  // A 16-byte header and 8 bytes of pixels; the comparison below shows that the renderer is handed
  // the whole block, header included.
  ASSERT_EQ(raw.bound, 16u + 8u) << "the last image of the chunk runs to its end";
  EXPECT_EQ(std::memcmp(raw.data, RawImage(2, 2, 1, kPixels16).data(), 24), 0);
  EXPECT_EQ(TPAG_Entry(1)->texture, renderer.firstId + 1);

  ASSERT_EQ(EmbeddedImages_Count(), 3);
  const SEmbeddedImage* disk = EmbeddedImages_Find("pt_shape_disk", false);
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(disk->entry, TPAG_Entry(1));
  EXPECT_EQ(EmbeddedImages_Find("disk", true), disk) << "partial names";
  EXPECT_EQ(EmbeddedImages_Find("disk", false), nullptr);
  EXPECT_EQ(EmbeddedImages_Find("logo", false)->entry, TPAG_Entry(0));
  // A null name matches nothing, even with partial names allowed and an unnamed image in the list.
  EXPECT_EQ(EmbeddedImages_Find(nullptr, true), nullptr);
}

TEST_F(TexturePagesTest, RawChecksTakeTheBytesAndTheTextureLimit) {
  // Kind 0 has 4 bytes per pixel, so 3 x 2 pixels take 24 bytes after the header.
  const std::vector<uint8_t> good = RawImage(3, 2, 0, std::vector<uint8_t>(24));
  SRawImage raw;
  const char* why = nullptr;
  ASSERT_TRUE(RawImage_Check(good.data(), uint32_t(good.size()), 8192, &raw, &why));
  EXPECT_EQ(raw.width, 3);
  EXPECT_EQ(raw.bytesPerPixel, 4u);
  // The result points into the caller's block just past the 16-byte header. Nothing is copied, so
  // the block must outlive it.
  EXPECT_EQ(raw.pixels, good.data() + 16);
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    int32_t limit;
    const char* why;
  };
  // The short blocks miss by a single byte: 23 of 3 x 2 x 4 = 24, and 11 of 3 x 2 x 2 = 12. For
  // the wrapping sides, 0x8000 x 0x8000 x 4 is 2^32, which is 0 in 32 bits and would seem to fit
  // any block; the limit is raised to 0x10000 there so that the size check, not the texture limit,
  // has to refuse it.
  const Case cases[] = {
      {"kind 2", RawImage(1, 1, 2, std::vector<uint8_t>(4)), 8192, "unknown pixel kind"},
      {"pixels cut short", RawImage(3, 2, 0, std::vector<uint8_t>(23)), 8192, "past the block"},
      {"16-bit pixels cut short", RawImage(3, 2, 1, std::vector<uint8_t>(11)), 8192, "past the block"},
      {"beyond the limit", RawImage(3, 2, 0, std::vector<uint8_t>(24)), 2, "largest texture"},
      {"sizes that wrap 32 bits", RawImage(0x8000, 0x8000, 0, std::vector<uint8_t>(16)), 0x10000, "past the block"},
      {"no height", RawImage(3, 0, 0, {}), 8192, "none"},
      {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 12), 8192, "cut short"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(RawImage_Check(c.block.data(), uint32_t(c.block.size()), c.limit, &raw, &why)) << c.what;
    EXPECT_NE(std::string(why).find(c.why), std::string::npos) << c.what << ": " << why;
  }
  // Three bytes are too few to be recognised as a RAW image, even when they begin a good one.
  EXPECT_FALSE(RawImage_Is(good.data(), 3));
}

TEST_F(TexturePagesTest, BrokenPagesAndEmbeddedImagesFailTheWalkWithoutTextures) {
  struct Case {
    const char* what;
    std::vector<uint8_t> raw;                 // the RAW page
    // Changes the finished bytes in place, for faults put in after the image is built; the RAW
    // cases pass their fault in the page itself and edit nothing.
    std::function<void(std::vector<uint8_t>&)> edit;
    const char* message;
  };
  const auto none = [](std::vector<uint8_t>&) {};
  // The EMBI edits go by offsets in the chunk's body: the version at 0, the count at 4, then the
  // first record with its name at 8 and its entry at 12. The last case points the name at the
  // chunk's own body, which lies inside the image but is no string.
  const Case cases[] = {
      {"RAW of kind 3", RawImage(2, 2, 3, kPixels16), none, "its RAW image is broken: an unknown pixel kind"},
      {"RAW pixels past the chunk", RawImage(2, 3, 1, kPixels16), none, "the pixels reach past the block"},
      {"RAW sides that wrap 32 bits", RawImage(0x10000, 0x10000, 0, kPixels16), none, "beyond the largest texture"},
      {"EMBI version 2", RawImage(2, 2, 1, kPixels16),
       [](std::vector<uint8_t>& b) { PutWord(b, BodyOf(b, "EMBI"), 2); }, "version 2"},
      {"EMBI count past the chunk", RawImage(2, 2, 1, kPixels16),
       [](std::vector<uint8_t>& b) { PutWord(b, BodyOf(b, "EMBI") + 4, 1000); }, "embedded image list"},
      {"EMBI entry outside the image", RawImage(2, 2, 1, kPixels16),
       [](std::vector<uint8_t>& b) { PutWord(b, BodyOf(b, "EMBI") + 12, 0xFFFFFFF0u); }, "embedded image entry"},
      {"EMBI name not a string", RawImage(2, 2, 1, kPixels16),
       [](std::vector<uint8_t>& b) { PutWord(b, BodyOf(b, "EMBI") + 8, BodyOf(b, "EMBI")); }, "embedded image name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Tables, log and texture list are emptied for each case, so a message or texture from the
    // case before cannot decide this one.
    ResetLoaderState();
    log.text.clear();
    renderer.textures.clear();
    Writer w;
    AddPages(w, c.raw);
    w.AddStrg();
    std::vector<uint8_t> bytes = w.Build();
    c.edit(bytes);
    // The fixture's list owns the bytes, so they live on after this pass of the loop.
    images.push_back(std::make_unique<ExactBytes>(bytes));
    EXPECT_FALSE(LoadImage(*images.back()));
    EXPECT_TRUE(log.Has(c.message)) << log.text;
    // Cases whose name starts with "RAW" must create no texture at all, not even for the good page
    // 0: the pages are checked before the first one is made. New cases of that sort need the same
    // prefix.
    if (std::string(c.what).rfind("RAW", 0) == 0) {
      EXPECT_TRUE(renderer.textures.empty());
    }
    EXPECT_EQ(EmbeddedImages_Count(), 0);
  }
}

TEST_F(TexturePagesTest, APageTheRendererRefusesFailsTheWalkAndFreesTheEarlierPages) {
  Writer w;
  AddPages(w);
  w.AddStrg();
  renderer.refuseAfter = 1;  // the second page is refused
  EXPECT_FALSE(Load(w));
  EXPECT_TRUE(log.Has("texture page 1: its image cannot be made into a texture")) << log.text;
  // A freed texture stays in the fake's list with its flag set, and the refused page adds none, so
  // the one element here is page 0.
  ASSERT_EQ(renderer.textures.size(), 1u);
  EXPECT_TRUE(renderer.textures[0].freed) << "no page of the set is left";
  EXPECT_EQ(TXTR_PageCount(), 0);
}

}  // namespace
