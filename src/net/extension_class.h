// The records of the game's extension packages: a package holds files (the
// libraries and script files it ships), a file holds the functions scripts
// call by name and the constants it defines. The EXTN chunk reader fills
// them (net/extension.h), the preparation defines the library functions
// from them, and the start and end of a run look up the files' init and
// final functions by name.
//
// Texts are owned copies (engine allocator); a setter frees the text it
// replaces, a getter gives the stored text or null. Lists own their
// records. Main thread only.
#pragma once

#include <cstdint>

class CExtensionPackage;

// The type codes of arguments and results.
constexpr int32_t EXTENSION_TYPE_REAL = 0;
constexpr int32_t EXTENSION_TYPE_STRING = 1;
constexpr int32_t EXTENSION_TYPE_NOT_GIVEN = 2;
constexpr int32_t EXTENSION_MAX_ARGUMENTS = 16;

// A list of owned records with a count and a capacity. Resizing to n: a
// negative n counts as 0, the records from n on are destroyed, the storage
// holds exactly n places, and each new place gets a fresh record.
template <class T>
class CExtensionList {
 public:
  CExtensionList() = default;
  ~CExtensionList() { SetCount(0); }
  CExtensionList(const CExtensionList&) = delete;
  CExtensionList& operator=(const CExtensionList&) = delete;

  int32_t Count() const { return m_count; }
  // The record at i, or null outside 0 .. count - 1.
  T* At(int32_t i) const { return i >= 0 && i < m_count ? m_items[i] : nullptr; }
  void SetCount(int32_t n);

 private:
  T** m_items = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
};

class CExtensionFunction {
 public:
  CExtensionFunction();
  virtual ~CExtensionFunction();
  CExtensionFunction(const CExtensionFunction&) = delete;
  CExtensionFunction& operator=(const CExtensionFunction&) = delete;

  const char* Name() const { return m_name; }
  void SetName(const char* name);
  const char* ExternalName() const { return m_externalName; }
  void SetExternalName(const char* name);
  // The calling convention as the game data stores it (12: cdecl).
  int32_t Kind() const { return m_kind; }
  void SetKind(int32_t kind) { m_kind = kind; }
  // The function's id; its call id is 500000 + id.
  int32_t Id() const { return m_id; }
  void SetId(int32_t id) { m_id = id; }
  // -1: any number of arguments.
  int32_t ArgumentCount() const { return m_argumentCount; }
  void SetArgumentCount(int32_t count) { m_argumentCount = count; }
  // The type of argument i (0 real, 1 string, 2 not given); 2 for i outside
  // 0 .. 15, and such an i is not set.
  int32_t ArgumentType(int32_t i) const;
  void SetArgumentType(int32_t i, int32_t type);
  int32_t ReturnType() const { return m_returnType; }
  void SetReturnType(int32_t type) { m_returnType = type; }
  // The owning package, set when the packages are prepared.
  CExtensionPackage* Package() const { return m_package; }
  void SetPackage(CExtensionPackage* package) { m_package = package; }

 private:
  char* m_name = nullptr;
  char* m_externalName = nullptr;
  int32_t m_kind = 0;
  int32_t m_id = 0;
  int32_t m_argumentCount = -1;
  int32_t m_argumentTypes[EXTENSION_MAX_ARGUMENTS];
  int32_t m_returnType = EXTENSION_TYPE_NOT_GIVEN;
  CExtensionPackage* m_package = nullptr;
};

class CExtensionConstant {
 public:
  CExtensionConstant() = default;
  virtual ~CExtensionConstant();
  CExtensionConstant(const CExtensionConstant&) = delete;
  CExtensionConstant& operator=(const CExtensionConstant&) = delete;

  const char* Name() const { return m_name; }
  const char* Value() const { return m_value; }

 private:
  char* m_name = nullptr;
  char* m_value = nullptr;
};

class CExtensionFile {
 public:
  CExtensionFile() = default;
  virtual ~CExtensionFile();
  CExtensionFile(const CExtensionFile&) = delete;
  CExtensionFile& operator=(const CExtensionFile&) = delete;

  const char* Filename() const { return m_filename; }
  void SetFilename(const char* name);
  int32_t Kind() const { return m_kind; }
  void SetKind(int32_t kind) { m_kind = kind; }
  const char* InitFunction() const { return m_initFunction; }
  void SetInitFunction(const char* name);
  const char* FinalFunction() const { return m_finalFunction; }
  void SetFinalFunction(const char* name);

  int32_t FunctionCount() const { return m_functions.Count(); }
  CExtensionFunction* Function(int32_t i) const { return m_functions.At(i); }
  void SetFunctionCount(int32_t n) { m_functions.SetCount(n); }
  int32_t ConstantCount() const { return m_constants.Count(); }
  CExtensionConstant* Constant(int32_t i) const { return m_constants.At(i); }
  void SetConstantCount(int32_t n) { m_constants.SetCount(n); }

  // The first function of this file with exactly that name, or null.
  CExtensionFunction* FindFunction(const char* name) const;

 private:
  char* m_filename = nullptr;
  int32_t m_kind = 0;
  char* m_initFunction = nullptr;
  char* m_finalFunction = nullptr;
  CExtensionList<CExtensionFunction> m_functions;
  CExtensionList<CExtensionConstant> m_constants;
};

class CExtensionPackage {
 public:
  // Named "temp%d" with the script random generator's integer below 999.
  CExtensionPackage();
  virtual ~CExtensionPackage();
  CExtensionPackage(const CExtensionPackage&) = delete;
  CExtensionPackage& operator=(const CExtensionPackage&) = delete;

  // Frees the texts and the files, then names the package "temp%d" anew.
  void Reset();

  const char* Name() const { return m_name; }
  void SetName(const char* name);
  const char* SecondText() const { return m_secondText; }
  void SetSecondText(const char* text);
  const char* ThirdText() const { return m_thirdText; }
  void SetThirdText(const char* text);

  int32_t FileCount() const { return m_files.Count(); }
  CExtensionFile* File(int32_t i) const { return m_files.At(i); }
  void SetFileCount(int32_t n) { m_files.SetCount(n); }

  // The first match over the files in order, or null.
  CExtensionFunction* FindFunction(const char* name) const;

 private:
  char* m_secondText = nullptr;
  char* m_name = nullptr;
  char* m_thirdText = nullptr;
  CExtensionList<CExtensionFile> m_files;
};
