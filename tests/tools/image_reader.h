// A small reader of game-data images written independently of the writer,
// and a builder of expected little-endian bytes, for the writer's tests.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace testimage {

struct Img {
  std::vector<uint8_t> b;

  uint32_t u32(uint32_t at) const {
    EXPECT_LE(at + 4, b.size());
    if (at + 4 > b.size()) return 0;
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
  }
  struct Chunk {
    std::string tag;
    uint32_t body = 0;
    uint32_t size = 0;
  };
  std::vector<Chunk> chunks() const {
    std::vector<Chunk> out;
    for (uint32_t at = 8; at + 8 <= b.size();) {
      Chunk c{std::string(b.begin() + at, b.begin() + at + 4), at + 8, u32(at + 4)};
      out.push_back(c);
      at = c.body + c.size;
    }
    return out;
  }
  Chunk chunk(std::string_view tag) const {
    for (const Chunk& c : chunks()) {
      if (c.tag == tag) return c;
    }
    ADD_FAILURE() << "no chunk " << tag;
    return {};
  }
  std::vector<uint8_t> body(std::string_view tag) const {
    Chunk c = chunk(tag);
    return std::vector<uint8_t>(b.begin() + c.body, b.begin() + c.body + c.size);
  }
  // Image offset of the text of the STRG entry holding `text`.
  uint32_t str(std::string_view text) const {
    Chunk s = chunk("STRG");
    const uint32_t count = u32(s.body);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t entry = u32(s.body + 4 + 4 * i);
      const uint32_t length = u32(entry);
      if (length == text.size() && entry + 5 + length <= b.size() &&
          std::memcmp(b.data() + entry + 4, text.data(), length) == 0 && b[entry + 4 + length] == 0) {
        return entry + 4;
      }
    }
    ADD_FAILURE() << "no string \"" << text << "\"";
    return 0;
  }
  // The NUL-terminated text at an offset.
  std::string text(uint32_t at) const {
    std::string out;
    while (at < b.size() && b[at] != 0) out += static_cast<char>(b[at++]);
    return out;
  }
};

// Expected bytes: w = 32-bit word, h = 16-bit, f = float, u8 = byte.
struct E {
  std::vector<uint8_t> v;
  E& u8(uint8_t x) {
    v.push_back(x);
    return *this;
  }
  E& h(int64_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
    return *this;
  }
  E& w(int64_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return *this;
  }
  E& q(uint64_t x) { return w(static_cast<uint32_t>(x)).w(static_cast<uint32_t>(x >> 32)); }
  E& f(float x) { return w(std::bit_cast<uint32_t>(x)); }
  E& zeros(size_t n) {
    v.resize(v.size() + n, 0);
    return *this;
  }
  E& pad4() {
    while (v.size() % 4) v.push_back(0);
    return *this;
  }
};

}  // namespace testimage
