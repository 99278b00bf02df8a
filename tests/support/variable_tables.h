// The real variable tables set up for one test: name tables for the given
// counts while the object lives, the built-in variable table and the global
// object cleared when it goes.
#pragma once

#include <cstdint>
#include <string>

#include "core/variables.h"

class VariableTables {
 public:
  explicit VariableTables(int32_t instanceSlots = 0, int32_t globalSlots = 0);
  ~VariableTables();
  VariableTables(const VariableTables&) = delete;
  VariableTables& operator=(const VariableTables&) = delete;

  // The instance slot of a name, added when missing.
  int32_t SlotOf(const std::string& name);
  // Registers a built-in variable; returns its id.
  int32_t AddBuiltIn(const std::string& name, BuiltinVariableGetter getter = nullptr,
                     BuiltinVariableSetter setter = nullptr);
};
