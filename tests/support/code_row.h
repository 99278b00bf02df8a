// One row of the game's code-entry table replaced for the life of the
// object, for tests that hold an event still, count its calls or wrap a
// script; the row's own function is kept and put back.
#pragma once

#include <gtest/gtest.h>

#include <string>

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

}  // namespace test_support
