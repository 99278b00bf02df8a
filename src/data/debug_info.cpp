/*
 * Walks the chunks of a debug file once, then finds the line words and source text of one code
 * index on request. Both keep pointers into the file and copy nothing, so its bytes must outlive
 * g_DebugInfo and every SDebugCodeInfo handed out. Loading checks that the offset lists fit; the
 * offsets themselves are checked only when DebugInfo_ForCode follows them.
 */
#include "data/debug_info.h"

#include <cstring>

#include "core/console.h"
#include "data/game_data.h"

SDebugInfo g_DebugInfo;

namespace {

uint32_t DebugInfoReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The list of a chunk {u32 count, count u32 words}: false when it does not
// fit in the body.
bool TakeList(const SChunkRef& chunk, const uint8_t** list, uint32_t* count) {
  char tag[5];
  ChunkTag_Text(chunk.tag, tag);
  if (chunk.size < 4) {
    g_RunnerLog->Output("Broken debug information in chunk %s: too small for its count\n", tag);
    return false;
  }
  const uint32_t n = DebugInfoReadU32(chunk.body);
  // Multiplied in 64 bits, since a count of 0x40000000 would wrap to 0 in 32 bits and pass. A
  // 12-byte chunk holds at most 2 offsets.
  if (uint64_t{n} * 4 > chunk.size - 4) {
    g_RunnerLog->Output("Broken debug information in chunk %s: its %u offsets run past its end\n", tag, n);
    return false;
  }
  *list = chunk.body + 4;
  *count = n;
  return true;
}

}  // namespace

void DebugInfo_Clear() { g_DebugInfo = SDebugInfo{}; }

bool DebugInfo_Load(const uint8_t* file, uint32_t size) {
  g_DebugInfo.base = file;
  g_DebugInfo.size = size;
  ChunkWalker walker(file, size);
  // Missing or mismatched debug data still counts as success and sets no lists.
  if (file == nullptr || !walker.SizeMatches()) return true;
  SChunkRef chunk;
  while (walker.Next(&chunk)) {
    char tag[5];
    ChunkTag_Text(chunk.tag, tag);
    g_StartupConsole->Output("Process Chunk: %s   %d\n", tag, static_cast<int>(chunk.size));
    if (chunk.size == 0) continue;
    if (chunk.tag == ChunkTag("DBGI")) {
      TakeList(chunk, &g_DebugInfo.lineTables, &g_DebugInfo.lineTableCount);
    } else if (chunk.tag == ChunkTag("SCPT")) {
      TakeList(chunk, &g_DebugInfo.sources, &g_DebugInfo.sourceCount);
    } else if (chunk.tag == ChunkTag("INST")) {
      if (chunk.size >= 4) {
        g_DebugInfo.debuggerCount = DebugInfoReadU32(chunk.body);
        g_DebugInfo.debuggerList = chunk.body + 4;
        g_DebugInfo.debuggerListSize = chunk.size - 4;
      }
    }
  }
  if (walker.broken()) g_RunnerLog->Output("Broken debug information in %s\n", walker.error());
  return true;
}

SDebugCodeInfo DebugInfo_ForCode(int32_t codeIndex) {
  SDebugCodeInfo info;
  const SDebugInfo& d = g_DebugInfo;
  if (d.base == nullptr || codeIndex < 0) return info;
  const uint32_t index = static_cast<uint32_t>(codeIndex);
  if (d.lineTables != nullptr && index < d.lineTableCount) {
    const uint32_t at = DebugInfoReadU32(d.lineTables + 4 * index);
    if (at != 0 && uint64_t{at} + 4 <= d.size) {
      const uint32_t n = DebugInfoReadU32(d.base + at);
      // With size 200 and at 100, 96 bytes follow the count, so n may be at most 24. The test
      // before it keeps this subtraction from wrapping.
      if (uint64_t{n} * 4 <= d.size - at - 4) {
        info.lineWords = d.base + at + 4;
        info.wordCount = n;
      }
    }
  }
  // Two hops: the list gives a record, whose first word is the text's offset from the file start;
  // 0 means none.
  if (d.sources != nullptr && index < d.sourceCount) {
    const uint32_t record = DebugInfoReadU32(d.sources + 4 * index);
    if (record != 0 && uint64_t{record} + 4 <= d.size) {
      const uint32_t text = DebugInfoReadU32(d.base + record);
      // The terminator must lie inside the file, or reading the text would run past its end.
      if (text != 0 && text < d.size && std::memchr(d.base + text, 0, d.size - text) != nullptr) {
        info.source = reinterpret_cast<const char*>(d.base + text);
      }
    }
  }
  return info;
}
