// The game loop as the lower layers find it in a program without it: no
// camera is active, no event runs, and the secure map header has the parts
// a test gives it.
#include "support/fake_run.h"

#include "core/instance_link.h"
#include "core/render_link.h"
#include "storage/ds_secure.h"

namespace {

char* (*s_identity)() = nullptr;
int32_t (*s_gameId)() = nullptr;

}  // namespace

void FakeRun_SetSecureSave(char* (*identity)(), int32_t (*gameId)()) {
  s_identity = identity;
  s_gameId = gameId;
}

char* SecureSave_MachineIdentity() { return s_identity != nullptr ? s_identity() : nullptr; }
int32_t SecureSave_GameId() { return s_gameId != nullptr ? s_gameId() : 0; }

bool Camera_ActiveViewNotFromRect() { return false; }
void PerformInstanceEvent(CInstance*, CInstance*, int32_t, int32_t) {}
