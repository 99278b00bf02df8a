// The game loop's stand-in (fake_run.cpp): what the lower layers of a
// program without it find of it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/instance_link.h"

// The secure map header's parts: no machine identity and game id 0, or
// what `identity` and `gameId` give while set (null again: none).
void FakeRun_SetSecureSave(char* (*identity)(), int32_t (*gameId)());
// The command-line words parameter_count and parameter_string read: none,
// or these until set again. No archive is ever extracted.
void FakeRun_SetArguments(std::vector<std::string> words);
// The instances whose activation change the layers were told of (the
// layer format only), in order (a test clears them).
std::vector<const CInstance*>& FakeRun_LayerActivations();
// What the lower layers ask of the game loop's error display, message box
// and collision tree, kept while a FakeRunCalls lives (one at a time).
// Without one, an error text goes to the runner log as a headless runner
// writes it ("ERROR!!! :: text"), a message's text too, and the tree, never
// in use, takes nothing.
class FakeRunCalls {
 public:
  FakeRunCalls();
  ~FakeRunCalls();
  FakeRunCalls(const FakeRunCalls&) = delete;
  FakeRunCalls& operator=(const FakeRunCalls&) = delete;

  std::vector<std::string> errors;        // Error_Show texts
  std::vector<bool> fatal;                // the fatal flag of each
  std::vector<std::string> messageBoxes;  // Win32_ShowMessage texts
  int lastErrorShown = 0;                 // Error_ShowLast calls
  std::map<const CInstance*, int> dirtyMarks;
  std::vector<std::pair<const CInstance*, SBoundingBox>> boxUpdates;  // with the previous box
  std::vector<const CInstance*> treeRemovals;
};
// The window's message pump, which the interpreter calls at every 4096th
// branch: nothing, or `pump` while set (null again: nothing). The game is
// never running, so the interpreter serves no debugger tick.
void FakeRun_SetMessagePump(void (*pump)());
// The folders of the load and save mappings (storage/load_save.h): each
// unset ("") until a test sets it. The game folder and the save prefix
// are set as the runner's are (Runner_SetGameDirectory,
// Runner_SetSavePrePend; Runner_ResetSavePrePend unsets the prefix); the
// save prefix is null, the user having no save area at all, after
// FakeRun_SetNoSaveArea until it is set or reset again. The working
// directory is `folder` (a "/" added when missing; null or "": unset).
void FakeRun_SetNoSaveArea();
void FakeRun_SetWorkingDirectory(const char* folder);
