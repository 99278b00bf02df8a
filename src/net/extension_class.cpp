/*
 * Manages the memory of the extension records: the replacing and freeing of their texts, the
 * resizing of the lists that own them, and the searches by name. Ownership runs downwards, from
 * package to files to functions and constants, so deleting a package releases the whole tree below
 * it. CExtensionList::SetCount is the one place where list records are created and destroyed. Name
 * searches go the same way down and stop at the first match.
 */
#include "net/extension_class.h"

#include <cstdio>
#include <cstring>

#include "core/memory_manager.h"
#include "core/random.h"
#include "core/value.h"

namespace {

// The old text is freed before the new one is copied, so text must not point into the field's own
// stored text.
void ReplaceText(char** field, const char* text) {
  if (*field != nullptr) VD_FREE(*field);
  *field = String_Duplicate(text);
}

void FreeText(char** field) {
  // Setting the field to null afterwards lets Reset free the name and then call SetName, which
  // would otherwise free it again.
  if (*field != nullptr) VD_FREE(*field);
  *field = nullptr;
}

// A null on either side matches nothing, not even another null, so unnamed records are not found.
// Case counts.
bool SameName(const char* own, const char* name) {
  return own != nullptr && name != nullptr && std::strcmp(own, name) == 0;
}

}  // namespace

// Going from 3 to 1 deletes records 1 and 2 and keeps record 0; going from 1 to 3 keeps record 0
// and creates two. Surviving records stay where they are, since the storage holds just pointers to
// them.
template <class T>
void CExtensionList<T>::SetCount(int32_t n) {
  if (n < 0) n = 0;
  // Must come before the storage shrinks, or the pointers to these records would be lost.
  for (int32_t i = n; i < m_count; ++i) {
    delete m_items[i];
    m_items[i] = nullptr;
  }
  if (n == 0) {
    if (m_items != nullptr) VD_FREE(m_items);
    m_items = nullptr;
  } else {
    m_items = static_cast<T**>(VD_REALLOC(m_items, sizeof(T*) * static_cast<uint32_t>(n)));
  }
  m_capacity = n;
  // Starts at the old count, so m_count may be updated only after this loop. When shrinking it
  // does nothing.
  for (int32_t i = m_count; i < n; ++i) m_items[i] = new T();
  m_count = n;
}

// SetCount is defined in this source file, so other files link to these instantiations. A list of
// another record type needs its own line here.
template class CExtensionList<CExtensionFunction>;
template class CExtensionList<CExtensionConstant>;
template class CExtensionList<CExtensionFile>;

// ------------------------------------------------------- CExtensionFunction

CExtensionFunction::CExtensionFunction() {
  // The array has no initializer in the class and would hold indeterminate values without this
  // loop.
  for (int32_t& type : m_argumentTypes) type = EXTENSION_TYPE_NOT_GIVEN;
}

// m_package is left alone, as the function does not own its package.
CExtensionFunction::~CExtensionFunction() {
  FreeText(&m_name);
  FreeText(&m_externalName);
}

void CExtensionFunction::SetName(const char* name) { ReplaceText(&m_name, name); }

void CExtensionFunction::SetExternalName(const char* name) { ReplaceText(&m_externalName, name); }

int32_t CExtensionFunction::ArgumentType(int32_t i) const {
  return i >= 0 && i < EXTENSION_MAX_ARGUMENTS ? m_argumentTypes[i] : EXTENSION_TYPE_NOT_GIVEN;
}

void CExtensionFunction::SetArgumentType(int32_t i, int32_t type) {
  if (i >= 0 && i < EXTENSION_MAX_ARGUMENTS) m_argumentTypes[i] = type;
}

// ------------------------------------------------------- CExtensionConstant

CExtensionConstant::~CExtensionConstant() {
  FreeText(&m_name);
  FreeText(&m_value);
}



// ----------------------------------------------------------- CExtensionFile

CExtensionFile::~CExtensionFile() {
  FreeText(&m_filename);
  FreeText(&m_initFunction);
  FreeText(&m_finalFunction);
}

void CExtensionFile::SetFilename(const char* name) { ReplaceText(&m_filename, name); }

void CExtensionFile::SetInitFunction(const char* name) { ReplaceText(&m_initFunction, name); }

void CExtensionFile::SetFinalFunction(const char* name) { ReplaceText(&m_finalFunction, name); }

CExtensionFunction* CExtensionFile::FindFunction(const char* name) const {
  for (int32_t i = 0; i < m_functions.Count(); ++i) {
    CExtensionFunction* function = m_functions.At(i);
    if (function != nullptr && SameName(function->Name(), name)) return function;
  }
  return nullptr;
}

// -------------------------------------------------------- CExtensionPackage

CExtensionPackage::CExtensionPackage() { Reset(); }

// The files are released after this body, when the destructor of m_files sets its count to 0.
CExtensionPackage::~CExtensionPackage() {
  FreeText(&m_secondText);
  FreeText(&m_name);
  FreeText(&m_thirdText);
}

// The constructor runs this too, which works because the member initializers have already set the
// text fields to null.
void CExtensionPackage::Reset() {
  FreeText(&m_secondText);
  FreeText(&m_name);
  FreeText(&m_thirdText);
  char name[16];
  // Each call draws a number from the random generator, so creating a package advances it even if
  // the name is replaced at once. The longest name, "temp998", fits the buffer easily.
  std::snprintf(name, sizeof name, "temp%u", Random_IntBelow(999));
  SetName(name);
  m_files.SetCount(0);
}

void CExtensionPackage::SetName(const char* name) { ReplaceText(&m_name, name); }

void CExtensionPackage::SetSecondText(const char* text) { ReplaceText(&m_secondText, text); }

void CExtensionPackage::SetThirdText(const char* text) { ReplaceText(&m_thirdText, text); }

CExtensionFunction* CExtensionPackage::FindFunction(const char* name) const {
  for (int32_t i = 0; i < m_files.Count(); ++i) {
    const CExtensionFile* file = m_files.At(i);
    if (file == nullptr) continue;
    if (CExtensionFunction* function = file->FindFunction(name)) return function;
  }
  return nullptr;
}
