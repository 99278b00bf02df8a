// INI files: sections of key and value lines, read whole into an IniFile
// (the text format of core/ini_text.h), changed in memory and written back
// whole, and the INI built-ins over one current IniFile.
//
// Sections and keys are kept newest first: one read later from the file,
// or added later, stands in front of earlier ones of the same name, and is
// the one found. Names compare byte for byte. The text form lists them in
// that order, so reading a file and writing it back reverses the order of
// its sections and of the keys in each; every line ends with CR LF and
// every value is quoted (in single quotes when it holds a double quote).
//
// A file is read from the save area when it is there, else from the game's
// folder, and written into the save area. A file that exists but cannot be
// read whole (larger than kIniFileMaxBytes, unreadable, or broken by a "["
// without "]") is never written over, so nothing in it is lost; each case is
// said on the runner log.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>

#include "core/ini_text.h"

constexpr int32_t kIniFileMaxBytes = 16 << 20;

class IniFile final : private IniTextReader {
 public:
  struct IniKey {
    std::string key;
    std::string value;
  };
  struct IniSection {
    std::string name;
    std::list<IniKey> keys;  // newest first
  };

  // An INI of the file name (the name as the script gave it; null: an INI
  // made from a string, never written to a file). With readFirst the file is
  // read and parsed at once.
  IniFile(const char* fileName, bool readFirst);
  ~IniFile() override = default;
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // Parses a copy of the text (an INI made empty first, without a file name).
  void LoadFromString(const char* text);
  // Reads the file (when no text was given) and parses it; false when there
  // was nothing to read (the INI stays empty, a missing file keeping its
  // name so that writing creates it).
  bool Parse();

  IniSection* FindSection(const char* name);
  // The key in the first section of that name only.
  IniKey* FindKey(const char* section, const char* key);
  // The value text (owned by the INI) or the default.
  const char* ReadString(const char* section, const char* key, const char* defaultValue);
  // The value converted as atoi converts it, or the default.
  int32_t ReadInt(const char* section, const char* key, int32_t defaultValue);

  // Sets the key's value (the section and key made in front when missing).
  // The section "SYSTEM_COMMAND" stores nothing: its key "INI_FILE_FLUSH"
  // with the value "NOW" writes the file at once. False for a null section
  // or key, and (logged, nothing changed) for names or values an INI file
  // cannot hold: a section name with "]"; a key with "=", or starting with
  // a blank, "#", ";" or "[", or ending with a blank, "#" or ";"; a value
  // holding both kinds of quote, a CR or an LF.
  bool SetValue(const char* section, const char* key, const char* value);
  bool DeleteKey(const char* section, const char* key);
  bool DeleteSection(const char* section);

  // The text form (a new engine-allocator text the caller frees). Writes the
  // file first when something changed and the INI has a file name that may
  // be written.
  char* Write();

  const std::string* FileName() const { return m_named ? &m_fileName : nullptr; }
  bool Changed() const { return m_changed; }
  const std::list<IniSection>& Sections() const { return m_sections; }

 private:
  // Where the file is written: the full path in the save area (the name as
  // given when the name is refused).
  std::string SavePath() const;
  void OnSection(std::string_view name) override;
  void OnKey(std::string_view key, std::string_view value) override;
  std::string Text() const;

  std::string m_fileName;
  bool m_named = false;
  std::string m_data;  // the text being parsed
  bool m_haveData = false;
  std::list<IniSection> m_sections;  // newest first
  bool m_changed = false;
  // False when the file exists but was not read whole: it is not written.
  bool m_mayWrite = true;
};

// The INI built-ins: the registrar adds the eleven rows from ini_open_from_string
// to ini_section_delete.
void Ini_AddFunctions();
// The current INI at game end: written when it changed, then destroyed.
void Ini_Shutdown();
// The direct-call forms of the compiled game code: they behave as ini_open,
// ini_read_real and ini_write_real.
void Ini_Open(const char* name);
double Ini_ReadReal(const char* section, const char* key, double defaultValue);
void Ini_WriteReal(const char* section, const char* key, double value);
