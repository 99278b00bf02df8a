/*
 * Keeps one process-wide list of memory ranges that hold function pointers and scans them for null
 * entries. Services_Declare records only the address and the two name pointers, so
 * Services_CheckAll sees what the tables hold at the moment of the check, and tables and names
 * must stay alive until Services_Clear.
 */
#include "core/service_check.h"

#include <cstring>
#include <vector>

namespace {

struct SServiceRange {
  const char* table;
  const char* owner;
  const void* first;
  size_t bytes;
};

std::vector<SServiceRange>& ServiceCheckRanges() {
  // Built on the first call, so a declaration made during another file's static initialisation
  // still finds a constructed list.
  static std::vector<SServiceRange> ranges;
  return ranges;
}

}  // namespace

void Services_Declare(const char* table, const char* owner, const void* first, size_t bytes) {
  for (SServiceRange& range : ServiceCheckRanges()) {
    if (range.first == first && range.bytes == bytes) {
      range.table = table;
      range.owner = owner;
      return;
    }
  }
  ServiceCheckRanges().push_back(SServiceRange{table, owner, first, bytes});
}

int Services_CheckAll(std::string* report) {
  using Entry = void (*)();
  int empty = 0;
  for (const SServiceRange& range : ServiceCheckRanges()) {
    const size_t count = range.bytes / sizeof(Entry);
    const unsigned char* bytes = static_cast<const unsigned char*>(range.first);
    for (size_t i = 0; i < count; ++i) {
      Entry entry;
      std::memcpy(&entry, bytes + i * sizeof(Entry), sizeof(Entry));
      if (entry != nullptr) continue;
      ++empty;
      if (report != nullptr) {
        *report += "service table ";
        *report += range.table;
        *report += " (";
        *report += range.owner;
        *report += "): entry ";
        *report += std::to_string(i);
        *report += " is empty\n";
      }
    }
  }
  return empty;
}

void Services_Clear() { ServiceCheckRanges().clear(); }
