// Scripts from writer-built images: look-ups, preparation with compiled code
// and with bytecode, the global initialisation code, Script_Execute and its
// argument rules, the calls by number and name through the core, and the
// script text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/code.h"
#include "core/function_call.h"
#include "core/object_model.h"
#include "core/stream.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "data/resource_fixtures.h"
#include "data/script.h"

using gamedata::Writer;

namespace {

SValue Number(double value) {
  SValue v;
  v.real = value;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

// The payload is cleared along with the kind, so a result slot built here holds no stale bits
// before Script_Execute writes to it.
SValue Undefined() {
  SValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNDEFINED;
  return v;
}

// Each test starts with recognisable caller state: seven current arguments and a last error text.
// The tests look for these values later, to see that Script_Execute puts the caller's arguments
// back and that the abort message ends with the last error.
class Scripts : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    // The caller's own current arguments.
    g_VMArgumentCount = 7;
    g_VMArguments = reinterpret_cast<uint8_t*>(m_callerArguments);
    Runner_SetLastErrorText("the last error");
  }
  void TearDown() override {
    g_VMArgumentCount = 0;
    g_VMArguments = nullptr;
    Runner_SetLastErrorText(nullptr);
    // Some tests switch compiled code off. The flag is put back here and not in the test bodies,
    // because a failing ASSERT leaves a body early and would carry the setting into the next test.
    g_RunnerCompiledCode = true;
    // Only the test with global code allocates this object, so it is null after the others.
    // Clearing the pointer after the release keeps the next test from releasing it again.
    if (g_GlobalObject != nullptr) g_GlobalObject->Release();
    g_GlobalObject = nullptr;
    ResourceTest::TearDown();
  }
  SValue m_callerArguments[7] = {};
};

TEST_F(Scripts, LookUpsByIndexAndName) {
  ASSERT_TRUE(Load([](Writer& w) { w.AddScpt({{"scr_a", 8}, {"scr_b", 9}, {"scr_a", 10}}); }));
  EXPECT_EQ(Script_Count(), 3);
  EXPECT_EQ(Script_FindIndex("scr_a"), 2) << "the higher of two equal names";
  EXPECT_EQ(Script_FindIndex("scr_b"), 1);
  // Case matters in names, and the miss must not disturb the repeated look-up of scr_b that
  // follows.
  EXPECT_EQ(Script_FindIndex("SCR_B"), -1);
  EXPECT_EQ(Script_FindIndex("scr_b"), 1);
  EXPECT_STREQ(Script_GetName(1), "scr_b");
  EXPECT_STREQ(Script_GetName(-1), "<undefined>");
  EXPECT_STREQ(Script_GetName(3), "<undefined>");
  EXPECT_TRUE(Script_Exists(0));
  EXPECT_FALSE(Script_Exists(3));
  EXPECT_EQ(Script_GetByIndex(3), nullptr);
  EXPECT_STREQ(Script_GetByIndex(0)->GetText(), "") << "a script with a code index has no text";
  EXPECT_EQ(Script_GetByIndex(0)->GetCode(), nullptr) << "compiled code has no code object";

  // The shut-down deletes every script.
  Script_ShutdownAll();
  EXPECT_EQ(Script_Count(), 0);
  EXPECT_EQ(Script_FindIndex("scr_b"), -1);
  EXPECT_EQ(Script_GetByIndex(0), nullptr);
}

// The recorded calls show which body ran: script 0 has code 8 and script 1 has code 9. Each body
// also returns its own code number as the result, so running script 1 must leave 9 in result.
TEST_F(Scripts, ExecuteRunsTheCompiledBodyAndConsumesTheArguments) {
  ASSERT_TRUE(Load([](Writer& w) { w.AddScpt({{"scr_a", 8}, {"scr_b", 9}}); }));
  ASSERT_TRUE(Script_PrepareAll());
  EXPECT_TRUE(CodeCalls().empty()) << "no global code, no collector: preparation runs nothing";

  auto* self = reinterpret_cast<CInstance*>(0x10);
  auto* other = reinterpret_cast<CInstance*>(0x20);
  SValue values[2];
  values[0] = Number(3);
  Value_InitString(&values[1], "text");
  SArrayRow row{2, values};
  SValue result = Undefined();
  Script_Execute(1, self, other, 2, &result, &row);
  ASSERT_EQ(CodeCalls().size(), 1u);
  EXPECT_EQ(CodeCalls()[0].code, 9);
  EXPECT_EQ(CodeCalls()[0].self, self);
  EXPECT_EQ(CodeCalls()[0].other, other);
  // The record holds numbers only; the string argument shows up as -1.
  EXPECT_EQ(CodeCalls()[0].args, (std::vector<double>{3, -1}));
  EXPECT_EQ(result.real, 9);
  EXPECT_EQ(Value_Kind(&values[0]), VALUE_UNDEFINED) << "the callee consumed the arguments";
  EXPECT_EQ(Value_Kind(&values[1]), VALUE_UNDEFINED);
  EXPECT_EQ(CodeCalls()[0].currentArguments, 2) << "the call's arguments while it runs";
  EXPECT_EQ(g_VMArgumentCount, 7) << "then the caller's again";
  EXPECT_EQ(g_VMArguments, reinterpret_cast<uint8_t*>(m_callerArguments));

  // An index past the count: nothing runs, nothing is released.
  Value_InitString(&values[1], "kept");
  // A marker value: if the refused call wrote a result, -5 would be gone.
  SValue untouched = Number(-5);
  // With two scripts the valid indices are 0 and 1, so 2 is the first one outside the table.
  Script_Execute(2, self, other, 2, &untouched, &row);
  EXPECT_EQ(untouched.real, -5);
  ASSERT_EQ(Value_Kind(&values[1]), VALUE_STRING);
  EXPECT_STREQ(Value_GetText(&values[1]), "kept");
  EXPECT_EQ(g_VMArgumentCount, 7);
  // The refused call did not consume the string, so it still belongs to the test and has to be
  // freed here.
  Value_Free(&values[1]);

  // By function number from compiled code: the caller keeps its values.
  SValue four = Number(4);
  // This entry point takes an array of pointers to values, where Script_Execute takes a row of
  // values.
  SValue* arguments[] = {&four};
  CodeCalls().clear();
  // Script numbers start at FUNCTION_SCRIPT_BASE, so base + 0 is scr_a and runs code 8. Unlike the
  // row passed to Script_Execute, the argument still reads 4 afterwards.
  Function_CallByIndex(self, other, &result, 1, FUNCTION_SCRIPT_BASE + 0, arguments);
  ASSERT_EQ(CodeCalls().size(), 1u);
  EXPECT_EQ(CodeCalls()[0].code, 8);
  EXPECT_EQ(CodeCalls()[0].args, (std::vector<double>{4}));
  EXPECT_EQ(four.real, 4);
  EXPECT_EQ(result.real, 8);
}

TEST_F(Scripts, PreparationRunsTheGlobalCodeAndStopsAtAScriptWithoutCode) {
  // The global object has to exist before preparation, because the global code runs with it as
  // both self and other.
  g_GlobalObject = VXObjectBase::Alloc(1, VALUE_UNSET, false);
  ASSERT_TRUE(Load([](Writer& w) {
    w.AddScpt({{"scr_a", 8}});
    w.AddGlob({2, 3});
  }));
  ASSERT_TRUE(Script_PrepareAll());
  auto* global = reinterpret_cast<CInstance*>(g_GlobalObject);
  ASSERT_EQ(CodeCalls().size(), 2u);
  EXPECT_EQ(CodeCalls()[0].code, 2);
  EXPECT_EQ(CodeCalls()[1].code, 3);
  EXPECT_EQ(CodeCalls()[1].self, global);
  EXPECT_EQ(CodeCalls()[1].other, global);

  // A code index that is no row of the code table is refused by the load,
  // naming the script.
  {
    test_support::ConsoleCapture log(g_RunnerLog);
    EXPECT_FALSE(Load([](Writer& w) { w.AddScpt({{"scr_a", 8}, {"scr_bad", 50}, {"scr_c", 9}}); }));
    EXPECT_NE(log.text.find("script 1: code index 50 is not a row of the code table (12 rows)"), std::string::npos)
        << log.text;
  }
  // Without a code table no script has code: preparation stops at the first.
  ASSERT_TRUE(Load([](Writer& w) { w.AddScpt({{"scr_a", 8}, {"scr_c", 9}}); }));
  // The code table is taken away only after the load, which checks every code index against it.
  // The pointer is kept so that the link data can be restored straight after the call.
  SCodeEntry* rows = g_GameLink->codeEntries;
  g_GameLink->codeEntries = nullptr;
  EXPECT_FALSE(Script_PrepareAll());
  g_GameLink->codeEntries = rows;
  // The message is put together from the name of the script that stopped preparation and the last
  // error text set in SetUp.
  EXPECT_EQ(errors, (std::vector<std::string>{"abort: COMPILATION ERROR in Script: scr_a\nthe last error"}));
  EXPECT_EQ(Script_GetByIndex(1)->m_codeEntry, nullptr) << "preparation stopped";
}

// Walks the chunks in order and returns the body of the first one with this tag, or null when
// there is none. The result points into the image, so it is valid only as long as the image is.
const uint8_t* ChunkBody(const ExactBytes& image, const char* tag) {
  ChunkWalker walker(image.data.get(), image.size);
  SChunkRef chunk;
  while (walker.Next(&chunk)) {
    // Four tag characters and the terminator that strcmp needs.
    char text[5];
    ChunkTag_Text(chunk.tag, text);
    if (std::strcmp(text, tag) == 0) return chunk.body;
  }
  return nullptr;
}

TEST_F(Scripts, BytecodeScriptsGetCodeObjectsAndTheCollectorRunsEachBodyOnce) {
  g_RunnerCompiledCode = false;
  // The collector flag makes preparation run the script bodies; without it and without global code
  // nothing would run. The image is held by reference because the code offsets set below point
  // into its bytes.
  ExactBytes& image = Build(
      [](Writer& w) {
        w.AddScpt({{"scr_owner", 0}, {"scr_shared", 1}, {"scr_own", 2}, {"scr_empty", 3}});
        // Bodies of exit instructions; c1 shares c0's bytes.
        w.AddCode({{"c0", {0, 0, 0, 0x9D, 0, 0, 0, 0x9D}},
                   {"c1", {}, 0, 0, 0, 4},
                   {"c2", {0, 0, 0, 0x9D}},
                   {"c3", {}}});
      },
      {}, kInfoCollector);
  g_GameCodeData.hasBytecode = true;
  g_GameCodeData.codeCount = 4;
  // The offsets start after the first word of the chunk body, hence the 4.
  g_GameCodeData.codeOffsets = ChunkBody(image, "CODE") + 4;
  g_GameCodeData.newFormat = true;
  // The start-up pass reads CODE; the walk passes over it.
  const SChunkHandler* known = GameData_FindChunkHandler(ChunkTag("CODE"));
  // The handler is copied before the registration below, which may change the entry that known
  // points to.
  const SChunkHandler previous = known != nullptr ? *known : SChunkHandler{};
  GameData_RegisterChunk(ChunkTag("CODE"), known != nullptr ? previous : SChunkHandler{});
  const bool loaded = LoadImage(image);
  // The temporary handler is removed before the load result is asserted: a failing ASSERT returns
  // at once and would leave it registered for later tests.
  if (known == nullptr) GameData_UnregisterChunk(ChunkTag("CODE"));
  ASSERT_TRUE(loaded);

  ASSERT_TRUE(Script_PrepareAll());
  // A body the interpreter ran has its buffer prepared for the fast loop.
  std::vector<int32_t> interpreted;
  // Collects the scripts whose body was interpreted. Both pointers are checked first, since a
  // script may have no code object and a code object may have no buffer.
  for (int32_t i = 0; i < 4; ++i) {
    const CCode* code = Script_GetByIndex(i)->GetCode();
    if (code != nullptr && code->m_buffer != nullptr && code->m_buffer->m_handlers != nullptr) interpreted.push_back(i);
  }
  EXPECT_EQ(interpreted, (std::vector<int32_t>{0, 2})) << "neither the shared body nor the empty one";
  ASSERT_NE(Script_GetByIndex(1)->GetCode(), nullptr);
  // scr_shared has a code object of its own, but its body belongs to script 0. That is why only 0
  // and 2 were interpreted.
  EXPECT_EQ(Script_FindBodyOwner("scr_shared"), Script_GetByIndex(0));
  EXPECT_EQ(Script_FindBodyOwner("scr_own"), Script_GetByIndex(2));
  EXPECT_EQ(Script_FindBodyOwner("scr_none"), nullptr);

  // The interpreter finds called scripts through the module's look-up.
  CCode* code = nullptr;
  const char* name = nullptr;
  ASSERT_TRUE(Script_GetByIndex(2, &code, &name));
  EXPECT_EQ(code, Script_GetByIndex(2)->GetCode());
  EXPECT_STREQ(name, "scr_own");
  EXPECT_FALSE(Script_GetByIndex(9, &code, &name));
}

TEST_F(Scripts, SourceTextAndScrambledTextStreams) {
  g_RunnerCompiledCode = false;  // and no bytecode: the entries carry texts
  // With neither compiled code nor bytecode an entry is a name followed by its source text, in
  // place of the code index the other tests write.
  ASSERT_TRUE(Load([](Writer& w) {
    gamedata::ChunkBuilder& c = w.BeginChunk("SCPT");
    std::vector<gamedata::Label> slots = c.OffsetList(1);
    c.Define(slots[0]);
    c.String("scr_text");
    c.String("return 1;");
  }));
  CScript* script = Script_GetByIndex(0);
  ASSERT_NE(script, nullptr);
  EXPECT_STREQ(script->GetText(), "return 1;");
  EXPECT_FALSE(Script_PrepareAll()) << "nothing can run a source text";

  CScript streamed;
  streamed.m_textStream = new CStream();
  streamed.m_textStream->WriteString("show_debug_message(1);");
  // The stream is scrambled after the text is written, so GetText has to undo this with the same
  // key to return the plain text.
  streamed.m_textStream->Scramble(SCRIPT_TEXT_KEY, 0, 0);
  EXPECT_STREQ(streamed.GetText(), "show_debug_message(1);");
}

// The table's names are its own copies, whatever becomes of the image's
// texts: across an empty slot, for an entry without a name, and when a
// later entry breaks the load (the entries before it keep theirs).
TEST_F(Scripts, NamesAreTheTablesOwnCopies) {
  auto scripts = [](bool broken) {
    // The flag is captured by value because the returned function runs after the outer call has
    // ended.
    return [broken](Writer& w) {
      gamedata::ChunkBuilder& c = w.BeginChunk("SCPT");
      // Both variants have five slots, with slot 1 empty. Slot 4 is either empty or holds the
      // broken entry, and both must end as an undefined script.
      std::vector<gamedata::Label> slots = c.OffsetList({true, false, true, true, broken});
      const std::optional<std::string> names[] = {"scr_first", std::nullopt, "scr_third"};
      for (int i = 0; i < 3; ++i) {
        // Skips the empty slot: i = 0, 1, 2 go to slots 0, 2, 3 with code indices 8, 9, 10. Slot 3
        // therefore reads back 10 below.
        c.Define(slots[i == 0 ? 0 : i + 1]);
        c.String(names[i]);
        c.U32(static_cast<uint32_t>(8 + i));
      }
      if (broken) {
        c.Define(slots[4]);
        c.String("scr_broken");
        c.U32(0x80000000u);
      }
    };
  };
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken);
    ExactBytes& image = Build(scripts(broken));
    EXPECT_EQ(LoadImage(image), !broken);
    // The image's texts change.
    for (const char* name : {"scr_first", "scr_third"}) {
      // Finds the name in the image itself and overwrites its first letter. A table that pointed
      // into the image would now answer "zcr_first".
      uint8_t* text = std::search(image.data.get(), image.data.get() + image.size, name, name + std::strlen(name));
      ASSERT_NE(text, image.data.get() + image.size);
      text[0] = 'z';
    }
    EXPECT_EQ(Script_Count(), 5);
    EXPECT_STREQ(Script_GetName(0), "scr_first");
    EXPECT_STREQ(Script_GetName(1), "<undefined>");
    // An entry without a name reads as the empty text and can be found by it, while an empty slot
    // reads "<undefined>".
    EXPECT_STREQ(Script_GetName(2), "");
    EXPECT_STREQ(Script_GetName(3), "scr_third");
    EXPECT_STREQ(Script_GetName(4), "<undefined>");
    EXPECT_EQ(Script_FindIndex("scr_third"), 3);
    EXPECT_EQ(Script_FindIndex(""), 2);
    EXPECT_EQ(Script_GetByIndex(3)->m_codeIndex, 10);
    Script_FreeAll();
  }
}

TEST_F(Scripts, BrokenChunksFailTheLoad) {
  test_support::ConsoleCapture log;
  EXPECT_FALSE(Load([](Writer& w) {
    gamedata::ChunkBuilder& c = w.BeginChunk("SCPT");
    c.U32(2);
    c.U32(0);           // an empty slot is allowed
    c.U32(0x7fffff00);  // an entry outside the image is not
  }));
  // 2147483392 is 0x7fffff00, the second offset. The empty slot before it passed without a
  // message.
  EXPECT_TRUE(log.Has("Broken game data in chunk SCPT: script entry: offset 2147483392")) << log.text;
  // The list announces nine entries but the chunk ends right after the count.
  EXPECT_FALSE(Load([](Writer& w) { w.AddRawChunk("SCPT", std::vector<uint8_t>{9, 0, 0, 0}); }));
  EXPECT_TRUE(log.Has("script list")) << log.text;
}

}  // namespace
