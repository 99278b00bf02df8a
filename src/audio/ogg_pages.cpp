// The page layout check: every page the decoder's sync could find, at any
// offset, in offset order, against the framing's rules for chained streams.
#include "audio/ogg_pages.h"

#include <ogg/ogg.h>

#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = 27;
constexpr uint8_t kFirstPage = 0x02;
constexpr uint8_t kLastPage = 0x04;
// The checksum work allowed: this many times the bytes up to the page
// being checked, and this much more.
constexpr uint64_t kChecksumRounds = 16;
constexpr uint64_t kChecksumSlack = 1u << 20;
// The decoder's open looks for its first page this far into the data and
// refuses the data when none starts there: no later page is ever read.
constexpr uint64_t kFirstPageReach = 65535;

uint32_t SerialOf(const uint8_t* header) {
  return static_cast<uint32_t>(header[14]) | static_cast<uint32_t>(header[15]) << 8 |
         static_cast<uint32_t>(header[16]) << 16 | static_cast<uint32_t>(header[17]) << 24;
}

// The rules: a link of a chain opens with the first pages of its streams
// and then carries only pages of those streams; a new first page after
// other pages opens the next link; no stream begins twice or goes on after
// its last page; no page starts inside another.
class PageOrder {
 public:
  SOggPageFault fault;
  bool pageFound = false;

  // Nothing more to check: a fault, or no page where the decoder's open
  // looks for the first (it then refuses the data by itself).
  bool Done(uint64_t offset) const { return fault.what != nullptr || (!pageFound && offset >= kFirstPageReach); }

  // Checksumming a candidate page costs its length. A real stream pays
  // about its own size once; data packed with false capture patterns
  // would cost a page length for every few bytes, so the work is bounded
  // by the data seen and such data is refused.
  bool Afford(uint64_t offset, uint64_t end) {
    checksummed_ += end - offset;
    if (checksummed_ <= kChecksumRounds * end + kChecksumSlack) return true;
    Refuse("too many false page starts", offset);
    return false;
  }

  void Page(uint64_t offset, uint64_t end, const uint8_t* header) {
    pageFound = true;
    if (offset < lastEnd_) return Refuse("a page inside another page", offset);
    lastEnd_ = end;
    const uint32_t serial = SerialOf(header);
    const uint8_t flags = header[5];
    auto found = streams_.find(serial);
    if ((flags & kFirstPage) != 0) {
      if (found != streams_.end()) return Refuse("a second first page for one stream", offset);
      if (!linkOpening_) {
        ++link_;
        linkOpening_ = true;
      }
      found = streams_.emplace(serial, Stream{link_, false}).first;
    } else {
      if (found == streams_.end()) return Refuse("a page of a stream that no first page began", offset);
      if (found->second.link != link_) return Refuse("a page of an earlier chained stream", offset);
      if (found->second.ended) return Refuse("a page after its stream's last page", offset);
      linkOpening_ = false;
    }
    if ((flags & kLastPage) != 0) found->second.ended = true;
  }

 private:
  struct Stream {
    uint32_t link;
    bool ended;
  };

  void Refuse(const char* what, uint64_t offset) {
    fault.what = what;
    fault.offset = offset;
  }

  std::unordered_map<uint32_t, Stream> streams_;
  uint32_t link_ = 0;         // the current link, counted from 1
  bool linkOpening_ = false;  // the current link has shown first pages only
  uint64_t lastEnd_ = 0;      // where the last page found ends
  uint64_t checksummed_ = 0;  // bytes checksummed so far
};

// True when the whole page at `at` matches its checksum.
bool ChecksumMatches(const uint8_t* at, size_t segments, size_t body) {
  uint8_t header[kHeaderBytes + 255];
  const size_t headerBytes = kHeaderBytes + segments;
  std::memcpy(header, at, headerBytes);
  ogg_page page;
  page.header = header;
  page.header_len = static_cast<long>(headerBytes);
  page.body = const_cast<uint8_t*>(at + headerBytes);  // only read
  page.body_len = static_cast<long>(body);
  ogg_page_checksum_set(&page);
  return std::memcmp(header + 22, at + 22, 4) == 0;
}

// Looks for pages in data[0, size), which starts at byte `base` of the
// whole; at the end of the whole, a page cut short is no page. Answers how
// far every start is settled: the caller goes on from there with more data.
size_t Scan(const uint8_t* data, size_t size, uint64_t base, bool atEnd, PageOrder* order) {
  size_t from = 0;
  while (!order->Done(base + from) && from < size) {
    const void* hit = memmem(data + from, size - from, "OggS", 4);
    if (hit == nullptr) return size >= 3 && size - 3 > from ? size - 3 : from;
    const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
    if (order->Done(base + at)) break;
    from = at + 1;
    const size_t left = size - at;
    if (left < kHeaderBytes) {
      if (atEnd) continue;
      return at;
    }
    const size_t segments = data[at + 26];
    if (left < kHeaderBytes + segments) {
      if (atEnd) continue;
      return at;
    }
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += data[at + kHeaderBytes + i];
    const size_t total = kHeaderBytes + segments + body;
    if (left < total) {
      if (atEnd) continue;
      return at;
    }
    if (!order->Afford(base + at, base + at + total)) break;
    if (ChecksumMatches(data + at, segments, body)) order->Page(base + at, base + at + total, data + at);
  }
  return size;
}

// Larger than the largest page, so that any page fits whole.
constexpr size_t kFileWindow = 1u << 20;

}  // namespace

SOggPageFault OggPages_Check(const uint8_t* data, size_t size) {
  PageOrder order;
  if (data != nullptr) Scan(data, size, 0, true, &order);
  return order.fault;
}

SOggPageFault OggPages_CheckFile(FILE* file) {
  PageOrder order;
  if (std::fseek(file, 0, SEEK_SET) != 0) {
    order.fault.what = "a file that cannot be read";
    return order.fault;
  }
  std::vector<uint8_t> window(kFileWindow);
  size_t held = 0;
  uint64_t base = 0;
  bool atEnd = false;
  while (!atEnd && !order.Done(base)) {
    const size_t wanted = window.size() - held;
    const size_t got = std::fread(window.data() + held, 1, wanted, file);
    if (got < wanted) {
      if (std::ferror(file) != 0) {
        order.fault.what = "a file that cannot be read";
        order.fault.offset = base + held + got;
        break;
      }
      atEnd = true;
    }
    held += got;
    const size_t settled = Scan(window.data(), held, base, atEnd, &order);
    std::memmove(window.data(), window.data() + settled, held - settled);
    held -= settled;
    base += settled;
  }
  std::clearerr(file);
  if (std::fseek(file, 0, SEEK_SET) != 0 && order.fault.what == nullptr) order.fault.what = "a file that cannot be read";
  return order.fault;
}
