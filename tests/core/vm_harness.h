// A harness for interpreter tests: bodies written in the assembler's text
// become code objects bound the way the loader binds them (built-in
// variables and functions by name through the resolver, game variables by
// the assembler's slots), run through Code_Execute. The harness is the
// script table (scripts by index, in the order they are added) and the
// game's string table while it lives; it records every run-time error.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/code.h"
#include "core/value.h"
#include "core/vm_exec.h"
#include "gamedata/writer.h"
#include "support/fake_error_report.h"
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

  FakeErrorReport errors;

 private:
  gamedata::Writer m_writer;
  vmasm::Assembler m_assembler;
  std::deque<std::string> m_names;
  std::vector<std::unique_ptr<CCode>> m_codes;
  std::vector<std::pair<std::string, CCode*>> m_scripts;
  std::map<int32_t, std::string> m_strings;
  SVMServices m_savedServices;
  int32_t m_savedLocals;
  bool m_savedCompiled;
};
