/*
 * Turns assembler text into runnable code objects for tests, runs them, and gives the tests a
 * small world of instances to run against. Body assembles the text, registers its strings and
 * builds a CCode that the harness owns; Run executes it. The assembler gathers instance and global
 * slot numbers as bodies are assembled, so slot lookups and RegisterNames know only names from
 * earlier Body calls. VMHarness and VMScene both work through runtime globals, which their
 * destructors put back or clear.
 */
#include "vm_harness.h"

#include <cstdio>
#include <cstring>

#include "core/instance_lists.h"

#include "core/builtin_registry.h"
#include "core/memory_manager.h"
#include "core/variables.h"
#include "core/vm/vm_listing.h"

namespace {

VMHarness* s_active = nullptr;
// Set only while Body is assembling, so the resolver's function lookup can reach that harness's
// scripts without capturing it.
const VMHarness* s_resolving = nullptr;

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t word = 0;
  std::memcpy(&word, bytes.data() + at, 4);
  return word;
}

vmasm::Resolver MakeResolver() {
  vmasm::Resolver resolver;
  resolver.builtin_variable = [](std::string_view name) -> std::optional<int32_t> {
    // The view need not end in a null character, so it is copied into a string before c_str() is
    // taken.
    const int32_t id = Variable_BuiltIn_Find(std::string(name).c_str());
    if (id < 0) return std::nullopt;
    return id;
  };
  resolver.function = [](std::string_view name) -> std::optional<int32_t> {
    // Scripts are tried first, so a script hides a built-in function of the same name. Script
    // index 3 resolves to FUNCTION_SCRIPT_BASE + 3.
    if (s_resolving != nullptr) {
      const int32_t script = s_resolving->ScriptIndex(name);
      if (script >= 0) return FUNCTION_SCRIPT_BASE + script;
    }
    int32_t id = -1;
    if (Function_ResolveName(std::string(name).c_str(), &id)) return id;
    return std::nullopt;
  };
  return resolver;
}

}  // namespace

// The initializers save both globals before the constructor body overwrites them, so the
// destructor can restore them.
VMHarness::VMHarness(int32_t localsCount)
    : m_assembler(m_writer, MakeResolver()),
      m_savedLocals(g_VMLocalsCount),
      m_savedCompiled(g_RunnerCompiledCode) {
  s_active = this;
  g_RunnerCompiledCode = false;
  g_VMLocalsCount = localsCount;
}

VMHarness::~VMHarness() {
  m_sharedScripts.reset();
  m_codes.clear();
  g_VMLocalsCount = m_savedLocals;
  g_RunnerCompiledCode = m_savedCompiled;
  s_active = nullptr;
}

CCode* VMHarness::Body(std::string_view text, std::string_view requested) {
  // A name already taken gets a number.
  std::string name(requested);
  // Asking for "main" twice gives "main" and then "main_2". The count goes up even if assembly
  // then fails.
  const int uses = ++m_nameUses[name];
  if (uses > 1) name += "_" + std::to_string(uses);
  s_resolving = this;
  const vmasm::AssembleResult assembled = m_assembler.Assemble(text, name);
  s_resolving = nullptr;
  EXPECT_TRUE(assembled.ok()) << assembled.ErrorText();
  if (!assembled.ok()) return nullptr;
  const vmasm::Body& body = m_assembler.bodies()[static_cast<size_t>(assembled.code_index)];
  // The word 4 bytes past each use's offset is the string's index, and the text is stored under
  // that same index.
  for (const vmasm::StringUse& use : body.strings)
    m_strings.Set(static_cast<int32_t>(WordAt(body.bytecode, use.offset + 4)), use.text);

  // The code object the loader would make, over a copy of the bytes that
  // the buffer owns.
  auto code = std::make_unique<CCode>(-1, 0);
  // The 4 extra bytes keep the allocation non-zero for an empty body; the length given to VMBuffer
  // leaves them out.
  auto* bytes = static_cast<uint8_t*>(VD_MALLOC(body.bytecode.size() + 4));
  if (!body.bytecode.empty()) std::memcpy(bytes, body.bytecode.data(), body.bytecode.size());
  code->m_buffer = new VMBuffer(bytes, static_cast<int32_t>(body.bytecode.size()), body.locals, body.arguments);
  m_names.emplace_back(name);
  code->m_name = m_names.back().c_str();
  code->m_localsCount = body.locals;
  // One word packs two values: the low 13 bits are the argument count and the rest are call flags.
  // For example, 0x4002 gives 2 arguments and flags of 2.
  code->m_argumentCount = body.arguments & 0x1FFFu;
  code->m_callFlags = static_cast<uint32_t>(body.arguments) >> 13;
  // Taken before the push_back below, so the size equals the position this code will occupy.
  code->m_codeIndex = static_cast<int32_t>(m_codes.size());
  if (withDebug) {
    m_names.emplace_back(text);
    code->m_source = m_names.back().c_str();
    const size_t bytesNeeded = body.lines.size() * sizeof(SDebugLineEntry);
    auto* records = static_cast<SDebugLineEntry*>(VD_MALLOC(bytesNeeded + 8));
    for (size_t i = 0; i < body.lines.size(); ++i) records[i] = {body.lines[i].offset, body.lines[i].position};
    code->m_debug = new VMBuffer(reinterpret_cast<uint8_t*>(records), static_cast<int32_t>(bytesNeeded), 0, 0);
  }
  m_codes.push_back(std::move(code));
  return m_codes.back().get();
}

int32_t VMHarness::ScriptIndex(std::string_view name) const {
  for (size_t i = 0; i < m_scripts.size(); ++i)
    if (m_scripts[i].first == name) return static_cast<int32_t>(i);
  return -1;
}

void VMHarness::Run(CCode* code, SValue* result, CInstance* self, CInstance* other) {
  // A null code, as Body returns after a failed assembly, records a fatal failure and leaves Run
  // before anything executes.
  ASSERT_NE(code, nullptr);
  EXPECT_TRUE(Code_Execute(self, other, code, result, true));
}

int32_t VMHarness::InstanceSlot(const std::string& name) const {
  auto found = m_assembler.instance_slots().find(name);
  return found != m_assembler.instance_slots().end() ? found->second : -1;
}

int32_t VMHarness::GlobalSlot(const std::string& name) const {
  auto found = m_assembler.global_slots().find(name);
  return found != m_assembler.global_slots().end() ? found->second : -1;
}

void VMHarness::RegisterNames() {
  for (const auto& [name, slot] : m_assembler.instance_slots()) Variable_ResolveName(name.c_str(), SCOPE_SELF, slot);
  for (const auto& [name, slot] : m_assembler.global_slots()) Variable_ResolveName(name.c_str(), SCOPE_GLOBAL, slot);
}

// The prefix keeps kinds apart in comparisons: a real 1 is "n:1", an int32 is "i:1" and an int64
// is "l:1". Seventeen digits tell any two different doubles apart, so 0.1 prints as
// "n:0.10000000000000001". Booleans are read from the real field.
std::string VMDescribe(const SValue& value) {
  char text[64];
  switch (value.kind) {
    case VALUE_REAL:
      std::snprintf(text, sizeof text, "n:%.17g", value.real);
      return text;
    case VALUE_STRING:
      return std::string("s:") + (value.str != nullptr && value.str->text != nullptr ? value.str->text : "<null>");
    case VALUE_INT32:
      return "i:" + std::to_string(value.v32);
    case VALUE_INT64:
      return "l:" + std::to_string(value.v64);
    case VALUE_BOOL:
      std::snprintf(text, sizeof text, "b:%g", value.real);
      return text;
    case VALUE_UNDEFINED:
      return "undefined";
    case VALUE_UNSET:
      return "unset";
    case VALUE_ARRAY:
      return "array";
    case VALUE_OBJECT:
      return "object";
    case VALUE_PTR:
      return "ptr";
    default:
      return "kind:" + std::to_string(value.kind);
  }
}

VMScene::VMScene() { g_GlobalObject = VXObjectBase::Alloc(8, VALUE_UNSET, false); }

VMScene::~VMScene() {
  // The hash holds raw pointers and removal needs each instance's id, so this must come before the
  // instances are destroyed.
  for (auto& instance : m_instances) g_InstanceHash.Remove(instance->id);
  m_instances.clear();
  if (g_GlobalObject != nullptr) g_GlobalObject->Release();
  g_GlobalObject = nullptr;
  VXObjectBase::FlushPool();
}

// The scene keeps ownership; the returned pointer is good only until the scene is destroyed. Each
// call takes the next id.
CInstance* VMScene::Make(int32_t objectIndex) {
  m_instances.push_back(std::make_unique<CInstance>(0.0f, 0.0f, m_nextId++, objectIndex, true));
  CInstance* instance = m_instances.back().get();
  g_InstanceHash.Insert(instance->id, instance);
  InstanceList_InsertByDepth(&world.activeList, instance);
  return instance;
}

std::string VMScene::Slot(VXObjectBase* object, int32_t slot) {
  // A null object selects the global object, here and in SetSlot.
  if (object == nullptr) object = g_GlobalObject;
  return VMDescribe(*object->GetSlot(slot));
}

void VMScene::SetSlot(VXObjectBase* object, int32_t slot, const SValue& value) {
  if (object == nullptr) object = g_GlobalObject;
  Value_AssignIndexed(object->GetSlot(slot), &value, ARRAY_INDEX_WHOLE);
}
