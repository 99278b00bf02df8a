/*
 * Turns the extension chunk into a tree of packages, files and functions, registers the functions
 * with the native-call layer and routes calls by number to them. Extension_Load builds the tree
 * and puts it in s_packages once the whole chunk has been read. Extension_Prepare must follow: it
 * fills s_byId and s_highestId, without which Extension_CallById refuses every id. Name look-ups
 * walk the tree itself, so they work as soon as loading is done. The init and final runs walk the
 * same tree and run a script or a library function for the names the files give.
 */
#include "net/extension.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/builtin_registry.h"
#include "core/console.h"
#include "core/error_report.h"
#include "core/function_call.h"
#include "core/instance.h"
#include "core/instance_link.h"
#include "core/value.h"
#include "data/code_constant.h"
#include "data/game_data.h"
#include "data/prepare_game.h"
#include "data/script.h"
#include "net/dll_call.h"
#include "net/extension_class.h"
#include "run/runner.h"
#include "run/runner_error.h"

namespace {

constexpr char kMakerPackage[] = "TavrinGames";
// The greatest id whose call id still fits a signed 32-bit integer: 2147483647 - 500000 =
// 2146983647.
constexpr uint32_t kMaxFunctionId = INT32_MAX - EXTENSION_CALL_ID_BASE;

// The defaults stand for an id without a function. Extension_Prepare stores kind 0, which
// Extension_CallById tests for before it uses dllIndex.
struct FunctionSlot {
  int32_t dllIndex = -1;
  int32_t kind = -1;
};

// Owns the packages. Null entries are kept, so an index here equals the package's place in the
// chunk, and a loop over the list must test for null.
std::vector<CExtensionPackage*> s_packages;
int32_t s_highestId = 0;
// The functions by id; an id absent here has DLL index -1 and kind -1.
std::unordered_map<int32_t, FunctionSlot> s_byId;

bool IsMakerPackage(const CExtensionPackage* package) {
  return package->Name() != nullptr && std::strcmp(package->Name(), kMakerPackage) == 0;
}

// Deleting a null entry does nothing, so a list filled only in part can be passed.
void DeletePackages(std::vector<CExtensionPackage*>* packages) {
  for (CExtensionPackage* package : *packages) delete package;
  packages->clear();
}

// Reads of the chunk's records: image offsets mapped into the chunk body,
// each record required to lie inside it.
class ExtnReader {
 public:
  // body must point into image: their distance turns an image offset into a body position. With
  // the body 1000 bytes into the image, offset 1040 names body position 40.
  ExtnReader(const uint8_t* body, uint32_t size, const uint8_t* image)
      : m_data(body, size), m_bodyOffset(static_cast<uint64_t>(body - image)) {}

  ChunkData& data() { return m_data; }

  // The body position of the record an offset names, with `bytes` of it
  // inside the chunk; false (a fault recorded) otherwise.
  bool Record(uint32_t offset, uint64_t bytes, const char* what, uint64_t* at) {
    if (!m_data.ok()) return false;
    // Tested before the subtraction below, which is unsigned and would wrap to a huge position.
    if (offset < m_bodyOffset) {
      m_data.Fail("%s at offset %u lies before the chunk", what, offset);
      return false;
    }
    *at = offset - m_bodyOffset;
    return m_data.Need(*at, bytes, what);
  }

  // A u32 count at `at` followed by that many u32 words inside the chunk.
  uint32_t Count(uint64_t at, const char* what) {
    const uint32_t count = m_data.U32(at);
    // The product is taken in 64 bits: a count of 0x40000000 would give 0 in 32 bits and pass the
    // check. After a fault the count comes back as 0, so callers size nothing by a bad number.
    m_data.Need(at + 4, uint64_t{count} * 4, what);
    return m_data.ok() ? count : 0;
  }

  bool ReadFunction(uint32_t offset, CExtensionFunction* function) {
    uint64_t at = 0;
    // The 24 bytes are the six fixed words. The argument types behind them are checked by Count,
    // which starts at the count word, the last of the six.
    if (!Record(offset, 24, "function record", &at)) return false;
    const char* name = m_data.String(at, "function name");
    const uint32_t id = m_data.U32(at + 4);
    const uint32_t kind = m_data.U32(at + 8);
    const uint32_t returnType = m_data.U32(at + 12);
    const char* externalName = m_data.String(at + 16, "external name");
    const uint32_t count = Count(at + 20, "argument types");
    // The unsigned comparison also refuses ids with the top bit set, so the cast to int32_t below
    // cannot give a negative id.
    if (m_data.ok() && id > kMaxFunctionId) m_data.Fail("function id %u is beyond the call ids", id);
    // Tested after the fixed words are read and before the first setter, so a faulty record leaves
    // the function unchanged.
    if (!m_data.ok()) return false;
    function->SetName(name);
    function->SetId(static_cast<int32_t>(id));
    function->SetKind(static_cast<int32_t>(kind));
    function->SetReturnType(static_cast<int32_t>(returnType));
    function->SetExternalName(externalName);
    // The full count is stored even above 16, while the loop below keeps the types of the first 16
    // arguments.
    function->SetArgumentCount(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count && i < EXTENSION_MAX_ARGUMENTS; ++i) {
      function->SetArgumentType(static_cast<int32_t>(i), m_data.I32(at + 24 + 4 * uint64_t{i}));
    }
    return true;
  }

  // Fills the file, then its functions in order, and gives up at the first bad one. The record
  // holds the final function's name before the init function's.
  bool ReadFile(uint32_t offset, CExtensionFile* file) {
    uint64_t at = 0;
    if (!Record(offset, 20, "file record", &at)) return false;
    const char* name = m_data.String(at, "file name");
    const char* finalFunction = m_data.String(at + 4, "final function");
    const char* initFunction = m_data.String(at + 8, "init function");
    const uint32_t kind = m_data.U32(at + 12);
    const uint32_t count = Count(at + 16, "function offsets");
    if (!m_data.ok()) return false;
    file->SetFilename(name);
    file->SetKind(static_cast<int32_t>(kind));
    file->SetInitFunction(initFunction);
    file->SetFinalFunction(finalFunction);
    // Creates count fresh records, so Function(i) below is not null. A zero offset leaves its
    // record as created, and the functions after it keep their index.
    file->SetFunctionCount(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t function = m_data.U32(at + 20 + 4 * uint64_t{i});
      if (function != 0 && !ReadFunction(function, file->Function(static_cast<int32_t>(i)))) return false;
    }
    return true;
  }

  // Works like ReadFile, one level up. On false the package may be filled in part; Extension_Load
  // then deletes it with the others.
  bool ReadPackage(uint32_t offset, CExtensionPackage* package) {
    uint64_t at = 0;
    if (!Record(offset, 16, "package record", &at)) return false;
    const char* name = m_data.String(at, "package name");
    const char* second = m_data.String(at + 4, "package text");
    const char* third = m_data.String(at + 8, "package text");
    const uint32_t count = Count(at + 12, "file offsets");
    if (!m_data.ok()) return false;
    package->SetName(name);
    package->SetSecondText(second);
    package->SetThirdText(third);
    package->SetFileCount(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t file = m_data.U32(at + 16 + 4 * uint64_t{i});
      if (file != 0 && !ReadFile(file, package->File(static_cast<int32_t>(i)))) return false;
    }
    return true;
  }

 private:
  ChunkData m_data;
  uint64_t m_bodyOffset;
};

// The init (final) function of every file, in package and file order.
bool RunFileFunctions(bool init) {
  for (CExtensionPackage* package : s_packages) {
    if (package == nullptr) continue;
    for (int32_t f = 0; f < package->FileCount(); ++f) {
      const CExtensionFile* file = package->File(f);
      const char* name = file != nullptr ? (init ? file->InitFunction() : file->FinalFunction()) : nullptr;
      if (name == nullptr || name[0] == '\0') continue;
      auto* temporary = new CInstance(0.0f, 0.0f, 0, 0, false);
      SValue result;
      // A valid real 0 from the start, since Value_Free below also runs when the call writes no
      // result, as when Extension_CallById refuses the id.
      result.v64 = 0;
      result.flags = 0;
      result.kind = VALUE_REAL;
      bool ok = true;
      const int32_t script = Script_FindIndex(name);
      // A script takes precedence over a package function of the same name. Index 0 is a script
      // too, hence the test for >= 0.
      if (script >= 0) {
        // Cleared first, so that an error raised earlier is not taken for this script's.
        g_ErrorRaised = false;
        Script_Execute(script, temporary, temporary, 0, &result, nullptr);
        if (g_ErrorRaised || g_RunnerError.errorExit) {
          const char* text = Runner_LastErrorText();
          Error_Show(text != nullptr ? text : "", true);
          ok = false;
        }
      } else if (const CExtensionFunction* function = package->FindFunction(name)) {
        // The function may sit in another file of the same package, as the search covers all of
        // them. Its id is resolved through s_byId, so Extension_Prepare must have run.
        Extension_CallById(function->Id(), 0, nullptr, &result);
      } else {
        char message[1024];
        std::snprintf(message, sizeof message,
                      init ? "Could not locate initialization function %s" : "Could not locate finalization function %s",
                      name);
        Error_Show(message, true);
        ok = false;
      }
      // Reached on failure too: the result and the instance are released before the return below.
      Value_Free(&result);
      delete temporary;
      // The first failure ends the walk, and the functions of later files do not run.
      if (!ok) return false;
    }
  }
  return true;
}

}  // namespace

bool Extension_Load(const uint8_t* body, uint32_t size, const uint8_t* image) {
  // The old packages go first, so a failed load leaves an empty list and not the previous one.
  Extension_FreeAll();
  ExtnReader reader(body, size, image);
  ChunkData& d = reader.data();
  const uint32_t count = reader.Count(0, "package offsets");
  if (!d.Report()) return false;
  std::vector<CExtensionPackage*> packages(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = d.U32(4 + 4 * uint64_t{i});
    if (offset == 0) continue;
    packages[i] = new CExtensionPackage();
    if (!reader.ReadPackage(offset, packages[i])) {
      // Frees the finished packages and the partly read one, which already sits in its slot.
      DeletePackages(&packages);
      d.Report();
      return false;
    }
  }
  // From here s_packages owns the tree; until now a fault could drop it without other functions
  // seeing a half-read one.
  s_packages = std::move(packages);
  return true;
}

// Calls are refused afterwards: with s_highestId at 0, id 0 passes the range test but is not found
// in the empty s_byId. The native-call records are not deleted here.
void Extension_FreeAll() {
  DeletePackages(&s_packages);
  s_byId.clear();
  s_highestId = 0;
}

// The maker's package is removed before the two later passes, so neither the highest id nor the
// table takes in its functions.
bool Extension_Prepare() {
  // A reference to the slot, so that the entry of a deleted package can be set to null. Erasing it
  // would shift the index of the packages behind it.
  for (CExtensionPackage*& package : s_packages) {
    if (package == nullptr) continue;
    if (IsMakerPackage(package)) {
      delete package;
      package = nullptr;
      continue;
    }
    for (int32_t f = 0; f < package->FileCount(); ++f) {
      const CExtensionFile* file = package->File(f);
      for (int32_t c = 0; file != nullptr && c < file->ConstantCount(); ++c) {
        if (const char* name = file->Constant(c)->Name()) Code_Constant_DefineOption(name);
      }
    }
  }
  // Ids 3, 12 and 7 give 12; without functions it stays 0.
  s_highestId = 0;
  for (const CExtensionPackage* package : s_packages) {
    for (int32_t f = 0; package != nullptr && f < package->FileCount(); ++f) {
      const CExtensionFile* file = package->File(f);
      for (int32_t k = 0; file != nullptr && k < file->FunctionCount(); ++k) {
        if (file->Function(k)->Id() > s_highestId) s_highestId = file->Function(k)->Id();
      }
    }
  }
  s_byId.clear();
  for (CExtensionPackage* package : s_packages) {
    for (int32_t f = 0; package != nullptr && f < package->FileCount(); ++f) {
      const CExtensionFile* file = package->File(f);
      for (int32_t k = 0; file != nullptr && k < file->FunctionCount(); ++k) {
        CExtensionFunction* function = file->Function(k);
        // A back pointer without ownership: the package owns the file, which owns the function.
        function->SetPackage(package);
        int32_t types[EXTENSION_MAX_ARGUMENTS + 1];
        // Index 16 lies past the stored types and reads as not given. Like any code other than
        // string, that becomes real, so all 17 places are set.
        for (int32_t i = 0; i <= EXTENSION_MAX_ARGUMENTS; ++i) {
          types[i] = function->ArgumentType(i) == EXTENSION_TYPE_STRING ? DLL_TYPE_STRING : DLL_TYPE_REAL;
        }
        const int32_t returnType = function->ReturnType() == EXTENSION_TYPE_STRING ? DLL_TYPE_STRING : DLL_TYPE_REAL;
        const int32_t index = DLL_Define(file->Filename(), function->ExternalName(),
                                         Extension_CallingConvention(function->Kind()),
                                         function->ArgumentCount(), types, returnType);
        s_byId[function->Id()] = FunctionSlot{index, 0};
      }
    }
  }
  return true;
}

int32_t Extension_CallingConvention(int32_t kind) { return kind == 12 ? DLL_CDECL : DLL_STDCALL; }

// Needs only the loaded packages, but the id it gives can be called only after Extension_Prepare
// has entered it in s_byId.
int32_t Extension_FindFunctionId(const char* name) {
  if (name == nullptr) return -1;
  for (const CExtensionPackage* package : s_packages) {
    // The maker's package is passed over even before the preparation sets
    // it aside (function references are bound while the image is read).
    if (package == nullptr || IsMakerPackage(package)) continue;
    if (const CExtensionFunction* function = package->FindFunction(name)) return function->Id();
  }
  return -1;
}

bool Extension_CallById(int32_t id, int32_t argc, SValue* args, SValue* result) {
  if (id < 0 || id > s_highestId) return false;
  const auto slot = s_byId.find(id);
  // Ids may have gaps: with functions 3 and 12, id 5 passes the range test and is refused here.
  if (slot == s_byId.end() || slot->second.kind != 0) return false;
  // The true below says that the call was passed on, not that the native function succeeded.
  DLL_Call(slot->second.dllIndex, argc, args, result);
  return true;
}

bool Extension_CallByCallId(int32_t callId, int32_t argc, SValue* args, SValue* result) {
  // Call id 500012 becomes id 12; one just below 500000 becomes negative and is refused.
  return Extension_CallById(callId - EXTENSION_CALL_ID_BASE, argc, args, result);
}

bool Extension_RunInitFunctions() { return RunFileFunctions(true); }

bool Extension_RunFinalFunctions() { return RunFileFunctions(false); }

// Compares resolved paths, not names, so a ".dll" name and its ".so" form count as the same
// library. A name that does not resolve gives false, and a declared file that does not resolve is
// passed over.
bool Extension_DeclaresLibrary(const char* name) {
  std::string wanted;
  int errorCode = 0;
  std::string why;
  if (!DLL_ResolvePath(name, &wanted, &errorCode, &why)) return false;
  for (const CExtensionPackage* package : s_packages) {
    if (package == nullptr || IsMakerPackage(package)) continue;
    for (int32_t f = 0; f < package->FileCount(); ++f) {
      const CExtensionFile* file = package->File(f);
      std::string declared;
      if (file != nullptr && DLL_ResolvePath(file->Filename(), &declared, &errorCode, &why) && declared == wanted)
        return true;
    }
  }
  return false;
}

int32_t Extension_PackageCount() { return static_cast<int32_t>(s_packages.size()); }

CExtensionPackage* Extension_Package(int32_t index) {
  return index >= 0 && index < Extension_PackageCount() ? s_packages[static_cast<size_t>(index)] : nullptr;
}

int32_t Extension_HighestId() { return s_highestId; }

int32_t Extension_DllIndexOf(int32_t id) {
  // find leaves the table unchanged, where operator[] would insert a slot for an unknown id.
  const auto slot = s_byId.find(id);
  return slot != s_byId.end() ? slot->second.dllIndex : -1;
}

int32_t Extension_KindOf(int32_t id) {
  const auto slot = s_byId.find(id);
  return slot != s_byId.end() ? slot->second.kind : -1;
}

void Extension_Init() {
  // The third callback empties s_byId before DLL_ClearAll deletes the records its indexes refer
  // to. The second leaves those records alone.
  GameData_RegisterChunk(ChunkTag("EXTN"), {&Extension_Load, &Extension_FreeAll, [] {
                                              Extension_FreeAll();
                                              DLL_ClearAll();
                                            }});
}
