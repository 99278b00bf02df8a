// The scheduling priority (nice value) of this process's threads, read from
// /proc, for tests of the threads that ask to run ahead of ordinary ones.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_out.h"

// The nice value of a thread from its /proc stat file (field 19).
inline int NiceOf(const std::string& stat) {
  std::ifstream in(stat);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream fields(text.substr(end + 1));
  std::string field;
  for (int i = 3; i <= 19 && fields >> field;) ++i;
  return std::atoi(field.c_str());
}

// The nice values of this process's threads.
inline std::vector<int> ThreadNiceValues() {
  std::vector<int> values;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return values;
  while (const dirent* e = readdir(tasks)) {
    if (e->d_name[0] != '.') values.push_back(NiceOf(std::string("/proc/self/task/") + e->d_name + "/stat"));
  }
  closedir(tasks);
  return values;
}

// How many threads of this process run at that nice value.
inline int ThreadsAtNice(int nice) {
  int n = 0;
  for (int v : ThreadNiceValues()) n += v == nice;
  return n;
}

// The nice value a thread of this process gets from RaiseCallingThread at
// that level; 0 or more where the machine does not allow it.
inline int RaisedNice(bool critical) {
  int nice = 0;
  std::thread probe([&] {
    if (audio_out::RaiseCallingThread(critical)) nice = NiceOf("/proc/thread-self/stat");
  });
  probe.join();
  return nice;
}
