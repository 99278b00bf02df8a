// A stand-in for the desktop's opener: a folder put first on PATH for the
// life of the object, whose "xdg-open" writes its arguments, one a line,
// into a file (renamed into place once whole).
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/scoped_environment.h"
#include "support/temp_dir.h"

class StubOpener {
 public:
  StubOpener() : m_path("PATH", (m_dir.path() + ":" + Path()).c_str()) {
    const std::string script = m_dir.File("xdg-open");
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\n"
                             "mv \"$0.tmp\" \"$0.args\"\n";
    chmod(script.c_str(), 0755);
  }
  // What the opener was given, once it has run; "" when it did not run
  // within 30 seconds.
  std::string Arguments() const {
    const std::string file = m_dir.File("xdg-open.args");
    for (int i = 0; i < 3000 && !FileExists(file); ++i) {
      struct timespec pause = {0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
    return ReadFileBytes(file);
  }
  bool Ran() const { return FileExists(m_dir.File("xdg-open.args")) || FileExists(m_dir.File("xdg-open.tmp")); }
  // Drops what the last run wrote.
  void Forget() const { std::remove(m_dir.File("xdg-open.args").c_str()); }

 private:
  static std::string Path() {
    const char* path = std::getenv("PATH");
    return path != nullptr ? path : "/usr/bin:/bin";
  }
  TempDir m_dir;
  ScopedEnvironment m_path;
};
