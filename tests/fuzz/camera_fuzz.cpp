// Fuzz target: the cameras' part of a saved game. A load either replaces
// the cameras by records whose ids rise (each found by its id, written back
// as read) or refuses and changes nothing.
#include <cstdint>

#include "fuzz_support.h"
#include "run/camera.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_CameraManager.Clear();
  for (int i = 0; i < 3; ++i) g_CameraManager.CreateCamera();
  g_CameraManager.DestroyCamera(1);
  InputBuffer input(data, size);
  if (g_CameraManager.Deserialise(input.get())) {
    for (int32_t i = 0; i < g_CameraManager.Count(); ++i) {
      const CCamera* camera = g_CameraManager.At(i);
      FUZZ_CHECK(camera != nullptr && g_CameraManager.GetCamera(camera->GetID()) == camera);
      FUZZ_CHECK(i == 0 || g_CameraManager.At(i - 1)->GetID() < camera->GetID());
    }
    // Written back and read again, the cameras are the same.
    Buffer_Standard first(0, eBuffer_Grow, 1), second(0, eBuffer_Grow, 1);
    g_CameraManager.Serialise(&first);
    first.Seek(eSeek_Start, 0);
    FUZZ_CHECK(g_CameraManager.Deserialise(&first));
    g_CameraManager.Serialise(&second);
    FUZZ_CHECK(Fuzz_Bytes(&first) == Fuzz_Bytes(&second));
    CCamera* made = g_CameraManager.CreateCamera();
    FUZZ_CHECK(g_CameraManager.GetCamera(made->GetID()) == made);
  } else {
    FUZZ_CHECK(g_CameraManager.Count() == 2 && g_CameraManager.GetCamera(2) != nullptr);
  }
  // Destroying every camera by its id ends.
  while (g_CameraManager.Count() > 0) {
    const int32_t before = g_CameraManager.Count();
    g_CameraManager.DestroyCamera(g_CameraManager.At(before - 1)->GetID());
    FUZZ_CHECK(g_CameraManager.Count() == before - 1);
  }
  return 0;
}
