/*
 * Plays, times or stores PCM behind the one Sink interface. A caller opens a sink, starts it,
 * keeps writing while watching the queued bytes, then stops and closes it. The silent output works
 * out from the monotonic clock how much a sound card would have played by now, and the file output
 * builds on it, adding the disk writes. The SDL output leaves queueing and timing to SDL. The
 * Create functions return objects made with new, which the caller must delete.
 */
#include "platform/audio_out.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os.h"

namespace audio_out {

namespace {

// Writes the bytes one by one, low byte first, so the result does not depend on the host's byte
// order. Higher bits are dropped, which Put32 relies on for its lower half.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// Drains written bytes at the format's rate from Start on, the way a sound
// card plays a queue: time passes without draining while nothing waits.
class Drain {
 public:
  void Begin(const Format& format) {
    m_frameBytes = static_cast<uint32_t>(format.channels * format.bytesPerSample);
    m_frequency = format.frequency;
    // Anything added before Begin is forgotten, so playback starts from an empty queue.
    m_queued = 0;
    m_clock = os::MonotonicMicroseconds();
    m_running = true;
  }
  void Halt() {
    m_running = false;
    m_queued = 0;
  }
  void Add(uint32_t bytes) {
    // Restarts the clock when the queue was empty. Otherwise the idle time would count as playing
    // time and swallow the new bytes at once.
    if (m_queued == 0) m_clock = os::MonotonicMicroseconds();
    m_queued += bytes;
  }
  uint32_t Queued() {
    // Before Begin and after Halt nothing drains; the count just stands.
    if (!m_running || m_queued == 0 || m_frequency <= 0 || m_frameBytes == 0) return m_queued;
    const int64_t now = os::MonotonicMicroseconds();
    const int64_t frames = (now - m_clock) * m_frequency / 1000000;
    // Less than one frame has passed, and m_clock stays put so that the fraction is not lost: 10
    // microseconds at 48000 Hz make 0 frames now but count at the next call.
    if (frames <= 0) return m_queued;
    const uint64_t bytes = static_cast<uint64_t>(frames) * m_frameBytes;
    if (bytes >= m_queued) {
      m_queued = 0;
      m_clock = now;
    } else {
      m_queued -= static_cast<uint32_t>(bytes);
      // Moves on only by the time of the whole frames taken off. After 1010 microseconds at 48000
      // Hz, 48 frames go and the clock moves 1000, leaving 10 for next time. Setting it to now
      // would make the drain run slow.
      m_clock += frames * 1000000 / m_frequency;
    }
    return m_queued;
  }

 private:
  uint32_t m_frameBytes = 0;
  int32_t m_frequency = 0;
  uint32_t m_queued = 0;
  int64_t m_clock = 0;
  bool m_running = false;
};

class NullSink : public Sink {
 public:
  const char* KindName() const override { return "null output"; }
  int32_t DeviceCount() override { return 1; }
  const char* DeviceName(int32_t index) override { return index == 0 ? "Default" : nullptr; }
  // Ignores the device name and grants any format as asked; the format is kept because Start needs
  // it for the drain rate.
  bool Open(const char*, const Format& asked, Format* granted) override {
    m_format = asked;
    *granted = asked;
    m_open = true;
    return true;
  }
  bool Start() override {
    if (!m_open) return false;
    m_drain.Begin(m_format);
    return true;
  }
  uint32_t QueuedBytes() override { return m_drain.Queued(); }
  bool Write(const void*, uint32_t bytes) override {
    m_drain.Add(bytes);
    return m_open;
  }
  void Stop() override { m_drain.Halt(); }
  void Close() override { m_open = false; }
  const char* Error() const override { return ""; }

 protected:
  Format m_format;
  Drain m_drain;
  bool m_open = false;
};

class WavFileSink : public NullSink {
 public:
  explicit WavFileSink(const char* path) : m_path(path != nullptr ? path : "") {}
  // Closing here puts the final sizes in the header even when the owner deletes the sink without
  // calling Close.
  ~WavFileSink() override { Close(); }
  const char* KindName() const override { return "WAV file"; }
  const char* DeviceName(int32_t index) override { return index == 0 ? m_path.c_str() : nullptr; }
  bool Open(const char*, const Format& asked, Format* granted) override {
    // Finishes a file that is still open before the same path is created anew.
    Close();
    m_error.clear();
    m_file = std::fopen(m_path.c_str(), "wb");
    if (m_file == nullptr) return Fail("cannot create the file");
    uint8_t header[44];
    // Reserves the 44 bytes with a data size of 0, so the samples follow directly; Close rewrites
    // them.
    WriteWavHeader(header, asked, 0);
    if (std::fwrite(header, 1, sizeof(header), m_file) != sizeof(header)) return Fail("cannot write the file");
    m_dataBytes = 0;
    return NullSink::Open(nullptr, asked, granted);
  }
  bool Write(const void* data, uint32_t bytes) override {
    if (m_file == nullptr) return false;
    // Compares by subtraction because adding the two could wrap in 32 bits. m_dataBytes stays at
    // or below kMaxData, so the difference cannot go negative.
    if (bytes > kMaxData - m_dataBytes) {
      m_error = "the file is full";
      return false;
    }
    if (std::fwrite(data, 1, bytes, m_file) != bytes) {
      m_error = "cannot write the file";
      return false;
    }
    m_dataBytes += bytes;
    return NullSink::Write(data, bytes);
  }
  void Close() override {
    if (m_file == nullptr) return;
    uint8_t header[44];
    WriteWavHeader(header, m_format, m_dataBytes);
    if (std::fseek(m_file, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof(header), m_file) != sizeof(header)) {
      m_error = "cannot write the file";
    }
    // Buffered samples may reach the disk only at this point, so a failure here is a write error
    // too.
    if (std::fclose(m_file) != 0) m_error = "cannot write the file";
    m_file = nullptr;
    NullSink::Close();
  }
  const char* Error() const override { return m_error.c_str(); }

 private:
  // The RIFF size field holds the data size plus 36 and must itself fit in 32 bits.
  static constexpr uint32_t kMaxData = 0xFFFFFFFFu - 36u;
  // Leaves m_file null, so a later Write is refused and Close does nothing.
  bool Fail(const char* why) {
    m_error = std::string(why) + " \"" + m_path + "\"";
    if (m_file != nullptr) std::fclose(m_file);
    m_file = nullptr;
    return false;
  }
  std::string m_path;
  std::string m_error;
  FILE* m_file = nullptr;
  uint32_t m_dataBytes = 0;
};

class SdlSink : public Sink {
 public:
  SdlSink() {
    m_started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!m_started) m_error = SDL_GetError();
  }
  ~SdlSink() override {
    // The device has to be closed before the audio subsystem goes, and that is shut down only if
    // this object managed to start it.
    Close();
    if (m_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  const char* KindName() const override { return "SDL"; }
  int32_t DeviceCount() override {
    if (!m_started) return 0;
    // SDL may answer with a negative number when it cannot list the devices; that reads as none.
    const int n = SDL_GetNumAudioDevices(0);
    return n > 0 ? n : 0;
  }
  const char* DeviceName(int32_t index) override { return m_started ? SDL_GetAudioDeviceName(index, 0) : nullptr; }
  bool Open(const char* deviceName, const Format& asked, Format* granted) override {
    Close();
    if (!m_started) return false;
    // Zeroing leaves the callback null, which SDL requires for the SDL_QueueAudio calls in Write.
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = asked.frequency;
    want.format = asked.bytesPerSample == 1 ? AUDIO_U8 : asked.bytesPerSample == 4 ? AUDIO_F32LSB : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(asked.channels);
    want.samples = 1024;
    // Only the rate may differ from the request; SDL converts the rest, so just the frequency is
    // copied back to the caller.
    m_device = SDL_OpenAudioDevice(deviceName, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (m_device == 0) {
      m_error = SDL_GetError();
      return false;
    }
    *granted = asked;
    granted->frequency = have.freq;
    return true;
  }
  bool Start() override {
    if (m_device == 0) return false;
    // SDL opens a device paused, so bytes written before Start wait in its queue.
    SDL_PauseAudioDevice(m_device, 0);
    return true;
  }
  uint32_t QueuedBytes() override { return m_device != 0 ? SDL_GetQueuedAudioSize(m_device) : 0; }
  bool Write(const void* data, uint32_t bytes) override {
    if (m_device == 0) return false;
    if (SDL_QueueAudio(m_device, data, bytes) != 0) {
      m_error = SDL_GetError();
      return false;
    }
    return true;
  }
  void Stop() override {
    if (m_device == 0) return;
    SDL_PauseAudioDevice(m_device, 1);
    SDL_ClearQueuedAudio(m_device);
  }
  void Close() override {
    if (m_device != 0) SDL_CloseAudioDevice(m_device);
    m_device = 0;
  }
  const char* Error() const override { return m_error.c_str(); }

 private:
  bool m_started = false;
  SDL_AudioDeviceID m_device = 0;
  std::string m_error;
};

}  // namespace

bool RaiseCallingThread(bool critical) {
  return SDL_SetThreadPriority(critical ? SDL_THREAD_PRIORITY_TIME_CRITICAL : SDL_THREAD_PRIORITY_HIGH) == 0;
}

void WriteWavHeader(uint8_t h[44], const Format& format, uint32_t dataBytes) {
  const uint32_t align = static_cast<uint32_t>(format.channels * format.bytesPerSample);
  std::memcpy(h, "RIFF", 4);
  // The size leaves out the first 8 bytes of the file: 44 - 8 = 36 bytes of header, plus the data.
  Put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, format.bytesPerSample == 4 ? 3 : 1);  // IEEE float or PCM
  Put16(h + 22, static_cast<uint32_t>(format.channels));
  Put32(h + 24, static_cast<uint32_t>(format.frequency));
  // Bytes per second: 16-bit stereo at 48000 Hz has an align of 4 and gives 192000.
  Put32(h + 28, align * static_cast<uint32_t>(format.frequency));
  Put16(h + 32, align);
  Put16(h + 34, static_cast<uint32_t>(format.bytesPerSample * 8));
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
}

Sink* CreateSdlSink() { return new SdlSink; }
Sink* CreateNullSink() { return new NullSink; }
Sink* CreateWavFileSink(const char* path) { return new WavFileSink(path); }

}  // namespace audio_out
