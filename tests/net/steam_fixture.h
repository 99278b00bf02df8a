// The Steam tests' fixtures: the rows called by name, the layer started
// over the local service in a folder of its own, and the asynchronous
// events of a step read back as text.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "builtins/blackbox_calls.h"
#include "core/builtin.h"
#include "core/async_request.h"
#include "core/builtin_registry.h"
#include "data/general_info.h"
#include "data/object.h"
#include "net/steam.h"
#include "net/steam_modules.h"
#include "run/step_events.h"
#include "storage/ds_functions.h"
#include "storage/ds_map.h"
#include "storage/ds_sequence.h"
#include "support/console_capture.h"
#include "support/net_recorder.h"
#include "support/runner_process.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/value_builders.h"

namespace steam_fixture {

using test_support::ConsoleCapture;

inline std::string s_executable;
inline const char* TestExecutable() { return s_executable.c_str(); }
inline int64_t s_now = 0;
inline int64_t TestClock() { return s_now; }

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A built-in called by name; the result's kind and value are read from the
// returned value. Arguments are freed after the call.
struct Answer {
  uint32_t kind = VALUE_UNSET;
  double real = 0;
  int64_t i64 = 0;
  std::string text;
};
inline SValue Text(const char* text) {
  SValue value = MakeKind(VALUE_UNDEFINED);
  Value_InitString(&value, text);
  return value;
}
inline Answer Call(const char* name, std::vector<SValue> args = {}) {
  int32_t id = -1;
  EXPECT_TRUE(Function_ResolveName(name, &id)) << name;
  Answer answer;
  if (id < 0) return answer;
  // Preset to a number no row answers: a row that writes nothing leaves it.
  SValue result = MakeReal(1234);
  BuiltinFunction implementation = nullptr;
  EXPECT_TRUE(Function_GetImplementation(id, &implementation));
  implementation(&result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  answer.kind = Value_Kind(&result);
  if (answer.kind == VALUE_REAL) answer.real = result.real;
  if (answer.kind == VALUE_INT64) answer.i64 = result.v64;
  if (answer.kind == VALUE_STRING && result.str != nullptr && result.str->text != nullptr) answer.text = result.str->text;
  Value_Free(&result);
  for (SValue& arg : args) Value_Free(&arg);
  return answer;
}
inline double Real(const char* name, std::vector<SValue> args = {}) {
  const Answer answer = Call(name, std::move(args));
  EXPECT_EQ(answer.kind, VALUE_REAL) << name;
  return answer.real;
}

inline size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}
inline size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class Steam : public ::testing::Test {
 protected:
  Steam() {
    m_savedAppId = g_GeneralInfo.steamAppId;
    m_savedVersion = g_GeneralInfo.version;
    g_GeneralInfo.version = 13;
    m_savedPath = g_SteamExecutablePath;
    m_savedClock = g_SteamStatsClock;
    s_executable = m_exeDir.File("runner");
    g_SteamExecutablePath = &TestExecutable;
    g_SteamStatsClock = &TestClock;
    s_now = 1000;
    Steam_Reset();
  }
  ~Steam() override {
    Steam_Reset();
    Function_FreeAll();
    steam::Configure(steam::Backend::NotRunning);
    g_GeneralInfo.steamAppId = m_savedAppId;
    g_GeneralInfo.version = m_savedVersion;
    g_SteamExecutablePath = m_savedPath;
    g_SteamStatsClock = m_savedClock;
  }

  // Registers the rows, which starts Steam for the application id.
  void Start(int32_t appId, steam::Backend backend = steam::Backend::Local, const steam::Faults& faults = {}) {
    steam::Configure(backend, m_root.path(), faults);
    g_GeneralInfo.steamAppId = appId;
    Function_FreeAll();
    Steam_InitFunctions();
  }
  void StatsFile() {
    WriteFile(m_root.File("stats.json"), R"({"stats": {"score": {"type": "int", "value": 7},
      "distance": {"type": "float", "value": 1.5}, "pace": {"type": "avgrate", "value": 0}},
      "achievements": {"WON": false, "MET": true}})");
  }

  TempDir m_exeDir;
  TempDir m_root;
  ConsoleCapture m_log;

 private:
  int32_t m_savedAppId;
  int32_t m_savedVersion;
  const char* (*m_savedPath)();
  int64_t (*m_savedClock)();
};

// One delivered event 69: its values as text (numbers "%.17g", 64-bit
// integers in decimal) and their kinds.
struct SteamEvent {
  std::map<std::string, std::string> text;
  std::map<std::string, uint32_t> kind;
  std::vector<SteamEvent> list;  // the maps of the list a key holds (one list per event)
  std::string operator[](const std::string& key) const {
    const auto it = text.find(key);
    return it != text.end() ? it->second : "<absent>";
  }
};
inline SteamEvent Snapshot(int32_t index) {
  SteamEvent event;
  CDS_Map* map = DsMap_Get(index);
  for (int32_t i = 0; map != nullptr; ++i) {
    SDsMapEntry* entry = map->EntryAt(i);
    if (entry == nullptr) break;
    const std::string key = Value_GetText(&entry->key);
    const uint32_t kind = Value_Kind(&entry->value);
    event.kind[key] = kind;
    if (kind == VALUE_REAL) {
      char number[32];
      std::snprintf(number, sizeof number, "%.17g", entry->value.real);
      event.text[key] = number;
    } else if (kind == VALUE_INT64) {
      event.text[key] = std::to_string(entry->value.v64);
    } else if (const char* string = Value_GetText(&entry->value)) {
      event.text[key] = string;
    }
    if ((entry->value.kind & VALUE_MARK_LIST) != 0) {
      CDS_List* list = DsList_Get(static_cast<int32_t>(entry->value.real));
      for (int32_t j = 0; list != nullptr && j < list->Size(); ++j)
        event.list.push_back(Snapshot(static_cast<int32_t>(list->GetValue(j)->real)));
    }
  }
  return event;
}

// The Steam layer with the data structures and the request list in place;
// Deliver() runs an asynchronous stage and answers what it delivered.
class SteamEvents : public Steam {
 protected:
  std::vector<SteamEvent> Deliver() {
    std::vector<SteamEvent> events;
    for (HTTP_REQ_CONTEXT* r = Async_ListHead(); r != nullptr; r = r->m_next) {
      if (r->m_status != ASYNC_STATUS_FINISHED) continue;
      int32_t map = -1;
      if (r->m_onResult == &Async_DeliverPosted) {
        EXPECT_EQ(Async_DeliverPosted(r, r->m_userData, &map), 69);
        events.push_back(Snapshot(map));
      } else {
        EXPECT_EQ(r->m_onResult(r, r->m_userData, &map), 69);
        events.push_back(Snapshot(map));
        DsMap_Destroy(map);
      }
    }
    Event_DoAsync();
    return events;
  }
  // A tick of Steam, then a stage.
  std::vector<SteamEvent> Step() {
    Steam_Tick();
    return Deliver();
  }
  static size_t Calls(const std::string& prefix) {
    return static_cast<size_t>(std::count_if(steam::CallLog().begin(), steam::CallLog().end(),
                                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
  }
  static std::vector<std::string> CallsOf(const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& line : steam::CallLog())
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
  }
  void Boards(const std::string& json) { WriteFile(m_root.File("leaderboards.json"), json); }

  NetRecorder m_services;
};

// A run of the built runner over the local service in the folder (as a
// negative application id, so no id file is written): one object runs the
// create code and, for each asynchronous Steam event, the event code with
// its "event_type" on top of the stack; its step event ends the game after
// 600 steps, so that no run waits for an event forever.
inline RunnerRun RunSteamGame(const std::string& folder, const std::string& create, const std::string& event) {
  const std::string setting = "local:" + folder;
  ScopedEnvironment service("VD_STEAM_SERVICE", setting.c_str());
  TestGame game;
  game.info().steam_app_id = -480;
  game.RunSteps();
  const int32_t watcher = game.AddObject("obj_steam");
  const blackbox::Arg map{"push.v self.async_load\n"};
  game.AddEvent(watcher, EVENT_CREATE, 0, "push.d 0\nconv.d.v\npop.v.v self.steps\n" + create);
  game.AddEvent(watcher, EVENT_OTHER, 69,
                ".builtin async_load\n" + blackbox::Call("ds_map_find_value", {map, blackbox::S("event_type")}) + event);
  game.AddEvent(watcher, EVENT_STEP, 0,
                "push.v self.steps\npush.d 1\nadd.d.v\npop.v.v self.steps\npush.v self.steps\npush.d 600\n"
                "set.d.v lt\nbt go_on\n" +
                    blackbox::Do("game_end", {}) + "go_on: push.d 0\npopz.d\n");
  game.PlaceInstance(watcher);
  return game.Run();
}

}  // namespace steam_fixture
