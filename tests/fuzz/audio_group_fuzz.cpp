// Fuzz target: an audio group file. Each input is the group's
// "audiogroup1.dat" in the game folder; the group of three sounds (a WAV
// image, Ogg data played from memory, Ogg data decoded on load) is loaded,
// its sounds prepared one by one, marked loaded and unloaded again. A file
// that does not fit is refused before any sound takes a pointer into it;
// one that is taken is never read outside its bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "audio/alc_output.h"
#include "audio/alut.h"
#include "audio/audio_group.h"
#include "audio/audio_system.h"
#include "core/async_request.h"
#include "data/options.h"
#include "fuzz_support.h"
#include "run/runner.h"
#include "storage/load_save.h"

namespace {

std::string s_folder;

SAudioSound* GroupSound(uint8_t kind, int32_t index) {
  SAudioSound* sound = AudioSound_Create();
  sound->group = 1;
  sound->audioDataIndex = index;
  sound->compressed = kind == 102 ? 1 : 0;
  sound->decompressOnLoad = kind == 103 ? 1 : 0;
  return sound;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  char pattern[] = "/tmp/vd_audio_group_XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  s_folder = std::string(pattern) + "/";
  std::atexit([] { std::filesystem::remove_all(s_folder); });
  Runner_SetGameDirectory(s_folder.c_str());
  AlcOutputChoice choice;
  choice.kind = AlcOutputKind::Null;
  choice.manual = true;
  ALC_SetOutput(choice);
  if (!alutInit(nullptr, nullptr)) return 1;
  g_Options.flags[kOptionNewAudio] = true;
  // Groups 0 and 1; the three sounds belong to group 1.
  g_AudioGroups.m_groups = new SAudioGroup*[2];
  g_AudioGroups.m_count = 2;
  for (int32_t g = 0; g < 2; ++g) {
    g_AudioGroups.m_groups[g] = new SAudioGroup();
    g_AudioGroups.m_groups[g]->index = g;
  }
  g_AudioSystem.assets = {GroupSound(101, 0), GroupSound(102, 1), GroupSound(103, 2)};
  g_AudioSystem.names = {nullptr, nullptr, nullptr};
  g_AudioGroups.SetManualLoading(true);
  Audio_Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string path = s_folder + "audiogroup1.dat";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  if (size != 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  if (g_AudioGroups.Load(1)) {
    const SAudioGroup* group = g_AudioGroups.Group(1);
    for (const SAudioSound* sound : g_AudioSystem.assets) {
      FUZZ_CHECK(sound->embeddedData == nullptr ||
                 (sound->embeddedData >= group->fileImage && sound->embeddedData + 4 <= group->fileImage + size));
    }
    while (g_AudioGroups.StepLoader(1)) {
    }
    g_AudioGroups.Update();
    FUZZ_CHECK(g_AudioGroups.IsLoaded(1));
    FUZZ_CHECK(g_AudioGroups.Unload(1));
    g_AudioGroups.Update();
    FUZZ_CHECK(!g_AudioGroups.IsLoaded(1));
  }
  // The load events and their maps.
  Async_FreeAll();
  return 0;
}
