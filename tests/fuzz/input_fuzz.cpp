// Fuzz target: the two readers of the input module's outside data over
// arbitrary bytes. The bytes are a text of controller mappings (parsed,
// listed, the listing parsed again, looked up), and the same bytes are an
// input playback file played step by step with typing and clears between
// the steps. Any read or write outside the input, leak or crash is a
// finding.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "run/gamepad_mapping.h"
#include "run/io_main.h"
#include "run/io_record.h"

namespace {

DummyConsole s_quiet;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_RunnerLog = &s_quiet;
  MemoryManager::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  GamepadMapping_ParseText(text, static_cast<int32_t>(size));
  const std::string listed = GamepadMapping_List();
  GamepadMapping_FreeAll();
  // A listing parses back to itself (its lines oldest first, as they were
  // added).
  std::vector<std::string> lines;
  for (size_t start = 0; start < listed.size();) {
    size_t end = listed.find('\n', start);
    if (end == std::string::npos) end = listed.size();
    lines.push_back(listed.substr(start, end - start));
    start = end + 1;
  }
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) GamepadMapping_Parse(line->c_str());
  if (GamepadMapping_List() != listed) __builtin_trap();
  if (size >= 32) GamepadMapping_Find(std::string(text, 32).c_str());
  GamepadMapping_FreeAll();

  IO_Init();
  FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (stream == nullptr) return 0;
  IO_PlaybackFrom(stream, "fuzz");
  for (size_t step = 0; step <= size / IO_RECORD_SIZE + 1; ++step) {
    IO_Update();
    IO_GetKeyboardString();
    IO_CharInput(step % 2 == 0 ? 'x' : 8);
    IO_KeyUp(IO_GetCurrentKey());
    if (step % 3 == 0) IO_ClearKeyboard();
  }
  IO_End();
  return 0;
}
