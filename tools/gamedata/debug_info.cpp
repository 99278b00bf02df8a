/*
 * Serialises a DebugInfo into one growing little-endian buffer and returns it. Sizes and offsets
 * are unknown when their words come up, so zeros are written first and patched once the data
 * behind them is placed. A chunk is closed with End before the next Begin, and the outer size is
 * patched last.
 */
#include "gamedata/debug_info.h"

#include "gamedata/writer.h"

namespace gamedata {

namespace {

class Out {
 public:
  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Patch(uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void Tag(const char* tag) { bytes_.insert(bytes_.end(), tag, tag + 4); }
  void Bytes(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
  }
  void Align4() {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  }
  // Starts a chunk; returns the position of its size word.
  uint32_t Begin(const char* tag) {
    Tag(tag);
    U32(0);
    return size() - 4;
  }
  // The size word does not count itself or the tag: a size word at 12 in a buffer of 28 bytes gets
  // 12.
  void End(uint32_t size_at) { Patch(size_at, size() - size_at - 4); }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// u32 count, then count offset words to be patched; returns the first word.
uint32_t OffsetTable(Out& out, size_t count) {
  out.U32(static_cast<uint32_t>(count));
  const uint32_t first = out.size();
  for (size_t i = 0; i < count; ++i) out.U32(0);
  return first;
}

}  // namespace

std::vector<uint8_t> BuildDebugInfo(const DebugInfo& info) {
  // An upper bound held in 64 bits, so the 32-bit casts below lose nothing. The 16 per source
  // covers the offset, record and length words plus the NUL with up to 3 bytes of padding.
  uint64_t estimate = 64 + info.debugger_list.size();
  for (const auto& table : info.line_tables) estimate += 8 + (table ? 8 * uint64_t{table->size()} : 0);
  for (const auto& text : info.sources) estimate += 16 + (text ? text->size() : 0);
  if (estimate > UINT32_MAX) throw WriteError("the debug-information file would be 4 GB or more");

  Out out;
  out.Tag("FORM");
  out.U32(0);

  uint32_t chunk = out.Begin("DBGI");
  uint32_t table = OffsetTable(out, info.line_tables.size());
  for (size_t i = 0; i < info.line_tables.size(); ++i) {
    if (!info.line_tables[i]) continue;
    out.Patch(table + 4 * static_cast<uint32_t>(i), out.size());
    // Counts words, not pairs: three positions give 6.
    out.U32(static_cast<uint32_t>(2 * info.line_tables[i]->size()));
    for (const LinePosition& line : *info.line_tables[i]) {
      out.U32(line.offset);
      out.U32(line.position);
    }
  }
  out.End(chunk);

  chunk = out.Begin("SCPT");
  table = OffsetTable(out, info.sources.size());
  std::vector<uint32_t> records(info.sources.size(), 0);
  for (size_t i = 0; i < info.sources.size(); ++i) {
    if (!info.sources[i]) continue;
    out.Patch(table + 4 * static_cast<uint32_t>(i), out.size());
    // The text is written later, after the last record, so the place of this record is kept for
    // patching.
    records[i] = out.size();
    out.U32(0);
  }
  for (size_t i = 0; i < info.sources.size(); ++i) {
    if (!info.sources[i]) continue;
    const std::string& text = *info.sources[i];
    out.U32(static_cast<uint32_t>(text.size()));
    // Taken after the length word, so the record points at the text: a length at 200 gives 204.
    out.Patch(records[i], out.size());
    out.Bytes(text.data(), text.size() + 1);  // with the NUL
    out.Align4();
  }
  out.End(chunk);

  chunk = out.Begin("INST");
  out.U32(info.debugger_count);
  out.Bytes(info.debugger_list.data(), info.debugger_list.size());
  out.Align4();
  out.End(chunk);

  out.Patch(4, out.size() - 8);
  return std::move(out.bytes());
}

}  // namespace gamedata
