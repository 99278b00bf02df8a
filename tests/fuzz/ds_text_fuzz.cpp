// Fuzz target: every reader of the data-structure text form over arbitrary
// bytes, each with and without the legacy rules. A text that reads is
// written again, and what it writes must read back and write the same text
// a second time round (maps: as many entries). Any read outside the text,
// leak, crash or unstable round trip is a finding.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/memory_manager.h"
#include "fuzz_support.h"
#include "storage/ds_grid.h"
#include "storage/ds_map.h"
#include "storage/ds_priority.h"
#include "storage/ds_sequence.h"

namespace {

std::string Taken(char* text) {
  std::string copy = text != nullptr ? text : "";
  VD_FREE(text);
  return copy;
}

template <class T>
bool ReadInto(T* structure, const char* text, bool legacy) {
  return structure->Read(text, legacy);
}
bool ReadInto(CDS_Map* map, const char* text, bool) { return map->Read(text); }

// Whether two structures read from the same text agree. A map's order
// follows its keys' hashes, and an array key hashes by its address, so two
// maps with array keys may differ in order: maps agree in size.
bool Agree(const CDS_Map& a, const CDS_Map& b) { return a.Size() == b.Size(); }
template <class T>
bool Agree(const T& a, const T& b) {
  return Taken(a.Write()) == Taken(b.Write());
}

// Reads the text into a new structure; when it reads, what it writes must
// read, and reading that again must give the same structure.
template <class T>
void Check(const char* text, bool legacy) {
  T first;
  if (!ReadInto(&first, text, legacy)) return;
  const std::string written = Taken(first.Write());
  T second;
  FUZZ_CHECK(ReadInto(&second, written.c_str(), false));
  const std::string again = Taken(second.Write());
  T third;
  FUZZ_CHECK(ReadInto(&third, again.c_str(), false));
  FUZZ_CHECK(Agree(third, second));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  MemoryManager::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The text in an allocation of its exact size, so a read past it is seen.
  std::unique_ptr<char[]> text(new char[size + 1]);
  std::memcpy(text.get(), data, size);
  text[size] = '\0';
  for (bool legacy : {false, true}) {
    Check<CDS_List>(text.get(), legacy);
    Check<CDS_Stack>(text.get(), legacy);
    Check<CDS_Queue>(text.get(), legacy);
    Check<CDS_Priority>(text.get(), legacy);
    Check<CDS_Grid>(text.get(), legacy);
  }
  Check<CDS_Map>(text.get(), false);
  return 0;
}
