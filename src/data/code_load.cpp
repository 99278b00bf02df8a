#include "data/code_load.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/builtin_families.h"
#include "core/builtin_registry.h"
#include "core/code.h"
#include "core/console.h"
#include "core/error_report.h"
#include "core/game_link.h"
#include "core/instance_link.h"
#include "core/object_model.h"
#include "core/value.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "core/vm/vm_listing.h"
#include "data/debug_info.h"
#include "data/game_data.h"
#include "data/general_info.h"

SCodeLoadState g_CodeLoad;

namespace {

constexpr int32_t kArgumentsSlot = 10000000;
constexpr int32_t kLookUpId = -6;  // a VARI id: look the name up
// Stored slots must leave their id (slot + 100000) inside the 28 bits of a
// variable operand.
constexpr int32_t kLargestSlot = 0x0FFFFFFF - VARIABLE_ID_BASE;
constexpr uint32_t kOperandFlag = 0x40000000u;

uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Names the chunk in the errors of a reader called outside the walk.
class TagScope {
 public:
  explicit TagScope(uint32_t tag) : m_previous(GameData_CurrentTag()) { GameData_SetCurrentTag(tag); }
  ~TagScope() { GameData_SetCurrentTag(m_previous); }
  TagScope(const TagScope&) = delete;
  TagScope& operator=(const TagScope&) = delete;

 private:
  uint32_t m_previous;
};

// A name that cannot be bound: the message, then the end of the program,
// or of this game when it was started to return to another one.
void LoadError(bool throughRuntimeReport, const char* format, const char* name) {
  char message[1024];
  std::snprintf(message, sizeof message, format, name);
  if (throughRuntimeReport) {
    if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime(message, true);
  } else {
    Error_Show(message, true);
  }
  if (g_ReturnToGame) {
    if (g_ErrorReportHooks.gameEnd != nullptr) g_ErrorReportHooks.gameEnd();
  } else if (g_ErrorReportHooks.exitProcess != nullptr) {
    g_ErrorReportHooks.exitProcess(1);
  }
}

// ---------------------------------------------------------------------------
// The bytecode of the "CODE" entries: where chains may go.

class CodeBodies {
 public:
  // Reads the entries of the CODE body at image offset `codeAt` of the
  // image in use. Every entry and its bytecode must lie inside the body.
  // Faults go to `d`, which reads that body. The list read from a body is
  // kept for the image, and a later read of the same body takes it: the
  // body's entries and their list do not change after the first read
  // (binding writes only inside the bytecode), unless some lie inside
  // bytecode, when the body is read again each time.
  bool Read(ChunkData& d, uint32_t codeAt, bool newFormat) {
    m_codeAt = codeAt;
    m_codeSize = d.size();
    uint32_t imageSize = 0;
    const uint8_t* image = GameData_ReadImage(&imageSize);
    Kept& kept = TheKept();
    if (image != nullptr && g_CodeLoad.bodiesKept == image && kept.codeAt == codeAt && kept.codeSize == m_codeSize &&
        kept.newFormat == newFormat && kept.body == d.body()) {
      m_own = kept.own;
      m_ranges = kept.ranges;
      return true;
    }
    if (!ReadEntries(d, newFormat)) return false;
    if (image != nullptr && !EntriesInBytecode(d, newFormat)) {
      kept.codeAt = codeAt;
      kept.codeSize = m_codeSize;
      kept.newFormat = newFormat;
      kept.body = d.body();
      kept.own = m_own;
      kept.ranges = m_ranges;
      g_CodeLoad.bodiesKept = image;
    }
    return true;
  }

  // Each bytecode once: {image offset, length}.
  const std::vector<std::pair<uint32_t, uint32_t>>& own() const { return m_own; }

  // The bytecode range [*from, *to) (image offsets) that holds
  // [at, at + bytes); false when no one bytecode does.
  bool RangeAround(int64_t at, uint32_t bytes, uint32_t* from, uint32_t* to) const {
    if (at < 0 || at > int64_t{UINT32_MAX}) return false;
    const uint32_t a = static_cast<uint32_t>(at);
    auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), a,
                               [](uint32_t value, const auto& range) { return value < range.first; });
    if (it == m_ranges.begin()) return false;
    --it;
    if (uint64_t{a} + bytes > it->second) return false;
    *from = it->first;
    *to = it->second;
    return true;
  }

  // The marks of the binding: bit (offset - the chunk's offset) for each
  // image offset marked. The marks of one binding are cleared when it first
  // asks for them; their room is kept for the next.
  uint8_t* Marks() {
    std::vector<uint8_t>& marks = TheKept().marks;
    if (!m_marking) {
      marks.assign(m_codeSize / 8 + 1, 0);
      m_marking = true;
    }
    return marks.data();
  }
  // The image offset of the marks' bit 0 (the chunk's offset).
  uint32_t MarksBase() const { return m_codeAt; }
  // Marks bit n; false when it was marked before.
  static bool MarkOnce(uint8_t* marks, uint32_t bit) {
    uint8_t& byte = marks[bit / 8];
    const uint8_t mask = uint8_t(1u << (bit & 7));
    if ((byte & mask) != 0) return false;
    byte |= mask;
    return true;
  }

 private:
  // The list kept from the last read of a body, and the marks' room.
  struct Kept {
    uint32_t codeAt = 0, codeSize = 0;
    bool newFormat = false;
    const uint8_t* body = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> own, ranges;
    std::vector<uint8_t> marks;
  };
  static Kept& TheKept() {
    static Kept kept;
    return kept;
  }

  bool ReadEntries(ChunkData& d, bool newFormat) {
    const uint32_t count = d.U32(0);
    if (!d.Need(4, uint64_t{count} * 4, "code entry list")) return false;
    const uint32_t header = newFormat ? 20 : 8;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t entry = d.U32(4 + uint64_t{i} * 4);
      if (entry < m_codeAt || uint64_t{entry} - m_codeAt + header > m_codeSize) {
        d.Fail("code entry %u at image offset %u does not lie inside the chunk", i, entry);
        return false;
      }
      const uint32_t at = entry - m_codeAt;  // inside the body
      d.String(at, "code name");
      const uint32_t length = d.U32(uint64_t{at} + 4);
      int64_t start = int64_t{at} + 8;
      uint32_t shareOffset = 0;
      if (newFormat) {
        start = int64_t{at} + 12 + d.I32(uint64_t{at} + 12);
        shareOffset = d.U32(uint64_t{at} + 16);
      }
      if (!d.ok()) return false;
      if (start < 0 || uint64_t(start) + length > m_codeSize) {
        d.Fail("code entry %u: its %u bytes of bytecode at +%lld do not lie inside the chunk", i, length,
               static_cast<long long>(start));
        return false;
      }
      if (shareOffset != 0) {
        // Starts inside the bytecode of another entry, which holds it.
        if (shareOffset >= length) {
          d.Fail("code entry %u starts at %u, past its %u bytes of shared bytecode", i, shareOffset, length);
          return false;
        }
        continue;
      }
      m_own.push_back({m_codeAt + static_cast<uint32_t>(start), length});
    }
    // One record per bytecode, and the union of them for the chains.
    std::sort(m_own.begin(), m_own.end());
    m_own.erase(std::unique(m_own.begin(), m_own.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                m_own.end());
    for (const auto& [start, length] : m_own) {
      const uint32_t end = start + length;
      if (!m_ranges.empty() && start <= m_ranges.back().second) {
        m_ranges.back().second = std::max(m_ranges.back().second, end);
      } else {
        m_ranges.push_back({start, end});
      }
    }
    return true;
  }

  // True when the entry list or an entry's record lies (partly) inside the
  // bytecode (after a successful ReadEntries).
  bool EntriesInBytecode(ChunkData& d, bool newFormat) const {
    const uint32_t count = d.U32(0);
    if (Overlaps(m_codeAt, 4 + uint64_t{count} * 4)) return true;
    const uint32_t header = newFormat ? 20 : 8;
    for (uint32_t i = 0; i < count; ++i) {
      if (Overlaps(d.U32(4 + uint64_t{i} * 4), header)) return true;
    }
    return false;
  }
  bool Overlaps(uint64_t at, uint64_t bytes) const {
    auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), at + bytes,
                               [](uint64_t value, const auto& range) { return value <= range.first; });
    return it != m_ranges.begin() && std::prev(it)->second > at;
  }

  uint32_t m_codeAt = 0;
  uint32_t m_codeSize = 0;
  bool m_marking = false;
  std::vector<std::pair<uint32_t, uint32_t>> m_own;
  std::vector<std::pair<uint32_t, uint32_t>> m_ranges;
};

// The bytecode of the image's CODE chunk (the last one that is not empty;
// none is no bytecode at all). A broken chunk is reported under its own tag.
bool FindCodeBodies(const uint8_t* image, uint32_t imageSize, bool newFormat, CodeBodies* bodies) {
  ChunkWalker walker(image, imageSize);
  SChunkRef chunk, code;
  while (walker.Next(&chunk)) {
    if (chunk.tag == ChunkTag("CODE") && chunk.size != 0) code = chunk;
  }
  if (code.body == nullptr) return true;
  TagScope scope(code.tag);
  ChunkData d(code.body, code.size);
  if (!bodies->Read(d, code.offset + 8, newFormat)) return d.Report();
  return true;
}

constexpr int64_t kChainAhead = 512;

// Walks one reference's chain from its first instruction, writing the id
// into each operand. A function's operand holds the link to the next
// occurrence and takes the id whole; a variable's holds the link as a
// signed number in its low kLinkBits and takes the id in its low 28 bits,
// keeping its top four. What is being bound ("variable" or "function") and
// its name go into the fault. The kind and the link width are constants of
// the walk, so that the loop over the occurrences holds only its own work.
template <bool kFunction, int kLinkBits>
bool WalkChain(ChunkData& d, CodeBodies& bodies, uint8_t* image, const char* what, const char* name, uint32_t first,
               uint32_t occurrences, int32_t id) {
  if (occurrences == 0) return true;
  int64_t at = first;
  // Where an instruction lies inside the bytecode range the chain was last
  // found in (the next links mostly stay in it), and the last place in it
  // whose memory some way ahead is still inside.
  int64_t lo = 1, hi = 0, ahead = 0;
  uint8_t* const marks = bodies.Marks();
  const int64_t marksBase = bodies.MarksBase();
  const uint32_t variableId = static_cast<uint32_t>(id) & 0x0FFFFFFFu;
  for (uint32_t k = 0; k < occurrences; ++k) {
    if (at < lo || at > hi) {
      uint32_t from, to;
      if (!bodies.RangeAround(at, 8, &from, &to)) {
        d.Fail("%s \"%s\": occurrence %u at image offset %lld is not an instruction inside the bytecode", what, name,
               k, static_cast<long long>(at));
        return false;
      }
      lo = from;
      hi = int64_t{to} - 8;
      ahead = hi - kChainAhead - 4;
    }
    uint8_t* operand = image + at + 4;
    if (!CodeBodies::MarkOnce(marks, static_cast<uint32_t>(at + 4 - marksBase))) {
      d.Fail("%s \"%s\": occurrence %u at image offset %lld was bound already (the chain loops or crosses another)",
             what, name, k, static_cast<long long>(at));
      return false;
    }
    const uint32_t old = LoadU32(operand);
    if constexpr (kFunction) {
      StoreU32(operand, static_cast<uint32_t>(id));
      at += static_cast<int32_t>(old);
    } else {
      constexpr uint32_t kLinkMask = (uint32_t{1} << kLinkBits) - 1;
      constexpr uint32_t kLinkSign = uint32_t{1} << (kLinkBits - 1);
      StoreU32(operand, (old & 0xF0000000u) | variableId);
      at += static_cast<int64_t>((old & kLinkMask) ^ kLinkSign) - static_cast<int64_t>(kLinkSign);
    }
    // Chains mostly run forwards through the bytecode: the memory some way
    // ahead is asked for while the walk goes on.
    if (at >= lo && at <= ahead) __builtin_prefetch(image + at + kChainAhead + 4);
  }
  return true;
}

bool PatchChain(ChunkData& d, CodeBodies& bodies, uint8_t* image, const char* what, const char* name,
                uint32_t first, uint32_t occurrences, int32_t id, bool function, bool newFormat) {
  if (function) return WalkChain<true, 0>(d, bodies, image, what, name, first, occurrences, id);
  if (newFormat) return WalkChain<false, 28>(d, bodies, image, what, name, first, occurrences, id);
  return WalkChain<false, 29>(d, bodies, image, what, name, first, occurrences, id);
}

// The image a reader was handed must be the one its offsets are checked
// against.
uint8_t* ReadableImage(const uint8_t* image, uint32_t* size, ChunkData& d) {
  const uint8_t* indexed = GameData_ReadImage(size);
  if (image == nullptr || image != indexed) {
    d.Fail("the chunk is not part of the image being read");
    return nullptr;
  }
  return const_cast<uint8_t*>(image);
}

// Old opcodes (up to format 14) by their low five bits.
constexpr uint8_t kNewOpcode[32] = {0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                                    0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x15, 0x15, 0x15, 0x15,
                                    0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1F};
constexpr uint8_t kCompare = 0x15;

void ConvertOldOpcodes(uint8_t* code, uint32_t length) {
  uint64_t at = 0;
  while (length - at >= 4) {
    const uint32_t word = LoadU32(code + at);
    const uint32_t old = word >> 24;
    const uint32_t opcode = kNewOpcode[old & 31];
    uint32_t converted = (opcode << 24) | (word & 0xE0FFFFFFu);
    if (opcode == kCompare) converted = (converted & 0xFFFF00FFu) | (((old - 16) & 0xFF) << 8);
    StoreU32(code + at, converted);
    at += 4;
    if ((word & kOperandFlag) != 0) at += static_cast<uint32_t>(VM_OperandSize(static_cast<int32_t>(word >> 16)));
    if (at > length) break;
  }
}

void ReadDebugLists() {
  SGameCodeData& c = g_GameCodeData;
  const SDebugInfo& d = g_DebugInfo;
  c.debugData = d.base;
  c.debugSize = d.base != nullptr ? d.size : 0;
  c.debugLineTables = d.lineTables;
  c.debugLineTableCount = static_cast<int32_t>(std::min<uint32_t>(d.lineTableCount, INT32_MAX));
  c.debugSources = d.sources;
  c.debugSourceCount = static_cast<int32_t>(std::min<uint32_t>(d.sourceCount, INT32_MAX));
}

bool ReadStrings(const uint8_t* body, uint32_t size) {
  ChunkData d(body, size);
  const uint32_t count = d.U32(0);
  d.Need(4, uint64_t{count} * 4, "string list");
  if (count > INT32_MAX) d.Fail("string count %u is negative", count);
  // Every entry is a NUL-terminated text inside the image: the image's
  // index, which Code_Load requires, checked each one.
  if (!d.Report()) return false;
  g_GameCodeData.stringCount = static_cast<int32_t>(count);
  g_GameCodeData.stringOffsets = body + 4;
  return true;
}

bool ReadCodeList(const uint8_t* body, uint32_t size) {
  ChunkData d(body, size);
  const uint32_t count = d.U32(0);
  d.Need(4, uint64_t{count} * 4, "code entry list");
  if (count > INT32_MAX) d.Fail("code count %u is negative", count);
  if (!d.Report()) return false;
  g_GameCodeData.hasBytecode = true;
  g_GameCodeData.codeCount = static_cast<int32_t>(count);
  g_GameCodeData.codeOffsets = body + 4;
  g_GameData.codeCount = static_cast<int32_t>(count);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

bool Code_Load(const uint8_t* image, uint32_t size) {
  if (image == nullptr) return false;
  uint32_t indexedSize = 0;
  if (image != g_GameData.imageStart || size != g_GameData.imageSize || GameData_ReadImage(&indexedSize) != image ||
      indexedSize != size) {
    GameData_SetImage(const_cast<uint8_t*>(image), size);
  }
  g_CodeLoad.failedImage = nullptr;
  g_CodeLoad.tablesFromImage = false;
  SGameCodeData& c = g_GameCodeData;
  c.hasBytecode = false;
  c.codeCount = 0;
  c.codeOffsets = nullptr;
  c.stringCount = 0;
  c.stringOffsets = nullptr;
  ReadDebugLists();

  // A broken chunk structure or string list is the walk's to report.
  ChunkWalker walker(image, size);
  if (!walker.SizeMatches() || !GameData_ImageIndexed()) return false;
  SChunkRef chunk;
  while (walker.Next(&chunk)) {
    if (chunk.size == 0) continue;
    TagScope scope(chunk.tag);
    bool ok = true;
    if (chunk.tag == ChunkTag("STRG")) {
      g_StartupConsole->Output("ID_STRG\n");
      ok = ReadStrings(chunk.body, chunk.size);
    } else if (chunk.tag == ChunkTag("GEN7") || chunk.tag == ChunkTag("GEN8") || chunk.tag == ChunkTag("GENL")) {
      g_StartupConsole->Output("Get Header Information\n");
      // Also sets the data generation and the layer-format flag, which the
      // registration of the built-ins reads.
      ok = GameData_LoadStartupHeader(chunk.tag, chunk.body, chunk.size, image);
      if (ok) {
        c.newFormat = g_GeneralInfo.newFormat;
        g_VariableScopedNames = g_GeneralInfo.newFormat;
        g_StartupConsole->Output("InitVDLFunctions\n");
        InitVDLFunctions();
      }
    } else if (chunk.tag == ChunkTag("CODE")) {
      g_StartupConsole->Output("Code_Load()\n");
      // The variable and function references in the bytecode are patched.
      GameData_PrepareWrites(chunk.body, chunk.size);
      ok = ReadCodeList(chunk.body, chunk.size);
    } else if (chunk.tag == ChunkTag("VARI")) {
      g_StartupConsole->Output("VARI_Load()\n");
      ok = VARI_Load(chunk.body, chunk.size, image);
    }
    if (!ok) {
      g_CodeLoad.failedImage = image;
      return false;
    }
  }
  return !walker.broken();
}

bool VARI_Load(const uint8_t* body, uint32_t size, const uint8_t* image) {
  TagScope scope(ChunkTag("VARI"));
  ChunkData d(body, size);
  uint32_t imageSize = 0;
  uint8_t* writable = ReadableImage(image, &imageSize, d);
  if (writable == nullptr) return d.Report();
  const bool newFormat = g_GeneralInfo.newFormat;
  const bool again = g_CodeLoad.variablesBound == image;
  g_CodeLoad.globalCount = 0;
  g_CodeLoad.instanceCount = 0;
  g_CodeLoad.localCount = 0;
  g_VMLocalsCount = 0;
  CodeBodies bodies;
  if (!FindCodeBodies(writable, imageSize, newFormat, &bodies)) return false;

  uint32_t at = 0;
  uint32_t globals = 0;
  if (newFormat) {
    globals = d.U32(0);
    uint32_t instances = d.U32(4);
    const uint32_t locals = d.U32(8);
    // Each count names variables that have their entries here: a count
    // beyond the chunk's size in bytes cannot be right, and would make
    // name tables of that size.
    const uint32_t limit = std::min<uint32_t>(size, INT32_MAX);
    if (d.ok() && (globals > limit || instances > limit || locals > limit)) {
      d.Fail("variable counts %u, %u, %u do not fit a chunk of %u bytes", globals, instances, locals, size);
    }
    if (!d.Report()) return false;
    if (instances == 0) instances = 2;
    g_CodeLoad.globalCount = static_cast<int32_t>(globals);
    g_CodeLoad.instanceCount = static_cast<int32_t>(instances);
    g_CodeLoad.localCount = static_cast<int32_t>(locals);
    // Every bytecode body's locals object has room for the largest count.
    g_VMLocalsCount = g_CodeLoad.localCount;
    Variable_InitNameTables(g_CodeLoad.globalCount, g_CodeLoad.instanceCount);
    g_CodeLoad.tablesFromImage = true;
    g_StartupConsole->Output("got %d global variables\n", g_CodeLoad.globalCount);
    g_StartupConsole->Output("got %d instance variables\n", g_CodeLoad.instanceCount);
    g_StartupConsole->Output("got %d local variables\n", g_CodeLoad.localCount);
    Variable_ResolveName("arguments", SCOPE_SELF, kArgumentsSlot);
    at = 12;
  }

  const uint32_t entrySize = newFormat ? 20 : 12;
  for (uint32_t entry = 0; size - at >= entrySize; ++entry, at += entrySize) {
    const char* name = d.String(at, "variable name");
    int32_t scopeCode = newFormat ? d.I32(at + 4) : 0;
    int32_t slot = newFormat ? d.I32(at + 8) : 0;
    const uint32_t occurrences = d.U32(at + entrySize - 8);
    const uint32_t first = d.U32(at + entrySize - 4);
    if (d.ok() && name == nullptr) d.Fail("variable entry %u has no name", entry);
    if (!d.Report()) return false;

    int32_t id;
    if (newFormat) {
      if (slot == kLookUpId) {
        const bool arguments = std::strcmp(name, "arguments") == 0;
        scopeCode = arguments ? SCOPE_SELF : SCOPE_GLOBAL_OR_SELF;
        slot = arguments ? kArgumentsSlot : kLookUpId;
      } else if (slot < 0 || slot > kLargestSlot) {
        d.Fail("variable \"%s\": id %d is not a variable slot", name, slot);
      } else if (scopeCode == SCOPE_GLOBAL && static_cast<uint32_t>(slot) >= globals) {
        d.Fail("variable \"%s\": global slot %d is outside the %u globals", name, slot, globals);
      }
      if (!d.Report()) return false;
      id = Variable_ResolveName(name, scopeCode, slot);
    } else {
      id = Variable_FindIdByName(name);
    }
    if (id < 0) {
      LoadError(newFormat, "Error on load\nUnable to find variable %s\n", name);
      id = -1;
    }
    if (!again && !PatchChain(d, bodies, writable, "variable", name, first, occurrences, id, false, newFormat)) {
      return d.Report();
    }
  }
  g_CodeLoad.variablesBound = image;
  return true;
}

bool FUNC_Load(const uint8_t* body, uint32_t size, const uint8_t* image) {
  TagScope scope(ChunkTag("FUNC"));
  ChunkData d(body, size);
  uint32_t imageSize = 0;
  uint8_t* writable = ReadableImage(image, &imageSize, d);
  if (writable == nullptr) return d.Report();
  const bool newFormat = g_GeneralInfo.newFormat;
  const bool again = g_CodeLoad.functionsBound == image;
  CodeBodies bodies;
  if (!FindCodeBodies(writable, imageSize, newFormat, &bodies)) return false;

  uint32_t at = 0;
  uint32_t count = size / 12;
  if (newFormat) {
    count = d.U32(0);
    if (!d.Need(4, uint64_t{count} * 12, "function entries")) return d.Report();
    at = 4;
    const uint32_t locals = 4 + count * 12;
    if (locals < size && !Variable_LoadCodeLocals(body + locals, size - locals, image, imageSize)) {
      d.Fail("the code-locals block at +%u is broken", locals);
      return d.Report();
    }
  }
  for (uint32_t entry = 0; entry < count; ++entry, at += 12) {
    const char* name = d.String(at, "function name");
    const uint32_t occurrences = d.U32(at + 4);
    const uint32_t first = d.U32(at + 8);
    if (d.ok() && name == nullptr) d.Fail("function entry %u has no name", entry);
    if (!d.Report()) return false;
    int32_t id = -1;
    if (!Function_ResolveName(name, &id)) {
      LoadError(false, "Error on load\nUnable to find function %s\n", name);
      id = -1;
    }
    if (!again && !PatchChain(d, bodies, writable, "function", name, first, occurrences, id, true, newFormat)) {
      return d.Report();
    }
  }
  g_CodeLoad.functionsBound = image;
  return true;
}

bool Code_PrepareChunk(const uint8_t* body, uint32_t size, const uint8_t* image) {
  ChunkData d(body, size);
  uint32_t imageSize = 0;
  uint8_t* writable = ReadableImage(image, &imageSize, d);
  if (writable == nullptr) return d.Report();
  const uint64_t at = static_cast<uint64_t>(body - image);
  if (at > imageSize || size > imageSize - at) {
    d.Fail("the chunk does not lie inside the image");
    return d.Report();
  }
  CodeBodies bodies;
  if (!bodies.Read(d, static_cast<uint32_t>(at), g_GeneralInfo.newFormat)) return d.Report();
  if (!g_GeneralInfo.newFormat && g_CodeLoad.codePrepared != image) {
    for (const auto& [start, length] : bodies.own()) ConvertOldOpcodes(writable + start, length);
  }
  g_CodeLoad.codePrepared = image;
  return true;
}

// ---------------------------------------------------------------------------
// The link record

void Code_RegisterCompiledVariables() {
  const SGameLink* link = g_GameData.link;
  if (link == nullptr) return;
  if (g_GlobalObject == nullptr) {
    if (link->globalNameCount > 0) g_CodeLoad.globalCount = link->globalNameCount;
    if (link->instanceNameCount > 0) g_CodeLoad.instanceCount = link->instanceNameCount;
  }
  // Without compiled variables, the tables that "VARI" made for the image
  // hold the bytecode's names, which its bound ids refer to: they stay.
  if (g_CodeLoad.tablesFromImage && link->variableRefs == nullptr) return;
  Variable_InitNameTables(g_CodeLoad.globalCount, g_CodeLoad.instanceCount);
  SVariableRef** refs = link->variableRefs;
  if (refs == nullptr) return;
  for (int32_t i = 0; i < g_CodeLoad.instanceCount && refs[i] != nullptr; ++i) {
    Variable_ResolveName(refs[i]->name, SCOPE_SELF, i);
  }
  // The global names, each at the list's first free position.
  int32_t free = 0;
  for (int32_t i = 0; i < g_CodeLoad.globalCount && refs[i] != nullptr; ++i) {
    if (refs[i]->name == nullptr) continue;
    Variable_ResolveName(refs[i]->name, SCOPE_GLOBAL, free++);
  }
  for (SVariableRef** ref = refs; *ref != nullptr; ++ref) {
    if ((*ref)->id == -1 && (*ref)->name != nullptr) (*ref)->id = Variable_BuiltIn_Find((*ref)->name);
  }
}

bool Code_IndexLinked(int32_t codeIndex) {
  const SGameLink* link = g_GameLink;
  if (codeIndex == -1 || link == nullptr || link->codeEntries == nullptr) return true;
  return codeIndex >= 0 && codeIndex < link->codeCount;
}

void Code_CreateGlobalObject() {
  if (g_GlobalObject != nullptr) return;
  g_GlobalObject = VXObjectBase::Alloc(std::max(g_CodeLoad.globalCount, g_CodeLoad.instanceCount), VALUE_UNSET, false);
}

void Code_BindCompiledReferences() {
  const SGameLink* link = g_GameData.link;
  if (link == nullptr) return;
  if (link->variableRefs != nullptr) {
    // A built-in variable's row, else a compiled variable's id; a name that
    // is neither stays unbound (the run time reports its use) and takes no
    // place in the name list.
    for (SVariableRef** ref = link->variableRefs; *ref != nullptr; ++ref) {
      const char* name = (*ref)->name;
      if (name == nullptr) continue;
      const int32_t builtin = Variable_BuiltIn_Find(name);
      if (builtin >= 0) {
        (*ref)->id = builtin;
      } else if (Variable_FindInstanceSlot(name) >= 0 || Variable_FindGlobalName(name) >= 0) {
        (*ref)->id = Variable_FindIdByName(name);
      }
    }
  }
  if (link->functionRefs != nullptr) {
    for (SFunctionRef** ref = link->functionRefs; *ref != nullptr; ++ref) {
      int32_t id = -1;
      if (!Function_ResolveName((*ref)->name, &id)) id = -1;
      (*ref)->id = id;
    }
  }
}
