/*
 * Feeds mixed audio to a platform output, either from a thread that tops up its queue or one block
 * at a time on request. The output choice is stored first and read when a device is constructed,
 * which creates the sink and lists its outputs. Opening, resetting and starting must follow in
 * that order, as each step depends on the flag the one before it set. The mixer thread uses the
 * device and its sink without owning them, so it has to end before either goes away.
 */
#include "audio/alc_output.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/alu.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "platform/audio_out.h"

namespace {

AlcOutputKind s_kind = AlcOutputKind::Sdl;
// A copy, so the caller's path need not outlive ALC_SetOutput.
std::string s_wavPath;
bool s_manual = false;

audio_out::Sink* MakeOutput(const AlcOutputChoice& choice) {
  switch (choice.kind) {
    case AlcOutputKind::Null: return audio_out::CreateNullSink();
    case AlcOutputKind::WavFile: return audio_out::CreateWavFileSink(choice.wavPath);
    default: return audio_out::CreateSdlSink();
  }
}

uint32_t MixerThread(CThread* thread) {
  auto* device = static_cast<ALCdevice_output*>(thread->m_pArgument);
  // For 16-bit stereo this is 2 x 2 = 4 bytes, so an update of 1600 frames takes 6400 bytes and
  // the block for 4 updates 25600.
  const uint32_t frameBytes = static_cast<uint32_t>(AL_FormatBytes(device->format) * AL_FormatChannels(device->format));
  const uint32_t updateBytes = frameBytes * static_cast<uint32_t>(device->updateSize);
  // An empty update could never fill the output, so the thread ends at once.
  if (updateBytes == 0) return 0;
  std::vector<uint8_t> block(static_cast<size_t>(updateBytes) * device->numUpdates);
  bool reported = false;
  // The output holds only a few updates: on a busy machine a thread of
  // ordinary priority can miss its turn for longer than that, and the
  // output then plays silence. The mixer asks to run ahead of ordinary
  // threads, as SDL's own audio thread does; where that is not allowed it
  // runs as before.
  audio_out::RaiseCallingThread(true);
  while (!thread->m_stop.load()) {
    // The result is at most numUpdates, which is what the block was sized for.
    const int32_t updates = ALC_UpdatesToMix(device->m_output->QueuedBytes(), updateBytes, device->numUpdates);
    if (updates == 0) {
      Thread_Sleep(1);
      continue;
    }
    device->m_mixPasses.fetch_add(1);
    // Cleared first: with no current context the mixer leaves a block as it
    // is, and the output must then play silence, not the last block again.
    std::memset(block.data(), 0, static_cast<size_t>(updates) * updateBytes);
    for (int32_t i = 0; i < updates; ++i) {
      // Each update is mixed by its own call, so the sources advance between updates and the next
      // one carries on where the last ended.
      Alu_MixAndAdvance(device, block.data() + static_cast<size_t>(i) * updateBytes, device->updateSize);
    }
    // A failing output is reported once per run of the thread, not on each pass; the loop keeps
    // trying.
    if (!device->m_output->Write(block.data(), static_cast<uint32_t>(updates) * updateBytes) && !reported) {
      g_RunnerLog->Output("Audio output error: %s\n", device->m_output->Error());
      reported = true;
    }
  }
  return 0;
}

char* AlcOutputCopy(const std::string& text) { return String_Duplicate(text.c_str()); }

}  // namespace

// Affects devices created later; an existing one keeps the sink it was built with.
void ALC_SetOutput(const AlcOutputChoice& choice) {
  s_kind = choice.kind;
  s_wavPath = choice.wavPath != nullptr ? choice.wavPath : "";
  s_manual = choice.manual;
}

AlcOutputChoice ALC_GetOutput() {
  AlcOutputChoice choice;
  choice.kind = s_kind;
  choice.wavPath = s_wavPath.c_str();
  choice.manual = s_manual;
  return choice;
}

ALCdevice_struct* ALC_CreateOutputDevice() { return new ALCdevice_output(ALC_GetOutput()); }

int32_t ALC_UpdatesToMix(uint32_t queuedBytes, uint32_t updateBytes, int32_t updates) {
  if (updateBytes == 0 || updates <= 0) return 0;
  // Worked out in 64 bits so that large sizes cannot overflow. With 4 updates of 6400 bytes the
  // room is 25600; if 10000 bytes wait, 15600 are free and 2 whole updates fit.
  const uint64_t room = static_cast<uint64_t>(updateBytes) * static_cast<uint32_t>(updates);
  // More may be queued than the room allows, and the unsigned subtraction below would then wrap to
  // a huge count.
  if (queuedBytes >= room) return 0;
  return static_cast<int32_t>((room - queuedBytes) / updateBytes);
}

ALCdevice_output::ALCdevice_output(const AlcOutputChoice& choice)
    : m_mixerThread(new CThread),
      m_deviceName(nullptr),
      m_output(MakeOutput(choice)),
      m_entries(nullptr),
      m_entryCount(0),
      m_manual(choice.manual),
      m_opened(false),
      m_playing(false),
      m_mixPasses(0) {
  format = AL_FORMAT_STEREO16;
  frequency = 48000;
  updateSize = 1600;
  numUpdates = 4;
  deviceMask = 1;
  channelCount = 2;
  error = ALC_NO_ERROR;

  const int32_t count = m_output->DeviceCount();
  // Sized for each output reported, but m_entryCount counts only the entries filled in: outputs
  // without a name are skipped and leave no gap.
  if (count > 0) m_entries = new Entry[count];
  for (int32_t i = 0; i < count; ++i) {
    const char* own = m_output->DeviceName(i);
    if (own == nullptr) continue;
    char name[1024];
    std::snprintf(name, sizeof(name), "%s via %s", own, m_output->KindName());
    // Both strings are separate copies owned by the entry, freed one by one in the destructor.
    m_entries[m_entryCount++] = {AlcOutputCopy(name), AlcOutputCopy(own)};
  }
}

ALCdevice_output::~ALCdevice_output() {
  // Covers a device deleted while its thread still exists. The thread reads the device and writes
  // to m_output, so it must be gone before they are freed.
  if (m_mixerThread->m_hThread != nullptr) {
    Mutex_Lock(&m_mixerThread->m_termMutex);
    m_mixerThread->m_stop = true;
    Mutex_Unlock(&m_mixerThread->m_termMutex);
    CThread_WaitForExit(m_mixerThread);
  }
  Mutex_Delete(&m_mixerThread->m_termMutex);
  delete m_mixerThread;
  delete m_output;  // SDL's audio layer stops with its last output
  for (int32_t i = 0; i < m_entryCount; ++i) {
    VD_FREE(m_entries[i].name);
    VD_FREE(m_entries[i].outputName);
  }
  delete[] m_entries;
  if (m_deviceName != nullptr) VD_FREE(m_deviceName);
}

void ALCdevice_output::OpenPlayback(const char* name) {
  // The output to open: the named entry, else the first one; without any
  // listed entry the output's default one.
  const Entry* chosen = m_entryCount > 0 ? &m_entries[0] : nullptr;
  // Names are compared with the full listed form, kind included, so an output's bare name does not
  // match and falls back.
  if (name != nullptr) {
    const Entry* match = nullptr;
    for (int32_t i = 0; i < m_entryCount && match == nullptr; ++i) {
      if (std::strcmp(m_entries[i].name, name) == 0) match = &m_entries[i];
    }
    if (match != nullptr) {
      chosen = match;
    } else {
      g_RunnerLog->Output("Unable to find output device \"%s\" defaulting to \"%s\"\n", name,
                          chosen != nullptr ? chosen->name : "the default output");
    }
  }
  const char* shown = chosen != nullptr ? chosen->name : "the default output";
  audio_out::Format asked;
  asked.frequency = frequency;
  asked.channels = AL_FormatChannels(format);
  asked.bytesPerSample = AL_FormatBytes(format);
  audio_out::Format granted;
  if (!m_output->Open(chosen != nullptr ? chosen->outputName : nullptr, asked, &granted)) {
    g_RunnerLog->Output("Unable to create %s device for device \"%s\"\n", m_output->KindName(), shown);
    const char* why = m_output->Error();
    if (why != nullptr && why[0] != '\0') g_RunnerLog->Output("%s\n", why);
    // m_opened stays false here, so ResetPlayback will not start the output and StartPlayback
    // returns false.
    return;
  }
  m_opened = true;
  // The output may grant another rate than the one asked for. updateSize stays in frames, so an
  // update then lasts a different time: 1600 frames are about 33 ms at 48000 and 36 ms at 44100.
  frequency = granted.frequency;
  if (m_deviceName != nullptr) VD_FREE(m_deviceName);
  m_deviceName = String_Duplicate(shown);
}

void ALCdevice_output::ClosePlayback() {
  m_output->Close();
  m_opened = false;
}

void ALCdevice_output::ResetPlayback() { m_playing = m_opened && m_output->Start(); }

bool ALCdevice_output::StartPlayback() {
  if (!m_playing) return false;
  // Manual mode reports success without a thread; ALC_RenderManual then supplies the blocks.
  if (m_manual) return true;
  return m_mixerThread->Start(MixerThread, this);
}

void ALCdevice_output::StopPlayback() {
  Mutex_Lock(&m_mixerThread->m_termMutex);
  m_mixerThread->m_stop = true;
  Mutex_Unlock(&m_mixerThread->m_termMutex);
  // The output may be stopped only after this wait, because the thread can still be writing its
  // last block.
  CThread_WaitForExit(m_mixerThread);
  // Left set, the flag would end the loop of a thread started later before its first pass.
  m_mixerThread->m_stop = false;
  if (m_playing) m_output->Stop();
  m_playing = false;
}

bool ALC_RenderManual(ALCdevice* device, int32_t frames, int64_t clockMicroseconds) {
  auto* out = dynamic_cast<ALCdevice_output*>(device);
  // The cast gives null for a null device and for one of another class, so both are refused here.
  if (out == nullptr || !out->m_manual || !out->m_playing || frames <= 0) return false;
  const size_t frameBytes = static_cast<size_t>(AL_FormatBytes(out->format) * AL_FormatChannels(out->format));
  // The vector starts zeroed, so the block is silent when no context is current and the mixer
  // leaves it alone.
  std::vector<uint8_t> block(frameBytes * static_cast<size_t>(frames));
  // The clock hook is a plain function pointer, so the lambda cannot capture the reading and takes
  // it from this static instead.
  static std::atomic<int64_t> s_clock{0};
  s_clock.store(clockMicroseconds);
  int64_t (*const saved)() = g_pfnAluClock;
  g_pfnAluClock = [] { return s_clock.load(); };
  Alu_MixAndAdvance(out, block.data(), frames);
  // Put back before writing, so the replaced clock covers the mixing alone.
  g_pfnAluClock = saved;
  // A failed write also makes the call return false, though the sources have already advanced.
  return out->m_output->Write(block.data(), static_cast<uint32_t>(block.size()));
}
