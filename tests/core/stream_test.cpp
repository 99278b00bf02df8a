/*
 * Exercises CStream, a byte buffer with a size and a separate read and write position, which
 * either owns its memory or views memory owned elsewhere. Writes go in at the position and grow
 * the buffer, so the tests move the position back before reading. The same buffer then feeds hex
 * text, stream copies, zlib blocks, scrambling and file loading. The scramble tables and the file
 * reader are shared by the whole program, not kept per stream.
 */
#include "core/stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "support/console_capture.h"

namespace {

// Hex text covers the bytes before the position, not the whole size. The stream allocates the text
// and the caller frees it.
std::string HexOf(const CStream& s) {
  char* text = nullptr;
  s.ToHexText(&text);
  std::string result = text != nullptr ? text : "<null>";
  MemoryManager::Free(text);
  return result;
}

// Takes the full size, including zero bytes that growth added beyond the last write.
std::vector<uint8_t> BytesOf(const CStream& s) {
  return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

using CaptureConsole = test_support::ConsoleCapture;

std::vector<uint8_t> ZlibCompress(const std::vector<uint8_t>& data) {
  uLongf length = compressBound(static_cast<uLong>(data.size()));
  // compressBound gives the worst case; compress2 then stores the real length, and the resize
  // drops the rest.
  std::vector<uint8_t> out(length);
  EXPECT_EQ(compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), 9), Z_OK);
  out.resize(length);
  return out;
}

// Repeatable data that is not one plain cycle: byte 40 is 280 ^ 1 = 281, cut to 8 bits, which is
// 25.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>((i * 7) ^ (i >> 5));
  return data;
}

}  // namespace

TEST(Stream, NewStreamIsZeroFilledAndOwned) {
  CStream s(8);
  EXPECT_EQ(s.GetSize(), 8u);
  EXPECT_EQ(s.GetPosition(), 0u);
  EXPECT_FALSE(s.m_external);
  EXPECT_EQ(BytesOf(s), std::vector<uint8_t>(8, 0));
  CStream empty(0);
  EXPECT_EQ(empty.GetBuffer(), nullptr);
  EXPECT_EQ(empty.GetSize(), 0u);
}

TEST(Stream, WriteInt32OnEmptyStreamAndItsHexText) {
  CStream s(0);
  s.WriteInt32(1);
  EXPECT_EQ(s.GetSize(), 4u);
  EXPECT_EQ(BytesOf(s), (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(HexOf(s), "01000000");
}

TEST(Stream, GrowthDoublesAndZeroFills) {
  CStream s(0);
  const uint8_t b = 0xAB;
  // One byte at a time, the size goes 1, 2, 4, 8, 16, so the ninth write leaves seven spare bytes
  // that count as size but lie beyond the position.
  for (int i = 0; i < 9; ++i) s.WriteBytes(&b, 1);
  EXPECT_EQ(s.GetSize(), 16u);
  EXPECT_EQ(s.GetPosition(), 9u);
  EXPECT_EQ(HexOf(s), "ABABABABABABABABAB");
  for (uint64_t i = 9; i < 16; ++i) EXPECT_EQ(s.GetBuffer()[i], 0) << i;

  // A write beyond the end grows to the position plus the bytes; the gap reads as zero.
  s.SetPosition(40);
  s.WriteBytes(&b, 1);
  // Doubling 16 would give 32, which is too small for a byte at offset 40, so the size becomes
  // exactly 41.
  EXPECT_EQ(s.GetSize(), 41u);
  for (uint64_t i = 9; i < 40; ++i) EXPECT_EQ(s.GetBuffer()[i], 0) << i;
  EXPECT_EQ(s.GetBuffer()[40], 0xAB);
}

TEST(Stream, WriteBytesRejectsNullAndNonPositiveCounts) {
  CStream s(0);
  const uint8_t b = 1;
  // A rejected write returns 0 and moves neither size nor position.
  EXPECT_EQ(s.WriteBytes(nullptr, 4), 0);
  EXPECT_EQ(s.WriteBytes(&b, 0), 0);
  EXPECT_EQ(s.WriteBytes(&b, -3), 0);
  EXPECT_EQ(s.GetSize(), 0u);
  EXPECT_EQ(s.GetPosition(), 0u);
}

TEST(Stream, ValuesRoundTripThroughLowerCaseHexText) {
  CStream w(0);
  w.WriteInt32(-2);
  w.WriteInt64(0x0123456789ABCDEFll);
  w.WriteDouble(-1.5);
  w.WriteString("h\xC3\xA9llo");
  w.WriteString(nullptr);
  w.WriteString("");
  std::string hex = HexOf(w);
  // Numbers are stored low byte first: -2 is 0xFFFFFFFE, so FE leads.
  EXPECT_EQ(hex.substr(0, 8), "FEFFFFFF");
  EXPECT_EQ(hex.substr(8, 16), "EFCDAB8967452301");
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  CStream r(0);
  r.FromHexText(hex.c_str());
  // The hex text stopped at the writer's position, so the reader's size matches that and not the
  // writer's possibly larger size.
  EXPECT_EQ(r.GetSize(), w.GetPosition());
  EXPECT_EQ(r.GetPosition(), 0u);
  EXPECT_EQ(std::vector<uint8_t>(r.GetBuffer(), r.GetBuffer() + r.GetSize()),
            std::vector<uint8_t>(w.GetBuffer(), w.GetBuffer() + w.GetPosition()));
  EXPECT_EQ(r.ReadInt32(), -2);
  EXPECT_EQ(r.ReadInt64(), 0x0123456789ABCDEFll);
  EXPECT_EQ(r.ReadDouble(), -1.5);
  char* text = nullptr;
  r.ReadString(&text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "h\xC3\xA9llo");
  MemoryManager::Free(text);
  // Null and the empty string both read back as null, so a reader cannot tell them apart.
  r.ReadString(&text);
  EXPECT_EQ(text, nullptr);  // null was written with length 0
  r.ReadString(&text);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(r.GetPosition(), r.GetSize());
}

TEST(Stream, HexTextOfNothingIsNull) {
  CStream s(16);  // bytes, but the position is 0
  // A non-null start value proves that the call itself stores the null.
  char* text = reinterpret_cast<char*>(1);
  s.ToHexText(&text);
  EXPECT_EQ(text, nullptr);
}

TEST(Stream, FromHexTextCountsWellFormedPairs) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"0aFf", {0x0A, 0xFF}},
      {"0AfF", {0x0A, 0xFF}},
      {"123", {0x12}},  // an odd last character is ignored
      {"", {}},
      {"zz12", {0}},  // one well-formed pair gives one byte (its value is not defined)
  };
  for (const Case& c : cases) {
    CStream s(4);
    // Loading hex text replaces the old content, and the position must return to 0 even from 3.
    s.SetPosition(3);
    s.FromHexText(c.text);
    EXPECT_EQ(s.GetPosition(), 0u) << c.text;
    EXPECT_EQ(s.GetSize(), c.bytes.size()) << c.text;
    // The size for this text is fixed but its byte is not, so the content is left unchecked.
    if (!c.bytes.empty() && std::strcmp(c.text, "zz12") != 0) {
      EXPECT_EQ(BytesOf(s), c.bytes) << c.text;
    }
  }
  CStream s(4);
  s.FromHexText(nullptr);
  EXPECT_EQ(s.GetSize(), 0u);
  EXPECT_EQ(s.GetBuffer(), nullptr);
}

TEST(Stream, ReadsThatDoNotFitReturnZeroAndStay) {
  CStream s(0);
  s.FromHexText("070000000102");  // exactly 6 bytes
  // Fixed-size reads are all or nothing: with 2 bytes left, both the 4-byte and the 8-byte reads
  // give 0 and leave the position at 4.
  s.SetPosition(4);  // two bytes left
  EXPECT_EQ(s.ReadInt32(), 0);
  EXPECT_EQ(s.ReadInt64(), 0);
  EXPECT_EQ(s.ReadDouble(), 0.0);
  EXPECT_EQ(s.GetPosition(), 4u);

  s.Seek(0, 2);
  EXPECT_EQ(s.ReadInt32(), 0);
  EXPECT_EQ(s.GetPosition(), s.GetSize());
  // The position may lie past the end. Reads there return 0 and leave the output untouched.
  s.SetPosition(1000);
  uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_EQ(s.ReadBytes(out, 4), 0);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(s.GetPosition(), 1000u);

  // ReadBytes copies what is left.
  s.SetPosition(4);
  // Block reads, unlike the typed ones, may be partial: 4 asked, 2 left, 2 copied.
  EXPECT_EQ(s.ReadBlock(out, 4), 2);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(s.ReadBytes(nullptr, 4), 0);
}

TEST(Stream, ReadStringWithLengthBeyondTheEndReadsNothing) {
  CStream s(0);
  // The length word promises 100 bytes but 3 follow. The position ends up in front of the length
  // word, as if nothing had been read.
  s.WriteInt32(100);
  s.WriteBytes("abc", 3);
  s.SetPosition(0);
  char* text = reinterpret_cast<char*>(1);
  s.ReadString(&text);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(s.GetPosition(), 0u);

  // A length word 0xFFFFFFFF does not wrap around the bounds check.
  CStream t(0);
  t.WriteInt32(-1);
  t.SetPosition(0);
  t.ReadString(&text);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(t.GetPosition(), 0u);

  // Without a whole length word.
  CStream u(0);
  // The count is passed separately, so the zero byte is written too.
  u.WriteBytes("\x01\x00", 2);
  u.SetPosition(0);
  u.ReadString(&text);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(u.GetPosition(), 0u);
}

TEST(Stream, SeekOrigins) {
  struct Case {
    int64_t offset;
    int origin;
    uint64_t expected;
  } cases[] = {{3, 0, 3}, {2, 1, 7}, {-1, 1, 4}, {0, 2, 10}, {-4, 2, 6}, {99, 3, 5}, {1, -1, 5}};
  // From position 5 in 10 bytes, origin 0 counts from the start, 1 from the position and 2 from
  // the end: -4 with origin 2 gives 6. Other origins leave the position at 5.
  for (const Case& c : cases) {
    CStream s(10);
    s.SetPosition(5);
    EXPECT_EQ(s.Seek(c.offset, c.origin), c.expected) << c.offset << "," << c.origin;
    EXPECT_EQ(s.GetPosition(), c.expected);
  }
}

TEST(Stream, FreeReleasesOwnedBufferOnly) {
  CStream s(8);
  s.SetPosition(3);
  s.Free();
  EXPECT_EQ(s.GetBuffer(), nullptr);
  EXPECT_EQ(s.GetSize(), 0u);
  // Free drops the buffer and size but not the position, so a stream used again needs its position
  // set.
  EXPECT_EQ(s.GetPosition(), 3u);

  uint8_t outside[4] = {1, 2, 3, 4};
  CStream* view = new CStream(0);
  // The flag marks the memory as belonging to someone else, so Free leaves it attached and Delete
  // must not release it. Here it lies on the stack.
  view->m_external = true;
  view->Attach(outside, sizeof outside);
  view->Free();
  EXPECT_EQ(view->GetBuffer(), outside);
  CStream::Delete(view);  // must not free the outside memory
  EXPECT_EQ(outside[3], 4);
}

TEST(Stream, CopyFromWholeSourceWhateverItsPosition) {
  CStream source(0);
  source.WriteBytes("abcdef", 6);
  source.SetPosition(4);
  CStream dest(0);
  dest.WriteBytes("XY", 2);
  // A count of 0 means the whole source from its start, despite position 4. The bytes land at the
  // target's own position, so 2 + 6 = 8.
  EXPECT_EQ(dest.CopyFrom(&source, 0, false), 6);
  EXPECT_EQ(source.GetPosition(), source.GetSize());
  EXPECT_EQ(dest.GetPosition(), 8u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dest.GetBuffer()), 8), "XYabcdef");
  EXPECT_FALSE(dest.m_external);
}

TEST(Stream, CopyFromPartialTakesWhatIsLeft) {
  CStream source(0);
  source.WriteBytes("abcdef", 6);  // size 6
  source.SetPosition(2);
  CStream dest(0);
  // A positive count starts at the source's position and advances it: from 2, three bytes reach 5.
  // A request for 10 then gets the one byte left, and the next gets 0.
  EXPECT_EQ(dest.CopyFrom(&source, 3, false), 3);
  EXPECT_EQ(source.GetPosition(), 5u);
  EXPECT_EQ(dest.CopyFrom(&source, 10, false), 1);
  EXPECT_EQ(source.GetPosition(), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dest.GetBuffer()), 4), "cdef");
  EXPECT_EQ(dest.CopyFrom(&source, 10, false), 0);
}

TEST(Stream, CopyFromAsViewShowsTheSourceBytes) {
  CStream source(0);
  source.WriteBytes("abcdefgh", 8);
  source.SetPosition(2);
  CStream* view = new CStream(16);  // its own buffer is released, not leaked
  EXPECT_EQ(view->CopyFrom(&source, 3, true), 3);
  EXPECT_TRUE(view->m_external);
  // The view points into the source's buffer, so it is valid only as long as that buffer stays in
  // place.
  EXPECT_EQ(view->GetBuffer(), source.GetBuffer() + 2);
  EXPECT_EQ(view->GetSize(), 3u);
  // The view's position ends behind its bytes, as after an ordinary copy, so reading it needs a
  // move back to 0.
  EXPECT_EQ(view->GetPosition(), 3u);
  EXPECT_EQ(source.GetPosition(), 5u);

  // Growing a view makes it an owned copy; the source keeps its bytes.
  view->WriteBytes("XYZ", 3);
  EXPECT_FALSE(view->m_external);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(view->GetBuffer()), 6), "cdeXYZ");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(source.GetBuffer()), 8), "abcdefgh");
  CStream::Delete(view);

  // A view cannot reach past the source's end.
  CStream tail(0);
  // The source stands at 5 of 8, so 3 bytes remain of the 100 asked for.
  EXPECT_EQ(tail.CopyFrom(&source, 100, true), 3);
  EXPECT_EQ(tail.GetSize(), 3u);
  EXPECT_EQ(source.GetPosition(), 8u);
}

TEST(Stream, CopyIntoAViewCopiesFirst) {
  CStream source(0);
  source.WriteBytes("abcd", 4);
  source.SetPosition(0);
  CStream view(0);
  view.CopyFrom(&source, 4, true);
  CStream other(0);
  other.WriteBytes("XY", 2);
  other.SetPosition(0);
  view.SetPosition(0);
  // The two bytes fit into the view without growth, yet it must become an owned copy first.
  // Otherwise XY would overwrite the source's bytes.
  EXPECT_EQ(view.CopyFrom(&other, 2, false), 2);
  EXPECT_FALSE(view.m_external);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(view.GetBuffer()), 4), "XYcd");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(source.GetBuffer()), 4), "abcd");
}

TEST(Stream, WriteFromOwnBufferSurvivesGrowth) {
  CStream s(0);
  s.WriteBytes("abcd", 4);  // size 4, full
  // The input lies in the very buffer that has to grow from 4 to 8, so its bytes must still be
  // readable after the buffer is replaced.
  EXPECT_EQ(s.WriteBytes(s.GetBuffer(), 4), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetBuffer()), 8), "abcdabcd");
}

TEST(Stream, DecompressBlockWithLengthWord) {
  const std::vector<uint8_t> data = Pattern(70000);  // several inflate chunks
  const std::vector<uint8_t> packed = ZlibCompress(data);
  CStream s(0);
  s.WriteInt32(0x11223344);
  s.WriteInt32(static_cast<int32_t>(packed.size()));
  s.WriteBytes(packed.data(), static_cast<int64_t>(packed.size()));
  s.WriteInt32(0x55667788);
  // The block starts at its length word, behind a 4-byte marker. A second marker follows the
  // packed bytes, to show where decompression leaves the position.
  s.SetPosition(4);

  CaptureConsole log;
  CStream* out = s.Decompress();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetPosition(), 0u);
  // The output may be larger than the data, since growth can leave spare room, so the comparison
  // covers just the data's length.
  ASSERT_GE(out->GetSize(), data.size());
  EXPECT_EQ(std::memcmp(out->GetBuffer(), data.data(), data.size()), 0);
  // 4 bytes of marker and 4 of length word, then the packed bytes.
  EXPECT_EQ(s.GetPosition(), 8u + packed.size());
  EXPECT_EQ(s.ReadInt32(), 0x55667788);
  EXPECT_EQ(log.text, "ZDecompressStream " + std::to_string(packed.size()) + "\nDone ZDecompressStream\n");
  CStream::Delete(out);
}

TEST(Stream, DecompressLengthZeroTakesTheWholeStream) {
  const std::vector<uint8_t> data = Pattern(1000);
  const std::vector<uint8_t> packed = ZlibCompress(data);
  CStream s(0);
  s.WriteBytes(packed.data(), static_cast<int64_t>(packed.size()));  // position at the end: L reads 0
  CaptureConsole log;
  // With no bytes left, the length word reads as 0, and decompression then takes the stream from
  // its first byte instead of from the position.
  CStream* out = s.Decompress();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::memcmp(out->GetBuffer(), data.data(), data.size()), 0);
  EXPECT_EQ(log.text, "ZDecompressStream 0\nDone ZDecompressStream\n");
  CStream::Delete(out);
}

// Three ways to fail: a damaged header, a zlib stream without its end, and a length word beyond
// the stream. None may return partial output.
TEST(Stream, DecompressBrokenBlocksGiveNull) {
  std::vector<uint8_t> packed = ZlibCompress(Pattern(5000));
  CaptureConsole log;
  {
    std::vector<uint8_t> corrupt = packed;
    corrupt[0] ^= 0xFF;  // not a zlib header
    CStream s(0);
    s.WriteInt32(static_cast<int32_t>(corrupt.size()));
    s.WriteBytes(corrupt.data(), static_cast<int64_t>(corrupt.size()));
    s.SetPosition(0);
    EXPECT_EQ(s.Decompress(), nullptr);
  }
  {
    CStream s(0);  // the block is cut short: no end of the zlib stream
    s.WriteInt32(static_cast<int32_t>(packed.size() / 2));
    s.WriteBytes(packed.data(), static_cast<int64_t>(packed.size() / 2));
    s.SetPosition(0);
    EXPECT_EQ(s.Decompress(), nullptr);
  }
  {
    CStream s(0);  // a length word promising more than the stream holds
    s.WriteInt32(static_cast<int32_t>(packed.size() + 1));
    s.WriteBytes(packed.data(), static_cast<int64_t>(packed.size()));
    s.SetPosition(0);
    EXPECT_EQ(s.Decompress(), nullptr);
  }
  // The closing message belongs to success, so a failed call must not log it.
  EXPECT_EQ(log.text.find("Done"), std::string::npos);
}

TEST(Stream, ScrambleTablesAreInversePermutations) {
  for (int32_t key : {0, 1, 12345, -7}) {
    Scramble_BuildTable(key);
    bool seen[256] = {};
    for (int i = 0; i < 256; ++i) {
      // With 256 inputs, marking all 256 outputs means that no two inputs share one, which is what
      // makes the table reversible.
      seen[g_ScrambleTable[i]] = true;
      EXPECT_EQ(g_UnscrambleTable[g_ScrambleTable[i]], i);
    }
    for (bool b : seen) EXPECT_TRUE(b);
  }
  Scramble_BuildTable(1);
  // Building for another key overwrites the shared tables, so the first table is copied before the
  // second build.
  std::vector<uint8_t> one(g_ScrambleTable, g_ScrambleTable + 256);
  Scramble_BuildTable(2);
  EXPECT_NE(one, std::vector<uint8_t>(g_ScrambleTable, g_ScrambleTable + 256));
}

TEST(Stream, DescrambleUndoesScrambleInTheRange) {
  const std::string text = "show_message(\"hello\");";
  CStream s(0);
  s.WriteBytes(text.data(), static_cast<int64_t>(text.size()));
  const std::vector<uint8_t> plain = BytesOf(s);
  s.Scramble(4242, 0, 0);  // length < 1: up to the size
  EXPECT_NE(BytesOf(s), plain);
  s.Descramble(4242, 0, 0);
  EXPECT_EQ(BytesOf(s), plain);

  // Offset 5 and length 3 change bytes 5, 6 and 7 at most; the bytes on both sides must stay as
  // they were.
  s.Scramble(4242, 5, 3);
  const std::vector<uint8_t> part = BytesOf(s);
  for (size_t i = 0; i < plain.size(); ++i) {
    if (i < 5 || i >= 8) {
      EXPECT_EQ(part[i], plain[i]) << i;
    }
  }
  // Undoing needs the same key, offset and length as the scrambling.
  s.Descramble(4242, 5, 3);
  EXPECT_EQ(BytesOf(s), plain);
  s.Descramble(4242, 1000, 5);  // past the end: nothing
  EXPECT_EQ(BytesOf(s), plain);
}

// Gives the load tests a ten-byte file of digits, where a byte's value tells its offset, and
// removes it afterwards.
class StreamFile : public ::testing::Test {
 protected:
  void SetUp() override {
    m_path = ::testing::TempDir() + "stream_test_file.bin";
    FILE* f = std::fopen(m_path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite("0123456789", 1, 10, f);
    std::fclose(f);
  }
  void TearDown() override { std::remove(m_path.c_str()); }
  std::string m_path;
};

TEST_F(StreamFile, LoadsBytesAfterTheSkip) {
  CStream s(4);
  s.SetPosition(2);
  // Skipping 3 of 10 bytes leaves 7. The old content is replaced, but the position stays at 2.
  EXPECT_TRUE(s.LoadFromFile(m_path.c_str(), 3));
  EXPECT_EQ(s.GetSize(), 7u);
  EXPECT_EQ(s.GetPosition(), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetBuffer()), 7), "3456789");
  EXPECT_TRUE(s.LoadFromFile(m_path.c_str(), 0));
  EXPECT_EQ(s.GetSize(), 10u);
  // A skip equal to the file size is a success with an empty stream; one byte more is a failure.
  EXPECT_TRUE(s.LoadFromFile(m_path.c_str(), 10));
  EXPECT_EQ(s.GetSize(), 0u);
}

TEST_F(StreamFile, UnreadableOrTooShortLeavesItEmpty) {
  CStream s(0);
  // Failure is told by the return value, because an empty stream alone could also be a successful
  // load.
  EXPECT_FALSE(s.LoadFromFile(m_path.c_str(), 11));
  EXPECT_EQ(s.GetSize(), 0u);
  EXPECT_EQ(s.GetBuffer(), nullptr);
  EXPECT_FALSE(s.LoadFromFile(m_path.c_str(), -1));
  EXPECT_FALSE(s.LoadFromFile((m_path + ".missing").c_str(), 0));
  EXPECT_EQ(s.GetSize(), 0u);
  EXPECT_FALSE(s.LoadFromFile(::testing::TempDir().c_str(), 0));  // a folder
}

TEST(Stream, LoadFromFileGoesThroughTheInstalledReader) {
  // Stands in for the file system: it answers to one name and returns a MemoryManager block with
  // its size, or null for failure.
  struct Fake {
    static uint8_t* Read(const char* name, uint32_t* size) {
      if (std::strcmp(name, "sounds/a.wav") != 0) return nullptr;
      uint8_t* block = static_cast<uint8_t*>(MemoryManager::Alloc(3, __FILE__, __LINE__, false));
      std::memcpy(block, "RIF", 3);
      *size = 3;
      return block;
    }
  };
  const StreamFileReader previous = Stream_SetFileReader(Fake::Read);
  CStream s(0);
  // The skip is applied to what the reader returned, so RIF becomes IF.
  EXPECT_TRUE(s.LoadFromFile("sounds/a.wav", 1));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetBuffer()), 2), "IF");
  EXPECT_FALSE(s.LoadFromFile("other", 0));
  // The reader is global, so the previous one must go back or later loads would reach the fake.
  Stream_SetFileReader(previous);
}
