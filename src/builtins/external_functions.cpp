// The "Misc.." family's external-call built-ins: scripts define functions of
// the native libraries the game ships (external_define and its fixed
// forms), call them (external_call and its fixed forms) and unload a
// library (external_free), over the library calls of networking (core/net_link.h).
//
// A script may define functions only of a library that one of the game
// data's extension packages declares, found in the game's own folder by its
// plain file name. The save area, which scripts and downloads can fill, and
// every other path are never looked at, so a script cannot make the runner
// load code that did not ship with the game.
#include <cstdint>
#include <string>

#include "core/builtin.h"
#include "builtins/builtins.h"
#include "core/console.h"
#include "core/net_link.h"
#include "data/general_info.h"

namespace {

constexpr const char* kWrongCount = "Wrong number of arguments to external_define()";
constexpr const char* kTooMany = "DLL functions can have at most 16 arguments";
constexpr const char* kStringsAmongMany = "DLL functions with more than 4 arguments cannot have string arguments";
constexpr const char* kDefineFailed = "Error defining an external function.";

// A kind argument: a string when it is exactly 1, else a real.
int32_t KindOf(const BuiltinArgs& a, int i) { return a.Real(i) == 1.0 ? DLL_TYPE_STRING : DLL_TYPE_REAL; }

// Defines the function once the counts are known to be good; the id, or -1
// after the message.
int32_t Define(const BuiltinArgs& a, int32_t callType, int32_t count, const int32_t* kinds, int32_t resultKind) {
  const char* library = a.String(0);
  const char* name = a.String(1);
  if (!Extension_DeclaresLibrary(library)) {
    g_RunnerLog->Output("external_define: \"%s\" is not a library of the game's extension packages in its folder\n",
                        library != nullptr ? library : "");
    Builtin_ReportError(kDefineFailed);
    return -1;
  }
  const int32_t id = DLL_Define(library, name, callType, count, kinds, resultKind);
  if (id < 0) Builtin_ReportError(kDefineFailed);
  return id;
}

// external_define(library, name, call type, result kind, count, kind 1, ..., kind n)
void F_ExternalDefine(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  const BuiltinArgs a(argc, args);
  if (a.Count() < 5 || a.Count() - 5 != a.Int32(4)) {
    Builtin_ReportError(kWrongCount);
    return;
  }
  const int32_t count = a.Int32(4);
  if (count > DLL_MAX_ARGUMENTS) {
    Builtin_ReportError(kTooMany);
    return;
  }
  int32_t kinds[DLL_MAX_ARGUMENTS] = {};
  for (int32_t i = 0; i < count; ++i) {
    // Past four arguments only reals: any kind but 0 is refused there.
    if (count > 4 && a.Real(5 + i) != 0.0) {
      Builtin_ReportError(kStringsAmongMany);
      return;
    }
    kinds[i] = KindOf(a, 5 + i);
  }
  Result_SetReal(result, Define(a, a.Int32(2), count, kinds, KindOf(a, 3)));
}

// external_define0 .. external_define4 (library, name, kind 1, ..., kind n,
// result kind).
template <int32_t N>
void F_ExternalDefineMixed(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  int32_t kinds[N > 0 ? N : 1] = {};
  for (int32_t i = 0; i < N; ++i) kinds[i] = KindOf(a, 2 + i);
  Result_SetReal(result, Define(a, DLL_CDECL, N, kinds, KindOf(a, 2 + N)));
}

// external_define5 .. external_define8 (library, name, result kind): reals only.
template <int32_t N>
void F_ExternalDefineReals(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t kinds[N] = {};
  Result_SetReal(result, Define(a, DLL_CDECL, N, kinds, KindOf(a, 2)));
}

// Calls definition `id` with the n values; a negative id gives -1 and calls
// nothing, any other problem the real 0.
void Call(SValue* result, int32_t id, int32_t n, const SValue* values) {
  if (id < 0) {
    Result_SetReal(result, -1);
    return;
  }
  Result_SetReal(result, 0);
  if (n < 0 || n > DLL_MAX_ARGUMENTS) return;
  DLL_Call(id, n, values, result);
}

// external_call(id, argument 1, ..., argument n)
void F_ExternalCall(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Call(result, a.Int32(0), a.Count() - 1, a.At(1));
}

// external_call0 .. external_call8 (id, argument 1, ..., argument n): n
// values, an argument that was not passed going as the real 0.
template <int32_t N>
void F_ExternalCallFixed(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  SValue values[N > 0 ? N : 1];
  for (int32_t i = 0; i < N; ++i) {
    if (const SValue* given = a.At(1 + i)) {
      values[i] = *given;  // read only, never freed here
    } else {
      values[i] = Value_MakeUndefined();
      values[i].kind = VALUE_REAL;
    }
  }
  Call(result, a.Int32(0), N, values);
}

// external_free(library)
void F_ExternalFree(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  DLL_Free(BuiltinArgs(argc, args).String(0));
}

constexpr SBuiltinRow kExternalRows[] = {
    {"external_define", &F_ExternalDefine, -1, 1},
    {"external_call", &F_ExternalCall, -1, 1},
    {"external_free", &F_ExternalFree, 1, 1},
    {"external_define0", &F_ExternalDefineMixed<0>, 3, 1},
    {"external_call0", &F_ExternalCallFixed<0>, 1, 1},
    {"external_define1", &F_ExternalDefineMixed<1>, 4, 1},
    {"external_call1", &F_ExternalCallFixed<1>, 2, 1},
    {"external_define2", &F_ExternalDefineMixed<2>, 5, 1},
    {"external_call2", &F_ExternalCallFixed<2>, 3, 1},
    {"external_define3", &F_ExternalDefineMixed<3>, 6, 1},
    {"external_call3", &F_ExternalCallFixed<3>, 4, 1},
    {"external_define4", &F_ExternalDefineMixed<4>, 7, 1},
    {"external_call4", &F_ExternalCallFixed<4>, 5, 1},
    {"external_define5", &F_ExternalDefineReals<5>, 3, 1},
    {"external_call5", &F_ExternalCallFixed<5>, 6, 1},
    {"external_define6", &F_ExternalDefineReals<6>, 3, 1},
    {"external_call6", &F_ExternalCallFixed<6>, 7, 1},
    {"external_define7", &F_ExternalDefineReals<7>, 3, 1},
    {"external_call7", &F_ExternalCallFixed<7>, 8, 1},
    {"external_define8", &F_ExternalDefineReals<8>, 3, 1},
    {"external_call8", &F_ExternalCallFixed<8>, 9, 1},
};

}  // namespace

void Misc_AddExternalFunctions() {
  // Not for a game that switches external calls off, a run with "-steam",
  // or a game another game started.
  if (g_GeneralInfo.noExternalCalls) return;
  Function_AddRows(kExternalRows);
}
