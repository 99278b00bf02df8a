// The library's output device: the device class alcOpenDevice makes, over
// one of the outputs of platform/audio_out (SDL audio, the null output or a
// WAV file), with the mixer thread that keeps the output fed.
//
// The thread keeps up to numUpdates updates (4 x 1600 frames) waiting in the
// output: whenever at least one whole update of room is free it mixes as
// many whole updates as fit (Alu_MixAndAdvance) and writes them; otherwise
// it sleeps 1 ms. In manual mode there is no thread: ALC_RenderManual mixes
// a block of any length at a clock reading the caller gives, which makes
// the output of a test exact.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/al_records.h"
#include "core/threads.h"

namespace audio_out {
class Sink;
}

enum class AlcOutputKind : int32_t { Sdl, Null, WavFile };

struct AlcOutputChoice {
  AlcOutputKind kind = AlcOutputKind::Sdl;
  const char* wavPath = nullptr;  // the file of AlcOutputKind::WavFile (copied)
  bool manual = false;            // no mixer thread: blocks come from ALC_RenderManual
};

// The output the next alcOpenDevice opens (SDL audio until set). "-headless"
// and "-noaudio" runs choose the null output.
void ALC_SetOutput(const AlcOutputChoice& choice);
// The output chosen last (its WAV path stays valid until the next choice).
AlcOutputChoice ALC_GetOutput();
// A new device over the output chosen last (alcOpenDevice).
ALCdevice_struct* ALC_CreateOutputDevice();

class ALCdevice_output : public ALCdevice_struct {
 public:
  explicit ALCdevice_output(const AlcOutputChoice& choice);
  ~ALCdevice_output() override;

  // Finds the named output among the listed ones (falling back to the first,
  // with a message) and opens it asking for the device's format and rate;
  // the rate granted becomes the device's.
  void OpenPlayback(const char* name) override;
  void ClosePlayback() override;
  // Starts the output playing.
  void ResetPlayback() override;
  // Starts the mixer thread (none in manual mode); false when the output did
  // not open, so a device without an output stays silent.
  bool StartPlayback() override;
  // Ends the mixer thread (letting a block being mixed finish) and stops
  // the output.
  void StopPlayback() override;

  // Outputs as listed: "<name> via <kind>", and the output's own name.
  struct Entry {
    char* name;
    char* outputName;
  };

  CThread* m_mixerThread;
  char* m_deviceName;  // the entry opened (a copy), null before
  audio_out::Sink* m_output;
  Entry* m_entries;
  int32_t m_entryCount;
  bool m_manual;
  bool m_opened;   // the output opened
  bool m_playing;  // the output started
  // The mixer thread's passes so far, each counted before its first block
  // asks for "ALC".
  std::atomic<uint32_t> m_mixPasses;
};

// Mixes frames frames as one block at the clock reading given (which becomes
// the last mix time) and writes them to the output of a manual-mode device.
// False for a device that is not in manual mode or has no open output. The
// mixer's clock is replaced while the block is mixed: no other device may
// mix meanwhile (manual mode is for tests and tools).
bool ALC_RenderManual(ALCdevice* device, int32_t frames, int64_t clockMicroseconds);

// Whole updates to mix now with queuedBytes waiting in an output that holds
// `updates` updates of updateBytes: as many as fit in the free room, 0 when
// less than one update is free.
int32_t ALC_UpdatesToMix(uint32_t queuedBytes, uint32_t updateBytes, int32_t updates);
