/*
 * Exercises code objects in three settings: native functions taken from a link table, bytecode
 * parsed from a hand-assembled game image, and variables looked up through linked scope objects.
 * Code_Execute and its variants run native bodies, constants and bytecode, while the handler and
 * word-map tests call VMBuffer::Prepare directly. The fixtures point process-wide globals at small
 * data of their own and put them back in their destructors, since later tests read the same
 * globals.
 */
#include "core/code.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/error_report.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/variables.h"
#include "core/vm/vm_internal.h"
#include "support/fake_error_report.h"
#include "support/fake_game_world.h"
#include "support/fake_jsobjects.h"
#include "support/fake_net.h"
#include "support/value_builders.h"
#include "support/variable_tables.h"

namespace {

// The count is what shows that nothing ran, since the pointers alone would look the same after a
// skipped call.
struct Calls {
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  int count = 0;
} s_calls;

void Body(CInstance* self, CInstance* other) {
  s_calls.self = self;
  s_calls.other = other;
  ++s_calls.count;
}

// A code-entry table of three rows; row 2 has no function.
class CompiledCode : public ::testing::Test {
 protected:
  CompiledCode() {
    link.codeCount = 3;
    link.codeEntries = rows;
    g_GameLink = &link;
    s_calls = Calls{};
  }
  ~CompiledCode() override {
    Code_FreeTable();
    g_GameLink = nullptr;
    g_RunnerOldExec = false;
  }
  SCodeEntry rows[3] = {{"vdl_Script_a", &Body}, {"vdl_Object_o_Step_0", &Body}, {"vdl_RoomCC_r_2_Create", nullptr}};
  SGameLink link{};
  FakeErrorReport errors;
};

TEST_F(CompiledCode, ObjectsTakeTheirRowAndJoinTheList) {
  const int32_t before = g_CodeListCount;
  CCode* const headBefore = g_CodeList;
  CCode* code = new CCode(1, 0);
  EXPECT_EQ(code->m_kind, CODE_KIND_BODY);
  EXPECT_EQ(code->m_word, 1);
  EXPECT_EQ(code->m_native, &rows[1]);
  EXPECT_STREQ(code->m_name, "vdl_Object_o_Step_0");
  EXPECT_STREQ(code->m_source, "");
  EXPECT_EQ(code->m_buffer, nullptr);
  EXPECT_EQ(code->m_value.kind, VALUE_REAL);
  EXPECT_EQ(g_CodeList, code);
  EXPECT_EQ(g_CodeListCount, before + 1);
  // The second constructor argument picks the kind, 0 for CODE_KIND_BODY and 1 for
  // CODE_KIND_BODY_2. New objects join at the head, so this one's m_next is the object made before
  // it.
  CCode second(0, 1);
  EXPECT_EQ(second.m_kind, CODE_KIND_BODY_2);
  EXPECT_EQ(second.m_next, code);
  CCode outside(7, 0);
  EXPECT_EQ(outside.m_native, nullptr) << "a code index past the table has no row";
  // Index -1 keeps an object off the list: four are alive here, but only code, second and outside
  // are counted.
  CCode unlisted(-1, 0);
  EXPECT_EQ(g_CodeListCount, before + 3);
  delete code;
  EXPECT_EQ(second.m_next, headBefore) << "the destructor unlinks from the middle of the list";
  if (headBefore != nullptr) EXPECT_EQ(headBefore->m_prev, &second);
  EXPECT_EQ(g_CodeListCount, before + 2);
  {
    CCode detached(2, 0);
    // The destructor leaves the list alone for a detached object, so the three steps below do the
    // unlinking: move the head to outside, clear its back link, take one off the count. A second
    // unlink would leave the count at before + 1.
    detached.m_detached = 1;
    g_CodeList = detached.m_next;  // whoever detaches it unlinks it
    g_CodeList->m_prev = nullptr;
    --g_CodeListCount;
  }
  EXPECT_EQ(g_CodeListCount, before + 2);
  // Freed oldest first, as the tables free them: each leaves from the tail
  // end of what it joined, the rest stay linked both ways.
  CCode* made[3] = {new CCode(0, 0), new CCode(1, 0), new CCode(2, 0)};
  for (CCode* c : made) delete c;
  EXPECT_EQ(g_CodeList, &outside);
  EXPECT_EQ(outside.m_prev, nullptr);
  EXPECT_EQ(outside.m_next, &second);
  EXPECT_EQ(second.m_prev, &outside);
  EXPECT_EQ(g_CodeListCount, before + 2);
}

TEST_F(CompiledCode, TableGrowsFromTheCodeCountByHalves) {
  // The result is the table position, handed out in call order, not the code index: index -1 still
  // uses up position 1, and index 1 lands at position 3.
  EXPECT_EQ(Code_AddEntry(0, 0), 0);
  EXPECT_EQ(Code_AddEntry(-1, 0), 1);
  EXPECT_EQ(Code_AddEntry(2, 0), 2);
  EXPECT_EQ(Code_AddEntry(1, 0), 3) << "past the code count: (3 * 3 + 1) / 2 = 5 positions";
  ASSERT_NE(Code_GetByIndex(0), nullptr);
  EXPECT_EQ(Code_GetByIndex(0)->m_native, &rows[0]);
  EXPECT_EQ(Code_GetByIndex(1), nullptr) << "code index -1 stores no object";
  EXPECT_EQ(Code_GetByIndex(3)->m_native, &rows[1]);
  EXPECT_EQ(Code_GetByIndex(4), nullptr);
  EXPECT_EQ(Code_GetByIndex(-1), nullptr);
  Code_FreeTable();
  g_GameLink = nullptr;
  EXPECT_EQ(Code_AddEntry(0, 0), 0) << "no code at all: no table";
  EXPECT_EQ(Code_GetByIndex(0), nullptr);
}

TEST_F(CompiledCode, ExecuteRunsTheNativeFunction) {
  CCode code(1, 0);
  auto* self = reinterpret_cast<CInstance*>(0x100);
  auto* other = reinterpret_cast<CInstance*>(0x200);
  TestValue result("kept");
  // Raised beforehand so that the clearing can be seen. The old-exec case below raises it again
  // and expects it to stay, because that path returns without touching the flag.
  g_ErrorRaised = true;
  EXPECT_TRUE(Code_Execute(self, other, &code, result.get(), true));
  EXPECT_FALSE(g_ErrorRaised) << "cleared before the body runs";
  EXPECT_EQ(s_calls.count, 1);
  EXPECT_EQ(s_calls.self, self);
  EXPECT_EQ(s_calls.other, other);
  EXPECT_STREQ(Value_GetText(result.get()), "kept") << "a body leaves the result alone";

  g_RunnerOldExec = true;
  g_ErrorRaised = true;
  EXPECT_TRUE(Code_ExecuteChecked(self, other, &code, result.get(), true));
  EXPECT_EQ(s_calls.count, 1) << "-oldexec runs nothing";
  EXPECT_TRUE(g_ErrorRaised);
  g_RunnerOldExec = false;

  // Three cases with nothing to run still answer true: a row without a function, CODE_KIND_NONE
  // although m_native still points at rows[1], and a null code object.
  CCode empty(2, 0);
  EXPECT_TRUE(Code_ExecuteScriptBody(self, other, &empty, result.get(), false));
  code.m_kind = CODE_KIND_NONE;
  EXPECT_TRUE(Code_Execute(self, other, &code, result.get(), true));
  EXPECT_EQ(s_calls.count, 1);
  EXPECT_TRUE(Code_Execute(self, other, nullptr, result.get(), true));
}

TEST_F(CompiledCode, ConstantGivesEveryCallerItsOwnReference) {
  CCode code(-1, 0);
  code.m_kind = CODE_KIND_CONSTANT;
  Value_SetString(&code.m_value, "constant");
  TestValue first("old");
  TestValue second;
  Code_Execute(nullptr, nullptr, &code, first.get(), false);
  Code_Execute(nullptr, nullptr, &code, second.get(), false);
  EXPECT_EQ(first.value.str, code.m_value.str);
  EXPECT_EQ(second.value.str, code.m_value.str);
  // One reference belongs to the constant and one to each result, 1 + 2 = 3. The equal str
  // pointers above show that the text is shared and not duplicated.
  EXPECT_EQ(code.m_value.str->refCount, 3);
}

// ------------------------------------------------------------- bytecode

struct Bytes {
  std::vector<uint8_t> data;
  uint32_t Here() const { return static_cast<uint32_t>(data.size()); }
  void U32(uint32_t word) {
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
  void U16(uint16_t half) {
    data.push_back(static_cast<uint8_t>(half));
    data.push_back(static_cast<uint8_t>(half >> 8));
  }
  uint32_t Text(const char* text) {
    const uint32_t at = Here();
    data.insert(data.end(), text, text + std::strlen(text) + 1);
    return at;
  }
  // Overwrites bytes that are already there, so at + 3 must be below the current size. It serves
  // fields whose value depends on data placed later.
  void PatchU32(uint32_t at, uint32_t word) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(word >> (8 * i));
  }
};

class Bytecode : public ::testing::Test {
 protected:
  Bytecode() { g_RunnerCompiledCode = false; }
  ~Bytecode() override {
    g_RunnerCompiledCode = true;
    // The record holds raw pointers into vectors local to the test body, which are gone by the
    // time this destructor runs.
    g_GameCodeData = SGameCodeData{};
  }
  FakeErrorReport errors;
};

TEST_F(Bytecode, EntriesOfBothFormatsAndTheDebugInformation) {
  Bytes image;
  // Eight bytes with the terminator, so the name starts at 8, the first entry at 30, the
  // old-format one at 50 and the code at 62.
  image.Text("FORM...");
  const uint32_t name = image.Text("vdl_Object_o_Create_0");
  const uint32_t entry = image.Here();
  image.U32(name);
  image.U32(8);                              // code length
  image.U16(3);                              // locals
  // 5 << 13 is 40960 and the 2 makes 40962: the top three bits become m_callFlags, the low 13
  // m_argumentCount, and m_argumentWord keeps the whole.
  image.U16(static_cast<uint16_t>(5u << 13 | 2));  // call flags 5, two arguments
  image.U32(0);                              // distance to the code, patched below
  image.U32(4);                              // code offset
  const uint32_t oldEntry = image.Here();
  image.U32(name);
  image.U32(4);
  image.U32(0xB6000000u);                    // old format: the code follows
  const uint32_t code = image.Here();
  image.U32(0x84020001u);
  image.U32(0x9D000000u);
  // The distance counts from the field itself, not from the start of the entry or image: 62 - 42 =
  // 20.
  image.PatchU32(entry + 12, code - (entry + 12));
  Bytes offsets;
  offsets.U32(entry);
  offsets.U32(0x7FFFFFF0u);                  // an entry past the image
  offsets.U32(oldEntry);

  Bytes debug;
  debug.Text("DBGI");
  const uint32_t text = debug.Text("x = 1;\nexit;");
  // Source text is reached in two steps, from sources[0] to this record and from the record to the
  // text, while lines[0] points straight at its table. The table's leading 2 gives an m_size of 2
  // * 4 = 8, and m_code begins four bytes in, after that word.
  const uint32_t record = debug.Here();
  debug.U32(text);
  const uint32_t table = debug.Here();
  debug.U32(2);
  debug.U32(0);
  debug.U32(4);
  Bytes sources, lines;
  sources.U32(record);
  lines.U32(table);

  g_GameCodeData = SGameCodeData{image.data.data(), image.Here(), true, 3, offsets.data.data(), true,
                                 debug.data.data(), debug.Here(), lines.data.data(), 1, sources.data.data(), 1};
  {
    CCode body(0, 0);
    EXPECT_EQ(body.m_native, nullptr);
    EXPECT_STREQ(body.m_name, "vdl_Object_o_Create_0");
    ASSERT_NE(body.m_buffer, nullptr);
    EXPECT_EQ(body.m_buffer->m_code, image.data.data() + code);
    EXPECT_EQ(body.m_buffer->m_size, 8);
    EXPECT_EQ(body.m_buffer->m_localsCount, 3);
    EXPECT_EQ(body.m_buffer->m_argumentWord, 5 << 13 | 2);
    EXPECT_EQ(body.m_localsCount, 3u);
    EXPECT_EQ(body.m_argumentCount, 2u);
    EXPECT_EQ(body.m_callFlags, 5u);
    EXPECT_EQ(body.m_codeOffset, 4u);
    EXPECT_STREQ(body.m_source, "x = 1;\nexit;");
    EXPECT_EQ(body.m_sourceCopy, body.m_source);
    ASSERT_NE(body.m_debug, nullptr);
    EXPECT_EQ(body.m_debug->m_size, 8);
    EXPECT_EQ(body.m_debug->m_code, debug.data.data() + table + 4);

    CCode broken(1, 0);
    EXPECT_EQ(broken.m_buffer, nullptr) << "an entry outside the image gives no buffer";
    EXPECT_EQ(broken.m_name, nullptr);
    CCode missing(9, 0);
    EXPECT_EQ(missing.m_buffer, nullptr);

    // Applies to objects built from here on; body is already parsed and still runs below. An old
    // entry has just a name and a length ahead of the code, which therefore starts 8 bytes in, at
    // 50 + 8 = 58, and the locals count is 0.
    g_GameCodeData.newFormat = false;
    CCode old(2, 0);
    ASSERT_NE(old.m_buffer, nullptr);
    EXPECT_EQ(old.m_buffer->m_code, image.data.data() + oldEntry + 8);
    EXPECT_EQ(old.m_buffer->m_size, 4);
    EXPECT_EQ(old.m_localsCount, 0u);
    EXPECT_EQ(old.m_debug, nullptr) << "code index 2 has no line table";

    // Bytecode runs in the interpreter (which prepares its buffer for the
    // fast loop), inside a profiler block.
    FakeGameWorld world;
    FakeProfilerScope profiler;
    ASSERT_EQ(body.m_buffer->m_handlers, nullptr);
    TestValue result;
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &body, result.get(), true));
    EXPECT_NE(body.m_buffer->m_handlers, nullptr);
    EXPECT_EQ(FakeNet_Profiler().begins, 1);
    EXPECT_EQ(FakeNet_Profiler().ends, 1);
    EXPECT_EQ(Code_EntryCount(), 3);
  }
}

TEST_F(Bytecode, PrepareChoosesHandlersAndMapsWords) {
  g_VMSpecialiseHandlers = false;
  Bytes code;
  code.U32(0x4555FFF9u);  // pop.v.v with the special operand form
  code.U32(0);
  code.U32(0x45550001u);  // pop.v.v
  code.U32(0);
  code.U32(0x07520000u);  // conv.i.v
  code.U32(0x07200000u);  // conv.i.d
  for (uint32_t function : {5u, 100003u, 499999u, 500000u, 600000u}) {
    code.U32(0xD9020001u);  // call.i
    code.U32(function);
  }
  code.U32(0xC0000000u);  // push.d with an 8-byte operand, last
  code.U32(0);
  code.U32(0);
  ASSERT_EQ(code.Here(), 76u);
  auto* bytes = static_cast<uint8_t*>(VD_MALLOC(code.Here()));
  std::memcpy(bytes, code.data.data(), code.Here());
  VMBuffer buffer(bytes, 76, 0, 0);  // owns the bytes: they lie outside the game data
  buffer.Prepare();
  ASSERT_EQ(buffer.m_instructionCount, 10);
  // The dedicated handlers of the special pop, the integer-to-real
  // conversion and the calls of built-ins and scripts; the table's own for
  // the others (function 499999 and the extension functions from 500000 on
  // take the generic call).
  const VMHandler expected[11] = {&DoPopSpecial, &DoPop,  &DoConvIntToReal, &DoConv,  &DoCallBuiltin, &DoCallScript,
                                  &DoCall,       &DoCall, &DoCall,          &DoPush, nullptr};
  for (int k = 0; k < 11; ++k) EXPECT_EQ(buffer.m_handlers[k], expected[k]) << k;
  // A word that starts an instruction maps to that instruction's index and an operand word maps to
  // 0. The call at word 6 is instruction 4, and word 7 is its operand. The twentieth entry stands
  // for the end of the code, one past word 18.
  const int32_t words[20] = {0, 0, 1, 0, 2, 3, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 0, 0};
  for (int w = 0; w < 20; ++w) EXPECT_EQ(buffer.m_wordMap[w], words[w]) << "word " << w;
  VMHandler* first = buffer.m_handlers;
  buffer.Prepare();
  EXPECT_EQ(buffer.m_handlers, first) << "prepared once";
  g_VMSpecialiseHandlers = true;
}

TEST_F(Bytecode, PrepareStopsAtAWordThatDoesNotFit) {
  const uint8_t code[6] = {0x01, 0x00, 0x02, 0x84, 0xAA, 0xBB};
  // Declaring the array to be the game image puts the bytes inside the game data, so the buffer
  // does not own them and will not try to free a local array.
  g_GameCodeData.image = code;
  g_GameCodeData.imageSize = sizeof code;
  VMBuffer buffer(code, 6, 0, 0);
  buffer.Prepare();
  EXPECT_EQ(buffer.m_instructionCount, 1);
  EXPECT_EQ(buffer.m_wordMap[0], 0);
}

// ------------------------------------------------------ the scope chain

class ScopeChain : public ::testing::Test {
 protected:
  ScopeChain() {
    g_GlobalScope = VXObjectBase::Alloc(4, VALUE_UNSET, false);
    inner = VXObjectBase::Alloc(4, VALUE_UNSET, false);
    // Lookups start at the global scope and follow m_scope to inner. Ids are 100000 plus the slot,
    // so 100001 means slot 1 on either object.
    g_GlobalScope->m_scope = inner;
  }
  ~ScopeChain() override {
    g_GlobalScope->Release();
    inner->Release();
    g_GlobalScope = nullptr;
    VXObjectBase::FlushPool();
    FakeJSObjects_Answers() = FakeScriptObjects{};
  }
  void Set(VXObjectBase* object, int32_t slot, double number, uint32_t flags) {
    SValue value = MakeReal(number);
    value.flags = flags;
    *object->GetSlot(slot) = value;
  }
  FakeErrorReport errors;
  VariableTables names{4};
  VXObjectBase* inner = nullptr;
};

// The compiled code's temporary text: the engine allocator's blocks, kept
// whole by a larger realloc.
TEST(CodeText, BlocksComeFromTheEngineAllocator) {
  char* text = static_cast<char*>(Code_MemAlloc(6));
  ASSERT_NE(text, nullptr);
  EXPECT_GE(MemoryManager::BlockCapacity(text), 6u) << "one of the allocator's blocks";
  std::memcpy(text, "hello", 6);
  text = static_cast<char*>(Code_MemRealloc(text, 4000));
  ASSERT_NE(text, nullptr);
  EXPECT_GE(MemoryManager::BlockCapacity(text), 4000u);
  EXPECT_STREQ(text, "hello");
  Code_MemFree(text);
}

TEST_F(ScopeChain, ReadsTheFirstSetSlotAlongTheChain) {
  Set(inner, 1, 11, 7);
  Set(inner, 2, 22, 7);
  Set(g_GlobalScope, 2, 2, 7);
  TestValue out;
  EXPECT_TRUE(VM_GetVariableWithGetter(100001, ARRAY_INDEX_WHOLE, out.get()));
  EXPECT_EQ(out.value.real, 11);
  EXPECT_TRUE(VM_GetVariableWithGetter(100002, ARRAY_INDEX_WHOLE, out.get()));
  EXPECT_EQ(out.value.real, 2) << "the global scope comes first";
  EXPECT_FALSE(VM_GetVariableWithGetter(100003, ARRAY_INDEX_WHOLE, out.get()));
  EXPECT_EQ(Value_Kind(out.get()), VALUE_UNSET);

  // An accessor holder is read through its getter.
  VXObjectBase* holder = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  holder->m_kind = OBJECT_KIND_LIBRARY;
  *inner->GetSlot(3) = MakeObject(holder);
  // Answers with the slot count of whatever object it is given: 4 rules out the holder itself,
  // which was allocated with 0.
  FakeJSObjects_Answers().CallGetter = [](VXObjectBase* self, SValue* result, SValue*) { *result = MakeReal(self->m_slotCount); };
  EXPECT_TRUE(VM_GetVariableWithGetter(100003, ARRAY_INDEX_WHOLE, out.get()));
  EXPECT_EQ(out.value.real, 4) << "the getter runs with the object that held the holder";
  holder->Release();
}

TEST_F(ScopeChain, WritesWhereTheVariableLivesElseInTheGlobalScope) {
  Set(inner, 1, 11, 5);
  SValue nine = MakeReal(9);
  // The value lands in the slot that already has one, and the slot keeps its own flags, 5,
  // whatever nine carries. Slot 2 below is unset on both objects, so it is created in the global
  // scope with flags 7.
  VM_SetVariableWithSetter(100001, ARRAY_INDEX_WHOLE, &nine);
  EXPECT_EQ(inner->GetSlot(1)->real, 9);
  EXPECT_EQ(inner->GetSlot(1)->flags, 5u);
  EXPECT_EQ(Value_Kind(g_GlobalScope->GetSlot(1)), VALUE_UNSET);
  VM_SetVariableWithSetter(100002, ARRAY_INDEX_WHOLE, &nine);
  EXPECT_EQ(g_GlobalScope->GetSlot(2)->real, 9);
  EXPECT_EQ(g_GlobalScope->GetSlot(2)->flags, 7u);
}

TEST_F(ScopeChain, DeleteNeedsTheConfigurableFlag) {
  // 5 and 7 differ in the bit worth 2, and only the slot with that bit can be deleted. A false
  // answer means refused; a variable that exists nowhere counts as deleted.
  Set(inner, 1, 11, 5);
  Set(inner, 2, 22, 7);
  EXPECT_FALSE(VM_DeleteScopeVariable(100001, ARRAY_INDEX_WHOLE));
  EXPECT_EQ(inner->GetSlot(1)->real, 11);
  EXPECT_TRUE(VM_DeleteScopeVariable(100002, ARRAY_INDEX_WHOLE));
  EXPECT_EQ(Value_Kind(inner->GetSlot(2)), VALUE_UNSET);
  EXPECT_TRUE(VM_DeleteScopeVariable(100003, ARRAY_INDEX_WHOLE)) << "nothing holds it";
}

}  // namespace
