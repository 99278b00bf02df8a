// Fuzz target: the command line round trip. The input's zero-separated
// parts are the program's arguments; made into one line and parsed again,
// they come back as the argument list, each as it was (its double quotes
// dropped), the first hundred kept.
#include <cstdint>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "fuzz_support.h"
#include "run/command_line.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) arguments.emplace_back();
    else arguments.back() += static_cast<char>(data[i]);
  }
  std::vector<const char*> argv;
  std::vector<std::string> expected;
  for (const std::string& a : arguments) {
    // A token keeps at most 4095 bytes; a longer one is cut (a unit test
    // shows where).
    if (a.size() > static_cast<size_t>(kCommandTokenBytes)) return 0;
    argv.push_back(a.c_str());
    std::string token;
    for (char c : a)
      if (c != '"') token += c;
    expected.push_back(token);
  }
  char* line = CommandLine_FromArguments(static_cast<int>(argv.size()), argv.data());
  Runner_ParseCommandLine(line);
  const size_t kept = std::min<size_t>(expected.size(), kCommandMaxArguments);
  FUZZ_CHECK(CommandLine_ArgumentCount() == static_cast<int32_t>(kept));
  for (size_t n = 0; n < kept; ++n) FUZZ_CHECK(expected[n] == CommandLine_Argument(static_cast<int32_t>(n)));
  MemoryManager::Free(line);
  CommandLine_Free();
  g_RunnerOptions = SRunnerOptions{};
  Fuzz_Quiet();
  return 0;
}
