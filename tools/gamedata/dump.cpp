/*
 * Prints a readable listing of a game-data or debug-information file to a stream. DumpImage and
 * DumpDebugInfo wrap the bytes in a View, WalkChunks splits them into chunks, and the tag of each
 * chunk decides how its body is printed. For a game-data file the format version and layer flag
 * are picked up before the first body is printed, because record shapes in several chunks depend
 * on them. Numbers and strings are read through View, which throws BadData when a range runs out
 * of bounds; Guarded turns that into false and a message, while the text already printed stays in
 * the stream.
 */
#include "gamedata/dump.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace gamedata {

namespace {

// snprintf stops at 511 characters plus the NUL, so a longer line is cut short instead of running
// past the buffer.
std::string Printf(const char* format, auto... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// Marks a problem in the input. Guarded catches this type alone, so other exceptions, such as a
// failed allocation, pass through to the caller.
struct BadData : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Bounds-checked little-endian reads over the whole file. `limit` narrows
// reads of data that must lie inside one chunk body.
class View {
 public:
  explicit View(std::span<const uint8_t> data) : data_(data) {}
  uint64_t size() const { return data_.size(); }

  // Testing at first keeps limit - at from wrapping, and at + count is never formed, so huge
  // values cannot slip through. With a limit of 100, 4 bytes at 96 pass and 5 throw; a count of 0
  // at 100 passes. An end beyond the file is cut back to the file size.
  void Need(uint64_t at, uint64_t count, const char* what, uint64_t end = UINT64_MAX) const {
    const uint64_t limit = std::min<uint64_t>(end, data_.size());
    if (at > limit || count > limit - at) {
      throw BadData(Printf("%s (0x%llx bytes at 0x%08llx) runs past %s 0x%08llx", what,
                           static_cast<unsigned long long>(count), static_cast<unsigned long long>(at),
                           end == UINT64_MAX ? "the end of the file at" : "the end of its chunk at",
                           static_cast<unsigned long long>(limit)));
    }
  }
  uint8_t U8(uint64_t at, const char* what, uint64_t end = UINT64_MAX) const {
    Need(at, 1, what, end);
    return data_[at];
  }
  uint16_t U16(uint64_t at, const char* what, uint64_t end = UINT64_MAX) const {
    Need(at, 2, what, end);
    return static_cast<uint16_t>(data_[at] | data_[at + 1] << 8);
  }
  uint32_t U32(uint64_t at, const char* what, uint64_t end = UINT64_MAX) const {
    Need(at, 4, what, end);
    // Each byte is widened before its shift so that the top byte stays unsigned. The bytes 78 56
    // 34 12 give 0x12345678.
    return uint32_t{data_[at]} | uint32_t{data_[at + 1]} << 8 | uint32_t{data_[at + 2]} << 16 |
           uint32_t{data_[at + 3]} << 24;
  }
  int32_t I32(uint64_t at, const char* what, uint64_t end = UINT64_MAX) const {
    return static_cast<int32_t>(U32(at, what, end));
  }
  int16_t I16(uint64_t at, const char* what, uint64_t end = UINT64_MAX) const {
    return static_cast<int16_t>(U16(at, what, end));
  }
  uint64_t U64(uint64_t at, const char* what, uint64_t end = UINT64_MAX) const {
    return uint64_t{U32(at, what, end)} | uint64_t{U32(at + 4, what, end)} << 32;
  }
  float F32(uint64_t at, const char* what, uint64_t end = UINT64_MAX) const {
    return std::bit_cast<float>(U32(at, what, end));
  }

  // The text at an offset, quoted and escaped; "none" for offset 0.
  std::string Str(uint32_t offset, const char* what) const {
    if (offset == 0) return "none";
    // This test has to come before memchr, whose length data_.size() - offset would wrap for an
    // offset past the end. A string is bounded by the file, not by a chunk, since records refer to
    // text stored elsewhere.
    if (offset >= data_.size()) throw BadData(Printf("%s: string offset 0x%08x lies outside the file", what, offset));
    const void* nul = std::memchr(data_.data() + offset, 0, data_.size() - offset);
    if (!nul) throw BadData(Printf("%s: string at 0x%08x is not terminated inside the file", what, offset));
    const auto* p = data_.data() + offset;
    const auto* e = static_cast<const uint8_t*>(nul);
    std::string text = "\"";
    for (; p < e; ++p) {
      // Quotes and backslashes get a backslash and control bytes become hex, so a tab prints as
      // \x09 and a string cannot break its line. Bytes from 0x80 up are copied unchanged, which
      // keeps UTF-8 text intact.
      if (*p == '"' || *p == '\\') {
        text += '\\';
        text += static_cast<char>(*p);
      } else if (*p < 0x20 || *p == 0x7f) {
        text += Printf("\\x%02x", *p);
      } else {
        text += static_cast<char>(*p);
      }
    }
    return text + "\"";
  }
  // Does no bounds check: the caller must first have shown, with Need or a comparison of its own,
  // that the bytes it will touch exist.
  const uint8_t* at(uint64_t offset) const { return data_.data() + offset; }

 private:
  std::span<const uint8_t> data_;
};

struct Chunk {
  std::string tag;
  uint32_t header;  // offset of the tag
  uint32_t body;
  uint32_t size;
  // Added in 64 bits, so a body near 4 GB plus its size cannot wrap to a small number.
  uint64_t end() const { return uint64_t{body} + size; }
};

// Reads four bytes unchecked, so callers run Need first. Unprintable bytes become '?', which keeps
// a damaged tag from upsetting the output.
std::string TagText(const uint8_t* p) {
  std::string tag;
  for (int i = 0; i < 4; ++i) tag += (p[i] >= 0x20 && p[i] < 0x7f) ? static_cast<char>(p[i]) : '?';
  return tag;
}

// The outer block and its chunk headers. Problems with the size word are
// reported but do not stop the listing; a chunk that leaves the file does.
std::vector<Chunk> WalkChunks(const View& v, std::ostream& out) {
  v.Need(0, 8, "FORM header");
  const std::string magic = TagText(v.at(0));
  const uint32_t form_size = v.U32(4, "FORM size");
  out << Printf("%s size %u (file %llu bytes)\n", magic.c_str(), form_size,
                static_cast<unsigned long long>(v.size()));
  if (magic != "FORM") out << "  warning: the file does not start with \"FORM\"\n";
  // Widened before adding 8, so a size word near the 32-bit maximum does not wrap. A file of 1000
  // bytes should carry 992 here. The subtraction in the message cannot wrap, because the header
  // check above requires 8 bytes.
  if (uint64_t{form_size} + 8 != v.size()) {
    out << Printf("  warning: the size word is %u, the file size - 8 is %llu: the runner walks no chunk\n",
                  form_size, static_cast<unsigned long long>(v.size() - 8));
  }
  std::vector<Chunk> chunks;
  // An empty chunk still moves the position on by its 8-byte header, so the loop ends. One to
  // seven stray bytes after the last chunk fail the header check and throw.
  for (uint64_t at = 8; at < v.size();) {
    v.Need(at, 8, "chunk header");
    Chunk c{TagText(v.at(at)), static_cast<uint32_t>(at), static_cast<uint32_t>(at + 8),
            v.U32(at + 4, "chunk size")};
    // From here on a Chunk in the list is known to lie inside the file. The next header is
    // expected directly after the body, without rounding: a header at 8 with size 10 puts the next
    // one at 26.
    v.Need(c.body, c.size, ("chunk " + c.tag + " body").c_str());
    chunks.push_back(c);
    at = c.end();
  }
  return chunks;
}

class ImageDumper {
 public:
  ImageDumper(const View& v, std::ostream& out) : v_(v), out_(out) {}

  void Run() {
    std::vector<Chunk> chunks = WalkChunks(v_, out_);
    bool have_header = false;
    for (const Chunk& c : chunks) {
      // The 48 bytes reach just past the major version word at 44. A shorter chunk is passed over
      // here but is still printed below. The search stops at the first match, so later general
      // chunks do not change the version.
      if ((c.tag == "GEN8" || c.tag == "GEN7" || c.tag == "GENL") && c.size >= 48) {
        version_ = v_.U8(c.body + 1, "format version");
        // A major version of 2 or more sets the flag, which makes Txtr expect a longer page record
        // and Gen8 look for a game speed.
        layer_ = v_.I32(c.body + 44, "major version") > 1;
        have_header = true;
        break;
      }
    }
    if (!have_header) out_ << "  (no general information: records read as format 16 without layers)\n";
    for (const Chunk& c : chunks) {
      out_ << Printf("chunk %s at 0x%08x size %u\n", c.tag.c_str(), c.header, c.size);
      // The printers read their first word at once and would throw on an empty body, ending the
      // listing early.
      if (c.size == 0) continue;
      // A tag that matches none of these gets only the header line above.
      if (c.tag == "STRG") Strg(c);
      else if (c.tag == "GEN8" || c.tag == "GEN7" || c.tag == "GENL") Gen8(c);
      else if (c.tag == "OPTN") Optn(c);
      else if (c.tag == "LANG") Lang(c);
      else if (c.tag == "SCPT") Scpt(c);
      else if (c.tag == "SHDR") Shdr(c);
      else if (c.tag == "GLOB") Glob(c);
      else if (c.tag == "OBJT") Objt(c);
      else if (c.tag == "ROOM") Room(c);
      else if (c.tag == "TPAG") Tpag(c);
      else if (c.tag == "TXTR") Txtr(c);
      else if (c.tag == "CODE") Code(c);
      else if (c.tag == "VARI") Vari(c);
      else if (c.tag == "FUNC") Func(c);
    }
  }

 private:
  // u32 count then count u32 offsets, inside the chunk.
  std::vector<uint32_t> OffsetList(uint64_t at, const Chunk& c, const char* what) {
    const uint32_t count = v_.U32(at, what, c.end());
    // Checked before the vector is allocated, so a damaged count cannot request more than the
    // chunk could hold. The product is taken in 64 bits: a count of 0x40000000 would wrap to 0 in
    // 32. Only the list itself is tied to the chunk; the offsets in it are not checked here, and a
    // 0 is returned as it is.
    v_.Need(at + 4, 4 * uint64_t{count}, what, c.end());
    std::vector<uint32_t> offsets(count);
    for (uint32_t i = 0; i < count; ++i) offsets[i] = v_.U32(at + 4 + 4 * uint64_t{i}, what);
    return offsets;
  }
  // u32 count then count u32 offsets anywhere in the file.
  std::vector<uint32_t> FileOffsetList(uint64_t at, const char* what) {
    const uint32_t count = v_.U32(at, what);
    // Same order as in OffsetList, but bounded by the end of the file, as the nested lists are
    // reached through offsets that carry no chunk with them.
    v_.Need(at + 4, 4 * uint64_t{count}, what);
    std::vector<uint32_t> offsets(count);
    for (uint32_t i = 0; i < count; ++i) offsets[i] = v_.U32(at + 4 + 4 * uint64_t{i}, what);
    return offsets;
  }

  void Strg(const Chunk& c) {
    std::vector<uint32_t> entries = OffsetList(c.body, c, "STRG list");
    out_ << Printf("  %zu strings\n", entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      const uint32_t length = v_.U32(entries[i], "STRG entry");
      // One byte more than the length, so that the terminator tested below can be read through the
      // unchecked at(). An entry at 0x100 with length 5 has its text at 0x104 and its NUL at
      // 0x109.
      v_.Need(uint64_t{entries[i]} + 4, uint64_t{length} + 1, "STRG text");
      std::string note;
      if (*v_.at(uint64_t{entries[i]} + 4 + length) != 0) note = "  (no NUL after the length)";
      // Str stops at the first NUL, so text with a zero byte inside prints shorter than the length
      // shown beside it.
      out_ << Printf("  [%zu] @0x%08x len %u %s%s\n", i, entries[i], length,
                     v_.Str(entries[i] + 4, "STRG text").c_str(), note.c_str());
    }
  }

  void Gen8(const Chunk& c) {
    const uint64_t b = c.body, e = c.end();
    // Taken from this chunk instead of version_, which may come from another general chunk or
    // still be the default.
    const int ver = v_.U8(b + 1, "GEN8 version", e);
    out_ << Printf("  debug %u  version %d\n", v_.U8(b, "GEN8 debug", e), ver);
    out_ << Printf("  file %s  config %s\n", v_.Str(v_.U32(b + 4, "GEN8", e), "file name").c_str(),
                   v_.Str(v_.U32(b + 8, "GEN8", e), "config name").c_str());
    out_ << Printf("  last instance id %d  last tile id %d  game id %d\n", v_.I32(b + 12, "GEN8", e),
                   v_.I32(b + 16, "GEN8", e), v_.I32(b + 20, "GEN8", e));
    // Follows the position of the room order as the header grows: 36 bytes in below version 8,
    // then 100, 104 from 10, 112 from 11, 120 from 12, 124 from 13 and 128 from 14. Each step
    // overwrites the one before, so the tests must stay in ascending order.
    uint64_t order = b + 36;
    if (ver >= 8) {
      out_ << Printf("  game name %s  version %d.%d.%d.%d\n", v_.Str(v_.U32(b + 40, "GEN8", e), "game name").c_str(),
                     v_.I32(b + 44, "GEN8", e), v_.I32(b + 48, "GEN8", e), v_.I32(b + 52, "GEN8", e),
                     v_.I32(b + 56, "GEN8", e));
      out_ << Printf("  window %d x %d  info flags 0x%x\n", v_.I32(b + 60, "GEN8", e), v_.I32(b + 64, "GEN8", e),
                     v_.U32(b + 68, "GEN8", e));
      order = b + 100;
    }
    if (ver >= 10) {
      out_ << Printf("  display name %s\n", v_.Str(v_.U32(b + 100, "GEN8", e), "display name").c_str());
      order = b + 104;
    }
    if (ver >= 11) order = b + 112;
    if (ver >= 12) {
      out_ << Printf("  feature mask 0x%llx\n", static_cast<unsigned long long>(v_.U64(b + 112, "GEN8", e)));
      order = b + 120;
    }
    if (ver >= 13) {
      out_ << Printf("  steam app id %d\n", v_.I32(b + 120, "GEN8", e));
      order = b + 124;
    }
    if (ver >= 14) {
      out_ << Printf("  debugger port %d\n", v_.I32(b + 124, "GEN8", e));
      order = b + 128;
    }
    const uint32_t rooms = v_.U32(order, "room order count", e);
    v_.Need(order + 4, 4 * uint64_t{rooms}, "room order", e);
    out_ << Printf("  room order (%u):", rooms);
    for (uint32_t i = 0; i < rooms; ++i) out_ << ' ' << v_.I32(order + 4 + 4 * uint64_t{i}, "room order", e);
    out_ << '\n';
    if (ver >= 14 && layer_) {
      // Steps over the room count, the rooms and 40 further bytes. For version 14 with 2 rooms
      // that is 128 + 4 + 8 + 40 = 180 bytes into the body.
      const uint64_t speed = order + 4 + 4 * uint64_t{rooms} + 40;
      out_ << Printf("  game speed %g\n", static_cast<double>(v_.F32(speed, "game speed", e)));
    }
  }

  void Optn(const Chunk& c) {
    const uint64_t b = c.body, e = c.end();
    const int32_t first = v_.I32(b, "OPTN", e);
    uint64_t constants;
    // The sign of the first word selects the layout. In the old one that word is itself the first
    // flag, while a negative value announces the new one. The constants start at 60 or 140
    // accordingly and have the same form in both.
    if (first < 0) {
      out_ << Printf("  new layout, marker 0x%08x, version %d\n", static_cast<uint32_t>(first), v_.I32(b + 4, "OPTN", e));
      out_ << Printf("  flags 0x%llx  window colour 0x%06x  display codes %d %d %d\n",
                     static_cast<unsigned long long>(v_.U64(b + 8, "OPTN", e)), v_.U32(b + 20, "OPTN", e),
                     v_.I32(b + 24, "OPTN", e), v_.I32(b + 28, "OPTN", e), v_.I32(b + 32, "OPTN", e));
      constants = b + 60;
    } else {
      // Byte offsets of the words that act as flags, in bit order. The gaps at 32, 40, 44 and 48
      // are the colour and display codes printed below.
      static const int kWords[] = {0, 4, 8, 12, 16, 24, 28, 36, 52, 60, 64, 68, 72, 76, 80, 88,
                                   92, 108, 116, 120, 124, 128, 132, 136};
      uint32_t flags = 0;
      for (int bit = 0; bit < 24; ++bit) {
        // The old layout spends a whole word on each flag; they are packed into one mask so both
        // layouts print alike. A nonzero word at 24, the sixth in the table, sets bit 5.
        if (v_.U32(b + kWords[bit], "OPTN", e) != 0) flags |= uint32_t{1} << bit;
      }
      out_ << Printf("  old layout, flags 0x%x  window colour 0x%06x  display codes %d %d %d\n", flags,
                     v_.U32(b + 32, "OPTN", e), v_.I32(b + 40, "OPTN", e), v_.I32(b + 44, "OPTN", e),
                     v_.I32(b + 48, "OPTN", e));
      constants = b + 140;
    }
    const uint32_t count = v_.U32(constants, "OPTN constant count", e);
    v_.Need(constants + 4, 8 * uint64_t{count}, "OPTN constants", e);
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t at = constants + 4 + 8 * uint64_t{i};
      out_ << Printf("  constant %s = %s\n", v_.Str(v_.U32(at, "OPTN", e), "constant name").c_str(),
                     v_.Str(v_.U32(at + 4, "OPTN", e), "constant value").c_str());
    }
  }

  void Lang(const Chunk& c) {
    const uint64_t b = c.body, e = c.end();
    const uint32_t languages = v_.U32(b + 4, "LANG", e), entries = v_.U32(b + 8, "LANG", e);
    // The entry names take 4 bytes each, and each language then adds 8 bytes for its name and
    // region plus 4 per entry. Two languages with three entries need 12 + 2 * 20 = 52 bytes.
    v_.Need(b + 12, 4 * uint64_t{entries} + uint64_t{languages} * (8 + 4 * uint64_t{entries}), "LANG tables", e);
    out_ << Printf("  %u languages, %u entries\n", languages, entries);
    for (uint32_t k = 0; k < entries; ++k) {
      out_ << Printf("  entry %u %s\n", k, v_.Str(v_.U32(b + 12 + 4 * uint64_t{k}, "LANG"), "entry").c_str());
    }
    uint64_t at = b + 12 + 4 * uint64_t{entries};
    for (uint32_t l = 0; l < languages; ++l) {
      out_ << Printf("  language %u %s region %s\n", l, v_.Str(v_.U32(at, "LANG"), "language").c_str(),
                     v_.Str(v_.U32(at + 4, "LANG"), "region").c_str());
      for (uint32_t k = 0; k < entries; ++k) {
        out_ << Printf("    [%u] %s\n", k, v_.Str(v_.U32(at + 8 + 4 * uint64_t{k}, "LANG"), "text").c_str());
      }
      // Moves on by one language block, whose length depends on the number of entries.
      at += 8 + 4 * uint64_t{entries};
    }
  }

  void Scpt(const Chunk& c) {
    std::vector<uint32_t> entries = OffsetList(c.body, c, "SCPT list");
    for (size_t i = 0; i < entries.size(); ++i) {
      out_ << Printf("  script %zu @0x%08x %s code %u\n", i, entries[i],
                     v_.Str(v_.U32(entries[i], "SCPT entry"), "script name").c_str(),
                     v_.U32(uint64_t{entries[i]} + 4, "SCPT entry"));
    }
  }

  void Shdr(const Chunk& c) {
    std::vector<uint32_t> entries = OffsetList(c.body, c, "SHDR list");
    static const char* const kSlots[] = {"GLSL ES vertex", "GLSL ES fragment", "GLSL vertex", "GLSL fragment",
                                         "HLSL 9 vertex",  "HLSL 9 fragment",  "slot 6",      "slot 7"};
    for (size_t i = 0; i < entries.size(); ++i) {
      const uint64_t e = entries[i];
      // A zero offset is an empty slot. It is listed rather than dropped, so the numbers printed
      // remain the positions in the list.
      if (e == 0) {
        out_ << Printf("  shader slot %zu: none\n", i);
        continue;
      }
      const uint32_t kind = v_.U32(e + 4, "shader kind");
      const uint32_t attributes = v_.U32(e + 40, "shader attribute count");
      // The top bit of the kind word says that a version word follows the attribute list:
      // 0x80000002 is kind 2 with a version, found at e + 56 when there are 3 attributes. The
      // string made by the inner Printf lives until the end of the whole statement, so its c_str()
      // stays valid for the outer call.
      out_ << Printf("  shader %zu @0x%08x %s kind %u%s, %u attributes:", i, entries[i],
                     v_.Str(v_.U32(e, "shader"), "shader name").c_str(), kind & 0x7FFFFFFFu,
                     (kind & 0x80000000u) != 0 ? Printf(" version %d", v_.I32(e + 44 + 4 * uint64_t{attributes}, "shader version")).c_str() : "",
                     attributes);
      // The count is not checked beforehand; with a damaged one the loop runs until a read throws.
      for (uint32_t a = 0; a < attributes; ++a)
        out_ << ' ' << v_.Str(v_.U32(e + 44 + 4 * uint64_t{a}, "attribute"), "attribute name");
      out_ << '\n';
      for (int k = 0; k < 8; ++k) {
        // The eight source offsets fill bytes 8 to 39 of the record, in the order of kSlots, right
        // up to the attribute count at 40.
        const uint32_t source = v_.U32(e + 8 + 4 * uint64_t(k), "shader source");
        if (source == 0) continue;
        std::string text = v_.Str(source, "shader source");
        // Works on the quoted and escaped text, so the closing quote goes with the cut. Sixty
        // characters print whole; 61 become 56 and the dots.
        if (text.size() > 60) text = text.substr(0, 56) + "...";
        out_ << Printf("    %s: %s\n", kSlots[k], text.c_str());
      }
    }
  }

  void Glob(const Chunk& c) {
    const uint32_t count = v_.U32(c.body, "GLOB count", c.end());
    // Ties the whole list to the chunk, which is why the reads in the loop leave out the end
    // argument.
    v_.Need(uint64_t{c.body} + 4, 4 * uint64_t{count}, "GLOB list", c.end());
    out_ << Printf("  %u global code entries:", count);
    for (uint32_t i = 0; i < count; ++i) out_ << ' ' << v_.I32(c.body + 4 + 4 * uint64_t{i}, "GLOB");
    out_ << '\n';
  }

  void Objt(const Chunk& c) {
    std::vector<uint32_t> objects = OffsetList(c.body, c, "OBJT list");
    for (size_t i = 0; i < objects.size(); ++i) {
      const uint64_t o = objects[i];
      if (o == 0) {
        out_ << Printf("  object %zu: none\n", i);
        continue;
      }
      out_ << Printf("  object %zu @0x%08x %s sprite %d visible %u solid %u depth %d persistent %u parent %d mask %d\n",
                     i, objects[i], v_.Str(v_.U32(o, "object"), "object name").c_str(), v_.I32(o + 4, "object"),
                     v_.U32(o + 8, "object"), v_.U32(o + 12, "object"), v_.I32(o + 16, "object"),
                     v_.U32(o + 20, "object"), v_.I32(o + 24, "object"), v_.I32(o + 28, "object"));
      // Tracks where the event list begins, which depends on the version: 32 bytes in below 6, 68
      // plus the shape points from 6, and 80 plus the points from 9. A version 9 object with 4
      // points has it at 80 + 32 = 112.
      uint64_t at = o + 32;
      if (version_ >= 6) {
        const uint32_t points = v_.U32(o + 64, "object point count");
        out_ << Printf("    physics %u sensor %u shape %d density %g restitution %g group %d points %u", v_.U32(o + 32, "object"),
                       v_.U32(o + 36, "object"), v_.I32(o + 40, "object"),
                       static_cast<double>(v_.F32(o + 44, "object")), static_cast<double>(v_.F32(o + 48, "object")),
                       v_.I32(o + 52, "object"), points);
        at = o + 68;
        if (version_ >= 9) {
          out_ << Printf(" friction %g awake %u kinematic %u", static_cast<double>(v_.F32(o + 68, "object")),
                         v_.U32(o + 72, "object"), v_.U32(o + 76, "object"));
          at = o + 80;
        }
        out_ << '\n';
        // The points are skipped, not printed. Checking them first keeps the list read below from
        // starting beyond a damaged count.
        v_.Need(at, 8 * uint64_t{points}, "object shape points");
        at += 8 * uint64_t{points};
      }
      // Two levels of lists: the position in the outer one is the event type, and each inner one
      // holds offsets of event entries. An entry is its number, its action count and then the
      // offsets of its actions.
      std::vector<uint32_t> types = FileOffsetList(at, "object event types");
      for (size_t t = 0; t < types.size(); ++t) {
        std::vector<uint32_t> events = FileOffsetList(types[t], "event list");
        for (uint32_t ev : events) {
          const uint32_t actions = v_.U32(uint64_t{ev} + 4, "event entry");
          out_ << Printf("    event type %zu number %u: %u action(s)", t, v_.U32(ev, "event entry"), actions);
          // Without actions there is no first offset to follow. Otherwise the code index is read
          // 32 bytes into the first action record, and further actions show up only in the count.
          if (actions > 0) {
            const uint32_t first = v_.U32(uint64_t{ev} + 8, "event entry");
            out_ << Printf(", code %d", v_.I32(uint64_t{first} + 32, "action record"));
          }
          out_ << '\n';
        }
      }
    }
  }

  void Room(const Chunk& c) {
    std::vector<uint32_t> rooms = OffsetList(c.body, c, "ROOM list");
    for (size_t i = 0; i < rooms.size(); ++i) {
      const uint64_t r = rooms[i];
      if (r == 0) {
        out_ << Printf("  room %zu: none\n", i);
        continue;
      }
      // The last field used is the word at 88, so this one check covers the fixed part of the
      // record.
      v_.Need(r, 92, "room record");
      const uint32_t flags = v_.U32(r + 36, "room");
      out_ << Printf("  room %zu @0x%08x %s caption %s %d x %d speed %d persistent %u colour 0x%06x show %u code %d\n",
                     i, rooms[i], v_.Str(v_.U32(r, "room"), "room name").c_str(),
                     v_.Str(v_.U32(r + 4, "room"), "room caption").c_str(), v_.I32(r + 8, "room"),
                     v_.I32(r + 12, "room"), v_.I32(r + 16, "room"), v_.U32(r + 20, "room"), v_.U32(r + 24, "room"),
                     v_.U32(r + 28, "room"), v_.I32(r + 32, "room"));
      // One word carries two values, the flags in the low half and a signed layer version in the
      // high half: 0x00020005 is flags 0x5 and version 2.
      out_ << Printf("    flags 0x%x layer version %d physics %u gravity %g %g scale %g layers @0x%08x\n", flags & 0xffff,
                     static_cast<int16_t>(flags >> 16), v_.U32(r + 56, "room"),
                     static_cast<double>(v_.F32(r + 76, "room")), static_cast<double>(v_.F32(r + 80, "room")),
                     static_cast<double>(v_.F32(r + 84, "room")), v_.U32(r + 88, "room"));
      const char* names[] = {"background", "view", "instance", "tile"};
      // Record sizes in bytes, matched by position with the names above and with the four list
      // offsets from byte 40 of the room. The sizes bound the check on each entry, and for
      // backgrounds and views they also set how many words are printed: 10 and 14.
      const uint32_t sizes[] = {40, 56, 40, 48};
      for (int l = 0; l < 4; ++l) {
        const uint32_t list = v_.U32(r + 40 + 4 * l, "room");
        if (list == 0) continue;
        std::vector<uint32_t> entries = FileOffsetList(list, "room list");
        for (size_t k = 0; k < entries.size(); ++k) {
          v_.Need(entries[k], sizes[l], "room list entry");
          out_ << Printf("    %s %zu:", names[l], k);
          const uint64_t at = entries[k];
          // Instances and tiles mix integers with floats, so they are printed field by field; the
          // other two kinds are shown as plain signed words.
          if (l == 2) {
            out_ << Printf(" at %d,%d object %d id %d code %d scale %g %g colour 0x%08x angle %g pre-code %d",
                           v_.I32(at, "i"), v_.I32(at + 4, "i"), v_.I32(at + 8, "i"), v_.I32(at + 12, "i"),
                           v_.I32(at + 16, "i"), static_cast<double>(v_.F32(at + 20, "i")),
                           static_cast<double>(v_.F32(at + 24, "i")), v_.U32(at + 28, "i"),
                           static_cast<double>(v_.F32(at + 32, "i")), v_.I32(at + 36, "i"));
          } else if (l == 3) {
            for (int w = 0; w < 9; ++w) out_ << ' ' << v_.I32(at + 4 * w, "t");
            out_ << Printf(" scale %g %g colour 0x%08x", static_cast<double>(v_.F32(at + 36, "t")),
                           static_cast<double>(v_.F32(at + 40, "t")), v_.U32(at + 44, "t"));
          } else {
            for (uint32_t w = 0; w < sizes[l] / 4; ++w) out_ << ' ' << v_.I32(at + 4 * w, "b");
          }
          out_ << '\n';
        }
      }
      // The layer offset is followed only from layer version 2 on; below that the word is merely
      // printed.
      if (static_cast<int16_t>(flags >> 16) >= 2 && v_.U32(r + 88, "room") != 0) RoomLayers(v_.U32(r + 88, "room"));
    }
  }

  // The layer list of a room record: each layer's name, id, type and depth
  // and what its type holds.
  void RoomLayers(uint32_t list) {
    std::vector<uint32_t> layers = FileOffsetList(list, "room layer list");
    for (size_t k = 0; k < layers.size(); ++k) {
      const uint64_t at = layers[k];
      // Covers the part that the layer types share. The fields of a type start at byte 36, and
      // their reads make their own checks against the end of the file.
      v_.Need(at, 36, "room layer");
      const int32_t type = v_.I32(at + 8, "layer");
      out_ << Printf("    layer %zu: %s id %d type %d depth %d offset %g,%g speed %g,%g visible %u", k,
                     v_.Str(v_.U32(at, "layer"), "layer name").c_str(), v_.I32(at + 4, "layer"), type,
                     v_.I32(at + 12, "layer"), static_cast<double>(v_.F32(at + 16, "layer")),
                     static_cast<double>(v_.F32(at + 20, "layer")), static_cast<double>(v_.F32(at + 24, "layer")),
                     static_cast<double>(v_.F32(at + 28, "layer")), v_.U32(at + 32, "layer"));
      if (type == 1) {
        out_ << Printf(" background sprite %d colour 0x%08x", v_.I32(at + 44, "layer"), v_.U32(at + 60, "layer"));
      } else if (type == 2) {
        out_ << Printf(" instances %d", v_.I32(at + 36, "layer"));
      } else if (type == 3) {
        const uint32_t tiles = v_.U32(at + 36, "layer"), sprites = v_.U32(at + 40, "layer");
        // Only the counts are printed, yet reading the lists also proves that they fit in the
        // file. A zero offset means no list and counts as 0.
        out_ << Printf(" tiles %zu sprites %zu", tiles != 0 ? FileOffsetList(tiles, "layer tiles").size() : 0,
                       sprites != 0 ? FileOffsetList(sprites, "layer sprites").size() : 0);
      } else if (type == 4) {
        const int32_t width = v_.I32(at + 40, "layer"), height = v_.I32(at + 44, "layer");
        // A negative size would turn into a huge number when made unsigned, so such a layer is
        // printed without the check. For the rest, even the largest width and height keep the
        // product within 64 bits; 10 x 20 cells need 800 bytes.
        if (width >= 0 && height >= 0) v_.Need(at + 48, 4 * uint64_t(width) * uint64_t(height), "layer cells");
        out_ << Printf(" tileset %d cells %d x %d", v_.I32(at + 36, "layer"), width, height);
      }
      out_ << '\n';
    }
  }

  void Tpag(const Chunk& c) {
    std::vector<uint32_t> entries = OffsetList(c.body, c, "TPAG list");
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i] == 0) {
        out_ << Printf("  entry %zu: none\n", i);
        continue;
      }
      // Eleven 16-bit fields, the last one at byte 20.
      v_.Need(entries[i], 22, "TPAG entry");
      out_ << Printf("  entry %zu @0x%08x:", i, entries[i]);
      for (int f = 0; f < 11; ++f) out_ << ' ' << v_.I16(uint64_t{entries[i]} + 2 * f, "TPAG");
      out_ << '\n';
    }
  }

  void Txtr(const Chunk& c) {
    std::vector<uint32_t> pages = OffsetList(c.body, c, "TXTR list");
    for (size_t i = 0; i < pages.size(); ++i) {
      const uint64_t p = pages[i];
      // With layers in use a mipmap word sits between the flags and the image offset, pushing the
      // latter from 4 to 8.
      const uint32_t image = v_.U32(p + (layer_ ? 8 : 4), "TXTR page");
      out_ << Printf("  page %zu @0x%08x flags 0x%x", i, pages[i], v_.U32(p, "TXTR page"));
      if (layer_) out_ << Printf(" mipmap %u", v_.U32(p + 4, "TXTR page"));
      // The order of the tests matters: at() checks nothing, so the size comparison has to come
      // before memcmp reads four bytes.
      const bool png = image != 0 && uint64_t{image} + 4 <= v_.size() && std::memcmp(v_.at(image), "\x89PNG", 4) == 0;
      out_ << Printf(" image @0x%08x%s\n", image, png ? " (PNG)" : "");
    }
  }

  void Code(const Chunk& c) {
    std::vector<uint32_t> entries = OffsetList(c.body, c, "CODE list");
    for (size_t i = 0; i < entries.size(); ++i) {
      const uint64_t e = entries[i];
      const uint32_t length = v_.U32(e + 4, "code entry");
      out_ << Printf("  code %zu @0x%08x %s length %u", i, entries[i],
                     v_.Str(v_.U32(e, "code entry"), "code name").c_str(), length);
      // Up to version 14 the bytecode follows the name and length directly, inside the entry.
      uint64_t bytecode = e + 8;
      if (version_ > 14) {
        const uint16_t args = v_.U16(e + 10, "code entry");
        // The stored distance is signed and counts from its own word, not from the entry. For an
        // entry at 0x1000 the word is at 0x100c, and a value of -0x200 leads to 0xe0c. A distance
        // reaching before the file wraps to a huge position, which the check below rejects.
        bytecode = e + 12 + static_cast<int64_t>(v_.I32(e + 12, "code entry"));
        // The argument word is split, 13 low bits for the count and 3 high bits for flags: 0x2001
        // is 1 argument and flags 1.
        out_ << Printf(" locals %u args %u flags %u bytecode @0x%08llx offset %u", v_.U16(e + 8, "code entry"),
                       args & 0x1fff, args >> 13, static_cast<unsigned long long>(bytecode & 0xffffffff),
                       v_.U32(e + 16, "code entry"));
      }
      out_ << '\n';
      // Runs after the line is printed, so the listing already shows the entry whose bytecode does
      // not fit.
      v_.Need(bytecode, length, "bytecode");
    }
  }

  void Occurrences(uint32_t count, uint32_t first) {
    out_ << Printf(" occurrences %u first @0x%08x", count, first);
  }

  void Vari(const Chunk& c) {
    const uint64_t b = c.body, e = c.end();
    uint64_t at = b;
    // Up to version 14 a record is name, count and first occurrence. Later versions put scope and
    // id after the name, making 20 bytes, and open the chunk with three totals. The occurrence
    // words are last in both, hence the reads at size - 8 and size - 4.
    uint32_t size = 12;
    if (version_ > 14) {
      out_ << Printf("  globals %u instances %u locals %u\n", v_.U32(b, "VARI", e), v_.U32(b + 4, "VARI", e),
                     v_.U32(b + 8, "VARI", e));
      at = b + 12;
      size = 20;
    }
    // There is no record count, so the chunk size decides. A tail shorter than one record is
    // ignored: 45 bytes of 20-byte records give two and leave 5.
    for (size_t i = 0; at + size <= e; ++i, at += size) {
      out_ << Printf("  variable %zu %s", i, v_.Str(v_.U32(at, "VARI"), "variable name").c_str());
      if (version_ > 14) {
        out_ << Printf(" scope %d id %d", v_.I32(at + 4, "VARI"), v_.I32(at + 8, "VARI"));
      }
      Occurrences(v_.U32(at + size - 8, "VARI"), v_.U32(at + size - 4, "VARI"));
      out_ << '\n';
    }
  }

  void Func(const Chunk& c) {
    const uint64_t b = c.body, e = c.end();
    uint64_t at = b, end = e;
    // Later versions state how many records there are, because another table follows them. Earlier
    // ones fill the chunk with records up to its end.
    if (version_ > 14) {
      const uint32_t count = v_.U32(b, "FUNC count", e);
      v_.Need(b + 4, 12 * uint64_t{count}, "FUNC entries", e);
      at = b + 4;
      end = at + 12 * uint64_t{count};
    }
    for (size_t i = 0; at + 12 <= end; ++i, at += 12) {
      out_ << Printf("  function %zu %s", i, v_.Str(v_.U32(at, "FUNC"), "function name").c_str());
      Occurrences(v_.U32(at + 4, "FUNC"), v_.U32(at + 8, "FUNC"));
      out_ << '\n';
    }
    if (version_ <= 14) return;
    // The loop above advanced in steps of 12 over exactly count records, so at now stands on the
    // word behind them.
    const uint32_t codes = v_.U32(at, "code-locals count", e);
    at += 4;
    for (uint32_t k = 0; k < codes; ++k) {
      const uint32_t locals = v_.U32(at, "code-locals", e);
      out_ << Printf("  locals of %s (%u):", v_.Str(v_.U32(at + 4, "code-locals", e), "code name").c_str(), locals);
      // Each block is 8 bytes of head and 8 per local, so 3 locals take 32 bytes. Both this step
      // and the inner loop advance at, which leaves it on the next block.
      v_.Need(at + 8, 8 * uint64_t{locals}, "code-locals", e);
      at += 8;
      for (uint32_t l = 0; l < locals; ++l, at += 8) {
        out_ << Printf(" %u=%s", v_.U32(at, "local", e), v_.Str(v_.U32(at + 4, "local", e), "local name").c_str());
      }
      out_ << '\n';
    }
  }

  // Both members are references, so the view and the stream must outlive the dumper.
  const View& v_;
  std::ostream& out_;
  // These defaults hold when no usable general chunk turns up, as the message in Run says.
  int version_ = 16;
  bool layer_ = false;
};

template <typename F>
bool Guarded(F&& f, std::string* error) {
  try {
    f();
    return true;
  } catch (const BadData& e) {
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace

bool DumpImage(std::span<const uint8_t> image, std::ostream& out, std::string* error) {
  // The view refers to the caller's bytes without copying them, so they must stay in place during
  // the call.
  View v(image);
  return Guarded([&] { ImageDumper(v, out).Run(); }, error);
}

bool DumpDebugInfo(std::span<const uint8_t> file, std::ostream& out, std::string* error) {
  View v(file);
  return Guarded(
      [&] {
        for (const Chunk& c : WalkChunks(v, out)) {
          out << Printf("chunk %s at 0x%08x size %u\n", c.tag.c_str(), c.header, c.size);
          if (c.size == 0) continue;
          // Read before the tag is looked at, so a chunk of 1 to 3 bytes throws whatever its tag.
          // It also means that c.size - 4 below cannot wrap.
          const uint32_t count = v.U32(c.body, "count", c.end());
          if (c.tag == "INST") {
            // The byte figure includes the padding that BuildDebugInfo adds: a list of 5 bytes is
            // reported as 8.
            out << Printf("  debugger list count %u, %llu bytes\n", count,
                          static_cast<unsigned long long>(c.size - 4));
            continue;
          }
          if (c.tag != "DBGI" && c.tag != "SCPT") continue;
          v.Need(uint64_t{c.body} + 4, 4 * uint64_t{count}, "offset list", c.end());
          for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = v.U32(uint64_t{c.body} + 4 + 4 * uint64_t{i}, "offset");
            if (at == 0) continue;
            if (c.tag == "SCPT") {
              // Two hops: the listed offset leads to a one-word record, and that word leads to the
              // text. Str ends at the NUL and does not use the stored length.
              out << Printf("  code %u source %s\n", i, v.Str(v.U32(at, "source record"), "source text").c_str());
              continue;
            }
            const uint32_t words = v.U32(at, "line table");
            v.Need(uint64_t{at} + 4, 4 * uint64_t{words}, "line table");
            out << Printf("  code %u lines (%u words):", i, words);
            // The count is in words and each step takes two, so 6 words print 3 pairs. Testing w +
            // 1 leaves a last unpaired word out and lets a count of 0 print nothing.
            for (uint32_t w = 0; w + 1 < words; w += 2) {
              out << Printf(" %u:%u", v.U32(uint64_t{at} + 4 + 4 * uint64_t{w}, "line"),
                            v.U32(uint64_t{at} + 8 + 4 * uint64_t{w}, "line"));
            }
            out << '\n';
          }
        }
      },
      error);
}

}  // namespace gamedata
