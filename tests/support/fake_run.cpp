// The game loop as the lower layers find it in a program without it: no
// camera is active, no event runs, no archive is extracted, and the
// command-line words and the secure map header's parts are what a test
// gives them.
#include "support/fake_run.h"

#include <utility>

#include "core/instance_link.h"
#include "core/render_link.h"
#include "storage/ds_secure.h"
#include "storage/file_functions.h"

namespace {

char* (*s_identity)() = nullptr;
int32_t (*s_gameId)() = nullptr;
std::vector<std::string> s_words;

}  // namespace

void FakeRun_SetSecureSave(char* (*identity)(), int32_t (*gameId)()) {
  s_identity = identity;
  s_gameId = gameId;
}

char* SecureSave_MachineIdentity() { return s_identity != nullptr ? s_identity() : nullptr; }
int32_t SecureSave_GameId() { return s_gameId != nullptr ? s_gameId() : 0; }

void FakeRun_SetArguments(std::vector<std::string> words) { s_words = std::move(words); }

int32_t CommandLine_ArgumentCount() { return static_cast<int32_t>(s_words.size()); }
const char* CommandLine_Argument(int32_t n) {
  return n >= 0 && n < CommandLine_ArgumentCount() ? s_words[static_cast<size_t>(n)].c_str() : nullptr;
}
int32_t Command_UnzipFile(const char*, const char*, char*, int32_t, int32_t) { return 0; }

bool Camera_ActiveViewNotFromRect() { return false; }
void PerformInstanceEvent(CInstance*, CInstance*, int32_t, int32_t) {}
