// Audio outputs for the audio library's device: SDL audio, a null output
// that only keeps time, and a WAV-file writer. Each takes interleaved PCM
// written to it and says how much of what was written still waits to be
// played. One thread at a time uses a sink.
#pragma once

#include <cstdint>

namespace audio_out {

// Interleaved PCM: bytes per sample 1 (unsigned 8-bit), 2 (signed 16-bit)
// or 4 (32-bit float), little-endian.
struct Format {
  int32_t frequency = 48000;
  int32_t channels = 2;
  int32_t bytesPerSample = 2;
};

class Sink {
 public:
  virtual ~Sink() = default;
  // What messages call this kind of output: "SDL", "null output", "WAV file".
  virtual const char* KindName() const = 0;
  // The outputs of this kind, in order (0 when there are none).
  virtual int32_t DeviceCount() = 0;
  virtual const char* DeviceName(int32_t index) = 0;
  // Opens the named output (null: the default one) asking for `asked`; true
  // with the format it plays in `granted`, whose rate may differ (the other
  // fields are as asked: the output converts).
  virtual bool Open(const char* deviceName, const Format& asked, Format* granted) = 0;
  // Starts playing what is written.
  virtual bool Start() = 0;
  // Bytes written and not yet played.
  virtual uint32_t QueuedBytes() = 0;
  virtual bool Write(const void* data, uint32_t bytes) = 0;
  // Stops playing and drops what still waits.
  virtual void Stop() = 0;
  virtual void Close() = 0;
  // The text of the last failure ("" when none).
  virtual const char* Error() const = 0;
};

// SDL audio (the driver SDL picks, or the one SDL_AUDIODRIVER names).
// Starting SDL's audio layer happens here; when it fails the sink lists no
// device and opens nothing.
Sink* CreateSdlSink();
// Plays nothing; what is written drains at the format's rate once started,
// as a sound card would play it.
Sink* CreateNullSink();
// Writes what is written to a WAV file (created at open, replaced when it
// exists), draining at the format's rate like the null output. The RIFF
// sizes are written at close; data past 4 GiB is refused.
Sink* CreateWavFileSink(const char* path);

// Asks the system to run the calling thread ahead of ordinary work, as
// SDL's own audio thread runs: `critical` for a thread that must meet each
// output deadline, else a step above normal. Where the program may not
// raise a thread, it stays as it was; false then.
bool RaiseCallingThread(bool critical);

// The 44-byte header of a PCM WAV file holding dataBytes bytes.
void WriteWavHeader(uint8_t header[44], const Format& format, uint32_t dataBytes);

}  // namespace audio_out
