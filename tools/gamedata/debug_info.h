// The debug-information file that sits beside a game-data file (same name,
// extension ".vxdebug"): the outer block "FORM" {u32 size of the rest} with
// three chunks, offsets counted from the start of the file:
//   "DBGI": u32 count, count u32 offsets (one per code index, 0 = none) of
//           line tables {u32 word count n, n words: pairs of instruction
//           byte offset and source position, in increasing offset order};
//   "SCPT": u32 count, count u32 offsets (0 = none) of one-word records
//           holding the offset of the code's source text ({u32 length,
//           UTF-8 bytes, NUL}, the offset pointing at the text);
//   "INST": u32 count, then the debugger's list as given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gamedata {

struct LinePosition {
  uint32_t offset = 0;    // byte offset of the instruction in the bytecode
  uint32_t position = 0;  // position in the source text
};

struct DebugInfo {
  std::vector<std::optional<std::vector<LinePosition>>> line_tables;  // by code index
  std::vector<std::optional<std::string>> sources;                    // by code index
  uint32_t debugger_count = 0;
  std::vector<uint8_t> debugger_list;
};

// Throws gamedata::WriteError when the file would reach 4 GB.
std::vector<uint8_t> BuildDebugInfo(const DebugInfo& info);

}  // namespace gamedata
