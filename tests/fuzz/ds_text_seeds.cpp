// Writes the seed corpus of the data-structure text fuzz target into a
// folder: the golden texts of the text form's tests, one file each.
// Usage: ds_text_seeds <folder>
#include <cstdio>
#include <string>

#include "support/ds_text_golden.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ds_text_seeds <folder>\n");
    return 2;
  }
  int n = 0;
  for (const ds_golden::Row& row : ds_golden::Rows()) {
    const std::string path = std::string(argv[1]) + "/golden_" + std::to_string(n++);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 1;
    const bool ok = std::fwrite(row.text.data(), 1, row.text.size(), f) == row.text.size();
    if (std::fclose(f) != 0 || !ok) return 1;
  }
  return 0;
}
