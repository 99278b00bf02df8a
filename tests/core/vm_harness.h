// A harness for interpreter tests: bodies written in the assembler's text
// become code objects bound the way the loader binds them (built-in
// variables and functions by name through the resolver, game variables by
// the assembler's slots), run through Code_Execute. The harness is the
// game's string table while it lives, and gives the interpreter's look-up of
// scripts by index the scripts it makes, in the order they are added (a
// program defines Script: through the resource modules' stand-in,
// core/harness_stand_in_scripts.cpp, or in their own table,
// core/harness_table_scripts.cpp). It records every run-time error.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/code.h"
#include "core/instance.h"
#include "core/value.h"
#include "core/vm/vm_exec.h"
#include "gamedata/writer.h"
#include "support/fake_error_report.h"
#include "support/fake_game_world.h"
#include "support/string_table.h"
#include "support/variable_tables.h"
#include "vmasm/vmasm.h"

class VMHarness {
 public:
  explicit VMHarness(int32_t localsCount = 8);
  ~VMHarness();
  VMHarness(const VMHarness&) = delete;
  VMHarness& operator=(const VMHarness&) = delete;

  // Assembles a body into a code object (a failed assembly fails the test
  // and gives null).
  CCode* Body(std::string_view text, std::string_view name = "vdl_Script_body");
  // The same, entered in the script table under the next index; `name`
  // names it for calls ("call.i NAME(argc=N)" in later bodies).
  CCode* Script(std::string_view name, std::string_view text);
  // The script index of a name, or -1.
  int32_t ScriptIndex(std::string_view name) const;

  // Runs the code through Code_Execute; the result starts as undefined.
  // The caller frees the result (TestValue does).
  void Run(CCode* code, SValue* result, CInstance* self = nullptr, CInstance* other = nullptr);

  // The assembler's slot of an instance or global variable name.
  int32_t InstanceSlot(const std::string& name) const;
  int32_t GlobalSlot(const std::string& name) const;
  // Enters the assembler's instance and global names in the variable
  // tables (as the loader does), so that messages name them.
  void RegisterNames();

  FakeErrorReport errors;
  // Bodies made while set carry their text as the source and a debug line
  // table (one record per instruction: its offset and its line's position).
  bool withDebug = false;

 private:
  gamedata::Writer m_writer;
  vmasm::Assembler m_assembler;
  std::deque<std::string> m_names;
  std::vector<std::unique_ptr<CCode>> m_codes;
  std::vector<std::pair<std::string, CCode*>> m_scripts;
  test_support::StringTable m_strings;
  std::map<std::string, int> m_nameUses;
  std::shared_ptr<void> m_sharedScripts;  // while the look-up answers from m_scripts
  int32_t m_savedLocals;
  bool m_savedCompiled;
};

// The value as text: "n:2.5", "s:text", "i:-1", "l:7", "b:1", "undefined",
// "unset", "array", "object", "ptr", or "kind:N".
std::string VMDescribe(const SValue& value);

// A room with instances, the variable tables (32 instance and 8 global
// slots) and the global object, for running code against.
class VMScene {
 public:
  VMScene();
  ~VMScene();
  VMScene(const VMScene&) = delete;
  VMScene& operator=(const VMScene&) = delete;

  // A new instance of the object (ids from 100000), in the room's list.
  CInstance* Make(int32_t objectIndex);
  // A game variable of an instance (or of the globals for null) as text.
  std::string Slot(VXObjectBase* object, int32_t slot);
  void SetSlot(VXObjectBase* object, int32_t slot, const SValue& value);

  VariableTables names{32, 8};
  FakeGameWorld world;

 private:
  std::vector<std::unique_ptr<CInstance>> m_instances;
  int32_t m_nextId = 100000;
};
