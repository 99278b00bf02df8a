// Records the frame's timing samples while it lives: "+<name> <colour>" for
// a sample opened (the colour in hex), "-" for one closed; tests may add
// their own lines in between.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/render_link.h"

class TimingLog {
 public:
  TimingLog() : m_saved(g_RenderServices) {
    s_lines = &lines;
    g_RenderServices.Timing_BeginSample = [](uint32_t colour, const char* name) {
      char text[128];
      std::snprintf(text, sizeof text, "+%s %08X", name, colour);
      s_lines->push_back(text);
    };
    g_RenderServices.Timing_EndSample = [] { s_lines->push_back("-"); };
  }
  ~TimingLog() {
    g_RenderServices = m_saved;
    s_lines = nullptr;
  }
  TimingLog(const TimingLog&) = delete;
  TimingLog& operator=(const TimingLog&) = delete;

  static void Note(const char* line) {
    if (s_lines != nullptr) s_lines->push_back(line);
  }

  std::vector<std::string> lines;

 private:
  SRenderServices m_saved;
  static inline std::vector<std::string>* s_lines = nullptr;
};
