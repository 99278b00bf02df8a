// The debugger's game-structure packet for writer-built images, and the
// padded blocks and strings of its wire format.
#include "net/debug_game_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/vx_socket.h"
#include "run/step_fixture.h"

namespace debug_game_data_test {

namespace {

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  DebugWriter w;
  for (uint32_t v : words) w.U32(v);
  return w.bytes;
}
std::vector<uint8_t> Str(const char* text) {
  DebugWriter w;
  w.String(text);
  return w.bytes;
}
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Tags of three sections that follow one another in the packet. A section is cut out by naming its
// own tag and the one after it, so a change of their order breaks the tests below.
constexpr uint32_t kObjects = 0x4F424A5F;
constexpr uint32_t kScripts = 0x53435254;
constexpr uint32_t kNames = 0x46554E43;

// The bytes from the section tag up to (not including) the next tag.
std::vector<uint8_t> Section(const std::vector<uint8_t>& packet, uint32_t tag, uint32_t next) {
  const std::vector<uint8_t> a = Words({tag});
  const std::vector<uint8_t> b = Words({next});
  // The search goes byte by byte, because names of varying length can leave a later tag off a
  // four-byte boundary.
  auto from = std::search(packet.begin(), packet.end(), a.begin(), a.end());
  if (from == packet.end()) return {};
  // Starts behind the section's own tag. If the next tag is absent, the result runs to the end of
  // the packet, and the comparison with the expected bytes fails.
  auto to = std::search(from + 4, packet.end(), b.begin(), b.end());
  return std::vector<uint8_t>(from, to);
}

TEST(DebugWire, BlocksArePaddedToFourBytesAndNullStringsNamed) {
  DebugWriter w;
  w.Block("abcde", 5);
  // Five bytes get the length word 5 and three zeros of padding, which the length does not count.
  // Eight bytes need no padding, hence 4 + 8 = 12 below.
  EXPECT_EQ(w.bytes, Join({Words({5}), {'a', 'b', 'c', 'd', 'e', 0, 0, 0}}));
  DebugWriter eight;
  eight.Block("abcdefgh", 8);
  EXPECT_EQ(eight.Size(), 12u);
  // Strings, unlike blocks, are not padded. Their length counts the terminator: six characters
  // give 7, and an empty text gives 1.
  EXPECT_EQ(Str(nullptr), Join({Words({7}), {'<', 'n', 'u', 'l', 'l', '>', 0}}));
  EXPECT_EQ(Str(""), Join({Words({1}), {0}}));
}

TEST(DebugWire, ReaderStopsAtTheEndOfTheRequest) {
  const std::vector<uint8_t> bytes = Join({Words({1, 9}), {'x', 'y'}});
  DebugReader r(bytes.data(), bytes.size());
  EXPECT_EQ(r.U32(), 1u);
  // The word 9 is taken as the block's length, but two bytes are left. The reader then stays
  // failed, and later reads give 0.
  EXPECT_EQ(r.Block(), "") << "a block longer than the request";
  EXPECT_TRUE(r.Failed());
  EXPECT_EQ(r.U32(), 0u);
}

class GameStructureTest : public StepTest {};

TEST_F(GameStructureTest, HeaderAndAGameWithoutObjectsOrScripts) {
  ASSERT_TRUE(Load([](gamedata::Writer&) {}));
  const std::vector<uint8_t> packet = Debug_BuildGameStructure();
  ASSERT_GE(packet.size(), 24u);
  // The second word is the size of the whole packet, these 24 bytes included.
  EXPECT_EQ(std::vector<uint8_t>(packet.begin(), packet.begin() + 24),
            Words({kDebugMagic, static_cast<uint32_t>(packet.size()), 2, 0x5645525F, 8, 6}));
  EXPECT_EQ(Section(packet, kObjects, kScripts), Words({kObjects, 0}));
  EXPECT_EQ(Section(packet, kScripts, kNames), Words({kScripts, 0}));
}

TEST_F(GameStructureTest, AnObjectWithoutHandlersSendsFifteenZeroCounts) {
  ASSERT_TRUE(Load([](gamedata::Writer& w) { w.AddObjt({MakeObject("obj_plain", {})}); }));
  const std::vector<uint8_t> packet = Debug_BuildGameStructure();
  std::vector<uint8_t> zeros(15 * 4, 0);
  EXPECT_EQ(Section(packet, kObjects, kScripts),
            Join({Words({kObjects, 1, 0, 2, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0xFFFFFF9C}), Str("obj_plain"), zeros}));
}

TEST_F(GameStructureTest, AScriptWithoutCodeSendsNoAddresses) {
  // Loaded with a code index, but neither a code object nor a compiled row
  // was made for it.
  ASSERT_TRUE(Load([](gamedata::Writer& w) { w.AddScpt({gamedata::Script{"scr_empty", 3}}); }));
  const std::vector<uint8_t> packet = Debug_BuildGameStructure();
  // The script was loaded with index 3, yet 0xFFFFFFFF is sent in its place, and the section ends
  // right after the name.
  EXPECT_EQ(Section(packet, kScripts, kNames), Join({Words({kScripts, 1, 0xFFFFFFFF}), Str("scr_empty")}));
}

}  // namespace
}  // namespace debug_game_data_test
