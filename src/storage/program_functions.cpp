// The program, parameter, environment, archive and CSV built-ins of the
// file family.
#include <string>

#include "core/builtin.h"
#include "core/csv.h"
#include "core/memory_manager.h"
#include "core/platform_services.h"
#include "core/vm/vm_exec.h"
#include "platform/os_shell.h"
#include "storage/file_functions.h"
#include "storage/load_save.h"

namespace {

// The current directory, which the started program gets as its own.
std::string ProgramCurrentDirectory() {
  char* cwd = File_GetWorkingDirectory();
  std::string text = cwd != nullptr ? cwd : "";
  if (cwd != nullptr) VD_FREE(cwd);
  return text;
}

// The program is the one the script names, with its arguments as separate
// words: no command interpreter sees them.
void F_ExecuteProgram(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* program = a.String(0);
  const std::string directory = ProgramCurrentDirectory();
  const bool started = Win32_ExecuteProgram(program, a.String(1), directory.empty() ? nullptr : directory.c_str(),
                                            a.Bool(2), &Win32_ProcessMessages);
  if (!started) g_RunnerLog->Output("Cannot execute %s\n", program != nullptr ? program : "");
  Result_SetReal(result, started ? 0 : -1);
}

void F_ExecuteShell(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, 0);
  const BuiltinArgs a(argc, args);
  const char* file = a.String(0);
  if (file == nullptr) return;
  const std::string directory = ProgramCurrentDirectory();
  if (!Win32_ExecuteShell(file, a.String(1), directory.empty() ? nullptr : directory.c_str())) {
    g_RunnerLog->Output("Cannot execute %s\n", file);
    Result_SetReal(result, -1);
  }
}

void F_ParameterCount(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, CommandLine_ArgumentCount());
}

void F_ParameterString(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t n = BuiltinArgs(argc, args).Int32(0);
  const char* text = n >= 0 && n < CommandLine_ArgumentCount() ? CommandLine_Argument(n) : nullptr;
  Result_SetString(result, text != nullptr ? text : "");
}

void F_EnvironmentGetVariable(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  char* value = Environment_GetVariable(BuiltinArgs(argc, args).String(0));
  Result_SetString(result, value != nullptr ? value : "");
  if (value != nullptr) VD_FREE(value);
}

void F_ZipUnzip(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, Command_UnzipFile(a.String(0), a.String(1), nullptr, 0, 0));
}

void F_LoadCsv(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (!a.Has(0) || Value_Kind(a.At(0)) != VALUE_STRING) {
    File_ReportError("load_csv - parameter should be a filename");
    return Result_SetReal(result, -1);
  }
  Result_SetReal(result, Csv_LoadFile(a.String(0)));
}

constexpr SBuiltinRow kProgramRows[] = {
    {"execute_program", &F_ExecuteProgram, 3, 0},
    {"execute_shell", &F_ExecuteShell, 2, 0},
    {"parameter_count", &F_ParameterCount, 0, 0},
    {"parameter_string", &F_ParameterString, 1, 0},
    {"environment_get_variable", &F_EnvironmentGetVariable, 1, 0},
};

constexpr SBuiltinRow kArchiveRows[] = {
    {"zip_unzip", &F_ZipUnzip, 2, 0},
    {"load_csv", &F_LoadCsv, 1, 1},
};

}  // namespace

void Program_AddFunctions() { Function_AddRows(kProgramRows); }

void Archive_AddFunctions() { Function_AddRows(kArchiveRows); }
