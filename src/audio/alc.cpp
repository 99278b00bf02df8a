// The device and context entry points and the (empty) capture side.
#include "audio/alc_output.h"
#include "audio/alu.h"
#include "core/console.h"

// The order matters: opening can change the device's rate, the panning table must be filled before
// a mixer thread reads it, and StartPlayback does nothing until ResetPlayback has started the
// output. A device whose output failed to open is still returned, and stays silent.
ALCdevice* alcOpenDevice(const ALCchar*) {
  ALCdevice* device = ALC_CreateOutputDevice();
  if (device == nullptr) return nullptr;
  device->OpenPlayback("null");
  Alu_InitPanning(device);
  device->ResetPlayback();
  device->StartPlayback();
  return device;
}

ALCboolean alcCloseDevice(ALCdevice* device) {
  if (device == nullptr) return ALC_FALSE;
  // The mixer thread has to end before the output it writes to is closed and the device freed.
  device->StopPlayback();
  device->ClosePlayback();
  delete device;
  return ALC_TRUE;
}

ALCenum alcGetError(ALCdevice* device) { return device != nullptr ? device->error : ALC_NO_ERROR; }

// The new context is not current yet; alcMakeContextCurrent has to select it before al* calls
// reach it.
ALCcontext* alcCreateContext(ALCdevice* device, const ALCint*) {
  auto* context = new ALCcontext;
  Mutex_Init(&context->mutex, "ALC");
  context->device = device;
  return context;
}

ALCboolean alcMakeContextCurrent(ALCcontext* context) {
  // Waits for the block being mixed, so the context never changes in the middle of one.
  ALC_LockCurrentGuard();
  ALC_SetCurrentContextLocked(context);
  ALC_UnlockCurrentGuard();
  return ALC_TRUE;
}

ALCcontext* alcGetCurrentContext() { return ALC_CurrentContext(); }

ALCdevice* alcGetContextsDevice(ALCcontext* context) { return context != nullptr ? context->device : nullptr; }

void alcDestroyContext(ALCcontext* context) {
  if (context == nullptr) return;
  // Once the guard is taken no block is being mixed on the context, and none
  // can start on it once it is no longer current.
  ALC_LockCurrentGuard();
  // Destroying a context that is not current leaves the current one selected.
  if (ALC_CurrentContext() == context) ALC_SetCurrentContextLocked(nullptr);
  ALC_UnlockCurrentGuard();
  // The objects go first, while the context and its mutex still exist.
  AL_FreeContextObjects(context);
  Mutex_Delete(&context->mutex);
  delete context;
}

const ALCchar* alcGetString(ALCdevice* device, ALCenum param) {
  switch (param) {
    case ALC_DEVICE_SPECIFIER:
      return device != nullptr ? "ZIRizaDO Device" : nullptr;
    case ALC_CAPTURE_DEVICE_SPECIFIER:
      if (device == nullptr) return "";  // the list of capture devices is empty
      g_RunnerLog->Output("ZIRizaDo alcGetString currently does not support getting the name of a device\n");
      return nullptr;
    default:
      return nullptr;
  }
}

void alcGetIntegerv(ALCdevice* device, ALCenum param, ALCsizei size, ALCint* out) {
  if (param != ALC_CAPTURE_SAMPLES) {
    g_RunnerLog->Output("ZIRizaDo alcGetIntegerv currently does not support parameter %d\n", param);
    return;
  }
  // Nothing is written without room for one value. A null device has 0 samples.
  if (out != nullptr && size >= 1) *out = device != nullptr ? device->AvailableSamples() : 0;
}

// No capture device can be opened, so callers may pass the null on to the capture functions below,
// which accept it.
ALCdevice* alcCaptureOpenDevice(const ALCchar*, ALCuint, ALCenum, ALCsizei) { return nullptr; }

ALCboolean alcCaptureCloseDevice(ALCdevice* device) {
  if (device != nullptr) {
    device->StopCapture();
    device->CloseCapture();
  }
  return ALC_TRUE;
}

void alcCaptureStart(ALCdevice* device) {
  if (device != nullptr) device->StartCapture();
}

void alcCaptureStop(ALCdevice* device) {
  if (device != nullptr) device->StopCapture();
}

void alcCaptureSamples(ALCdevice* device, ALCvoid* buffer, ALCsizei samples) {
  if (device != nullptr) device->CaptureSamples(buffer, samples);
}
