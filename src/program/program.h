// The subsystems built on top of the game loop take their places in the
// program's service tables: the renderer, the sound layer, the built-in
// families, the extensions and the networking services. Both programs (the
// runner and the game) and the in-process game tests call this once before
// the runner starts; calling it again fills the same entries again.
#pragma once

void Program_InstallSubsystems();
