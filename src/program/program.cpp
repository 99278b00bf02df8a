/*
 * Runs the subsystems' install functions one after another in a fixed order, with no result
 * checked between them.
 */
#include "program/program.h"

#include "audio/sound_layer.h"
#include "builtins/builtins.h"
#include "net/extension.h"
#include "net/net.h"
#include "physics/physics.h"
#include "render/renderer.h"

void Program_InstallSubsystems() {
  Render_Install();
  Audio_Install();
  Builtins_Init();
  Physics_Install();
  Extension_Init();
  Net_Install();
}
