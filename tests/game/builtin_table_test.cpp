// The whole built-in table as the program has it after start-up, against the
// kept copy tests/game/data/builtin_table.txt: every row's id, name, registered
// argument count, flag and the family label it was registered under. A
// change of any of them (a row moved, renamed or lost, an id shifted) shows
// here first.
//
// The kept copy is also the index of the built-ins: one row per line, in id
// order. To renew it after a deliberate change, set VD_BUILTIN_TABLE_OUT to a
// folder; the table is written there as builtin_table.txt before comparing.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/builtin_registry.h"
#include "core/console.h"
#include "support/console_capture.h"
#include "support/game_run.h"

namespace builtin_table_test {

namespace {

using test_support::GameRun;

constexpr const char* kFile = "builtin_table.txt";

// Keeps each start-up line with the number of built-in rows at that moment:
// the registration writes each family label just before running it.
class LabelConsole : public tagIConsole {
 public:
  explicit LabelConsole(tagIConsole*& slot) : m_slot(slot), m_previous(slot) { slot = this; }
  ~LabelConsole() override { m_slot = m_previous; }
  LabelConsole(const LabelConsole&) = delete;
  LabelConsole& operator=(const LabelConsole&) = delete;

  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, format);
    lines.emplace_back(test_support::FormatV(format, ap), g_BuiltinFunctionCount);
    va_end(ap);
  }

  std::vector<std::pair<std::string, int32_t>> lines;

 private:
  tagIConsole*& m_slot;
  tagIConsole* m_previous;
};

// The family labels, in the order the registration runs them
// (core/builtin_families.h).
constexpr const char* kLabels[] = {"HighScore..", "Game..",     "Math..",        "Graphic..", "Action..",
                                   "File..",      "Resource..", "Interaction..", "3D..",      "Particle..",
                                   "Misc..",      "DS..",       "Sound..",       "Physics..", "Gamepad..",
                                   "Buffers..",   "Networking..", "Shaders..",   "Tavrin.."};

bool IsLabel(const std::string& text) {
  for (const char* label : kLabels)
    if (text == label) return true;
  return false;
}

// The label of each row, from the labels written by the last registration
// pass ("InitVDLFunctions" up to "Fini"); other lines a registrar writes
// there are not labels. Rows before the first label are the runner's own
// ("-"), rows after "Fini" are marked "after".
std::vector<std::string> RowLabels(const LabelConsole& console, int32_t rows) {
  size_t start = console.lines.size();
  for (size_t k = 0; k < console.lines.size(); ++k)
    if (console.lines[k].first == "InitVDLFunctions\n") start = k + 1;
  std::vector<std::string> labels(static_cast<size_t>(rows), "-");
  for (size_t k = start; k < console.lines.size(); ++k) {
    const std::string& text = console.lines[k].first;
    const bool end = text == "Fini\n";
    if (!end && !IsLabel(text)) continue;
    for (int32_t id = console.lines[k].second; id < rows; ++id) labels[static_cast<size_t>(id)] = end ? "after" : text;
    if (end) break;
  }
  return labels;
}

std::string TableText(const std::vector<std::string>& labels) {
  std::string text =
      "# The built-in functions after start-up, in id order.\n"
      "# id  name  argument count (-1: any)  flag  family label (-: the runner's own rows)\n";
  for (int32_t id = 0; id < g_BuiltinFunctionCount; ++id) {
    const SBuiltinFunction& row = g_BuiltinFunctions[id];
    char line[160];
    std::snprintf(line, sizeof line, "%5d  %-44s %3d  %u  %s\n", id, row.name, row.argumentCount,
                  static_cast<unsigned>(row.flag), labels[static_cast<size_t>(id)].c_str());
    text += line;
  }
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(BuiltinTable, TheTableAfterStartUpIsTheKeptOne) {
  LabelConsole console(g_StartupConsole);
  GameRun run;
  GameRun::Options o;
  std::string table;
  int32_t rows = 0;
  o.after_step = [&](int32_t) {
    rows = g_BuiltinFunctionCount;
    table = TableText(RowLabels(console, rows));
  };
  ASSERT_EQ(run.Run(o), 0);
  ASSERT_GT(rows, 0);

  if (const char* out = std::getenv("VD_BUILTIN_TABLE_OUT")) {
    std::ofstream renewed(std::string(out) + "/" + kFile, std::ios::binary);
    renewed << table;
  }
  std::ifstream in(std::string(VD_TEST_DATA_DIR) + "/" + kFile, std::ios::binary);
  ASSERT_TRUE(in) << "no kept table " << VD_TEST_DATA_DIR << "/" << kFile;
  std::stringstream kept;
  kept << in.rdbuf();
  // The first differing row, so a failure says what moved.
  const std::vector<std::string> now = Lines(table), before = Lines(kept.str());
  for (size_t k = 0; k < now.size() && k < before.size(); ++k)
    ASSERT_EQ(now[k], before[k]) << "line " << k + 1 << " of " << kFile;
  EXPECT_EQ(now.size(), before.size()) << "rows now: " << rows;
  std::printf("%d built-in rows\n", rows);
}

}  // namespace
}  // namespace builtin_table_test
