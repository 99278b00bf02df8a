// Readying the loaded game before its first room starts (PrepareGame), and
// the start-up registration of the resource modules of this library.
#pragma once

// PrepareGame's steps that belong to other subsystems. The extension
// packages' preparation (networking defines it); false stops start-up.
bool Extension_Prepare();
// The legacy sound preparation, the sound-system preparation (false stops
// start-up) and the new-audio preparation, in this order (the sound layers
// define them).
void Sound_LayerInit();
bool Sound_PrepareSystem();
void Audio_Prepare();

// The steps in order, each logging its label on the start-up console:
// extensions, option constants, scripts, timelines, objects, rooms, sounds,
// graphics. A failing step shows its message in a message box
// ("Failed to prepare extension packages.", "Failed to define the
// constants.", "Failed to compile the scripts.", "Failed to compile the
// actions in the time lines.", "Failed to compile the actions in the
// objects.", "Failed to prepare the sounds.") and the result is false.
bool PrepareGame();

// Registers the chunk readers of scripts, objects, timelines and paths with
// the chunk walk and installs their services in the core's service tables
// (script look-up and call, object and path services of the instances)
// and the name look-ups of sprites, backgrounds, fonts and rooms.
// Called once at start-up, before the game is loaded.
void GameResources_Init();
