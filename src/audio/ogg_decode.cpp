// What streaming and whole-sound decoding share: the in-memory data source,
// opening a sound, filling a staging half, the channel record; and the probe
// and the whole-sound decoder.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/al_records.h"
#include "audio/audio_error.h"
#include "audio/ogg_audio.h"
#include "audio/ogg_pages.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "storage/load_save.h"


// ---------------------------------------------------------------- messages

namespace {

// Appends as much of part as fits and keeps text terminated. With capacity 2048 and 2040
// characters waiting, 7 more go in and the rest is dropped; full text is left as it is.
void Append(char* text, size_t capacity, const char* part) {
  const size_t used = std::strlen(text);
  if (used + 1 >= capacity) return;
  std::snprintf(text + used, capacity - used, "%s", part);
}

}  // namespace

// Formats into a local array before taking the mutex, so the lock covers just the append. m_mutex
// must be set before the first call.
void COggMessages::Add(const char* format, ...) {
  char one[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(one, sizeof(one), format, ap);
  va_end(ap);
  Mutex_Lock(m_mutex);
  Append(m_text, sizeof(m_text), one);
  m_pending = 1;
  Mutex_Unlock(m_mutex);
}

// Messages added since the last print come out as one text behind a single index prefix. Clearing
// text and flag under the same lock as the output means a message added meanwhile waits for the
// next print instead of being lost.
void COggMessages::Print(int32_t index) {
  Mutex_Lock(m_mutex);
  if (m_pending != 0) {
    g_RunnerLog->Output("(%d): %s", index, m_text);
    m_text[0] = '\0';
    m_pending = 0;
  }
  Mutex_Unlock(m_mutex);
}

void Ogg_Say(COggMessages* messages, const char* format, ...) {
  char one[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(one, sizeof(one), format, ap);
  va_end(ap);
  if (messages != nullptr) {
    // The finished text goes in as an argument, not as the format, so a percent sign in a file
    // name is printed and not interpreted.
    messages->Add("%s", one);
  } else {
    g_RunnerLog->Output("%s", one);
  }
}

// ---------------------------------------------------------------- channel

SOggChannel::SOggChannel()
    : info(nullptr),
      staging(nullptr),
      halves{nullptr, nullptr},
      stagingIndex(0),
      buffers{0, 0},
      source(0),
      poolIndex(-1),
      sound(nullptr),
      readOffset(0),
      streamState(OGG_STATE_IDLE),
      buffersCreated(0),
      active(0),
      command(0),
      requestedSound(nullptr),
      playMask(1),
      buffersConsumed(0),
      seekMilliseconds(0),
      seekSeconds(0.0f),
      previousGain(1.0f),
      totalSamples(INT64_MAX),
      decoderOpen(false),
      decoderFailed(false) {
  std::memset(&decoder, 0, sizeof(decoder));
}

// Relies on buffersCreated and decoderOpen, so a channel that never had SetUp or an open stream
// can be destroyed too. Closing the decoder calls back into the data source with this channel,
// which is still whole at this point.
SOggChannel::~SOggChannel() {
  if (buffersCreated != 0) alDeleteBuffers(2, buffers);
  std::free(staging);
  Ogg_CloseDecoder(this);
}

// Meant to run once per channel: a second call would overwrite the buffer names and the staging
// pointer without releasing them.
void SOggChannel::SetUp(ALuint sourceId, int32_t pool) {
  source = sourceId;
  poolIndex = pool;
  // Takes up an error left by earlier library calls, so that the check after alGenBuffers speaks
  // for that call alone and buffersCreated is right for the destructor.
  Audio_CheckError("SOggChannel before alGenBuffers");
  alGenBuffers(2, buffers);
  buffersCreated = Audio_CheckError("SOggChannel alGenBuffers") == AL_NO_ERROR ? 1 : 0;
  staging = static_cast<uint8_t*>(std::malloc(2 * OGG_BLOCK_BYTES));
  halves[0] = staging;
  // When the allocation failed both halves are null, and Ogg_ReadHalf then yields 0 bytes instead
  // of writing.
  halves[1] = staging != nullptr ? staging + OGG_BLOCK_BYTES : nullptr;
}

// Replaces the whole command byte, so a command not yet taken is dropped. A looping start at 2.5 s
// stores 1 + 2 + 16 = 19; a start at 0 or below stores no seek bit and resets seekSeconds, so no
// older position lingers. The channel counts as active from here on, before its thread has seen
// the request.
void Ogg_StorePlayRequest(SOggChannel* channel, SAudioSound* sound, bool loop, float startSeconds, uint32_t playMask) {
  channel->command = loop ? OGG_COMMAND_PLAY | OGG_COMMAND_LOOP : OGG_COMMAND_PLAY;
  if (startSeconds > 0.0f) {
    channel->command |= OGG_COMMAND_SEEK;
    channel->seekSeconds = startSeconds;
  } else {
    channel->seekSeconds = 0.0f;
  }
  channel->requestedSound = sound;
  channel->playMask = playMask;
  channel->active = 1;
  channel->buffersConsumed = 0;
}

// ---------------------------------------------------------------- data source

namespace {

SAudioSound* SourceSound(void* channel) { return static_cast<SOggChannel*>(channel)->sound; }

}  // namespace

// Returns bytes, not items as fread does. Dividing instead of multiplying avoids overflow: with
// 100 bytes left, size 1 and count 8500 fail the test 8500 <= 100, and n stays 100. No sound, no
// data or an offset at the end gives 0, which the decoder takes as end of file.
size_t OggMemory_Read(void* destination, size_t size, size_t count, void* channel) {
  auto* c = static_cast<SOggChannel*>(channel);
  const SAudioSound* s = SourceSound(channel);
  if (s == nullptr || s->compressedData == nullptr || c->readOffset >= s->compressedSize) return 0;
  const size_t left = s->compressedSize - c->readOffset;
  // size x count may not fit: whatever it is, no more than what is left.
  size_t n = left;
  if (size == 0 || count == 0) {
    n = 0;
  } else if (count <= left / size) {
    n = size * count;
  }
  std::memcpy(destination, s->compressedData + c->readOffset, n);
  c->readOffset += static_cast<uint32_t>(n);
  return n;
}

// Moves the read offset within 0 to size, both ends allowed; at size the next read gives 0. In
// 1000 bytes, offset -10 from the end lands on 990, while 1001 from the start parks the offset at
// 1000 and answers -1.
int OggMemory_Seek(void* channel, ogg_int64_t offset, int origin) {
  auto* c = static_cast<SOggChannel*>(channel);
  const SAudioSound* s = SourceSound(channel);
  const int64_t size = s != nullptr ? s->compressedSize : 0;
  int64_t base;
  switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = c->readOffset; break;
    case SEEK_END: base = size; break;
    default: return -1;
  }
  int64_t target = 0;
  // A sum that overflows is turned into a value that the range checks below reject, so it cannot
  // wrap round into a valid offset.
  if (__builtin_add_overflow(base, offset, &target)) target = offset > 0 ? INT64_MAX : -1;
  if (target < 0) return -1;
  if (target > size) {
    c->readOffset = static_cast<uint32_t>(size);
    return -1;
  }
  c->readOffset = static_cast<uint32_t>(target);
  return 0;
}

// The compressed data belongs to the sound, so ov_clear on a memory stream has nothing to release
// here.
int OggMemory_Close(void* channel) {
  (void)channel;
  return 0;
}

long OggMemory_Tell(void* channel) { return static_cast<long>(static_cast<SOggChannel*>(channel)->readOffset); }

// ---------------------------------------------------------------- opening

namespace {

// True when the page layout may be handed to the decoder; otherwise says
// why not.
bool PagesAccepted(const SOggPageFault& fault, const char* name, COggMessages* messages) {
  if (fault.what == nullptr) return true;
  Ogg_Say(messages, "Ogg data of %s refused: %s at byte %llu\n", name != nullptr ? name : "", fault.what,
          static_cast<unsigned long long>(fault.offset));
  return false;
}

}  // namespace

// The decoder keeps the channel's address as its data source and each callback goes through
// channel->sound. While the stream is open the channel must not move, and its sound and the
// compressed data must stay in place. Close a previous stream first: decoderOpen is reset here
// without ov_clear.
int Ogg_OpenFromMemory(SOggChannel* channel, COggMessages* messages) {
  channel->readOffset = 0;
  channel->decoderOpen = false;
  const SAudioSound* sound = channel->sound;
  if (sound != nullptr &&
      !PagesAccepted(OggPages_Check(sound->compressedData, sound->compressedSize), sound->fileName, messages)) {
    return OV_EBADLINK;
  }
  const ov_callbacks callbacks = {OggMemory_Read, OggMemory_Seek, OggMemory_Close, OggMemory_Tell};
  const int result = ov_open_callbacks(channel, &channel->decoder, nullptr, 0, callbacks);
  channel->decoderOpen = result == 0;
  channel->decoderFailed = false;
  return result;
}

// On success the decoder owns the FILE and ov_clear closes it. On every failure the file still
// belongs to this function, which is why each error path after the open calls fclose itself.
bool Ogg_OpenFromFile(const char* path, OggVorbis_File* decoder, COggMessages* messages) {
  FILE* file = LoadSave_OpenFile(path, "rb");
  if (file == nullptr) {
    Ogg_Say(messages, "Could not open Ogg file %s\n", path);
    return false;
  }
  if (!PagesAccepted(OggPages_CheckFile(file), path, messages)) {
    std::fclose(file);
    Ogg_Say(messages, "ov_open error %d\n", OV_EBADLINK);
    return false;
  }
  const int result = ov_open(file, decoder, nullptr, 0);
  if (result != 0) {
    std::fclose(file);
    Ogg_Say(messages, "ov_open error %d\n", result);
    return false;
  }
  return true;
}

// Picks the source by the streamed flag and clears decoderFailed once an open was tried, so a
// channel whose last stream broke can be used again. A streamed sound needs its streamPath
// resolved beforehand; without one this returns false with no message.
bool Ogg_OpenSound(SOggChannel* channel, COggMessages* messages) {
  const SAudioSound* sound = channel->sound;
  if (sound == nullptr) return false;
  if (sound->streamed == 0) {
    const int result = Ogg_OpenFromMemory(channel, messages);
    if (result != 0) Ogg_Say(messages, "ov_open_callbacks error %d\n", result);
    return result == 0;
  }
  if (sound->streamPath == nullptr) return false;
  channel->decoderOpen = Ogg_OpenFromFile(sound->streamPath, &channel->decoder, messages);
  channel->decoderFailed = false;
  return channel->decoderOpen;
}

// Can be called repeatedly, since decoderOpen guards ov_clear. The info pointer points into the
// decoder's own data, so it has to go with it.
void Ogg_CloseDecoder(SOggChannel* channel) {
  if (!channel->decoderOpen) return;
  ov_clear(&channel->decoder);
  channel->decoderOpen = false;
  channel->info = nullptr;
}

namespace {

// The decoder answers these two before it touches its state.
bool SeekLeftDecoderAsItWas(int result) { return result == 0 || result == OV_EINVAL || result == OV_ENOSEEK; }

}  // namespace

// An out-of-range position is ignored and playback stays where it was; other errors set
// decoderFailed, after which reads give 0 and seeks do nothing until the sound is reopened.
void Ogg_SeekMilliseconds(SOggChannel* channel, int64_t milliseconds) {
  if (!channel->decoderOpen || channel->decoderFailed) return;
  if (!SeekLeftDecoderAsItWas(ov_time_seek(&channel->decoder, milliseconds))) channel->decoderFailed = true;
}

// A frame is one sample for every channel, so frame 44100 is one second into a 44,100 Hz stream,
// mono or stereo.
void Ogg_SeekFrame(SOggChannel* channel, int64_t frame) {
  if (!channel->decoderOpen || channel->decoderFailed) return;
  if (!SeekLeftDecoderAsItWas(ov_pcm_seek(&channel->decoder, frame))) channel->decoderFailed = true;
}

// ---------------------------------------------------------------- fill

int32_t Ogg_ReadHalf(SOggChannel* channel, bool loop, COggMessages* messages, const uint8_t** half) {
  uint8_t* target = channel->halves[channel->stagingIndex & 1];
  *half = target;
  // Flipped before any early return, so the halves alternate even when a fill yields nothing:
  // index 0 fills the first half and leaves 1 for the next call.
  channel->stagingIndex ^= 1;
  if (target == nullptr || !channel->decoderOpen || channel->decoderFailed) return 0;
  int32_t bytes = 0;
  bool wrapped = false;  // a wrap with nothing read since
  // ov_read usually gives less than asked for, so the half is filled in pieces. If a looping
  // stream has 6000 bytes left, those are read, the next read gives 0, the decoder wraps, and the
  // remaining 10,384 bytes come from the start, with no gap inside the half.
  while (bytes < OGG_BLOCK_BYTES) {
    int bitstream = 0;
    const long n = ov_read(&channel->decoder, reinterpret_cast<char*>(target) + bytes, OGG_BLOCK_BYTES - bytes,
                           &bitstream);
    if (n < 0) {
      Ogg_Say(messages, "ov_read error: %d\n", static_cast<int>(n));
      channel->decoderFailed = true;
      // Bytes already read into this half are given up, unlike a failed wrap below, which still
      // returns what came before it.
      return 0;
    }
    if (n == 0) {
      // A stream with no samples to give would wrap for ever.
      if (!loop || wrapped) break;
      const int result = ov_raw_seek(&channel->decoder, 0);
      if (result != 0) {
        Ogg_Say(messages, "ov_raw_seek error %d\n", result);
        channel->decoderFailed = !SeekLeftDecoderAsItWas(result);
        break;
      }
      wrapped = true;
      continue;
    }
    wrapped = false;
    bytes += static_cast<int32_t>(n);
  }
  return bytes;
}

// A full half is 16,384 bytes: 4096 stereo frames or 8192 mono ones. A result of 0 means the
// buffer was not touched, so it must not be queued as new data. Without info the samples are
// handed over as stereo at rate 0.
int32_t Ogg_Fill(SOggChannel* channel, ALuint buffer, bool loop, COggMessages* messages) {
  const uint8_t* half = nullptr;
  const int32_t bytes = Ogg_ReadHalf(channel, loop, messages, &half);
  if (bytes == 0) return 0;
  const ALenum format = channel->info != nullptr && channel->info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  const int32_t rate = channel->info != nullptr ? static_cast<int32_t>(channel->info->rate) : 0;
  alBufferData(buffer, format, half, bytes, rate);
  return bytes;
}

void Ogg_PlaySource(ALuint source, uint32_t playMask) {
  // Held until the function returns, so no other thread that takes this lock can see or change the
  // play mask between setting it, starting the source and putting the old value back.
  ALC_Lock lock;
  ALCcontext* context = lock.context();
  if (context == nullptr) return;
  const uint32_t others = context->playMask;
  alcSetPlayMask(playMask);
  alSourcePlay(source);
  alcSetPlayMask(others);
}

// ---------------------------------------------------------------- probe and decode

namespace {

// The read mapping of the sound's name into path (1024 bytes); true when a
// file is there.
bool MapSoundFile(const SAudioSound* sound, char* path, size_t capacity) {
  path[0] = '\0';
  if (sound->fileName == nullptr) return false;
  LoadSave_MapReadPath(path, capacity, sound->fileName);
  return path[0] != '\0' && File_Exists(path);
}

// The sound owns its duplicated path. The old one is freed before the copy is made, so path must
// not point into sound->streamPath.
void KeepPath(SAudioSound* sound, const char* path) {
  if (sound->streamPath != nullptr) VD_FREE(sound->streamPath);
  sound->streamPath = String_Duplicate(path);
}

}  // namespace

void COggAudio::ProbeStream(SAudioSound* sound) {
  if (sound == nullptr) return;
  char path[1024];
  if (sound->streamed != 0 && sound->streamPath == nullptr && MapSoundFile(sound, path, sizeof(path))) {
    KeepPath(sound, path);
  }
  // Used without SetUp: it has no staging or library buffers, and its destructor closes the
  // decoder on every return below. Any return before the last assignments leaves the sound's
  // length, rate, channels and total as they were.
  SOggChannel channel;
  channel.sound = sound;
  if (sound->streamed == 0) {
    if (Ogg_OpenFromMemory(&channel) != 0) return;
  } else {
    if (sound->streamPath == nullptr) {
      if (!MapSoundFile(sound, path, sizeof(path))) {
        g_RunnerLog->Output("can't find file for %s at %s\n", sound->fileName != nullptr ? sound->fileName : "",
                            path);
        return;
      }
      KeepPath(sound, path);
    }
    channel.decoderOpen = Ogg_OpenFromFile(sound->streamPath, &channel.decoder, nullptr);
    if (!channel.decoderOpen) return;
  }
  const vorbis_info* info = ov_info(&channel.decoder, -1);
  const int64_t total = ov_pcm_total(&channel.decoder, -1);
  if (info == nullptr) return;
  const int32_t rate = static_cast<int32_t>(info->rate);
  // 88,200 frames at 44,100 Hz give 2.0 seconds. A total the decoder cannot tell gives length 0,
  // and so does a rate of 0, which would otherwise be divided by.
  sound->length = total == OGG_EINVAL || rate <= 0 ? 0.0f : static_cast<float>(total) / static_cast<float>(rate);
  sound->sampleRate = rate;
  sound->channels = info->channels;
  sound->totalSamples = total;
}

namespace {
// The most frames per channel that `bytes` of Ogg data can decode to: every
// audio packet takes at least one byte and yields at most a quarter of the
// block before it and a quarter of its own, blocks being at most 8192
// samples long: 4096 frames a byte.
int64_t OggMaxFrames(uint32_t bytes) { return static_cast<int64_t>(bytes) * 4096; }
}  // namespace

// Decodes in one go into a block sized from the stream's own total, then gives that block to a new
// library buffer. The local channel supplies only the data source and decoder, and closes the
// stream on every return.
ALuint COggAudio::DecodeSound(SAudioSound* sound) {
  if (sound == nullptr || sound->compressedData == nullptr || sound->compressedSize == 0) return 0;
  const char* name = sound->fileName != nullptr ? sound->fileName : "";
  g_RunnerLog->Output("Decoding ogg %s ...\n", name);
  SOggChannel channel;
  channel.sound = sound;
  const int result = Ogg_OpenFromMemory(&channel);
  if (result != 0) {
    g_RunnerLog->Output("Error %d opening ogg stream for %s\n", result, name);
    return 0;
  }
  const vorbis_info* info = ov_info(&channel.decoder, -1);
  const bool mono = info != nullptr && info->channels == 1;
  const int32_t rate = info != nullptr ? static_cast<int32_t>(info->rate) : 0;
  const ALenum format = mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  const int64_t total = ov_pcm_total(&channel.decoder, -1);
  // The block's size comes from the file: one that is negative, does not
  // fit a buffer's 32-bit size, or claims more samples than the data could
  // hold (a damaged end page) is refused like a failed allocation, before
  // anything is allocated.
  const int64_t expected = total * (mono ? 2 : 4);
  void* block = nullptr;
  if (total >= 0 && total <= OggMaxFrames(sound->compressedSize) && total <= INT32_MAX / 4 &&
      expected <= INT32_MAX) {
    block = MemoryManager::Alloc(static_cast<uint32_t>(expected), __FILE__, __LINE__, true);
  }
  if (block == nullptr) {
    const int shown = expected < 0 ? 0 : expected > INT32_MAX ? INT32_MAX : static_cast<int>(expected);
    g_RunnerLog->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n", shown, name);
    return 0;
  }
  int32_t bytes = 0;
  while (bytes < expected) {
    int bitstream = 0;
    // Asking for no more than the remaining bytes keeps the decoder inside the block even if the
    // stream holds more than its total claims.
    const long n = ov_read(&channel.decoder, static_cast<char*>(block) + bytes, static_cast<int>(expected - bytes),
                           &bitstream);
    if (n < 0) g_RunnerLog->Output("ov_read error: %d\n", static_cast<int>(n));
    if (n <= 0) break;
    bytes += static_cast<int32_t>(n);
  }
  // A short decode is reported but still used: the buffer gets the bytes that were really written,
  // not the expected size, so the unwritten tail of the block is not played.
  if (bytes != expected) {
    g_RunnerLog->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", bytes, static_cast<int>(expected));
  }
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, format, block, bytes, rate);
  Audio_CheckError("DecompressOgg: alBufferData");
  // The buffer keeps the samples from now on and frees them with itself.
  if (!AL_BufferAdoptData(buffer, block)) VD_FREE(block);
  return buffer;
}
