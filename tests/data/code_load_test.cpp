// Code binding: the start-up pass, the bytecode's variable and function
// chains (assembled and hand-made, both operand forms), the old-format
// opcode conversion, broken chains, names that cannot be bound, and the
// binding of the compiled code's link record.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/builtin_families.h"
#include "core/builtin_registry.h"
#include "core/code.h"
#include "core/game_link.h"
#include "core/instance_link.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "data/code_load.h"
#include "data/game_data_fixtures.h"
#include "gamedata/debug_info.h"
#include "support/fake_error_report.h"
#include "support/runner_reports.h"
#include "vmasm/vmasm.h"

using gamedata::Format;
using gamedata::Writer;

namespace {

// What the family registrar saw when InitVDLFunctions ran it.
std::vector<std::string> s_registered;
void RecordGameFamily() {
  s_registered.push_back("Game generation " + std::to_string(g_GeneralInfo.dataGeneration) +
                         (g_LayerFormat ? " layers" : " no layers"));
}
void RecordExtraFamily() { s_registered.push_back("Extra"); }

// The built-ins the tests bind to: two variables, two functions.
class CodeLoad : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    Variable_BuiltIn_Add("room", nullptr, nullptr);
    Variable_BuiltIn_Add("image_index", nullptr, nullptr);
    Function_Add("show_debug_message", nullptr, 1, 0);
    Function_Add("my_func", nullptr, 0, 0);
    s_registered.clear();
  }
  void TearDown() override {
    LoaderTest::TearDown();
    Variable_BuiltIn_Clear();
    Function_FreeAll();
  }

  FakeErrorReport errors_;
  test_support::RunnerReports runner{"abort: "};
  test_support::ShownTexts& shown = runner.errors;  // the error display's texts
};

vmasm::Resolver RegistryResolver() {
  vmasm::Resolver r;
  r.builtin_variable = [](std::string_view name) -> std::optional<int32_t> {
    const int32_t id = Variable_BuiltIn_Find(std::string(name).c_str());
    return id >= 0 ? std::optional<int32_t>(id) : std::nullopt;
  };
  r.function = [](std::string_view name) -> std::optional<int32_t> {
    int32_t id = -1;
    return Function_ResolveName(std::string(name).c_str(), &id) ? std::optional<int32_t>(id) : std::nullopt;
  };
  return r;
}

// Image offset of the bytecode of code entry `index`.
uint32_t BytecodeAt(const std::vector<uint8_t>& b, uint32_t index, bool newFormat) {
  const uint32_t entry = WordAt(b, BodyOf(b, "CODE") + 4 + 4 * index);
  return newFormat ? entry + 12 + WordAt(b, entry + 12) : entry + 8;
}

uint32_t At(const ExactBytes& image, uint32_t at) {
  return WordAt(std::vector<uint8_t>(image.data.get() + at, image.data.get() + at + 4), 0);
}

// Two bodies naming a built-in variable, instance, global and local
// variables and two functions; the second shares names with the first.
const char* const kBodyA =
    ".builtin image_index room\n"
    "push.v self.x\n"
    "push.v global.score\n"
    "pop.v.v self.hp nodelete\n"
    "push.v local.t\n"
    "push.v self.image_index\n"
    "call.i show_debug_message(argc=1)\n"
    "call.i my_func(argc=0)\n"
    "push.s \"hello\"\n"
    "popz.v\n"
    "exit.i\n";
const char* const kBodyB =
    ".builtin image_index room\n"
    "push.v self.x\n"
    "pop.v.v global.score\n"
    "push.v other.room\n"
    "call.i show_debug_message(argc=1)\n"
    "exit.i\n";

TEST_F(CodeLoad, StartUpPassLogsItsStepsRegistersTheBuiltInsAndKeepsStringsCodeAndDebugLists) {
  Function_AddFamily("Game..", &RecordGameFamily);
  Function_AddFamily("Extra..", &RecordExtraFamily);
  Writer w(Format{16, true});
  vmasm::Assembler a(w);
  ASSERT_TRUE(a.Assemble(kBodyA, "vdl_Script_a").ok());
  ASSERT_TRUE(a.Assemble(kBodyB, "vdl_Script_b").ok());
  gamedata::GeneralInfo info;
  info.major = 2;
  w.AddGen8(info, "GEN7");
  a.Finish();
  w.AddStrg();
  const std::vector<uint8_t> bytes = w.Build();
  ExactBytes image(bytes);

  gamedata::DebugInfo debug;
  debug.line_tables = {std::vector<gamedata::LinePosition>{{0, 0}}, std::nullopt};
  debug.sources = {"x = 1;", std::nullopt};
  const std::vector<uint8_t> debugBytes = gamedata::BuildDebugInfo(debug);
  DebugInfo_Load(debugBytes.data(), static_cast<uint32_t>(debugBytes.size()));

  StartupCapture startup;
  ASSERT_TRUE(Code_Load(image.data.get(), image.size));
  EXPECT_EQ(startup.text,
            "Get Header Information\nInitVDLFunctions\nHighScore..Game..Math..Graphic..Action..File..Resource.."
            "Interaction..3D..Particle..Misc..DS..Sound..Physics..Gamepad..Buffers..Networking..Shaders..Tavrin.."
            "Extra..Fini\nCode_Load()\nVARI_Load()\ngot 1 global variables\ngot 2 instance variables\n"
            "got 1 local variables\nID_STRG\n");
  // The generation and the layer format are known when the families register.
  EXPECT_EQ(s_registered, (std::vector<std::string>{"Game generation 700 layers", "Extra"}));

  const SGameCodeData& c = g_GameCodeData;
  EXPECT_TRUE(c.hasBytecode);
  EXPECT_EQ(c.codeCount, 2);
  EXPECT_EQ(g_GameData.codeCount, 2);
  EXPECT_EQ(c.codeOffsets, image.data.get() + BodyOf(bytes, "CODE") + 4);
  EXPECT_TRUE(c.newFormat);
  EXPECT_TRUE(g_VariableScopedNames);
  ASSERT_EQ(c.stringCount, static_cast<int32_t>(WordAt(bytes, BodyOf(bytes, "STRG"))));
  EXPECT_STREQ(Code_GetString(static_cast<int32_t>(w.StringIndex("hello"))), "hello");
  EXPECT_EQ(Code_GetString(c.stringCount), nullptr);
  EXPECT_EQ(Code_GetString(-1), nullptr);
  EXPECT_EQ(c.debugData, g_DebugInfo.base);
  EXPECT_EQ(c.debugLineTableCount, 2);
  EXPECT_EQ(c.debugSources, g_DebugInfo.sources);
  DebugInfo_Clear();
}

TEST_F(CodeLoad, AssembledChainsBindToTheIdsTheAssemblerWritesWhenItKnowsThem) {
  Writer w;
  vmasm::Assembler a(w);  // no resolver: built-ins are 0 and functions -1 until bound
  ASSERT_TRUE(a.Assemble(kBodyA, "vdl_Script_a").ok());
  ASSERT_TRUE(a.Assemble(kBodyB, "vdl_Script_b").ok());
  Writer known;
  vmasm::Assembler reference(known, RegistryResolver());
  ASSERT_TRUE(reference.Assemble(kBodyA, "vdl_Script_a").ok());
  ASSERT_TRUE(reference.Assemble(kBodyB, "vdl_Script_b").ok());
  ASSERT_NE(a.bodies()[0].bytecode, reference.bodies()[0].bytecode);

  w.AddGen8(gamedata::GeneralInfo{});
  a.Finish();
  w.AddStrg();
  const std::vector<uint8_t> bytes = w.Build();
  ExactBytes image(bytes);
  ASSERT_TRUE(Code_Load(image.data.get(), image.size));
  ASSERT_TRUE(LoadGameData());
  for (uint32_t k = 0; k < 2; ++k) {
    const std::vector<uint8_t>& want = reference.bodies()[k].bytecode;
    const uint8_t* got = image.data.get() + BytecodeAt(bytes, k, true);
    EXPECT_EQ(std::vector<uint8_t>(got, got + want.size()), want) << "body " << k;
  }
  // The names stay where the bound ids point, through the walk.
  EXPECT_EQ(Variable_FindInstanceSlot("x"), 0);
  EXPECT_EQ(Variable_FindInstanceSlot("arguments"), 10000000);
  EXPECT_EQ(Variable_FindGlobalName("score"), 0);
  EXPECT_STREQ(Variable_GetName("vdl_Script_a", SCOPE_LOCAL, 100000), "t");
  ASSERT_NE(g_GlobalObject, nullptr);
}

// One body with two variables and a call, written by hand for a format: the
// old format also carries instructions whose opcodes are converted.
struct HandMade {
  std::vector<uint8_t> bytes;
  uint32_t code = 0;  // image offset of the bytecode
};

constexpr uint32_t kPushVariable = 0xC0050000u | 0xFFFFu;  // push.v, self scope
constexpr uint32_t kOperandBits = 0xA0000000u;              // bits the chains keep

// "score" occurs at 36, then at 0 (a backward link), or the other way round.
HandMade HandMadeImage(int version, uint32_t operandBits = kOperandBits, bool backward = true) {
  std::vector<uint32_t> words = {
      kPushVariable, operandBits,  // 0: score
      0x13000000u,                 // 8: old compare 3 / shl
      0x17000000u,                 // 12: old 0x17
      0xC0000000u, 0x13000000u, 0x1F000000u,  // 16: push.d with an 8-byte operand that is not converted
      0x1E000000u,                 // 28: old 0x1E
      0x1F000000u,                 // 32: old 0x1F
      kPushVariable, operandBits,  // 36: score
      kPushVariable, operandBits,  // 44: room
      0xDA020001u, 0,              // 52: old call (argc 1) of my_func
  };
  std::vector<uint8_t> code;
  for (uint32_t word : words)
    for (int i = 0; i < 4; ++i) code.push_back(static_cast<uint8_t>(word >> (8 * i)));
  Writer w(Format{version, false});
  w.AddGen8(gamedata::GeneralInfo{});
  w.AddCode({{"vdl_Script_h", code}});
  gamedata::Variables vars;
  vars.instances = 1;
  std::vector<gamedata::Occurrence> score = {{0, 36}, {0, 0}};
  if (!backward) std::swap(score[0], score[1]);
  vars.entries = {{"score", -1, 0, score}, {"room", -6, -6, {{0, 44}}}};
  w.AddVari(vars);
  w.AddFunc({{{"my_func", {{0, 52}}}}, {}});
  w.AddStrg();
  HandMade h;
  h.bytes = w.Build();
  h.code = BytecodeAt(h.bytes, 0, version > 14);
  return h;
}

TEST_F(CodeLoad, OperandFormsAndOpcodesOfBothFormats) {
  const int32_t room = Variable_BuiltIn_Find("room");
  int32_t myFunc = -1;
  ASSERT_TRUE(Function_ResolveName("my_func", &myFunc));
  struct Case {
    int version;
    uint32_t scoreId;
    uint32_t firstOperand;  // the first occurrence's operand after binding
    uint32_t compare, next, last;  // words at 8, 12 and 28 after preparation
    uint32_t call;
  } cases[] = {
      // Format 16: the chain keeps bits 28-31; the opcodes stay.
      {16, 100000, kOperandBits | 100000, 0x13000000u, 0x17000000u, 0x1E000000u, 0xDA020001u},
      // Format 14: the 29-bit distance of -36 leaves bit 28 set, and the
      // patch keeps it; old opcodes become the current ones.
      {14, 100000, kOperandBits | 0x10000000u | 100000, 0x15000300u, 0x16000000u, 0x1D000000u, 0xD9020001u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    HandMade h = HandMadeImage(c.version);
    ExactBytes image(h.bytes);
    // A second pass over the same image binds the names again and leaves
    // the bytecode as the first one made it.
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      ASSERT_TRUE(Code_Load(image.data.get(), image.size));
      ASSERT_TRUE(LoadGameData());
      EXPECT_EQ(At(image, h.code + 40), c.firstOperand);
      EXPECT_EQ(At(image, h.code + 4), kOperandBits | c.scoreId);
      EXPECT_EQ(At(image, h.code + 48), kOperandBits | static_cast<uint32_t>(room));
      EXPECT_EQ(At(image, h.code + 56), static_cast<uint32_t>(myFunc)) << "a function operand is replaced whole";
      EXPECT_EQ(At(image, h.code + 8), c.compare);
      EXPECT_EQ(At(image, h.code + 12), c.next);
      EXPECT_EQ(At(image, h.code + 20), 0x13000000u) << "operand words are not instructions";
      EXPECT_EQ(At(image, h.code + 24), 0x1F000000u);
      EXPECT_EQ(At(image, h.code + 28), c.last);
      EXPECT_EQ(At(image, h.code + 32), 0x1F000000u);
      EXPECT_EQ(At(image, h.code + 52), c.call);
    }
    ResetLoaderState();
  }
  // Format 16 reads 28 bits of distance: bit 28 is an operand flag, not a sign.
  HandMade h = HandMadeImage(16, 0x10000000u, false);
  ExactBytes image(h.bytes);
  ASSERT_TRUE(Code_Load(image.data.get(), image.size));
  EXPECT_EQ(At(image, h.code + 40), 0x10000000u | 100000);
  EXPECT_EQ(At(image, h.code + 4), 0x10000000u | 100000);
}

TEST_F(CodeLoad, BrokenChainsAndCodeEntriesFailTheLoadNamingTheChunk) {
  // Positions in the format-16 hand-made image.
  const HandMade base = HandMadeImage(16);
  const uint32_t vari = BodyOf(base.bytes, "VARI");
  const uint32_t func = BodyOf(base.bytes, "FUNC");
  const uint32_t codeEntry = WordAt(base.bytes, BodyOf(base.bytes, "CODE") + 4);
  const uint32_t score = vari + 12;  // {name, scope, id, count, first}
  struct Broken {
    const char* name;
    void (*edit)(std::vector<uint8_t>& b, uint32_t at, uint32_t code);
    uint32_t at;
    bool startUp;  // found by the start-up pass (else by the walk)
    const char* log;
  } cases[] = {
      {"first occurrence outside the image", [](auto& b, uint32_t at, uint32_t) { PutWord(b, at, 0xFFFFFFF0u); },
       score + 16, true,
       "Broken game data in chunk VARI: variable \"score\": occurrence 0 at image offset 4294967280 is not an "
       "instruction"},
      {"link out of its body",
       [](auto& b, uint32_t, uint32_t code) { PutWord(b, code + 40, kOperandBits | 64); }, 0, true,
       "Broken game data in chunk VARI: variable \"score\": occurrence 1 at image offset"},
      {"link just past the end of the bytecode",
       [](auto& b, uint32_t, uint32_t code) { PutWord(b, code + 40, kOperandBits | 24); }, 0, true,
       "Broken game data in chunk VARI: variable \"score\": occurrence 1 at image offset"},
      {"chain that loops", [](auto& b, uint32_t at, uint32_t) { PutWord(b, at, 3); }, score + 12, true,
       "Broken game data in chunk VARI: variable \"score\": occurrence 2 at image offset"},
      {"two chains through one operand",
       [](auto& b, uint32_t at, uint32_t code) { PutWord(b, at, code + 36); }, score + 20 + 16, true,
       "Broken game data in chunk VARI: variable \"room\": occurrence 0 at image offset"},
      {"global slot outside the globals",
       [](auto& b, uint32_t at, uint32_t) {
         PutWord(b, at, static_cast<uint32_t>(-5));
         PutWord(b, at + 4, 3);
       },
       score + 4, true, "Broken game data in chunk VARI: variable \"score\": global slot 3 is outside the 0 globals"},
      {"slot too large for an operand", [](auto& b, uint32_t at, uint32_t) { PutWord(b, at, 0x0FFFFFFFu); },
       score + 8, true, "Broken game data in chunk VARI: variable \"score\": id 268435455 is not a variable slot"},
      {"variable counts beyond the chunk", [](auto& b, uint32_t at, uint32_t) { PutWord(b, at, 1u << 30); }, vari,
       true, "Broken game data in chunk VARI: variable counts 1073741824"},
      {"bytecode outside the chunk", [](auto& b, uint32_t at, uint32_t) { PutWord(b, at, 1u << 20); }, codeEntry + 12,
       true, "Broken game data in chunk CODE: code entry 0: its 60 bytes of bytecode"},
      {"code entry outside the chunk", [](auto& b, uint32_t at, uint32_t) { PutWord(b, at, 8); },
       0 /* set below */, true,
       "Broken game data in chunk CODE: code entry 0 at image offset 8 does not lie inside the chunk"},
      {"function chain out of its body", [](auto& b, uint32_t at, uint32_t) { PutWord(b, at, 4); }, func + 4 + 8, false,
       "Broken game data in chunk FUNC: function \"my_func\": occurrence 0 at image offset 4"},
      {"function chain that loops", [](auto& b, uint32_t at, uint32_t) { PutWord(b, at, 2); }, func + 4 + 4, false,
       "Broken game data in chunk FUNC: function \"my_func\": occurrence 1"},
      {"function count past the chunk", [](auto& b, uint32_t at, uint32_t) { PutWord(b, at, 1000); }, func, false,
       "Broken game data in chunk FUNC: function entries: 12000 bytes at +4"},
  };
  cases[9].at = BodyOf(base.bytes, "CODE") + 4;
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = base.bytes;
    c.edit(bytes, c.at, base.code);
    ExactBytes image(bytes);
    CaptureConsole log;
    EXPECT_EQ(Code_Load(image.data.get(), image.size), !c.startUp);
    EXPECT_FALSE(LoadGameData());
    EXPECT_TRUE(log.Has(c.log)) << log.text;
    EXPECT_TRUE(errors_.messages.empty()) << errors_.Last();
    ResetLoaderState();
  }
}

// Forty variable chains and two function chains woven through one body of
// 480 instructions: variable k's occurrence j is instruction 40 j + k
// (variable 2 has twelve, variable 7 none, the others 1 to 4; every fifth
// chain runs backwards), the functions take free instructions of column 0,
// and a last variable nobody knows takes instruction 440.
struct WovenChains {
  std::vector<uint8_t> bytes;
  uint32_t code = 0;                        // image offset of the bytecode
  std::vector<std::vector<int>> variables;  // instruction indices, in chain order
  std::vector<int> show, mine;              // the functions'
  uint32_t VariEntry(int k) const { return BodyOf(bytes, "VARI") + 12 + 20 * static_cast<uint32_t>(k); }
  uint32_t FuncEntry(int k) const { return BodyOf(bytes, "FUNC") + 4 + 12 * static_cast<uint32_t>(k); }
  uint32_t Instruction(int index) const { return code + 8 * static_cast<uint32_t>(index); }
};

WovenChains WovenChainsImage() {
  constexpr int kVariables = 40, kInstructions = 480;
  WovenChains woven;
  std::vector<uint8_t> code;
  for (int i = 0; i < kInstructions; ++i) {
    for (uint32_t word : {kPushVariable, kOperandBits})
      for (int b = 0; b < 4; ++b) code.push_back(static_cast<uint8_t>(word >> (8 * b)));
  }
  Writer w(Format{16, false});
  w.AddGen8(gamedata::GeneralInfo{});
  w.AddCode({{"vdl_Script_w", code}});
  gamedata::Variables vars;
  vars.instances = kVariables;
  auto occurrences = [](const std::vector<int>& indices) {
    std::vector<gamedata::Occurrence> out;
    for (int index : indices) out.push_back({0, 8 * static_cast<uint32_t>(index)});
    return out;
  };
  for (int k = 0; k < kVariables; ++k) {
    const int count = k == 2 ? 12 : k == 7 ? 0 : 1 + k % 4;
    std::vector<int> indices;
    for (int j = 0; j < count; ++j) indices.push_back(40 * j + k);
    if (k % 5 == 1) std::reverse(indices.begin(), indices.end());
    woven.variables.push_back(indices);
    vars.entries.push_back({"v" + std::to_string(k), SCOPE_SELF, k, occurrences(indices)});
  }
  vars.entries.push_back({"nobody_knows", SCOPE_GLOBAL_OR_SELF, -6, occurrences({440})});
  w.AddVari(vars);
  woven.show = {40, 80, 120, 160};
  woven.mine = {240, 200};
  w.AddFunc({{{"show_debug_message", occurrences(woven.show)}, {"my_func", occurrences(woven.mine)}}, {}});
  w.AddStrg();
  woven.bytes = w.Build();
  woven.code = BytecodeAt(woven.bytes, 0, true);
  return woven;
}

// Many chains bound at once come out as one by one: every operand gets its
// own chain's id, and a broken image names the fault the entries' order
// meets first (the earlier entry's, the later chain's at a crossing), with
// nothing said about the entries after it.
TEST_F(CodeLoad, ManyChainsBindAsOneByOneAndNameTheFirstFaultInEntryOrder) {
  const WovenChains woven = WovenChainsImage();
  int32_t show = -1, mine = -1;
  ASSERT_TRUE(Function_ResolveName("show_debug_message", &show));
  ASSERT_TRUE(Function_ResolveName("my_func", &mine));
  {
    ExactBytes image(woven.bytes);
    ASSERT_TRUE(Code_Load(image.data.get(), image.size));
    ASSERT_TRUE(LoadGameData());
    for (size_t k = 0; k < woven.variables.size(); ++k) {
      for (int index : woven.variables[k]) {
        EXPECT_EQ(At(image, woven.Instruction(index) + 4), kOperandBits | (100000 + static_cast<uint32_t>(k)))
            << "variable " << k << " at instruction " << index;
      }
    }
    EXPECT_EQ(At(image, woven.Instruction(440) + 4), kOperandBits | 0x0FFFFFFFu);
    for (int index : woven.show) EXPECT_EQ(At(image, woven.Instruction(index) + 4), static_cast<uint32_t>(show));
    for (int index : woven.mine) EXPECT_EQ(At(image, woven.Instruction(index) + 4), static_cast<uint32_t>(mine));
    EXPECT_EQ(errors_.messages, std::vector<std::string>{"Error on load\nUnable to find variable nobody_knows\n"});
    ResetLoaderState();
    errors_.Clear();
  }

  const std::string crossed = " was bound already (the chain loops or crosses another)";
  const std::string outside = " is not an instruction inside the bytecode";
  auto at = [&](int index) { return std::to_string(woven.Instruction(index)); };
  struct Broken {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> words;  // {image offset, new word}
    bool startUp;                                      // found by the start-up pass (else by the walk)
    std::string log;
  } cases[] = {
      {"a later chain starts on an earlier one's last occurrence",
       {{woven.VariEntry(30) + 16, woven.Instruction(442)}},
       true,
       "Broken game data in chunk VARI: variable \"v30\": occurrence 0 at image offset " + at(442) + crossed},
      {"an earlier chain leaves the bytecode after a later one crossed it",
       {{woven.VariEntry(30) + 16, woven.Instruction(442)}, {woven.Instruction(402) + 4, kOperandBits | 0x00100000u}},
       true,
       "Broken game data in chunk VARI: variable \"v2\": occurrence 11 at image offset " +
           std::to_string(woven.Instruction(402) + 0x00100000u) + outside},
      {"a chain that runs into its own start",
       {{woven.Instruction(83) + 4, kOperandBits | (0x0FFFFFFFu & static_cast<uint32_t>(-8 * 80))}},
       true, "Broken game data in chunk VARI: variable \"v3\": occurrence 3 at image offset " + at(3) + crossed},
      {"a count that runs past the chain's last link",
       {{woven.VariEntry(5) + 12, 100000}},
       true,
       "Broken game data in chunk VARI: variable \"v5\": occurrence 2 at image offset " + at(45) + crossed},
      {"a later function chain starts on an earlier one's occurrence",
       {{woven.FuncEntry(1) + 8, woven.Instruction(120)}},
       false,
       "Broken game data in chunk FUNC: function \"my_func\": occurrence 0 at image offset " + at(120) + crossed},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = woven.bytes;
    for (const auto& [offset, word] : c.words) PutWord(bytes, offset, word);
    ExactBytes image(bytes);
    CaptureConsole log;
    EXPECT_EQ(Code_Load(image.data.get(), image.size), !c.startUp);
    EXPECT_FALSE(LoadGameData());
    EXPECT_TRUE(log.Has(c.log + "\n")) << log.text;
    // The name nobody knows comes after a broken variable chain.
    EXPECT_EQ(errors_.messages.size(), c.startUp ? 0u : 1u) << errors_.Last();
    ResetLoaderState();
    errors_.Clear();
  }
}

TEST_F(CodeLoad, NamesThatCannotBeBoundEndTheProgramOrThisGame) {
  HandMade h = HandMadeImage(16);
  // "room" becomes a name nobody knows; "my_func" a function nobody has.
  const uint32_t strg = BodyOf(h.bytes, "STRG");
  for (uint32_t i = 0, n = WordAt(h.bytes, strg); i < n; ++i) {
    const uint32_t entry = WordAt(h.bytes, strg + 4 + 4 * i);
    char* text = reinterpret_cast<char*>(&h.bytes[entry + 4]);
    if (std::string(text) == "room") text[0] = 'z';
    if (std::string(text) == "my_func") text[0] = 'z';
  }
  for (const bool returnTo : {false, true}) {
    SCOPED_TRACE(returnTo);
    ExactBytes image(h.bytes);
    errors_.Clear();
    shown.clear();
    g_ReturnToGame = returnTo;
    ASSERT_TRUE(Code_Load(image.data.get(), image.size));
    EXPECT_TRUE(LoadGameData());
    EXPECT_EQ(errors_.messages, std::vector<std::string>{"Error on load\nUnable to find variable zoom\n"});
    EXPECT_EQ(shown, std::vector<std::string>{"abort: Error on load\nUnable to find function zy_func\n"});
    EXPECT_EQ(errors_.exitCodes, (returnTo ? std::vector<int>{} : std::vector<int>{1, 1}));
    EXPECT_EQ(errors_.gameEnds, returnTo ? 2 : 0);
    // Loading went on with id -1.
    EXPECT_EQ(At(image, h.code + 48), kOperandBits | 0x0FFFFFFFu);
    EXPECT_EQ(At(image, h.code + 56), 0xFFFFFFFFu);
    ResetLoaderState();
  }
}

// A body of the image stores two locals and returns their sum: its locals
// object has the game's largest local count, which goes with the game data.
TEST_F(CodeLoad, BytecodeBodiesGetTheGamesLargestLocalCount) {
  Writer w(Format{16, true});
  vmasm::Assembler a(w);
  ASSERT_TRUE(a.Assemble("push.i 2\npop.v.i local.a\npush.i 3\npop.v.i local.b\n"
                         "push.v local.a\npush.v local.b\nadd.v.v\nret.v\n",
                         "vdl_Script_sum")
                  .ok());
  gamedata::GeneralInfo info;
  info.major = 2;
  w.AddGen8(info, "GEN7");
  a.Finish();
  w.AddStrg();
  ExactBytes image(w.Build());
  ASSERT_TRUE(Code_Load(image.data.get(), image.size));
  EXPECT_EQ(g_VMLocalsCount, 2);

  const bool savedCompiled = g_RunnerCompiledCode;
  g_RunnerCompiledCode = false;
  {
    CCode body(0, 0);
    SValue result{};
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &body, &result, false));
    EXPECT_EQ(result.kind & VALUE_KIND_MASK, VALUE_REAL);
    EXPECT_EQ(result.real, 5.0);
    Value_Free(&result);
  }
  g_RunnerCompiledCode = savedCompiled;
  EXPECT_TRUE(errors_.messages.empty()) << errors_.Last();

  Runner_FreeGameData();
  EXPECT_EQ(g_VMLocalsCount, 0) << "freeing the game data forgets the count";
}

TEST_F(CodeLoad, LinkRecordBindsCompiledVariablesAndFunctionsByName) {
  SVariableRef hp = {"hp", 0}, speed = {"speed", 1}, room = {"room", -1}, ghost = {"ghost", -1};
  SVariableRef* variables[] = {&hp, &speed, &room, &ghost, nullptr};
  SFunctionRef show = {"show_debug_message", 0}, missing = {"missing", 0};
  SFunctionRef* functions[] = {&show, &missing, nullptr};
  g_GameData.link = static_cast<SGameLink*>(VD_CALLOC(sizeof(SGameLink)));
  g_GameData.link->globalNameCount = 2;
  g_GameData.link->instanceNameCount = 2;
  g_GameData.link->variableRefs = variables;
  g_GameData.link->functionRefs = functions;

  // This game's data: the code chunks are empty.
  Writer w;
  w.AddGen8(gamedata::GeneralInfo{});
  w.AddRawChunk("CODE", {});
  w.AddRawChunk("VARI", {});
  w.AddRawChunk("FUNC", {});
  w.AddStrg();
  ExactBytes image(w.Build());
  ASSERT_TRUE(Code_Load(image.data.get(), image.size));
  EXPECT_FALSE(g_GameCodeData.hasBytecode);
  ASSERT_TRUE(LoadGameData());

  EXPECT_EQ(Variable_FindInstanceSlot("hp"), 0);
  EXPECT_EQ(Variable_FindInstanceSlot("speed"), 1);
  EXPECT_EQ(Variable_FindGlobalName("speed"), 1);
  ASSERT_NE(g_GlobalObject, nullptr);
  EXPECT_EQ(g_GlobalObject->m_slotCount, 2);
  EXPECT_EQ(hp.id, 100000);
  EXPECT_EQ(speed.id, 100001);
  EXPECT_EQ(room.id, Variable_BuiltIn_Find("room"));
  EXPECT_EQ(ghost.id, -1) << "unresolved references stay unbound";
  int32_t showId = -1;
  ASSERT_TRUE(Function_ResolveName("show_debug_message", &showId));
  EXPECT_EQ(show.id, showId);
  EXPECT_EQ(missing.id, -1);
  EXPECT_TRUE(errors_.messages.empty());

  // A later game start keeps the counts of the first.
  g_GameData.link->globalNameCount = 5;
  g_GameData.link->instanceNameCount = 5;
  ASSERT_TRUE(LoadGameData());
  EXPECT_EQ(Variable_GlobalCount(), 2);
  EXPECT_EQ(Variable_InstanceSlotCount(), 2);
  g_GameData.link->variableRefs = nullptr;
  g_GameData.link->functionRefs = nullptr;
}

}  // namespace
