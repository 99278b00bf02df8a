// INI files and the INI built-ins.
#include "storage/ini_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/builtin.h"
#include "core/memory_manager.h"
#include "storage/file_functions.h"
#include "storage/load_save.h"

namespace {

constexpr const char* kSystemSection = "SYSTEM_COMMAND";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsComment(char c) { return c == '#' || c == ';'; }

// A key that the parser reads back as itself: no "=", and nothing at its
// ends that the parser takes for a blank, a comment or a section header.
bool KeyFits(const std::string& key) {
  if (key.find('=') != std::string::npos) return false;
  // An empty key is accepted, and this must be settled before front() and back(), which need at
  // least one character.
  if (key.empty()) return true;
  const char first = key.front(), last = key.back();
  return !IsBlank(first) && !IsComment(first) && first != '[' && !IsBlank(last) && !IsComment(last);
}

// A value written unquoted reads back as itself when it does not start with
// a quote, holds no comment or line end and has no blanks at its ends.
bool FitsUnquoted(const std::string& value) {
  // The empty value is turned away first, so the front() and back() calls here and below have a
  // character to look at.
  if (value.empty() || value.front() == '"' || value.front() == '\'') return false;
  if (value.find_first_of("#;\r\n") != std::string::npos) return false;
  return value.front() != ' ' && value.front() != '\t' && value.back() != ' ' && value.back() != '\t';
}

}  // namespace

// Without readFirst the object starts empty and the caller runs Parse itself, as Ini_Open does.
// With it, the result of Parse is dropped, so a missing file looks the same as an empty one.
IniFile::IniFile(const char* fileName, bool readFirst) {
  if (fileName != nullptr) {
    m_fileName = fileName;
    m_named = true;
  }
  if (readFirst) Parse();
}

// Clearing m_named is what keeps Write from touching a file, and setting m_haveData makes Parse
// take this text instead of looking for a file.
void IniFile::LoadFromString(const char* text) {
  m_sections.clear();
  m_named = false;
  m_fileName.clear();
  m_data = text != nullptr ? text : "";
  m_haveData = true;
  Parse();
}

// Works on pending text when there is some, else fetches the file into m_data first. It does not
// empty m_sections: a second call on a named INI reads the file again and puts its sections in
// front of those already held.
bool IniFile::Parse() {
  if (!m_haveData) {
    if (!m_named) return false;
    // A file in the save area that cannot be read (no permission, a FIFO, a
    // folder) is the player's all the same: taken for missing, it would be
    // written over with whatever the game sets.
    if (!LoadSave_SaveFileExists(m_fileName.c_str()) && LoadSave_SaveNameTaken(m_fileName.c_str())) {
      // Nothing sets m_mayWrite back to true, so once it is cleared this object does not write its
      // file again, whatever is set in it later.
      m_mayWrite = false;
      g_RunnerLog->Output("INI file \"%s\" could not be read: it will not be written\n", SavePath().c_str());
      return false;
    }
    char path[4096];
    // A file that is simply not there leaves m_mayWrite true, so a later Write can create it.
    if (!LoadSave_FindFile(path, sizeof path, m_fileName.c_str())) return false;
    int32_t size = 0;
    uint8_t* bytes = LoadSave_ReadWholeFileAtMost(path, &size, kIniFileMaxBytes);
    // A null buffer stands for both a file over the limit and one that failed to read. The size is
    // looked up only to choose the message; writing is blocked either way.
    if (bytes == nullptr) {
      m_mayWrite = false;
      if (LoadSave_FileSize(path) > kIniFileMaxBytes) {
        g_RunnerLog->Output("INI file \"%s\" is larger than %d bytes: it was not read and will not be written\n",
                            m_fileName.c_str(), kIniFileMaxBytes);
      } else {
        g_RunnerLog->Output("INI file \"%s\" could not be read: it will not be written\n", m_fileName.c_str());
      }
      return false;
    }
    m_data.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
    VD_FREE(bytes);
    m_haveData = true;
  }
  // The parser hands its findings back to this object through OnSection and OnKey, which fill
  // m_sections while m_data is still alive.
  const IniTextResult result = IniText_Parse(m_data.data(), static_cast<uint32_t>(m_data.size()), this);
  // An INI made from a string has no file to protect, so a broken text is not reported for it. In
  // both cases the sections found before the broken line stay readable and Parse returns true.
  if (!result.complete && m_named) {
    m_mayWrite = false;
    g_RunnerLog->Output(
        "INI file \"%s\" is broken at line %u (a section name without \"]\"): the rest of it was not read and the "
        "file will not be written\n",
        m_fileName.c_str(), result.brokenLine);
  }
  // The text is no longer needed once the lists hold their own strings. Dropping m_haveData as
  // well sends the next Parse to the file instead of to an empty text.
  m_data.clear();
  m_data.shrink_to_fit();
  m_haveData = false;
  return true;
}

void IniFile::OnSection(std::string_view name) { m_sections.push_front(IniSection{std::string(name), {}}); }

// The key joins the section at the front of the list, which is the one OnSection added last. A
// section must therefore have been announced before the first key, as front() needs a list that is
// not empty.
void IniFile::OnKey(std::string_view key, std::string_view value) {
  m_sections.front().keys.push_front(IniKey{std::string(key), std::string(value)});
}

// Returns the newest section of that name. The pointer leads into a std::list, so adding other
// sections leaves it valid; erasing this one ends it.
IniFile::IniSection* IniFile::FindSection(const char* name) {
  if (name == nullptr) return nullptr;
  for (IniSection& section : m_sections) {
    if (section.name == name) return &section;
  }
  return nullptr;
}

// Sections of the same name are not searched together. After a file with [a] x=1 followed by
// another [a] y=2, looking for x in "a" gives null, because the second [a] stands in front and
// holds only y.
IniFile::IniKey* IniFile::FindKey(const char* section, const char* key) {
  IniSection* found = FindSection(section);
  if (found == nullptr || key == nullptr) return nullptr;
  for (IniKey& entry : found->keys) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

const char* IniFile::ReadString(const char* section, const char* key, const char* defaultValue) {
  const IniKey* found = FindKey(section, key);
  return found != nullptr ? found->value.c_str() : defaultValue;
}

int32_t IniFile::ReadInt(const char* section, const char* key, int32_t defaultValue) {
  const IniKey* found = FindKey(section, key);
  // The default is used only when the key is missing. A value that is there is always converted:
  // "12abc" gives 12 and "abc" gives 0.
  return found != nullptr ? std::atoi(found->value.c_str()) : defaultValue;
}

bool IniFile::SetValue(const char* section, const char* key, const char* value) {
  // Set before anything is examined, so that the flush command below finds the INI changed and
  // Write attempts the file. A refused name or value leaves the flag set too.
  m_changed = true;
  if (section != nullptr && std::strcmp(section, kSystemSection) == 0) {
    // Only the file writing is wanted here, so the text Write returns is freed at once. Any other
    // key or value in this section is accepted with true and dropped.
    if (key != nullptr && value != nullptr && std::strcmp(key, "INI_FILE_FLUSH") == 0 && std::strcmp(value, "NOW") == 0)
      VD_FREE(Write());
    return true;
  }
  if (section == nullptr || key == nullptr) return false;
  // A null value is stored as the empty text. The copy also lets the caller pass a value that
  // points into this INI, such as a result of ReadString, since it is taken before the entry is
  // overwritten.
  const std::string text = value != nullptr ? value : "";
  // The name is written between brackets without any escape, so "a]b" would become "[a]b]" and the
  // header would seem to end after "a".
  if (std::strchr(section, ']') != nullptr) {
    g_RunnerLog->Output("INI: the section name \"%s\" holds \"]\" and cannot be written; nothing was changed\n",
                        section);
    return false;
  }
  if (!KeyFits(key)) {
    g_RunnerLog->Output("INI: the key name \"%s\" in [%s] cannot be written to an INI file; nothing was changed\n", key,
                        section);
    return false;
  }
  // Text() puts a value between quotes of the kind it does not contain, so a value with both kinds
  // leaves none to use. A line end would split the entry over two lines.
  if ((text.find('"') != std::string::npos && text.find('\'') != std::string::npos) ||
      text.find_first_of("\r\n") != std::string::npos) {
    g_RunnerLog->Output(
        "INI: the value of \"%s\" in [%s] holds both kinds of quote or a line end and cannot be written; the old "
        "value is kept\n",
        key, section);
    return false;
  }
  // All refusals lie above this point, so a refused call never leaves behind a new empty section
  // or key.
  IniKey* found = FindKey(section, key);
  if (found == nullptr) {
    IniSection* owner = FindSection(section);
    if (owner == nullptr) {
      m_sections.push_front(IniSection{section, {}});
      owner = &m_sections.front();
    }
    // Only a new key goes to the front; one that exists keeps its position and just gets the new
    // value.
    owner->keys.push_front(IniKey{key, std::string()});
    found = &owner->keys.front();
  }
  // This may move the stored characters, so a pointer ReadString gave out earlier for this key
  // must not be used after it.
  found->value = text;
  return true;
}

// Removes only the first match in the newest section of that name. If the section held x twice,
// the older x is found from then on, so a key can still exist after a successful delete.
bool IniFile::DeleteKey(const char* section, const char* key) {
  IniSection* owner = FindSection(section);
  if (owner == nullptr || key == nullptr) return false;
  for (auto it = owner->keys.begin(); it != owner->keys.end(); ++it) {
    if (it->key == key) {
      // The erased iterator is no longer valid, so the loop has to be left here and not stepped
      // on.
      owner->keys.erase(it);
      m_changed = true;
      return true;
    }
  }
  return false;
}

// As with keys, just the newest section of the name goes, with all its keys. An older one of the
// same name then takes its place in lookups.
bool IniFile::DeleteSection(const char* section) {
  if (section == nullptr) return false;
  for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
    if (it->name == section) {
      m_sections.erase(it);
      m_changed = true;
      return true;
    }
  }
  return false;
}

std::string IniFile::Text() const {
  std::string text;
  for (const IniSection& section : m_sections) {
    text += "[" + section.name + "]\r\n";
    for (const IniKey& entry : section.keys) {
      const std::string& value = entry.value;
      const bool hasDouble = value.find('"') != std::string::npos;
      // A value read from a file may hold both kinds of quote; it is written
      // as it stood when it reads back the same way.
      if (hasDouble && value.find('\'') != std::string::npos && FitsUnquoted(value)) {
        text += entry.key + "=" + value + "\r\n";
      } else {
        // The quote is chosen to differ from those inside: it's is written as "it's", while say
        // "hi" is written as 'say "hi"'.
        const char quote = hasDouble ? '\'' : '"';
        text += entry.key + "=" + quote + value + quote + "\r\n";
      }
    }
  }
  return text;
}

// Serves the log messages only; the writing itself passes m_fileName to LoadSave_WriteSaveFile.
std::string IniFile::SavePath() const {
  const std::string path = LoadSave_WritePath(m_fileName.c_str());
  return path.empty() ? m_fileName : path;
}

// The text is built and returned whether or not a file is written. The changed flag is cleared
// only after a successful write, so a write that failed is tried again by the next call.
char* IniFile::Write() {
  const std::string text = Text();
  if (m_changed && m_named) {
    if (!m_mayWrite) {
      g_RunnerLog->Output("INI file \"%s\" was not written: it could not be read whole when it was opened\n",
                          SavePath().c_str());
    } else if (LoadSave_WriteSaveFile(m_fileName.c_str(), text.data(), static_cast<int32_t>(text.size()))) {
      m_changed = false;
    } else {
      // Saved before anything else runs, because SavePath and the logging may change errno.
      const int error = errno;
      g_RunnerLog->Output("INI file \"%s\" could not be written: %s\n", SavePath().c_str(), std::strerror(error));
    }
  }
  return String_Duplicate(text.c_str());
}

// ---- the built-ins over the current INI

namespace {

// The one INI the built-ins work on, owned here: made by the two open functions and destroyed by
// CloseCurrent. Null while none is open.
IniFile* s_current = nullptr;

// The current INI written when it changed, then destroyed; the text form.
std::string CloseCurrent() {
  // With nothing open the result is the empty text, so the open functions and the shutdown can
  // call this without checking first.
  if (s_current == nullptr) return std::string();
  char* text = s_current->Write();
  std::string copy = text;
  VD_FREE(text);
  delete s_current;
  s_current = nullptr;
  return copy;
}

// The current INI for a read, or null after the report.
IniFile* ForReading() {
  if (s_current == nullptr) File_ReportError("Trying to read from undefined INI file");
  return s_current;
}

IniFile* ForChanging() {
  if (s_current == nullptr) File_ReportError("Trying to change undefined INI file");
  return s_current;
}

double ReadReal(const char* section, const char* key, double defaultValue) {
  IniFile* ini = ForReading();
  if (ini == nullptr) return defaultValue;
  const IniFile::IniKey* found = ini->FindKey(section, key);
  // As with atoi, a value that is there but does not start with a number gives 0 and not the
  // default.
  return found != nullptr ? std::atof(found->value.c_str()) : defaultValue;
}

void WriteReal(const char* section, const char* key, double value) {
  IniFile* ini = ForReading();
  if (ini == nullptr) return;
  char text[256];
  // Six decimals are kept: 0.1 is stored as 0.100000, and 0.0000001 is stored as 0.000000 and
  // reads back as 0.
  std::snprintf(text, sizeof text, "%f", value);
  ini->SetValue(section, key, text);
}

void F_IniOpenFromString(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* text = a.String(0);
  CloseCurrent();
  // The null name marks an INI that has no file, so closing it only yields its text.
  s_current = new IniFile(nullptr, false);
  s_current->LoadFromString(text != nullptr ? text : "");
}

void F_IniOpen(SValue*, CInstance*, CInstance*, int argc, SValue* args) { Ini_Open(BuiltinArgs(argc, args).String(0)); }

void F_IniClose(SValue* result, CInstance*, CInstance*, int, SValue*) {
  const std::string text = CloseCurrent();
  Result_SetString(result, text.c_str());
}

void F_IniReadString(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  IniFile* ini = ForReading();
  // With no INI open the result is left as it was, and the default in the third argument is not
  // used; ini_read_real does give its default in that case.
  if (ini == nullptr) return;
  if (const IniFile::IniKey* found = ini->FindKey(a.String(0), a.String(1))) {
    Result_SetString(result, found->value.c_str());
    return;
  }
  if (!a.Has(2)) return Result_SetString(result, "");
  // The default in its text form (numbers as integers when whole, else with
  // two decimals).
  TextBuilder text;
  TextBuilder_AppendValue(&text, a.At(2));
  Result_SetString(result, text.buffer);
  TextBuilder_Free(&text);
}

void F_IniReadReal(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, ReadReal(a.String(0), a.String(1), a.Real(2)));
}

void F_IniWriteString(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The outcome of SetValue is dropped, so a script learns of a refused name or value only from
  // the runner log.
  if (IniFile* ini = ForReading()) ini->SetValue(a.String(0), a.String(1), a.String(2));
}

void F_IniWriteReal(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  WriteReal(a.String(0), a.String(1), a.Real(2));
}

void F_IniKeyExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (IniFile* ini = ForReading()) Result_SetTruth(result, ini->FindKey(a.String(0), a.String(1)) != nullptr);
}

void F_IniSectionExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (IniFile* ini = ForReading()) Result_SetTruth(result, ini->FindSection(a.String(0)) != nullptr);
}

void F_IniKeyDelete(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (IniFile* ini = ForChanging()) ini->DeleteKey(a.String(0), a.String(1));
}

void F_IniSectionDelete(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (IniFile* ini = ForChanging()) ini->DeleteSection(a.String(0));
}

constexpr SBuiltinRow kIniFileRows[] = {
    {"ini_open_from_string", &F_IniOpenFromString, 1, 0},
    {"ini_open", &F_IniOpen, 1, 0},
    {"ini_close", &F_IniClose, 0, 0},
    {"ini_read_string", &F_IniReadString, 3, 0},
    {"ini_read_real", &F_IniReadReal, 3, 0},
    {"ini_write_string", &F_IniWriteString, 3, 0},
    {"ini_write_real", &F_IniWriteReal, 3, 0},
    {"ini_key_exists", &F_IniKeyExists, 2, 0},
    {"ini_section_exists", &F_IniSectionExists, 1, 0},
    {"ini_key_delete", &F_IniKeyDelete, 2, 0},
    {"ini_section_delete", &F_IniSectionDelete, 1, 0},
};

}  // namespace

void Ini_AddFunctions() { Function_AddRows(kIniFileRows); }

void Ini_Shutdown() { CloseCurrent(); }

void Ini_Open(const char* name) {
  // A null name leaves the INI that is open now untouched, since this comes before the close.
  if (name == nullptr) return;
  // Closing must come before the new file is read. When a script opens the same name twice, the
  // pending changes are written first and the Parse below then sees them.
  CloseCurrent();
  s_current = new IniFile(name, false);
  // A failed Parse still leaves an INI open, only empty, and a script can set values in it as
  // usual.
  s_current->Parse();
}

double Ini_ReadReal(const char* section, const char* key, double defaultValue) {
  return ReadReal(section, key, defaultValue);
}

void Ini_WriteReal(const char* section, const char* key, double value) { WriteReal(section, key, value); }
