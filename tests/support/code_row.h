// One row of the game's code-entry table replaced for the life of the
// object, for tests that hold an event still, count its calls or wrap a
// script; the row's own function is kept and put back. CodeRows does the
// same for every row whose name starts with one of a list of prefixes.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "framework/framework.h"

namespace test_support {

class CodeRow {
 public:
  CodeRow(const std::string& name, CodeEventFunction function) {
    for (int32_t k = 0; k < game::kCodeCount; ++k)
      if (g_GameCodeEntries[k].name != nullptr && name == g_GameCodeEntries[k].name) row_ = &g_GameCodeEntries[k];
    EXPECT_NE(row_, nullptr) << name;
    if (row_ == nullptr) return;
    kept_ = row_->function;
    row_->function = function;
  }
  ~CodeRow() {
    if (row_ != nullptr) row_->function = kept_;
  }
  CodeRow(const CodeRow&) = delete;
  CodeRow& operator=(const CodeRow&) = delete;
  // The row's own function, which the replacement may call.
  CodeEventFunction kept() const { return kept_; }

 private:
  SCodeEntry* row_ = nullptr;
  CodeEventFunction kept_ = nullptr;
};

// Every row whose name starts with one of the prefixes runs the given
// function instead while the object lives (a later prefix wins over an
// earlier one). A prefix that matches no row fails the test: it names an
// event that does not exist.
using CodeSwaps = std::vector<std::pair<std::string, CodeEventFunction>>;
class CodeRows {
 public:
  explicit CodeRows(const CodeSwaps& swaps) {
    for (const auto& [prefix, function] : swaps) {
      bool any = false;
      for (int32_t k = 0; k < game::kCodeCount; ++k) {
        SCodeEntry& row = g_GameCodeEntries[k];
        if (row.name == nullptr || std::string(row.name).rfind(prefix, 0) != 0) continue;
        kept_.push_back({&row, row.function});
        row.function = function;
        any = true;
      }
      EXPECT_TRUE(any) << prefix;
    }
  }
  // The rows of those prefixes do nothing.
  explicit CodeRows(std::initializer_list<const char*> prefixes) : CodeRows(Doing(prefixes, &Nothing)) {}
  ~CodeRows() {
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) it->first->function = it->second;
  }
  CodeRows(const CodeRows&) = delete;
  CodeRows& operator=(const CodeRows&) = delete;

  static void Nothing(CInstance*, CInstance*) {}
  static CodeSwaps Doing(std::initializer_list<const char*> prefixes, CodeEventFunction function) {
    CodeSwaps swaps;
    for (const char* prefix : prefixes) swaps.emplace_back(prefix, function);
    return swaps;
  }

 private:
  std::vector<std::pair<SCodeEntry*, CodeEventFunction>> kept_;
};

}  // namespace test_support
