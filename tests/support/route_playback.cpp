#include "support/route_playback.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "run/io_record.h"

namespace test_support {

int32_t Route_KeyCode(const std::string& name) {
  // The keys the game binds its inputs to when the controls file names
  // only the jump (see the controller's default table).
  static const std::pair<const char*, int32_t> names[] = {
      {"up", 38},   {"down", 40}, {"left", 37},  {"right", 39},
      {"jump", 16}, {"run", 17},  {"start", 13}, {"select", 32},
  };
  for (const auto& [n, code] : names)
    if (name == n) return code;
  if (name.size() > 1 && name[0] == 'k') {
    char* end = nullptr;
    const long code = std::strtol(name.c_str() + 1, &end, 10);
    if (*end == '\0' && code > 0 && code < IO_KEY_COUNT) return static_cast<int32_t>(code);
  }
  return -1;
}

std::vector<SIOCommitted> Route_Steps(const std::string& text, const std::string& where) {
  std::vector<SIOCommitted> steps;
  std::set<int32_t> before;  // held in the step before
  std::istringstream in(text);
  std::string line;
  int number = 0;
  int32_t last = 0;
  while (std::getline(in, line)) {
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string count_word;
    if (!(words >> count_word)) continue;
    char* end = nullptr;
    const long count = std::strtol(count_word.c_str(), &end, 10);
    if (*end != '\0' || count <= 0 || count > 1000000)
      throw RouteError(where + ":" + std::to_string(number) + ": a line starts with a step count");
    std::set<int32_t> held;
    std::string name;
    while (words >> name) {
      if (name == "-") continue;
      const int32_t code = Route_KeyCode(name);
      if (code < 0) throw RouteError(where + ":" + std::to_string(number) + ": unknown key \"" + name + "\"");
      held.insert(code);
    }
    for (long i = 0; i < count; ++i) {
      SIOCommitted state{};
      for (int32_t code : held) {
        state.keyDown[code] = 1;
        if (before.count(code) == 0) {
          state.keyPressed[code] = 1;
          last = code;
        }
      }
      for (int32_t code : before)
        if (held.count(code) == 0) state.keyReleased[code] = 1;
      state.currentKey = held.empty() ? 0 : *held.rbegin();
      state.lastKey = last;
      steps.push_back(state);
      before = held;
    }
  }
  // One more step lets go of what the last line held.
  if (!before.empty()) {
    SIOCommitted state{};
    for (int32_t code : before) state.keyReleased[code] = 1;
    state.lastKey = last;
    steps.push_back(state);
  }
  return steps;
}

std::string Route_Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RouteError(path + ": cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Route_PlaybackBytes(const std::vector<SIOCommitted>& steps) {
  // Some 3 KB a step: the records are written in place, in a string of
  // their whole size, for the long routes.
  std::string bytes(steps.size() * IO_RECORD_SIZE, '\0');
  auto* out = reinterpret_cast<uint8_t*>(bytes.data());
  for (const SIOCommitted& state : steps) {
    IO_RecordEncode(state, out);
    out += IO_RECORD_SIZE;
  }
  return bytes;
}

}  // namespace test_support
