// The game loop as the lower layers find it in a program without it: no
// camera is active, no event runs, rooms have no layers, no game file is
// picked, no archive is extracted, the game is not running, the last error
// text is the one last set, errors and messages go to the runner log or to
// a test's recorder, and the command-line words, the secure map header's
// parts, the window's message pump and the folders of the load and save
// mappings are what a test gives them.
#include "support/fake_run.h"

#include <string>
#include <utility>

#include "core/console.h"
#include "core/instance_link.h"
#include "core/platform_services.h"
#include "core/render_link.h"
#include "core/vm/vm_exec.h"
#include "data/game_data.h"
#include "data/room.h"
#include "data/script.h"
#include "run/runner.h"
#include "storage/ds_secure.h"
#include "storage/file_functions.h"

namespace {

char* (*s_identity)() = nullptr;
int32_t (*s_gameId)() = nullptr;
std::vector<std::string> s_words;
void (*s_pump)() = nullptr;
std::string s_lastError;
bool s_hasLastError = false;
// The load and save folders: unset until a test sets them.
std::string s_gameDirectory;
std::string s_savePrefix;
bool s_noSaveArea = false;
std::string s_workingDirectory;

std::string WithSlash(const char* folder) {
  std::string text = folder != nullptr ? folder : "";
  if (!text.empty() && text.back() != '/') text += '/';
  return text;
}

FakeRunCalls* s_calls = nullptr;

}  // namespace

FakeRunCalls::FakeRunCalls() { s_calls = this; }
FakeRunCalls::~FakeRunCalls() { s_calls = nullptr; }

void Error_Show(const char* text, bool fatal) {
  if (text == nullptr) text = "";
  if (s_calls != nullptr) {
    s_calls->errors.emplace_back(text);
    s_calls->fatal.push_back(fatal);
  } else if (g_RunnerLog != nullptr) {
    g_RunnerLog->Output("ERROR!!! :: %s\n", text);
  }
}
void Error_ShowLast() {
  if (s_calls != nullptr) ++s_calls->lastErrorShown;
}
int32_t Win32_ShowMessage(const char* text) {
  if (text == nullptr) text = "";
  if (s_calls != nullptr) s_calls->messageBoxes.emplace_back(text);
  else if (g_RunnerLog != nullptr) g_RunnerLog->Output("%s\n", text);
  return 1;
}
void Collision_MarkInstanceDirty(CInstance* instance) {
  if (s_calls != nullptr) ++s_calls->dirtyMarks[instance];
}
void Collision_UpdateTreeEntry(CInstance* instance, const SBoundingBox* previous) {
  if (s_calls != nullptr) s_calls->boxUpdates.emplace_back(instance, *previous);
}
void Collision_RemoveInstance(CInstance* instance) {
  if (s_calls != nullptr) s_calls->treeRemovals.push_back(instance);
}

void FakeRun_SetMessagePump(void (*pump)()) { s_pump = pump; }
void Win32_ProcessMessages() {
  if (s_pump != nullptr) s_pump();
}
bool Runner_Running() { return false; }

const char* Runner_LastErrorText() { return s_hasLastError ? s_lastError.c_str() : nullptr; }
void Runner_SetLastErrorText(const char* text) {
  s_hasLastError = text != nullptr;
  s_lastError = text != nullptr ? text : "";
}
void Variable_InitWorkingDirectory() {}
char* Win32_PickGameFile() { return nullptr; }
const char* Win32_GetGameDirectory() { return s_gameDirectory.c_str(); }
void Runner_SetGameDirectory(const char* folder) { s_gameDirectory = WithSlash(folder); }
const char* Win32_GetSavePrePend() { return s_noSaveArea ? nullptr : s_savePrefix.c_str(); }
void Runner_SetSavePrePend(const char* folder) {
  s_savePrefix = WithSlash(folder);
  s_noSaveArea = false;
}
void Runner_ResetSavePrePend() { Runner_SetSavePrePend(nullptr); }
void FakeRun_SetNoSaveArea() { s_noSaveArea = true; }
const char* Runner_GetWorkingDirectory() { return s_workingDirectory.c_str(); }
void FakeRun_SetWorkingDirectory(const char* folder) { s_workingDirectory = WithSlash(folder); }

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

// Rooms without the game loop: no layers, cameras, collision tree or
// virtual buttons.
void LayerHash_Init(CRoom*) {}
void LayerElementHash_Init(CRoom*) {}
void InstanceElementHash_Init(CRoom*) {}
bool Room_BuildLayers(CRoom*, const uint8_t*, char*, unsigned) { return true; }
void Room_FreeLayers(CRoom*) {}
void Room_CopyLayers(CRoom*, const CRoom*) {}
bool Room_ReadLayer(CRoom*, IBuffer*) { return false; }
void Layer_Serialise(CLayer*, IBuffer*) {}
CLayer* Layer_Next(CLayer*) { return nullptr; }
int32_t Layer_GetLayerIdOfInstance(CRoom*, int32_t) { return -1; }
CLayer* Layer_GetFromID(CRoom*, int32_t) { return nullptr; }
int32_t Layer_GetDepth(CLayer*) { return 0; }
void Layer_AddInstance(CRoom*, CLayer*, CInstance*) {}
void Room_AddInstanceToLayer(CRoom*, CInstance*) {}
void Layer_RemoveInstance(CRoom*, CInstance*) {}
void Room_AnimateLayers(CRoom*) {}
std::vector<const CInstance*>& FakeRun_LayerActivations() {
  static std::vector<const CInstance*> instances;
  return instances;
}
void Layer_InstanceActivationChanged(CRoom*, CInstance* instance) { FakeRun_LayerActivations().push_back(instance); }
CLayer* Layer_FindByName(CRoom*, const char*) { return nullptr; }
void Room_StartLayers(CRoom*) {}
void Room_EndLayers(CRoom*) {}
int32_t Camera_CreateFromView(const SRoomView*) { return -1; }
int32_t Camera_Clone(int32_t) { return -1; }
void Camera_Destroy(int32_t) {}
void Collision_AddInstance(CInstance*) {}
void Collision_DestroyTree() {}
void Collision_RebuildTree() {}
void IO_VirtualKey_DeleteAll() {}
// The loader's steps of the game loop: no virtual buttons, no cameras.
void IO_VirtualKey_LoadIni(const IOptionsIni*) {}
void Camera_ResetForGame() {}

// Without the game loop there is no window to open a context in.
bool Runner_InitGLContext() { return false; }
