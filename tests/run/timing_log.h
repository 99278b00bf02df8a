// Records the frame's timing samples while it lives (through the stand-in
// renderer): "+<name> <colour>" for
// a sample opened (the colour in hex), "-" for one closed, "draw pass" for
// the draw pass; tests may add their own lines in between.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "support/fake_renderer.h"

class TimingLog {
 public:
  TimingLog() {
    s_lines = &lines;
    m_renderer.onCall = [](const FakeDrawCall& call) {
      if (call.name == "Timing_BeginSample") {
        char text[128];
        std::snprintf(text, sizeof text, "+%s %08X", call.text.c_str(), static_cast<uint32_t>(call.args[0]));
        s_lines->push_back(text);
      } else if (call.name == "Timing_EndSample") {
        s_lines->push_back("-");
      } else if (call.name == "Graphics_DrawFrame") {
        s_lines->push_back("draw pass");
      }
    };
  }
  ~TimingLog() { s_lines = nullptr; }
  TimingLog(const TimingLog&) = delete;
  TimingLog& operator=(const TimingLog&) = delete;

  static void Note(const char* line) {
    if (s_lines != nullptr) s_lines->push_back(line);
  }

  std::vector<std::string> lines;

 private:
  FakeRenderer m_renderer;
  static inline std::vector<std::string>* s_lines = nullptr;
};
