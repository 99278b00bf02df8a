/*
 * Turns a small game described in code into an image file, runs the runner on it as a child
 * process and gathers what it left behind. The Add calls assemble their code bodies at once into
 * the shared writer and keep the resource records in members; Build then writes those records out
 * as chunks, so everything has to be described before it. Run chains WriteTo, which calls Build,
 * with RunRunnerOnImage, which needs only an image and a folder and so also serves images made
 * elsewhere.
 */
#include "support/runner_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "support/temp_dir.h"

namespace {

// A word for the shell, in single quotes.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // A single-quoted shell word cannot hold a quote, so the word is closed, an escaped quote
      // added and the word opened again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

TestGame::TestGame(gamedata::Format format) : m_writer(format), m_assembler(m_writer) {
  if (format.layer_format) m_info.major = 2;
  m_info.game_name = "vdtest";
  m_info.display_name = "vdtest";
  // Index 0 is the one room Build adds.
  m_info.room_order = {0};
  m_room.name = "rm_test";
  m_room.speed = 60;
}

int32_t TestGame::Body(std::string_view text, std::string_view name) {
  const vmasm::AssembleResult assembled = m_assembler.Assemble(text, name);
  if (!assembled.ok()) {
    ADD_FAILURE() << "the body " << name << " does not assemble:\n" << assembled.ErrorText();
    return -1;
  }
  return assembled.code_index;
}

int32_t TestGame::AddScript(const std::string& name, std::string_view text) {
  const int32_t code = Body(text, "vdl_Script_" + name);
  // The script's code index is unsigned, so a body that failed to assemble is stored as 0 instead
  // of -1; Body has already failed the test by then.
  m_scripts.push_back(gamedata::Script{name, static_cast<uint32_t>(code < 0 ? 0 : code)});
  return static_cast<int32_t>(m_scripts.size()) - 1;
}

int32_t TestGame::AddObject(const std::string& name, int32_t parent) {
  gamedata::Object object;
  object.name = name;
  object.parent = parent;
  m_objects.push_back(object);
  return static_cast<int32_t>(m_objects.size()) - 1;
}

void TestGame::AddEvent(int32_t object, int32_t type, int32_t number, std::string_view text) {
  gamedata::Object& o = m_objects.at(static_cast<size_t>(object));
  const int32_t code =
      Body(text, "vdl_Object_" + o.name + "_" + std::to_string(type) + "_" + std::to_string(number));
  // The outer list is indexed by event type and only ever grows: type 3 on an object without
  // events makes four lists, the first three empty.
  if (o.events.size() <= static_cast<size_t>(type)) o.events.resize(static_cast<size_t>(type) + 1);
  o.events[static_cast<size_t>(type)].push_back(gamedata::Event{static_cast<uint32_t>(number), {code}});
}

void TestGame::PlaceInstance(int32_t object, int32_t x, int32_t y) {
  gamedata::RoomInstance placed;
  placed.object = object;
  placed.x = x;
  placed.y = y;
  // The first instance gets 100001, the third 100003; Build works out the last used id from the
  // same count.
  placed.id = 100001 + static_cast<int32_t>(m_room.instances.size());
  m_room.instances.push_back(placed);
}

void TestGame::RoomCreationCode(std::string_view text) {
  m_room.creation_code = Body(text, "vdl_RoomCC_" + m_room.name + "_Create");
}

std::vector<uint8_t> TestGame::Build() {
  EXPECT_FALSE(m_built) << "a TestGame builds its image once";
  m_built = true;
  // This may still assemble a body, so it has to come before the assembler is finished below.
  if (m_room.creation_code < 0 && !m_runsSteps) RoomCreationCode("exit.i\n");
  // Instances made at run time take the ids after the placed ones, as in
  // the data the editor writes.
  const int32_t lastPlaced = 100000 + static_cast<int32_t>(m_room.instances.size());
  // Only raises the value: three placed instances give at least 100003, while a higher id set
  // through info() stays.
  if (m_info.last_instance_id < lastPlaced) m_info.last_instance_id = lastPlaced;
  m_writer.AddGen8(m_info);
  if (!m_extensions.empty()) m_writer.AddExtn(m_extensions);
  if (!m_sprites.empty()) m_writer.AddSprt(m_sprites);
  if (!m_scripts.empty()) m_writer.AddScpt(m_scripts);
  std::vector<std::optional<gamedata::Object>> objects(m_objects.begin(), m_objects.end());
  m_writer.AddObjt(objects);
  if (!m_backgrounds.empty()) m_writer.AddBgnd(m_backgrounds);
  if (!m_shaders.empty()) m_writer.AddShdr(m_shaders);
  if (m_chunks) m_chunks(m_writer);
  m_writer.AddRoom({m_room});
  m_assembler.Finish();
  m_writer.AddStrg();
  return m_writer.Build();
}

std::string TestGame::WriteTo(const std::string& folder) {
  const std::vector<uint8_t> image = Build();
  const std::string file = folder + "/game.win";
  // The stream is a temporary, closed at the end of this statement, so the image is flushed before
  // the runner opens it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                              static_cast<std::streamsize>(image.size()));
  for (const auto& [name, source] : m_files) {
    std::ifstream in(source, std::ios::binary);
    std::ofstream(folder + "/" + name, std::ios::binary) << in.rdbuf();
  }
  return file;
}

RunnerRun TestGame::Run(const std::vector<std::string>& arguments) {
  TempDir folder;
  const std::string file = WriteTo(folder.path());
  return RunRunnerOnImage(file, folder.path(), arguments);
}

RunnerRun RunRunnerOnImage(const std::string& image, const std::string& folder,
                           const std::vector<std::string>& arguments) {
#ifdef VD_RUNNER_PATH
  const std::string runner = VD_RUNNER_PATH;
#else
  const std::string runner;
#endif
  RunnerRun run;
  if (runner.empty()) {
    ADD_FAILURE() << "this test program does not define VD_RUNNER_PATH (see support/runner_process.h)";
    return run;
  }
  const std::string output = folder + "/output.txt";
  const std::string log = folder + "/log.txt";
  const std::string out = folder + "/stdout.txt";
  const std::string err = folder + "/stderr.txt";
  // The shell changes folder first, so relative paths would be looked up from there; image and
  // folder should be absolute. The variables are set for this command alone and reach the runner
  // through timeout.
  std::string command = "cd " + Quoted(folder) + " && SDL_VIDEODRIVER=offscreen XDG_DATA_HOME=" +
                        Quoted(folder + "/save") + " timeout 120 " + Quoted(runner) + " -game " +
                        Quoted(image) + " -headless -output " + Quoted(output) + " -debugoutput " + Quoted(log);
  for (const std::string& argument : arguments) command += " " + Quoted(argument);
  command += " >" + Quoted(out) + " 2>" + Quoted(err);
  const int status = std::system(command.c_str());
  // system() gives a wait status, not an exit code, and -1 when no child could be made; in both
  // failing cases run.status keeps its -1.
  if (status != -1 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.output = ReadFileBytes(output);
  // The statistics block: a dash line, the heading, the figures, a dash line.
  const std::string dashes = std::string(63, '-') + "\n";
  // Searching from the end finds the last such heading, so a game that prints the same text
  // earlier keeps it in its output.
  const size_t block = run.output.rfind(dashes + "minFPS, maxFPS, avgFPS\n");
  if (block != std::string::npos && run.output.size() >= dashes.size() &&
      run.output.compare(run.output.size() - dashes.size(), dashes.size(), dashes) == 0) {
    // Copied before the erase, which cuts from the same place to the end: "hello\n" followed by
    // the block leaves "hello\n".
    run.frameStatistics = run.output.substr(block);
    run.output.erase(block);
  }
  run.log = ReadFileBytes(log);
  run.out = ReadFileBytes(out);
  run.err = ReadFileBytes(err);
  return run;
}
