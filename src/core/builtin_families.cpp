/*
 * Keeps a list of label and registrar pairs and runs them in an order fixed by label first, and by
 * time of adding only within that. Function_AddFamily fills the list beforehand; InitVDLFunctions
 * reads it without emptying it, so a later run calls the same registrars again until
 * Function_ClearFamilies drops them. The list has a fixed size and takes no lock.
 */
#include "core/builtin_families.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"

namespace {

constexpr const char* kFixedLabels[] = {"HighScore..", "Game..",     "Math..",      "Graphic..", "Action..",
                                        "File..",      "Resource..", "Interaction..", "3D..",    "Particle..",
                                        "Misc..",      "DS..",       "Sound..",     "Physics..", "Gamepad..",
                                        "Buffers..",   "Networking..", "Shaders..", "Tavrin.."};

constexpr int kMaxRegistrars = 256;
constexpr int kLabelSize = 32;

struct Family {
  char label[kLabelSize];
  BuiltinFamilyRegistrar registrar;
};

Family s_families[kMaxRegistrars];
int s_familyCount = 0;

void RunLabel(const char* label) {
  for (int i = 0; i < s_familyCount; ++i) {
    if (std::strcmp(s_families[i].label, label) == 0) s_families[i].registrar();
  }
}

bool IsFixed(const char* label) {
  for (const char* fixed : kFixedLabels) {
    if (std::strcmp(fixed, label) == 0) return true;
  }
  return false;
}

}  // namespace

bool Function_AddFamily(const char* label, BuiltinFamilyRegistrar registrar) {
  if (label == nullptr || registrar == nullptr) return false;
  char cut[kLabelSize];
  // Cut to 31 bytes before the comparison, so an overlong label added again still matches its
  // stored form.
  std::snprintf(cut, sizeof cut, "%s", label);
  for (int i = 0; i < s_familyCount; ++i) {
    if (s_families[i].registrar == registrar && std::strcmp(s_families[i].label, cut) == 0) return true;
  }
  if (s_familyCount == kMaxRegistrars) return false;
  Family& f = s_families[s_familyCount++];
  std::memcpy(f.label, cut, sizeof cut);
  f.registrar = registrar;
  return true;
}

// The entries stay in memory, but nothing past the count is read.
void Function_ClearFamilies() { s_familyCount = 0; }

void InitVDLFunctions() {
  for (const char* label : kFixedLabels) {
    g_StartupConsole->Output("%s", label);
    RunLabel(label);
  }
  // Other labels, each once, in the order they were first added.
  for (int i = 0; i < s_familyCount; ++i) {
    const char* label = s_families[i].label;
    if (IsFixed(label)) continue;
    bool seen = false;
    // Looks back for an earlier entry of this label, since RunLabel ran all its registrars then.
    // With added labels X, Y, X the third entry is skipped.
    for (int j = 0; j < i && !seen; ++j) seen = std::strcmp(s_families[j].label, label) == 0;
    if (seen) continue;
    g_StartupConsole->Output("%s", label);
    RunLabel(label);
  }
  g_StartupConsole->Output("Fini\n");
}
