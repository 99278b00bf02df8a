// The debug-information file beside the game data: the game file's name
// with the extension ".vxdebug", an IFF block of the same outer form as the
// game data whose offsets count from the start of the file:
//   "DBGI": u32 count, count u32 offsets (one per code index) of line tables
//           {u32 word count n, n words of line data};
//   "SCPT": u32 count, count u32 offsets (one per code index) of records
//           whose first word is the offset of the code's source text;
//   "INST": u32 count, then the list the remote debugger reads.
// The file is kept whole (g_GameData.debugBytes); DebugInfo_Load only
// records where its parts lie.
#pragma once

#include <cstdint>

struct SDebugInfo {
  const uint8_t* base = nullptr;  // start of the file; all offsets count from here
  uint32_t size = 0;
  const uint8_t* lineTables = nullptr;  // the DBGI offsets (after the count)
  uint32_t lineTableCount = 0;
  const uint8_t* sources = nullptr;     // the SCPT offsets (after the count)
  uint32_t sourceCount = 0;
  const uint8_t* debuggerList = nullptr;  // the INST list (after the count)
  uint32_t debuggerCount = 0;
  uint32_t debuggerListSize = 0;          // bytes of the list inside its chunk
};
extern SDebugInfo g_DebugInfo;

// Records the base, then, only when the size word equals size - 8, the parts
// of the known chunks whose body is not empty (a later chunk of the same tag
// wins). A list whose count runs past its chunk, or a chunk past the end of
// the file, is left out with a line on the runner log. Always true.
bool DebugInfo_Load(const uint8_t* file, uint32_t size);
// Forgets every part.
void DebugInfo_Clear();

// What the debug information holds for one code index: the source text (a
// NUL-terminated text inside the file) and the line table (wordCount
// little-endian u32 words at lineWords, not aligned). Each is null / 0 when
// the file has none for the index or its offsets leave the file.
struct SDebugCodeInfo {
  const char* source = nullptr;
  const uint8_t* lineWords = nullptr;
  uint32_t wordCount = 0;
};
SDebugCodeInfo DebugInfo_ForCode(int32_t codeIndex);
