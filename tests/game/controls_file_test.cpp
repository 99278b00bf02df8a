// The controls file in runs of the real image: the writer's exact text, the
// reader's pairing and rebinding, the keyed scramble and broken files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/input_support.h"
#include "support/temp_dir.h"

namespace controls_file_test {

namespace {

using namespace input_test;
using test_support::GameRun;
namespace code = game::code;

// Each test opens its own run, and within a run every save to this name replaces the text that was
// there before.
const char* const kFile = "controls.dat";

// The body is called from the after-step hook, so scripts and built-ins run while the game is
// live, on a manager just made anew. An exit value other than 0 fails the test even when the
// body's own checks held.
void RunOnce(const std::function<void(GameRun&)>& body) {
  GameRun run;
  GameRun::Options o;
  o.after_step = [&](int32_t) {
    FreshManager();
    body(run);
  };
  EXPECT_EQ(run.Run(o), 0);
}

// The file as the run's file built-ins left it in the game's save area
// ("" when there is none).
std::string SavedPath(GameRun& run, const std::string& name) { return run.SaveArea() + "/VozurTobbin/" + name; }
// Gives the raw bytes, so a scrambled file is seen as stored and not as the config loader would
// decode it.
std::string OnDisk(GameRun& run, const std::string& name) { return ReadFileBytes(SavedPath(run, name)); }
bool ExistsOnDisk(GameRun& run, const std::string& name) { return FileExists(SavedPath(run, name)); }

// Writes the text through the game's text files.
void WriteText(const char* name, const std::string& text) {
  const ex_input::Ctx ctx{Self(), Self()};
  const Val file = ex_input::FnNamed(ctx, "file_text_open_write", {S(name)});
  ex_input::FnNamed(ctx, "file_text_write_string", {file, Val(text)});
  // The file is closed before any caller has the config scripts open it, since text may be held
  // back until then.
  ex_input::FnNamed(ctx, "file_text_close", {file});
}

// The table as text: name=key/button per row, the marker as "?"; sorted
// by name for a table a load made (the reader creates inputs in its map's
// order).
std::string Table(bool sorted = false) {
  // Table() gives one line to compare, such as "up=38/32781 x=3/4".
  std::vector<std::string> rows;
  const ex_input::Ctx ctx{Self(), Self()};
  for (int32_t y = 0; y < TableHeight(); ++y) {
    auto text = [&](int32_t x) {
      const Val cell = TableCell(x, y);
      // The marker is tested before the cell is turned into text, which keeps it apart from a
      // binding of -1: an input made with the marker and -1 shows as "a=?/-1".
      return ex_input::IsUnbound(cell) ? std::string("?") : ex_input::Text(ctx, cell);
    };
    rows.push_back(text(0) + "=" + text(1) + "/" + text(2));
  }
  // Whole rows are sorted, not names alone. Leave this off where a test checks that rebinding
  // keeps a row's place.
  if (sorted) std::sort(rows.begin(), rows.end());
  std::string out;
  for (const std::string& row : rows) out += (out.empty() ? "" : " ") + row;
  return out;
}

// The manager's variable holds -1 until a table exists, so this tells "no table at all" from a
// table without inputs.
bool NoTable() { return ex_input::Num(ex_input::Manager(game::iv::_ex_input_data)) == -1; }

// Key and button are passed as values rather than numbers so that a test can also hand over the
// unbound marker.
void Create(const char* name, const Val& key, const Val& button) { Script(code::ex_input_create, {S(name), key, button}); }

TEST(ControlsFile, TheWriterProducesTheExactOneLineText) {
  RunOnce([](GameRun& run) {
    Create("up", N(38), N(32781));
    Script(code::ex_input_set_debug_mode, {N(1)});
    // The collector starts after Create, because the list below is compared whole and must hold
    // the save's lines alone.
    DebugLines debug;
    EXPECT_EQ(Number(code::ex_input_config_save, {S(kFile)}), 1);
    const std::string golden = R"({"input": { "keyboard": {"up":38},"gamepad": {"up":32781}}})";
    // The spacing is uneven and part of the format: a space follows the brace after "input", but
    // none follows the comma before "gamepad".
    EXPECT_EQ(golden.size(), 59u);
    EXPECT_EQ(OnDisk(run, kFile), golden);
    EXPECT_EQ(debug.Text(), (std::vector<std::string>{"exInput: Saving config...", "exInput: Writing config...",
                                                      "exInput: Saved config to file \"controls.dat\""}));
  });
}

TEST(ControlsFile, BindingsAndNamesComeBackAsTheyWere) {
  RunOnce([](GameRun& run) {
    // The marker and -1 are different bindings, and the file must keep them apart: the marker is
    // written as "" and -1 as a number.
    Create("a", Unbound(), N(-1));
    Create("b", N(-1), Unbound());
    // The name is three characters: q, a quote and a backslash. In the file the last two each get
    // a backslash in front, or the quote would end the name early.
    Create("q\"\\", N(81), N(32772));
    EXPECT_EQ(Number(code::ex_input_config_save, {S(kFile)}), 1);
    EXPECT_EQ(OnDisk(run, kFile), R"({"input": { "keyboard": {"a":"","b":-1,"q\"\\":81},)"
                                  R"("gamepad": {"a":-1,"b":"","q\"\\":32772}}})");
    const std::string saved = Table(true);
    // A new manager drops the table in memory, so the rows compared below can only have come from
    // the file.
    FreshManager();
    Script(code::ex_input_set_debug_mode, {N(1)});
    DebugLines debug;
    EXPECT_EQ(Number(code::ex_input_config_load, {S(kFile)}), 1);
    EXPECT_EQ(Table(true), saved);
    EXPECT_EQ(saved, "a=?/-1 b=-1/? q\"\\=81/32772");
    const std::vector<std::string> lines = debug.Text();
    // Guards the indexing below. Lines between the second and the last are not checked.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "exInput: Loading config...");
    EXPECT_EQ(lines[1], "exInput: Reading config...");
    EXPECT_EQ(lines.back(), "exInput: Loaded config from file \"controls.dat\"");
  });
}

TEST(ControlsFile, NamedInputsAreReboundInPlaceAndNewOnesAppended) {
  RunOnce([](GameRun&) {
    Create("up", N(1), N(2));
    Create("x", N(3), N(4));
    WriteText(kFile, R"({"input": { "keyboard": {"up":38,"new":5},"gamepad": {"up":32781,"new":6}}})");
    EXPECT_EQ(Number(code::ex_input_config_load, {S(kFile)}), 1);
    // Unsorted on purpose: "up" keeps its first row, "x" is not in the file and keeps 3/4, and the
    // single new name goes last.
    EXPECT_EQ(Table(), "up=38/32781 x=3/4 new=5/6");
    // An empty keyboard object loads and changes nothing.
    WriteText(kFile, R"({"input": { "keyboard": {},"gamepad": {}}})");
    EXPECT_EQ(Number(code::ex_input_config_load, {S(kFile)}), 1);
    EXPECT_EQ(Table(), "up=38/32781 x=3/4 new=5/6");
    // Buttons pair with names by position; names past the gamepad's
    // members are left unbound.
    WriteText(kFile, R"({"input": { "keyboard": {"x":7,"up":8},"gamepad": {}}})");
    EXPECT_EQ(Number(code::ex_input_config_load, {S(kFile)}), 1);
    // The file lists "x" first, yet the rows keep the table's order. "new" is not named this time
    // and keeps both bindings.
    EXPECT_EQ(Table(), "up=8/? x=7/? new=5/6");
  });
}

TEST(ControlsFile, AnEmptiedTableIsNotSavedAndItsEmptyRowNeverWritten) {
  RunOnce([](GameRun& run) {
    Create("a", N(1), N(2));
    Script(code::ex_input_destroy, {S("a")});
    Script(code::ex_input_set_debug_mode, {N(1)});
    {
      DebugLines debug;
      EXPECT_EQ(Number(code::ex_input_config_save, {S(kFile)}), 0);
      EXPECT_EQ(debug.Text(), (std::vector<std::string>{
                                  "exInput: Saving config...",
                                  "exInput: Error, input list is empty, can't save anything to file"}));
    }
    EXPECT_FALSE(ExistsOnDisk(run, kFile));
    Create("b", N(66), N(32770));
    EXPECT_EQ(Number(code::ex_input_config_save, {S(kFile)}), 1);
    // Neither the destroyed "a" nor an empty name may appear beside "b".
    EXPECT_EQ(OnDisk(run, kFile), R"({"input": { "keyboard": {"b":66},"gamepad": {"b":32770}}})");
    FreshManager();
    EXPECT_EQ(Number(code::ex_input_config_load, {S(kFile)}), 1);
    EXPECT_EQ(Table(), "b=66/32770");
  });
}

TEST(ControlsFile, AKeyedFileLoadsBackAndStaysAsItWasOnDisk) {
  RunOnce([](GameRun& run) {
    Create("up", N(38), N(32781));
    Create("jump", N(90), Unbound());
    const std::string plain = R"({"input": { "keyboard": {"up":38,"jump":90},"gamepad": {"up":32781,"jump":""}}})";
    EXPECT_EQ(Number(code::ex_input_config_save, {S(kFile), S("key")}), 1);
    const std::string coded = OnDisk(run, kFile);
    // The scramble changes bytes but not their number, and the loop below relies on equal lengths
    // when it indexes both texts.
    ASSERT_EQ(coded.size(), plain.size());
    // The key's characters cycle from its second: e, y, k, e, y, k, ...
    const char cycle[] = {'e', 'y', 'k'};
    // Worked start: '{' is 123 and 'e' 101, giving 224; the quote is 34 and 'y' 121, giving 155;
    // 'i' is 105 and 'k' 107, giving 212; the fourth byte uses 'e' again. Both sides are cast to
    // unsigned because 224 would be negative in a signed char.
    for (size_t i = 0; i < plain.size(); ++i)
      ASSERT_EQ(static_cast<uint8_t>(coded[i]), static_cast<uint8_t>(plain[i] + cycle[i % 3])) << i;

    const std::string saved = Table(true);
    FreshManager();
    EXPECT_EQ(Number(code::ex_input_config_load, {S(kFile), S("key")}), 1);
    EXPECT_EQ(Table(true), saved);
    // Loading must decode a copy: a file unscrambled in place would differ here.
    EXPECT_EQ(OnDisk(run, kFile), coded);

    // A wrong key: refused with its message, the table and the file untouched.
    FreshManager();
    Script(code::ex_input_set_debug_mode, {N(1)});
    DebugLines debug;
    // "kez" differs from "key" in one character, so only every third byte decodes wrongly,
    // starting with the second. Either message below is accepted, as the result may fail as JSON
    // or be read as a map without the expected objects.
    EXPECT_EQ(Number(code::ex_input_config_load, {S(kFile), S("kez")}), 0);
    const std::vector<std::string> lines = debug.Text();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back() == "exInput: Error while reading config, invalid JSON or wrong decryption key" ||
                lines.back() == "exInput: Error while reading config, invalid file format")
        << lines.back();
    EXPECT_TRUE(NoTable());
    EXPECT_EQ(OnDisk(run, kFile), coded);

    // A one-character key uses that character for every byte.
    Create("up", N(38), N(32781));
    EXPECT_EQ(Number(code::ex_input_config_save, {S(kFile), S("k")}), 1);
    const std::string golden = R"({"input": { "keyboard": {"up":38},"gamepad": {"up":32781}}})";
    std::string shifted;
    // With one character there is no second to start from, so 'k' (107) is added throughout: '{'
    // becomes 230.
    for (char c : golden) shifted.push_back(static_cast<char>(c + 'k'));
    EXPECT_EQ(OnDisk(run, kFile), shifted);
    FreshManager();
    EXPECT_EQ(Number(code::ex_input_config_load, {S(kFile), S("k")}), 1);
    EXPECT_EQ(Table(), "up=38/32781");

    // The scripts that scramble the file itself undo each other.
    WriteText("one.dat", "AB");
    EXPECT_EQ(Number(code::ex_input_file_encrypt, {S("one.dat"), S("\x01")}), 1);
    // A key of value 1 moves each letter up by one: 65 to 66 and 66 to 67.
    EXPECT_EQ(OnDisk(run, "one.dat"), "BC");
    EXPECT_EQ(Number(code::ex_input_file_decrypt, {S("one.dat"), S("\x01")}), 1);
    EXPECT_EQ(OnDisk(run, "one.dat"), "AB");
    EXPECT_EQ(Number(code::ex_input_file_encrypt, {S("none.dat"), S("k")}), 0);
    EXPECT_EQ(Number(code::ex_input_file_decrypt, {S("none.dat"), S("k")}), 0);
  });
}

TEST(ControlsFile, BrokenFilesAreRefusedWithTheirMessageAndChangeNothing) {
  const char* const kJson = "exInput: Error while reading config, invalid JSON or wrong decryption key";
  const char* const kFormat = "exInput: Error while reading config, invalid file format";
  const char* const kDamaged = "exInput: Error while reading config, the file is empty or larger than 65536 bytes";
  // A null text and an empty one are separate cases: the first names a file that does not exist,
  // the second a file with nothing in it.
  const struct {
    const char* text;  // null: no file
    const char* message;
  } files[] = {
      {nullptr, "exInput: Error, cannot find config file"},
      {"{\"input\": {\"keyboard\": }", kJson},
      {"{\"input\": \"x}", kJson},
      {"", kDamaged},
      // Texts that are no JSON object are read as a map of one "default".
      {"{\"input\": {", kFormat},
      {"not json at all", kFormat},
      {"[1, 2]", kFormat},
      {"{\"other\": 1}", kFormat},
      {"{\"input\": 5}", kFormat},
      {"{\"input\": 3}", kFormat},
      {"{\"input\": {\"keyboard\": 4, \"gamepad\": 4}}", kFormat},
      {"{\"input\": {\"keyboard\": {\"a\": 1}}}", kFormat},
      {"{\"input\": {\"keyboard\": 1, \"gamepad\": 2}}", kFormat},
      {"{\"input\": {\"keyboard\": [1], \"gamepad\": {}}}", kFormat},
  };
  RunOnce([&](GameRun&) {
    Create("keep", N(1), N(2));
    // Maps that a broken file's numbers could name, each shaped like an
    // "input" object: a number is never taken for an object.
    const ex_input::Ctx ctx{Self(), Self()};
    for (int i = 0; i < 8; ++i) {
      const Val map = ex_input::FnNamed(ctx, "ds_map_create", {});
      // Each map holds its own number under both names, so a loader that followed a bare number
      // would find a complete "input" object.
      for (const char* key : {"keyboard", "gamepad"}) ex_input::FnNamed(ctx, "ds_map_add", {map, S(key), map});
      // If such a map were read as bindings, "evil" would show up as an extra row in Table().
      ex_input::FnNamed(ctx, "ds_map_add", {map, S("evil"), N(1)});
    }
    Script(code::ex_input_set_debug_mode, {N(1)});
    for (const auto& f : files) {
      // The missing name is never written, while the other file is overwritten for each case.
      const std::string name = f.text == nullptr ? "missing.dat" : "broken.dat";
      if (f.text != nullptr) WriteText("broken.dat", f.text);
      // A collector per case makes the last line belong to this load and not to an earlier one.
      DebugLines debug;
      EXPECT_EQ(Number(code::ex_input_config_load, {Val(name)}), 0) << (f.text ? f.text : "(none)");
      const std::vector<std::string> lines = debug.Text();
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), f.message) << (f.text ? f.text : "(none)");
      // Checked inside the loop because the cases share one table: damage shows at the text that
      // caused it.
      EXPECT_EQ(Table(), "keep=1/2");
    }
  });
}

}  // namespace
}  // namespace controls_file_test
