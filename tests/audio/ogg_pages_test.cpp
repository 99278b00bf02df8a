// The page layout check run before Ogg data reaches the decoder, over
// pages made here: from memory and from a file, in one window and across
// the file reader's windows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/ogg_pages.h"
#include "ogg_fixture.h"
#include "support/temp_dir.h"

namespace ogg_pages_test {

using ogg_test::Bytes;

constexpr uint8_t kFirst = 0x02;
constexpr uint8_t kLast = 0x04;

// One sealed page of `bodyBytes` bytes of 0x11, or of `body` when given.
Bytes Page(uint32_t serial, uint32_t sequence, uint8_t flags, size_t bodyBytes = 40, const Bytes& body = {}) {
  const Bytes content = body.empty() ? Bytes(bodyBytes, 0x11) : body;
  Bytes lacing(content.size() / 255, 255);
  lacing.push_back(static_cast<uint8_t>(content.size() % 255));
  Bytes page = {'O', 'g', 'g', 'S', 0, flags, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const uint32_t word : {serial, sequence, 0u}) {
    for (int i = 0; i < 4; ++i) page.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
  page.push_back(static_cast<uint8_t>(lacing.size()));
  page.insert(page.end(), lacing.begin(), lacing.end());
  page.insert(page.end(), content.begin(), content.end());
  ogg_test::Reseal(page, 0, page.size());
  return page;
}

Bytes Join(const std::vector<Bytes>& pieces) {
  Bytes all;
  for (const Bytes& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
  return all;
}

SOggPageFault CheckThroughFile(const Bytes& data, long* positionAfter) {
  TempDir dir;
  const std::string path = dir.File("sound.ogg");
  FILE* file = std::fopen(path.c_str(), "w+b");
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return {};
  std::fwrite(data.data(), 1, data.size(), file);
  const SOggPageFault fault = OggPages_CheckFile(file);
  *positionAfter = std::ftell(file);
  std::fclose(file);
  return fault;
}

// Data laid out from pieces; a refused layout names the piece the
// offending page starts in and how far into it.
struct LayoutCase {
  const char* what;
  std::vector<Bytes> pieces;
  const char* fault = nullptr;  // nullptr: accepted
  size_t faultPiece = 0;
  size_t intoPiece = 0;
};

void ExpectVerdict(const LayoutCase& c) {
  const Bytes data = Join(c.pieces);
  uint64_t offset = c.intoPiece;
  for (size_t i = 0; i < c.faultPiece; ++i) offset += c.pieces[i].size();
  const SOggPageFault inMemory = OggPages_Check(data.data(), data.size());
  long position = -1;
  const SOggPageFault inFile = CheckThroughFile(data, &position);
  EXPECT_EQ(position, 0) << c.what;
  for (const SOggPageFault& fault : {inMemory, inFile}) {
    if (c.fault == nullptr) {
      EXPECT_EQ(fault.what, nullptr) << c.what << ": " << fault.what << " at " << fault.offset;
      continue;
    }
    ASSERT_NE(fault.what, nullptr) << c.what;
    EXPECT_STREQ(fault.what, c.fault) << c.what;
    EXPECT_EQ(fault.offset, offset) << c.what;
  }
}

TEST(OggPageLayout, WhatTheFramingAllowsPassesAndWhatConfusesASeekIsRefusedWhereItStarts) {
  const Bytes damaged = [] {
    Bytes page = Page(1, 1, 0);
    page[40] ^= 0xFF;  // the checksum no longer matches
    return page;
  }();
  const Bytes cut = [] {
    Bytes page = Page(1, 2, kLast, 300);
    page.resize(page.size() / 2);
    return page;
  }();
  const Bytes hidden = Join({Bytes(5, 0x22), Page(1, 2, 0), Bytes(5, 0x22)});
  // A capture pattern near the end whose segment table runs past the data.
  const Bytes falseStart = {'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 255};

  const LayoutCase cases[] = {
      {"one stream", {Page(1, 0, kFirst), Page(1, 1, 0), Page(1, 2, kLast)}},
      {"a chain of two streams", {Page(1, 0, kFirst), Page(1, 1, kLast), Page(2, 0, kFirst), Page(2, 1, kLast)}},
      {"two streams grouped in one link",
       {Page(1, 0, kFirst), Page(2, 0, kFirst), Page(1, 1, 0), Page(2, 1, 0), Page(1, 2, kLast), Page(2, 2, kLast)}},
      {"damage between pages and a page that fails its checksum",
       {Bytes(9, 0x4F), Page(1, 0, kFirst), Bytes(100, 0x33), damaged, Page(1, 2, kLast)}},
      {"a stream cut inside its last page", {Page(1, 0, kFirst), Page(1, 1, 0), cut}},
      {"empty", {}},
      {"a page of the first stream after the second began",
       {Page(1, 0, kFirst), Page(1, 1, 0), Page(2, 0, kFirst), Page(1, 2, kLast)},
       "a page of an earlier chained stream", 3},
      {"one stream begun twice", {Page(1, 0, kFirst), Page(1, 1, kLast), Page(1, 0, kFirst)},
       "a second first page for one stream", 2},
      {"a page after the stream's last", {Page(1, 0, kFirst), Page(1, 1, kLast), Page(1, 2, 0)},
       "a page after its stream's last page", 2},
      {"a page before any first page", {Bytes(3, 0), Page(7, 1, 0), Page(7, 0, kFirst)},
       "a page of a stream that no first page began", 1},
      // Past the outer page's header, its one lacing value and the padding.
      {"a page hidden in another's body", {Page(1, 0, kFirst), Page(1, 1, 0, 0, hidden)},
       "a page inside another page", 1, 27 + 1 + 5},
      // The decoder's open finds no first page and reads no further.
      {"no page in the first 64 KB, a broken layout after",
       {Bytes(70000, 0), Page(1, 0, kFirst), Page(1, 1, kLast), Page(1, 2, 0)}},
      {"a first page just inside the first 64 KB, a broken layout after",
       {Bytes(65000, 0), Page(1, 0, kFirst), Page(1, 1, kLast), Page(1, 2, 0)},
       "a page after its stream's last page", 3},
      {"a fault past a capture pattern cut short",
       {Page(1, 0, kFirst), Page(1, 1, kLast), falseStart, Page(1, 2, 0)}, "a page after its stream's last page", 3},
  };
  for (const LayoutCase& c : cases) ExpectVerdict(c);
}

TEST(OggPageLayout, DataPackedWithFalsePageStartsIsRefusedAfterBoundedWork) {
  // Each false start claims a page of about 9.5 KB, one every four bytes:
  // checking every one would checksum 2.4 GB.
  Bytes packed = Page(1, 0, kFirst);
  const size_t stretchAt = packed.size();
  for (int i = 0; i < (1 << 18); ++i) packed.insert(packed.end(), {'O', 'g', 'g', 'S'});
  long position = -1;
  for (const SOggPageFault& fault :
       {OggPages_Check(packed.data(), packed.size()), CheckThroughFile(packed, &position)}) {
    ASSERT_NE(fault.what, nullptr);
    EXPECT_STREQ(fault.what, "too many false page starts");
    EXPECT_GT(fault.offset, stretchAt);
    EXPECT_LT(fault.offset, stretchAt + 65536);
  }
}

TEST(OggPageLayout, TheFileReaderCarriesPagesAndRulesAcrossItsWindows) {
  // The reader takes 1 MiB at a time. Pages of 60,000 bytes up to just
  // short of that, so that the page after the next small one straddles the
  // first window's end.
  Bytes stream = Page(1, 0, kFirst);
  uint32_t sequence = 1;
  const auto grow = [&](size_t upTo) {
    while (stream.size() + 60100 < upTo) {
      const Bytes page = Page(1, sequence++, 0, 60000);
      stream.insert(stream.end(), page.begin(), page.end());
    }
  };
  grow(1u << 20);
  ExpectVerdict({"a page of the first stream across the window's end after a second began",
                 {stream, Page(2, 0, kFirst), Page(1, sequence, 0, 60000)},
                 "a page of an earlier chained stream",
                 2});
  grow(3u << 20);
  ExpectVerdict({"a stream of 3 MiB", {stream}});
}

}  // namespace ogg_pages_test
