// Helpers of the particle tests: the particle module emptied around every
// test with the script random generator seeded, the run-time errors and
// the debug console collected, and the golden files of particle states
// under tests/data/particles (VD_UPDATE_GOLDENS=1 writes them anew).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/instance_link.h"
#include "core/memory_manager.h"
#include "core/random.h"
#include "render/particles.h"
#include "support/console_capture.h"
#include "support/runner_reports.h"

// The texts the runner's error display showed while it lives.
class ErrorLog {
 private:
  test_support::RunnerReports m_runner{""};

 public:
  test_support::ShownTexts& errors = m_runner.errors;
};

class ParticleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    Particle_ResetAll();
    Random_SetSeed(12345);
  }
  void TearDown() override { Particle_ResetAll(); }

  // A system and a type whose particles live long and stand still.
  int32_t System() { return ParticleSystem_Create(-1, true); }
  int32_t Type(int32_t lifeMin = 1000, int32_t lifeMax = 1000) {
    const int32_t t = ParticleType_Create();
    ParticleType_SetLife(t, lifeMin, lifeMax);
    return t;
  }
  const SParticle& At(int32_t system, int32_t i) { return ParticleSystem_Get(system)->particles[i]; }

  test_support::ConsoleCapture debug{g_DebugConsole};
  ErrorLog log;
};

// One line of a particle's state.
inline std::string DescribeParticle(const SParticle& p) {
  char line[256];
  std::snprintf(line, sizeof line,
                "t%d age %d/%d at %.4f,%.4f from %.4f,%.4f speed %.4f dir %.4f angle %.4f "
                "colour %06X alpha %.4f size %.4f image %d seed %d\n",
                p.type, p.age, p.life, p.x, p.y, p.xprevious, p.yprevious, p.speed, p.direction, p.angle, p.colour,
                p.alpha, p.size, p.firstImage, p.seed);
  return line;
}

// Compares the text with the golden file of that name (or writes it).
inline ::testing::AssertionResult MatchesGolden(const std::string& name, const std::string& text) {
  const std::string path = std::string(VD_TEST_DATA_DIR) + "/particles/" + name;
  if (const char* update = std::getenv("VD_UPDATE_GOLDENS"); update != nullptr && update[0] == '1') {
    std::ofstream(path, std::ios::binary) << text;
    return ::testing::AssertionSuccess() << "written";
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return ::testing::AssertionFailure() << "no golden file " << path;
  std::stringstream golden;
  golden << in.rdbuf();
  if (golden.str() == text) return ::testing::AssertionSuccess();
  // The first line that differs.
  std::istringstream a(golden.str()), b(text);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool ha = static_cast<bool>(std::getline(a, la)), hb = static_cast<bool>(std::getline(b, lb));
    if (!ha && !hb) break;
    if (la != lb || ha != hb)
      return ::testing::AssertionFailure() << name << " line " << line << ":\n  golden: " << la << "\n  now:    " << lb;
  }
  return ::testing::AssertionFailure() << name << " differs";
}
