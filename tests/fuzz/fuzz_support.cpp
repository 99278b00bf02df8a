#include "fuzz_support.h"

#include "core/console.h"
#include "core/error_report.h"

namespace {

DummyConsole s_quiet;

}  // namespace

// Leaks are looked for after every input; what a target keeps loaded for
// all of them (the small game) is no leak at the end.
extern "C" const char* __lsan_default_options() { return "leak_check_at_exit=0"; }

void Fuzz_Quiet() {
  g_RunnerLog = &s_quiet;
  g_DebugConsole = &s_quiet;
  g_StartupConsole = &s_quiet;
  g_ErrorReportHooks = SErrorReportHooks{[](const char*, bool) {}, [] {}, [](int) {}};
}

std::vector<uint8_t> Fuzz_Bytes(IBuffer* buffer) {
  const uint8_t* data = buffer->GetData();
  return data == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(data, data + buffer->GetUsedSize());
}
