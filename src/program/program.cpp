#include "program/program.h"

#include "audio/sound_layer.h"
#include "builtins/builtins.h"
#include "builtins/platform_library.h"
#include "core/service_check.h"
#include "jsobjects/js_builtins.h"
#include "jsobjects/jsobjects.h"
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
  JSObjects_Install();
  // The script object library's operators are registered last by the
  // platform library's registration.
  g_PlatformLibraryHooks.JS_RegisterOperators = &JS_RegisterOperators;
  Services_DeclareTable("platform library hooks", "script object library", g_PlatformLibraryHooks);
}
