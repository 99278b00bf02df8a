/*
 * Reads the script list into a table indexed by script number, gives each script something to run,
 * and runs scripts on request. The load comes first and stores only a code index or source text;
 * Script_PrepareAll then turns the index into a code-entry row or a code object, which
 * Script_Execute needs. Which of the two is used follows from the global mode flags, and these
 * must not change between load and execution. The table, its count and the two blocks behind it
 * are shared by all the look-ups and are replaced together.
 */
#include "data/script.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/builtin_registry.h"
#include "core/code.h"
#include "core/console.h"
#include "core/function_call.h"
#include "core/game_link.h"
#include "core/instance_link.h"
#include "core/memory_manager.h"
#include "core/stream.h"
#include "core/value.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "data/code_load.h"
#include "data/game_data.h"
#include "data/general_info.h"


namespace {

// Both arrays have s_count slots and are indexed by script number. A null script marks an empty
// slot, whose name is null as well, so a slot is tested before its name is used.
CScript** s_scripts = nullptr;
char** s_scriptNames = nullptr;
int32_t s_count = 0;
// The scripts of the table and their name copies, each in one block.
CScript* s_scriptBlock = nullptr;
char* s_nameBlock = nullptr;

bool CompiledMode() { return g_RunnerCompiledCode; }
// Compiled code takes precedence: when both kinds are present this is false, so at most one of the
// two modes holds. When neither holds, scripts carry source text.
bool BytecodeMode() { return !g_RunnerCompiledCode && g_GameCodeData.hasBytecode; }

// Null text gives an allocated empty string, so the result can be handed to VD_FREE in every case.
char* ScriptCopyText(const char* text) {
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  char* copy = static_cast<char*>(VD_MALLOC(length + 1));
  if (length > 0) std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

void SetUndefined(SValue* value) {
  value->v64 = 0;
  value->flags = 0;
  value->kind = VALUE_UNDEFINED;
}

const char* LastErrorText() {
  const char* text = Runner_LastErrorText();
  return text != nullptr ? text : "";
}

void ShowError(const char* text, bool abort) { Error_Show(text, abort); }

// Deletes every script and name copy and frees both arrays.
void ClearTable() {
  // The entries of s_scripts point into this block, so this one delete runs every script's
  // destructor. Deleting a single entry would free memory from the middle of the block; the same
  // goes for the names in s_nameBlock.
  delete[] s_scriptBlock;
  if (s_nameBlock != nullptr) VD_FREE(s_nameBlock);
  if (s_scripts != nullptr) VD_FREE(s_scripts);
  if (s_scriptNames != nullptr) VD_FREE(s_scriptNames);
  s_scriptBlock = nullptr;
  s_nameBlock = nullptr;
  s_scripts = nullptr;
  s_scriptNames = nullptr;
  s_count = 0;
}

// Restores the interpreter's current arguments when the call ends.
class ArgumentScope {
 public:
  // The destructor restores the globals on every way out of the scope. Nested script calls
  // therefore unwind in order, each putting back the arguments of its own caller.
  ArgumentScope() : m_count(g_VMArgumentCount), m_values(g_VMArguments) {}
  ~ArgumentScope() {
    g_VMArgumentCount = m_count;
    g_VMArguments = m_values;
  }
  ArgumentScope(const ArgumentScope&) = delete;
  ArgumentScope& operator=(const ArgumentScope&) = delete;

 private:
  int32_t m_count;
  uint8_t* m_values;
};

// The global object stands in as an instance, so code run outside any instance has a self and an
// other.
CInstance* GlobalSelf() { return reinterpret_cast<CInstance*>(g_GlobalObject); }

}  // namespace

// ---------------------------------------------------------------- CScript

CScript::~CScript() {
  if (m_textStream != nullptr) CStream::Delete(m_textStream);
  delete m_code;
  if (m_text != nullptr) VD_FREE(m_text);
}

bool CScript::Load(const char* name, int32_t codeIndex, const char* text) {
  if (m_textStream != nullptr) CStream::Delete(m_textStream);
  m_textStream = nullptr;
  delete m_code;
  m_code = nullptr;
  m_codeEntry = nullptr;
  if (m_text != nullptr) VD_FREE(m_text);
  m_text = nullptr;
  m_codeIndex = -1;
  m_state = 0;
  // The pointer is kept without a copy, so the name text must outlive the script.
  m_name = name;
  // Just one of the two is kept. In source-text mode the index stays -1, and GetText relies on
  // that to tell the modes apart.
  if (!CompiledMode() && !BytecodeMode()) {
    if (text != nullptr) m_text = ScriptCopyText(text);
  } else {
    m_codeIndex = codeIndex;
  }
  return true;
}

bool CScript::PrepareCode() {
  if (CompiledMode()) {
    if (g_GameLink == nullptr || g_GameLink->codeEntries == nullptr || m_codeIndex < 0 ||
        m_codeIndex >= g_GameLink->codeCount)
      return false;
    // The row belongs to the game link. The script only points at it and does not free it.
    m_codeEntry = &g_GameLink->codeEntries[m_codeIndex];
    return true;
  }
  if (BytecodeMode()) {
    if (m_codeIndex < 0 || m_codeIndex >= g_GameCodeData.codeCount) return false;
    // Preparing a script again replaces its code object, so pointers taken earlier from GetCode
    // become invalid.
    delete m_code;
    m_code = new CCode(m_codeIndex, 0);
    return true;
  }
  return false;
}

const char* CScript::GetText() {
  if (m_codeIndex >= 0) return "";
  if (m_text != nullptr) return m_text;
  if (m_textStream == nullptr || m_textStream->GetSize() == 0) return "";
  // The work is done on a copy, and the result is stored in m_text, so later calls return the
  // stored text without descrambling again. The pointer returned stays valid until the next Load
  // or the script's destruction.
  CStream copy;
  copy.CopyFrom(m_textStream, 0, false);
  copy.Descramble(SCRIPT_TEXT_KEY, 0, 0);
  copy.SetPosition(0);
  char* text = nullptr;
  copy.ReadString(&text);
  m_text = text != nullptr ? text : ScriptCopyText("");
  return m_text;
}

// ---------------------------------------------------------------- the table

bool Script_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t*) {
  ClearTable();
  ChunkData d(body, size);
  const uint32_t count = d.U32(0);
  d.Need(4, uint64_t{count} * 4, "script list");
  if (!d.Report()) return false;
  if (count == 0) return true;
  s_scripts = static_cast<CScript**>(VD_CALLOC(sizeof(CScript*) * count));
  s_scriptNames = static_cast<char**>(VD_CALLOC(sizeof(char*) * count));
  uint32_t listed = 0;  // entries with a record
  // Only filled slots need an object: offsets {A, 0, B} give three slots but a block of two
  // scripts, used in order through made.
  for (uint32_t i = 0; i < count; ++i) listed += d.U32(4 + 4 * uint64_t{i}) != 0 ? 1 : 0;
  s_scriptBlock = new CScript[listed > 0 ? listed : 1];
  uint32_t made = 0;
  s_count = static_cast<int32_t>(count);
  const bool sourceText = !CompiledMode() && !BytecodeMode();
  // The names are copied into one block after the entries are read: until
  // then the table points at the image's texts.
  size_t nameBytes = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* at = d.Offset(4 + 4 * uint64_t{i}, 8, "script entry");
    if (!d.ok()) break;
    if (at == nullptr) continue;
    // A reader limited to the entry's own two words. Its faults are passed on to d below, with the
    // script number added.
    ChunkData entry(at, 8);
    const char* name = entry.String(0, "script name");
    const char* text = nullptr;
    uint32_t codeIndex = 0;
    if (sourceText) {
      text = entry.String(4, "script text");
    } else {
      codeIndex = entry.U32(4);
      // The range test comes before the cast, as a larger value would turn negative as an int32_t.
      if (codeIndex > INT32_MAX) entry.Fail("code index %u is negative", codeIndex);
      else if (!Code_IndexLinked(static_cast<int32_t>(codeIndex)))
        entry.Fail("code index %u is not a row of the code table (%d rows)", codeIndex, g_GameLink->codeCount);
    }
    if (!entry.ok()) {
      d.Fail("script %u: %s", i, entry.error());
      break;
    }
    CScript* script = &s_scriptBlock[made++];
    script->Load(name, static_cast<int32_t>(codeIndex), text);
    s_scripts[i] = script;
    // The cast only lets the image text share the slot's type. Nothing is written through this
    // pointer, and the loop below replaces it with the copy.
    s_scriptNames[i] = const_cast<char*>(name != nullptr ? name : "");
    // Counts the terminators too: "a" and "move" need 2 + 5 = 7 bytes.
    nameBytes += std::strlen(s_scriptNames[i]) + 1;
  }
  // This also runs after a break above, so the names gathered up to the fault are moved out of the
  // image as well.
  s_nameBlock = static_cast<char*>(VD_MALLOC(nameBytes > 0 ? nameBytes : 1));
  char* copy = s_nameBlock;
  for (uint32_t i = 0; i < count; ++i) {
    if (s_scriptNames[i] == nullptr) continue;
    const size_t length = std::strlen(s_scriptNames[i]) + 1;
    std::memcpy(copy, s_scriptNames[i], length);
    s_scriptNames[i] = copy;
    copy += length;
  }
  return d.Report();
}

void Script_FreeAll() { ClearTable(); }
void Script_Shutdown() { ClearTable(); }
void Script_ShutdownAll() { Script_Shutdown(); }

int32_t Script_Count() { return s_count; }

bool Script_Exists(int32_t index) { return index >= 0 && index < s_count && s_scripts[index] != nullptr; }

const char* Script_GetName(int32_t index) { return Script_Exists(index) ? s_scriptNames[index] : "<undefined>"; }

int32_t Script_FindIndex(const char* name) {
  if (name == nullptr) return -1;
  // The search runs from the end, so of two scripts with the same name the one with the higher
  // index is found.
  for (int32_t i = s_count - 1; i >= 0; --i) {
    if (s_scripts[i] != nullptr && std::strcmp(s_scriptNames[i], name) == 0) return i;
  }
  return -1;
}

CScript* Script_GetByIndex(int32_t index) { return index >= 0 && index < s_count ? s_scripts[index] : nullptr; }

CScript* Script_FindBodyOwner(const char* name) {
  CScript* named = Script_GetByIndex(Script_FindIndex(name));
  if (named == nullptr || named->m_code == nullptr) return nullptr;
  const VMBuffer* buffer = named->m_code->m_buffer;
  // A null start is compared like any other value, so a named script without a buffer matches a
  // script that also has none.
  const uint8_t* start = buffer != nullptr ? buffer->m_code : nullptr;
  for (int32_t i = s_count - 1; i >= 0; --i) {
    CScript* script = s_scripts[i];
    if (script == nullptr) continue;
    if (script->m_code == nullptr) return nullptr;
    const VMBuffer* other = script->m_code->m_buffer;
    if (script->m_code->m_codeOffset == 0 && (other != nullptr ? other->m_code : nullptr) == start) return script;
  }
  return nullptr;
}

bool Script_PrepareAll() {
  for (int32_t i = 0; i < s_count; ++i) {
    CScript* script = s_scripts[i];
    // Empty slots and prepared scripts move on; the rest of the body handles the first failure
    // only.
    if (script == nullptr || script->PrepareCode()) continue;
    char text[1024];
    std::snprintf(text, sizeof text, "COMPILATION ERROR in Script: %s\n%s", s_scriptNames[i], LastErrorText());
    ShowError(text, true);
    return false;
  }

  // The global initialisation code, run once.
  for (int32_t i = 0; i < g_GameData.globalCodeCount && g_GameData.globalCodeList != nullptr; ++i) {
    uint32_t codeIndex;
    // The list is raw bytes of 4 per index, so the value is copied out rather than read through a
    // cast pointer, which could be misaligned.
    std::memcpy(&codeIndex, g_GameData.globalCodeList + 4 * static_cast<size_t>(i), 4);
    auto* code = new CCode(static_cast<int32_t>(codeIndex), 0);
    SValue result;
    // The value must be initialised before the run, because Value_Free reads it even when the code
    // stores no result.
    SetUndefined(&result);
    Code_ExecuteChecked(GlobalSelf(), GlobalSelf(), code, &result, false);
    Value_Free(&result);
    delete code;
  }

  if (g_GeneralInfo.collector) {
    Debug_HoldScriptStart();
    for (int32_t i = 0; i < s_count; ++i) {
      CScript* script = s_scripts[i];
      // Compiled scripts have no code object here. A non-zero offset means the script shares
      // another script's body, which would otherwise run more than once.
      if (script == nullptr || script->m_code == nullptr || script->m_code->m_codeOffset != 0) continue;
      SValue result;
      SetUndefined(&result);
      Script_Execute(i, GlobalSelf(), GlobalSelf(), 0, &result, nullptr);
      Value_Free(&result);
    }
  }
  return true;
}

void Script_Execute(int32_t index, CInstance* self, CInstance* other, int32_t argc, SValue* result,
                    SArrayRow* args) {
  // Declared first so that it holds the caller's arguments before the globals are overwritten, and
  // restores them after the row has been released.
  ArgumentScope saved;
  if (!Script_Exists(index)) return;
  CScript* script = s_scripts[index];
  CCode* code = script->m_code;
  if (code != nullptr &&
      (code->m_native != nullptr || (code->m_buffer != nullptr && code->m_buffer->m_size == 0)))
    return;  // nothing to run
  if (code == nullptr && (script->m_codeEntry == nullptr || script->m_codeEntry->function == nullptr)) return;

  // The callee sees no more arguments than the row holds.
  const int32_t available = args != nullptr && args->values != nullptr ? args->length : 0;
  // With a row of 3 values, argc 5 gives 3, argc 2 gives 2 and argc -1 gives 0. Without a row the
  // count is 0 whatever argc says.
  const int32_t count = argc < 0 ? 0 : (argc < available ? argc : available);
  SValue* values = available > 0 ? args->values : nullptr;
  // Built-ins the script calls read these as its arguments.
  g_VMArgumentCount = count;
  g_VMArguments = reinterpret_cast<uint8_t*>(values);

  if (code == nullptr) {
    // Calls with up to 16 arguments need no heap allocation. The vector lives until after the
    // call, as pointers may refer to its storage.
    SValue* stackPointers[16];
    std::vector<SValue*> heapPointers;
    SValue** pointers = stackPointers;
    if (count > 16) {
      heapPointers.resize(static_cast<size_t>(count));
      pointers = heapPointers.data();
    }
    // The callee receives the addresses of the row's own values, not copies, so what it writes to
    // an argument lands in the row and is released below.
    for (int32_t i = 0; i < count; ++i) pointers[i] = &values[i];
    CodeEntry_AsScript(script->m_codeEntry)(self, other, result, count, pointers);
  } else if (!Code_ExecuteScriptBody(self, other, code, result, self != nullptr, count, values)) {
    char text[1024];
    // The new text is built in a local buffer first, since setting it releases the old text that
    // LastErrorText points to. Longer texts are cut to fit the buffer.
    std::snprintf(text, sizeof text, "In script %s:\n%s", s_scriptNames[index], LastErrorText());
    Runner_SetLastErrorText(text);
  }

  // Runs over the whole row rather than count: with argc 2 and a row of 3, the third value is
  // released too. Marking each one undefined leaves no released content behind for the row's
  // owner.
  for (int32_t i = 0; i < available; ++i) {
    Value_Free(&values[i]);
    SetUndefined(&values[i]);
  }
}

// The interpreter's look-up of a called script: its code object (null for
// compiled code) and its name.
bool Script_GetByIndex(int32_t index, CCode** code, const char** name) {
  // On false both outputs are left untouched, so the caller must test the result before using
  // them.
  CScript* script = Script_GetByIndex(index);
  if (script == nullptr) return false;
  *code = script->GetCode();
  *name = script->m_name;
  return true;
}

void Script_RegisterModule() {
  GameData_RegisterChunk(ChunkTag("SCPT"), {&Script_LoadChunk, &Script_FreeAll, &Script_Shutdown});
}
