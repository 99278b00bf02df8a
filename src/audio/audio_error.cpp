/*
 * Drains the library's error latch and logs what was pending, so a later check starts clean.
 */
#include "audio/audio_error.h"

#include "core/console.h"

ALenum Audio_CheckError(const char* label) {
  const ALenum error = alGetError();
  if (error == AL_NO_ERROR) return error;
  if (label != nullptr) {
    g_RunnerLog->Output("OpenAL error: %d (%s)\n", error, label);
  } else {
    g_RunnerLog->Output("OpenAL error: %d\n", error);
  }
  return error;
}
