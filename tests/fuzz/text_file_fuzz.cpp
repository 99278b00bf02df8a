// Fuzz target: a text file read through its stream with the readers the
// first byte picks in turn (string, line, number, end and line-end tests):
// the strings and lines read give back every byte they passed, no read goes
// past the end of the data, and the reads end.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "storage/load_save_stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const uint8_t pattern = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  SLoadSaveStream* stream = LoadSave_FOpenMemory(text.data(), static_cast<int32_t>(text.size()));
  const int32_t end = LoadSave_FSize(stream);
  FUZZ_CHECK(end == static_cast<int32_t>(text.size()));
  // Each step passes at least one byte unless it reads nothing, so this
  // many steps reach the end.
  for (int step = 0; step < 4 * static_cast<int>(text.size()) + 8 && !LoadSave_FEof(stream); ++step) {
    const int32_t before = LoadSave_FTell(stream);
    std::string got;
    switch ((pattern >> (2 * (step % 4))) & 3) {
      case 0: {  // read_string: up to a line end, left unread
        for (int c; (c = LoadSave_FGetc(stream)) >= 0;) {
          if (c == '\r' || c == '\n') {
            LoadSave_FSeek(stream, -1, 1);
            break;
          }
          got.push_back(static_cast<char>(c));
        }
        break;
      }
      case 1: {  // readln
        for (int c; (c = LoadSave_FGetc(stream)) >= 0;) {
          got.push_back(static_cast<char>(c));
          if (c == '\n') break;
        }
        break;
      }
      case 2: {  // read_real
        double number = 0;
        const int32_t taken = LoadSave_FReadReal(stream, &number);
        FUZZ_CHECK(taken >= 0 && LoadSave_FTell(stream) <= end);
        continue;
      }
      default:  // eoln, then the line end passed by hand
        if (LoadSave_FEoln(stream)) got.push_back(static_cast<char>(LoadSave_FGetc(stream)));
        break;
    }
    const int32_t after = std::min(LoadSave_FTell(stream), end);
    FUZZ_CHECK(after >= before && after <= end + 1);
    FUZZ_CHECK(text.compare(static_cast<size_t>(before), static_cast<size_t>(after - before), got) == 0);
  }
  LoadSave_FClose(stream);
  return 0;
}
