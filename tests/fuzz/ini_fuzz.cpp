// Fuzz target: INI text read into an INI object and written back. Every
// read-write cycle reverses the order of sections and keys, so two cycles
// of the written text give it back byte for byte: nothing a written INI
// holds is lost or changed by reading it again.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/memory_manager.h"
#include "fuzz_support.h"
#include "storage/ini_file.h"

namespace {

std::string Cycle(const std::string& text) {
  IniFile ini(nullptr, false);
  ini.LoadFromString(text.c_str());
  ini.ReadString("a", "b", nullptr);
  ini.ReadInt("Windows", "Trace", 0);
  char* written = ini.Write();
  std::string copy = written;
  VD_FREE(written);
  return copy;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Script texts hold no zero byte.
  if (size > (1u << 16) || std::memchr(data, 0, size) != nullptr) return 0;
  const std::string written = Cycle(std::string(reinterpret_cast<const char*>(data), size));
  FUZZ_CHECK(Cycle(Cycle(written)) == written);
  return 0;
}
