/*
 * Brackets a test with the set-up and release of the name tables, and empties the built-in table
 * at both ends.
 */
#include "support/variable_tables.h"

VariableTables::VariableTables(int32_t instanceSlots, int32_t globalSlots) {
  Variable_BuiltIn_Clear();
  // The global count goes first here, the reverse of the constructor's parameters.
  Variable_InitNameTables(globalSlots, instanceSlots);
}

VariableTables::~VariableTables() {
  Variable_FreeNameTables();
  Variable_BuiltIn_Clear();
  g_VariableScopedNames = false;
  InstanceMissFlag = 0;
}

int32_t VariableTables::SlotOf(const std::string& name) { return Variable_FindOrAddSlot(nullptr, name.c_str()); }

int32_t VariableTables::AddBuiltIn(const std::string& name, BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
  Variable_BuiltIn_Add(name.c_str(), getter, setter);
  return Variable_BuiltIn_Find(name.c_str());
}
