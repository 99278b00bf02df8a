// A fresh built-in table holding this library's families, and calls of
// built-ins by name the two ways scripts make them: as compiled code does
// (Function_CallByIndex, the result starting undefined) and through the
// interpreter (a body that pushes the arguments and calls, the result
// starting as the number 0). Runtime errors are recorded (FakeErrorReport),
// and the texts the runner's error display shows (RunnerReports).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/instance.h"
#include "core/value.h"
#include "support/fake_error_report.h"
#include "support/runner_reports.h"

// Argument values for Call; Call frees them.
SValue Num(double number);
SValue Str(const char* text);
// An array value holding the numbers in row 0.
SValue NumArray(const std::vector<double>& numbers);

class BuiltinTest : public ::testing::Test {
 protected:
  BuiltinTest();
  ~BuiltinTest() override;

  // Compiled call: the result as VMDescribe gives it ("n:2", "s:text",
  // "b:1", "undefined", "array", ...). The arguments are freed afterwards.
  std::string Call(const char* name, std::vector<SValue> args = {});
  // The same into a result value the caller frees.
  void CallInto(SValue* result, const char* name, std::vector<SValue> args = {});
  // The text form of the result of a compiled call (arrays printed whole).
  std::string CallText(const char* name, std::vector<SValue> args = {});
  // The numbers of row 0 of a compiled call's array result (empty for a
  // result of another kind).
  std::vector<double> CallNumbers(const char* name, std::vector<SValue> args = {});
  // Interpreted call: `arguments` are assembler statements that push the
  // argument entries (last argument first), `argc` their number.
  std::string Interpret(const char* name, const std::string& arguments, int argc);

  // The id of a built-in by name (-1 when none).
  static int32_t IdOf(const char* name);

  // The last runtime error ("" when none).
  std::string LastError() const { return m_errors->Last(); }
  const std::vector<std::string>& Errors() const { return m_errors->messages; }
  // Whether each of Errors() was reported as fatal.
  const std::vector<bool>& ErrorsFatal() const { return m_errors->fatal; }
  void ClearErrors() { m_errors->Clear(); }

  test_support::RunnerReports runner{""};
  test_support::ShownTexts& reports = runner.errors;  // the display's texts, in order
  // The calling instance of compiled calls (null by default).
  CInstance* self = nullptr;

 private:
  std::unique_ptr<FakeErrorReport> m_errors;
};
