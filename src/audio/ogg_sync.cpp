// Sync groups: up to 32 streams decoded block by block on the group's own
// thread, mixed with a gain ramp per member into one 16-bit stream and
// played on the group's own source; and their debug display.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/sound_link.h"
#include "audio/ogg_audio.h"
#include "core/console.h"

// Plays several streams in step by mixing them into one OpenAL source, and draws the state of such
// a group. The game's calls store members and request flags under the group's mutex; Pass, on the
// group's thread or called by hand, takes them and does the decoding. StartPlaying opens the
// members and mixes two blocks, after which a new block is mixed for each one played. The shared
// clock is syncPosition, in frames: BlockStep brings a member's decoder to it before mixing, which
// keeps members together. DestroyGroupSlot ends the closing pass before deleting the group.
uint32_t OggSyncThread(CThread* thread);

namespace {

// Below this gain a member is not decoded. It loses its place in the stream, and BlockStep seeks
// it back when it becomes audible.
constexpr float kAudible = 0.01f;

ALint SourceInt(ALuint source, ALenum param, ALint fallback) {
  ALint value = fallback;
  alGetSourcei(source, param, &value);
  return value;
}

// Clamps before the cast, because converting an out-of-range float is undefined: 40000 gives
// 32767, -40000 gives -32767. NaN fails both comparisons and becomes silence.
int16_t MixSample(float value) {
  if (value >= 32767.0f) return 32767;
  if (value <= -32767.0f) return -32767;
  if (value != value) return 0;
  return static_cast<int16_t>(value);
}

}  // namespace

// ---------------------------------------------------------------- group

COggSyncGroup::COggSyncGroup(int32_t capacity)
    : finished(0),
      stop(0),
      members(nullptr),
      memberCapacity(capacity > 0 ? capacity : 0),
      membersAdded(0),
      groupIndex(-1),
      syncPositionNext(0),
      syncPosition(0),
      restarts(0),
      snapshot(nullptr),
      thread(nullptr),
      running(0),
      collecting(0),
      playRequest(0),
      stopRequest(0),
      pauseRequest(0),
      resumeRequest(0),
      looping(0),
      playing(0),
      mixBlock(nullptr),
      buffers{0, 0},
      source(0),
      mixIndex(0),
      mix{nullptr, nullptr},
      memberCount(0),
      rate(0),
      channels(1),
      format(AL_FORMAT_MONO16),
      blockFrames(OGG_BLOCK_BYTES / 2),
      startSounds(nullptr) {
  Mutex_Init(&mutex, "OggMutex");
  messages.m_mutex = &mutex;
  members = new SOggChannel[memberCapacity];
  // Members have no source of their own, hence the -1 values; what they decode is heard through
  // the group's source.
  for (int32_t i = 0; i < memberCapacity; ++i) members[i].SetUp(static_cast<ALuint>(-1), -1);
  snapshot = new SOggCommand[memberCapacity]();
  startSounds = new SAudioSound*[memberCapacity]();
}

// The group's thread must have ended by now, since it uses everything freed here; DestroyGroupSlot
// waits for it.
COggSyncGroup::~COggSyncGroup() {
  delete[] members;
  delete[] snapshot;
  delete[] startSounds;
  // The source goes before its buffers, because OpenAL does not delete a buffer that is still
  // attached to a source.
  if (source != 0) alDeleteSources(1, &source);
  if (buffers[0] != 0 || buffers[1] != 0) alDeleteBuffers(2, buffers);
  // Frees the pointer malloc returned; mix[0] may lie further on because of the alignment.
  std::free(mixBlock);
  delete thread;
  Mutex_Delete(&mutex);
}

// Leaves a group that takes no members: with a capacity of 0, AddSyncGroupSound refuses sounds and
// the loops over members do nothing. The group itself keeps its slot until it is destroyed.
void COggSyncGroup::DiscardMembers() {
  delete[] members;
  members = nullptr;
  memberCapacity = 0;
}

void COggSyncGroup::CreateLibraryObjects() {
  mixBlock = static_cast<uint8_t*>(std::malloc(OGG_MIX_BLOCK_BYTES));
  if (mixBlock != nullptr) {
    // Rounds up to a multiple of 128: address 1000 becomes 1127 & ~127 = 1024. This can skip up to
    // 127 bytes, so the allocation must hold two blocks and that margin.
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(mixBlock) + 127) & ~uintptr_t(127);
    mix[0] = reinterpret_cast<int16_t*>(aligned);
    mix[1] = mix[0] + OGG_BLOCK_BYTES / 2;
    std::memset(mixBlock, 0, OGG_MIX_BLOCK_BYTES);
  }
  alGenSources(1, &source);
  // Silent until StartPlaying has started the source and raises the gain to 1.
  alSourcef(source, AL_GAIN, 0.0f);
  alGenBuffers(2, buffers);
  mixIndex = 0;
}

void COggSyncGroup::StopSource() {
  alSourceStop(source);
  // After the stop the whole queue counts as processed, so the buffers can be taken off and filled
  // again.
  for (ALint queued = SourceInt(source, AL_BUFFERS_QUEUED, 0); queued > 0; --queued) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source, 1, &buffer);
  }
}

// Keeps the member's sounds, so that a later start can open it again; the decoder and the running
// state are what ends here.
void COggSyncGroup::CloseMember(SOggChannel* member) {
  Ogg_CloseDecoder(member);
  member->streamState = OGG_STATE_IDLE;
  member->buffersConsumed = 0;
  member->active = 0;
}

// Takes the requests under the lock, then works without it: play, stop, refill, pause, resume, in
// that order. Returns false after the closing pass, which ends the thread's loop.
bool COggSyncGroup::Pass() {
  Mutex_Lock(&mutex);
  const bool play = playRequest != 0;
  const bool stopNow = stopRequest != 0;
  const bool pause = pauseRequest != 0;
  const bool resume = resumeRequest != 0;
  playRequest = stopRequest = pauseRequest = resumeRequest = 0;
  const bool ending = finished != 0 || stop != 0;
  for (int32_t i = 0; i < memberCapacity; ++i) {
    snapshot[i].command = members[i].command;
    snapshot[i].playMask = members[i].playMask;
    members[i].command = 0;
    // Copied under the lock and just for a play request, so StartPlaying opens one consistent set
    // of sounds even if the game replaces a member meanwhile.
    if (play) startSounds[i] = members[i].requestedSound;
  }
  Mutex_Unlock(&mutex);

  if (ending) {
    StopSource();
    for (int32_t i = 0; i < memberCapacity; ++i) CloseMember(&members[i]);
    // With manual passes this keeps RunSyncPass and DestroyGroupSlot from running another pass on
    // the closed group.
    running = 0;
    return false;
  }
  // Without mixing memory the group stays silent, but its passes go on so that it can still be
  // ended.
  if (mixBlock == nullptr) return true;

  if (play) {
    // A play is ignored just while the source is playing; on a paused or stopped group it starts
    // again from the beginning.
    if (SourceInt(source, AL_SOURCE_STATE, AL_INITIAL) == AL_PLAYING) {
      messages.Add("OggSyncThread already playing, ignoring new play request\n");
    } else {
      StartPlaying();
    }
  }
  if (stopNow) {
    StopSource();
    // Without this the check below would take the stopped source for one that ran dry and start it
    // again.
    memberCount = 0;
  }
  const ALint state = SourceInt(source, AL_SOURCE_STATE, AL_INITIAL);
  // Stopped with members still counted means the buffers played out before this pass refilled
  // them.
  const bool restart = state == AL_STOPPED && memberCount > 0;
  if (state == AL_PLAYING || restart) {
    for (ALint processed = SourceInt(source, AL_BUFFERS_PROCESSED, 0); processed > 0; --processed) {
      ALuint buffer = 0;
      alSourceUnqueueBuffers(source, 1, &buffer);
      const int64_t next = syncPosition.load() + blockFrames;
      syncPositionNext = next;
      int16_t* block = mix[mixIndex];
      // Members are added to what the block holds, so the samples of its last use have to go
      // first.
      std::memset(block, 0, OGG_BLOCK_BYTES);
      BlockStep(block);
      alBufferData(buffer, format, block, OGG_BLOCK_BYTES, rate);
      mixIndex ^= 1;
      // Moved on after BlockStep, which reads syncPosition as the first frame of the block being
      // mixed; moved earlier, it would make the members skip a block.
      syncPosition = next;
      alSourceQueueBuffers(source, 1, &buffer);
    }
    if (restart) {
      Ogg_PlaySource(source, PlayMask());
      restarts.fetch_add(1);
    }
  }
  // Comes after play, so that a play and a pause taken in one pass leave the group paused at its
  // start. A resume in the same pass undoes the pause.
  if (pause && SourceInt(source, AL_SOURCE_STATE, AL_INITIAL) == AL_PLAYING) alSourcePause(source);
  if (resume && SourceInt(source, AL_SOURCE_STATE, AL_INITIAL) == AL_PAUSED) {
    Ogg_PlaySource(source, PlayMask());
  }
  return true;
}

// Expects `sound` to be set by StartPlaying. Returns false when the sound does not open, which
// ends the whole group.
bool COggSyncGroup::OpenMember(int32_t slot) {
  SOggChannel* m = &members[slot];
  // A member still open from the last start begins again.
  Ogg_CloseDecoder(m);
  if (!Ogg_OpenSound(m, &messages)) return false;
  // Starting from the present gain gives the first block a level volume instead of a ramp.
  m->previousGain = AudioSound_GetGain(m->sound);
  // Marks the member as running, whether or not the group loops; BlockStep goes by the group's
  // `looping` flag.
  m->streamState = OGG_STATE_LOOPING;
  m->info = ov_info(&m->decoder, -1);
  m->buffersConsumed = 0;
  // For a stream that cannot be seeked the library gives a negative error code here, which is why
  // users of totalSamples test for more than 0.
  m->totalSamples = ov_pcm_total(&m->decoder, -1);
  return true;
}

// Opens the members, mixes the first two blocks, queues both and starts the source. The first
// member opened sets the rate and channel count of the whole mix.
void COggSyncGroup::StartPlaying() {
  // A source that ran dry still holds its buffers: they get new data now.
  StopSource();
  std::memset(mix[0], 0, OGG_BLOCK_BYTES);
  std::memset(mix[1], 0, OGG_BLOCK_BYTES);
  syncPosition = 0;
  syncPositionNext = 0;
  int32_t n = 0;
  for (int32_t i = 0; i < memberCapacity; ++i) {
    if (startSounds[i] == nullptr) continue;
    members[i].sound = startSounds[i];
    // One past the last slot with a sound: with slots 0 and 2 taken, n is 3 and the empty slot 1
    // is skipped below.
    n = i + 1;
  }
  memberCount = n;
  bool first = true;
  for (int32_t i = 0; i < n; ++i) {
    SOggChannel* m = &members[i];
    if (startSounds[i] == nullptr) continue;
    if (!OpenMember(i)) {
      messages.Add("failed to open stream file!");
      Mutex_Lock(&mutex);
      // One member that cannot be opened ends the group: the next pass closes it and the player's
      // tick destroys it.
      finished = 1;
      Mutex_Unlock(&mutex);
      return;
    }
    const int32_t memberRate = m->info != nullptr ? static_cast<int32_t>(m->info->rate) : 0;
    const int32_t memberChannels = m->info != nullptr ? m->info->channels : 0;
    if (first) {
      rate = memberRate;
      channels = memberChannels > 0 ? memberChannels : 1;
      first = false;
    } else if (memberRate != rate || memberChannels != channels) {
      // Samples of another rate or layout cannot be summed with the first
      // member's: this member stays out of the mix.
      messages.Add("Sync group member %d has %d channels at %d Hz, the first member %d at %d Hz: not mixed\n", i,
                   memberChannels, memberRate, channels, rate);
      CloseMember(m);
      continue;
    }
    // A member that starts silent stays open at its beginning without being decoded, and joins
    // later at the group's position.
    if (AudioSound_GetGain(m->sound) >= kAudible) {
      m->stagingIndex = 0;
      if (DecodeAndMix(m, mix[0]) == 0) CloseMember(m);
    }
  }
  format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  // A frame is one 16-bit sample per channel, so a stereo block has half the frames of a mono one.
  // This must be known before syncPosition moves on.
  blockFrames = OGG_BLOCK_BYTES / (channels * 2);

  alBufferData(buffers[0], format, mix[0], OGG_BLOCK_BYTES, rate);
  mixIndex = 1;
  // The members' first block was mixed in the loop above, at position 0. The clock moves on by one
  // block so that BlockStep mixes the second, and ends at two blocks, where Pass continues.
  syncPosition += blockFrames;
  syncPositionNext = syncPosition.load();
  BlockStep(mix[1]);
  alBufferData(buffers[1], format, mix[1], OGG_BLOCK_BYTES, rate);
  syncPosition += blockFrames;
  syncPositionNext = syncPosition.load();
  alSourceQueueBuffers(source, 2, buffers);
  Ogg_PlaySource(source, PlayMask());
  alSourcef(source, AL_GAIN, 1.0f);
  mixIndex = 0;
}

// Adds the next stretch of every audible member to a block that the caller has cleared. Members
// without an open decoder are passed over, and those that end are closed.
void COggSyncGroup::BlockStep(int16_t* block) {
  const int64_t sync = syncPosition.load();
  for (int32_t i = 0; i < memberCount; ++i) {
    SOggChannel* m = &members[i];
    if (!m->IsActive() || !m->decoderOpen) continue;
    const float gain = AudioSound_GetGain(m->sound);
    // Testing both gains gives a member that is turned down to 0 one more block, in which it fades
    // out instead of being cut off.
    if (m->previousGain >= kAudible || gain >= kAudible) {
      m->buffersConsumed.fetch_add(1);
      const int64_t total = m->totalSamples.load();
      if (looping == 0 && total > 0 && sync >= total) {
        // A group that does not loop: this member's data has ended.
        m->streamState = OGG_STATE_ENDED;
      } else {
        // Each member wraps at its own length: at position 250000, a looping member of 100000
        // frames continues at frame 50000.
        const int64_t target = looping != 0 && total > 0 ? sync % total : sync;
        // While a member plays on without a break its decoder is already there and no seek is
        // made. After silent blocks or a wrap the positions can differ, and the seek puts it back
        // in step.
        if (ov_pcm_tell(&m->decoder) != target) Ogg_SeekFrame(m, target);
        if (DecodeAndMix(m, block) == 0) m->streamState = OGG_STATE_ENDED;
      }
    }
    if (m->streamState == OGG_STATE_ENDED) CloseMember(m);
  }
}

// Decodes one stretch of a member and adds it to the block, moving the gain from the last block's
// value to the present one. Returns the bytes decoded, 0 at the end of the data. The stretch must
// not be longer than the block.
int32_t COggSyncGroup::DecodeAndMix(SOggChannel* member, int16_t* block) {
  const uint8_t* half = nullptr;
  const int32_t bytes = Ogg_ReadHalf(member, looping != 0, &messages, &half);
  const int32_t n = bytes / 2;
  const float from = member->previousGain;
  const float to = AudioSound_GetGain(member->sound);
  for (int32_t i = 0; i < n; ++i) {
    int16_t sample;
    // Copied bytewise, so the decoded bytes need no particular alignment.
    std::memcpy(&sample, half + 2 * i, 2);
    // From 0 to 1 over 4 samples the gains are 0, 0.25, 0.5 and 0.75. The next block begins at
    // exactly 1, so there is no jump between blocks.
    const float gain = from + (to - from) * static_cast<float>(i) / static_cast<float>(n);
    // The sum is clamped after each member, so the order counts: 30000 + 10000 gives 32767, and a
    // further -10000 gives 22767, not 30000.
    block[i] = MixSample(gain * static_cast<float>(sample) + static_cast<float>(block[i]));
  }
  member->previousGain = to;
  return bytes;
}

// ---------------------------------------------------------------- player's side

COggSyncGroup* COggAudio::Group(int32_t group) {
  return group >= 0 && group < m_groupCount ? m_groups[group] : nullptr;
}

// Creates an empty group and returns its index. Slots of destroyed groups are used again, and the
// table grows by 8 when full; the groups themselves do not move, so indexes and pointers stay
// valid.
int32_t COggAudio::CreateSyncGroup(bool loop) {
  auto* group = new COggSyncGroup(m_channelTotal / m_threadCount);
  group->collecting = 1;
  group->looping = loop ? 1 : 0;
  int32_t slot = 0;
  while (slot < m_groupCount && m_groups[slot] != nullptr) ++slot;
  if (slot == m_groupCount) {
    if (m_groupCount == m_groupCapacity) {
      const int32_t capacity = m_groupCapacity + 8;
      auto** grown = new COggSyncGroup*[capacity]();
      for (int32_t i = 0; i < m_groupCount; ++i) grown[i] = m_groups[i];
      delete[] m_groups;
      m_groups = grown;
      m_groupCapacity = capacity;
    }
    ++m_groupCount;
  }
  m_groups[slot] = group;
  group->groupIndex = slot;
  // The source, buffers and mixing memory must exist before the thread starts, because its first
  // pass may use them at once.
  group->CreateLibraryObjects();
  group->running = 1;
  if (!m_manual) {
    group->thread = new CThread;
    if (!group->thread->Start(OggSyncThread, group)) {
      g_RunnerLog->Output("Error %d creating ogg thread\n", group->thread->m_lastError);
      group->running = 0;
      // The index is still returned, but the group now refuses sounds, so StartSyncGroup has
      // nothing to start.
      group->DiscardMembers();
    }
  }
  return slot;
}

int32_t COggAudio::AddSyncGroupSound(int32_t groupIndex, SAudioSound* sound, bool loop, float startSeconds,
                                     uint32_t playMask, int32_t channel) {
  COggSyncGroup* group = Group(groupIndex);
  if (group == nullptr || sound == nullptr) return -1;
  int32_t slot = channel;
  // While the group is collecting, `channel` is ignored and the next free slot is taken; otherwise
  // `channel` names the slot to replace.
  if (group->collecting != 0) {
    if (group->membersAdded + 1 > group->memberCapacity) {
      g_RunnerLog->Output("Too many sounds added to sync group, not adding this one.\n");
      return -1;
    }
    slot = group->membersAdded;
  } else if (slot < 0 || slot >= group->memberCapacity) {
    return -1;
  }
  // Members are summed as raw samples: one of another rate or channel count
  // than the first member's is refused.
  SAudioSound* first = group->memberCapacity > 0 ? group->members[0].requestedSound : nullptr;
  if (slot > 0 && first != nullptr) {
    // A rate below 1 means not known yet, so the stream is probed. If a rate is still unknown
    // after that the sound is let in, and StartPlaying compares again once the decoder is open.
    if (first->sampleRate < 1) ProbeStream(first);
    if (sound->sampleRate < 1) ProbeStream(sound);
    if (first->sampleRate >= 1 && sound->sampleRate >= 1 &&
        (first->sampleRate != sound->sampleRate || first->channels != sound->channels)) {
      g_RunnerLog->Output(
          "Sync group sound %s has %d channels at %d Hz, the group's first sound %d at %d Hz: not adding it.\n",
          sound->fileName != nullptr ? sound->fileName : "", sound->channels, sound->sampleRate, first->channels,
          first->sampleRate);
      return -1;
    }
  }
  // Counted after the checks, so a refused sound leaves its slot for the next one.
  if (group->collecting != 0) ++group->membersAdded;
  Mutex_Lock(&group->mutex);
  Ogg_StorePlayRequest(&group->members[slot], sound, loop, startSeconds, playMask);
  Mutex_Unlock(&group->mutex);
  return slot;
}

void COggAudio::StartSyncGroup(int32_t groupIndex) {
  COggSyncGroup* group = Group(groupIndex);
  if (group == nullptr || group->membersAdded < 1) return;
  Mutex_Lock(&group->mutex);
  group->playRequest = 1;
  Mutex_Unlock(&group->mutex);
  // The game's own flag, set at once without waiting for the thread to start the source.
  group->playing = 1;
}

void COggAudio::StopSyncGroup(int32_t groupIndex) {
  COggSyncGroup* group = Group(groupIndex);
  if (group == nullptr) return;
  Mutex_Lock(&group->mutex);
  group->stopRequest = 1;
  Mutex_Unlock(&group->mutex);
  group->playing = 0;
}

void COggAudio::PauseSyncGroup(int32_t groupIndex) {
  COggSyncGroup* group = Group(groupIndex);
  if (group == nullptr) return;
  Mutex_Lock(&group->mutex);
  group->pauseRequest = 1;
  Mutex_Unlock(&group->mutex);
}

void COggAudio::ResumeSyncGroup(int32_t groupIndex) {
  COggSyncGroup* group = Group(groupIndex);
  if (group == nullptr) return;
  Mutex_Lock(&group->mutex);
  group->resumeRequest = 1;
  Mutex_Unlock(&group->mutex);
}

// Tells what was last asked for, not what the source does: a paused group still counts as playing.
bool COggAudio::IsSyncGroupPlaying(int32_t groupIndex) {
  COggSyncGroup* group = Group(groupIndex);
  return group != nullptr && group->playing != 0;
}

void COggAudio::DestroySyncGroup(int32_t groupIndex) {
  if (Group(groupIndex) != nullptr) DestroyGroupSlot(groupIndex);
}

// The slot must hold a group. Blocks until the closing pass is done, since the thread uses the
// memory deleted below.
void COggAudio::DestroyGroupSlot(int32_t groupIndex) {
  COggSyncGroup* group = m_groups[groupIndex];
  Mutex_Lock(&group->mutex);
  group->stop = 1;
  Mutex_Unlock(&group->mutex);
  if (group->thread != nullptr) {
    CThread_WaitForExit(group->thread);
  } else if (group->running != 0) {
    group->Pass();  // manual passes: the closing pass runs here
  }
  // Printed after the closing pass and before the delete, or the group's last messages would be
  // lost.
  group->messages.Print(groupIndex);
  delete group;
  m_groups[groupIndex] = nullptr;
}

// Refuses a group that has its own thread, so that two passes cannot run on it at once.
bool COggAudio::RunSyncPass(int32_t groupIndex) {
  COggSyncGroup* group = Group(groupIndex);
  return group != nullptr && group->thread == nullptr && group->running != 0 && group->Pass();
}

// Position in seconds, or -1 without a group: the mixing clock plus the source's offset, over the
// rate of member 0's sound. 44100 + 22050 frames at 44100 Hz give 1.5. It is not wrapped when the
// group loops.
double COggAudio::GetSyncTrackPosition(int32_t groupIndex) {
  COggSyncGroup* group = Group(groupIndex);
  if (group == nullptr) return -1.0;
  const ALint offset = SourceInt(group->source, AL_SAMPLE_OFFSET, 0);
  Mutex_Lock(&group->mutex);
  SAudioSound* first = group->memberCapacity > 0 ? group->members[0].requestedSound : nullptr;
  Mutex_Unlock(&group->mutex);
  int32_t rate = 44100;
  if (first != nullptr) {
    // Probed after the unlock, so the group's thread does not wait for it.
    if (first->sampleRate < 1) ProbeStream(first);
    if (first->sampleRate >= 1) rate = first->sampleRate;
  }
  return static_cast<double>(group->syncPositionNext.load() + offset) / static_cast<double>(rate);
}

void COggAudio::DrawSyncDebug() {
  if (m_debugGroup == -1) return;
  constexpr uint32_t kOutline = 0xFF000000;
  constexpr uint32_t kWhite = 0xFFFFFFFF;
  const float line = DebugFont_GetLineHeight();
  COggSyncGroup* group = Group(m_debugGroup);
  if (group == nullptr) {
    DebugOverlay_DrawTextf(10, 100, kOutline, kWhite, "Audio Sync Count %d", m_groupCount);
    return;
  }
  DebugOverlay_DrawTextf(10, 100, kOutline, kWhite, "Audio Sync Count %d Debug %d, %d channels, %d fails",
                         m_groupCount, m_debugGroup, group->membersAdded, group->restarts.load());
  const int32_t added = group->members != nullptr ? group->membersAdded : 0;
  const int32_t shown = added;
  // One entry more than the members shown, so that sounds[0] can be read even when the group has
  // none.
  std::vector<SAudioSound*> sounds(static_cast<size_t>(shown) + 1, nullptr);
  Mutex_Lock(&group->mutex);
  for (int32_t i = 0; i < shown; ++i) sounds[i] = group->members[i].requestedSound;
  Mutex_Unlock(&group->mutex);

  const ALint state = SourceInt(group->source, AL_SOURCE_STATE, AL_INITIAL);
  const ALint queued = SourceInt(group->source, AL_BUFFERS_QUEUED, 0);
  const ALint offset = SourceInt(group->source, AL_SAMPLE_OFFSET, 0);
  const int32_t firstChannels = sounds[0] != nullptr ? sounds[0]->channels : 1;
  float y = 100.0f + 2.0f * line;
  for (ALint q = 0; q < queued; ++q) {
    const float x = 10.0f + 105.0f * static_cast<float>(q);
    DebugOverlay_FillRect(x, y, 100.0f, line, kWhite);
    if (q == 0) {
      // Turns the offset in frames into bytes, with 16384 bytes to a bar of 100: an offset of 2048
      // in stereo is 8192 bytes and puts the marker at 50.
      const float marker = x + static_cast<float>(offset) * 100.0f * 2.0f * static_cast<float>(firstChannels) / 16384.0f;
      DebugOverlay_FillRect(marker, y, 1.0f, line, 0xFF0000FF);
    }
  }
  DebugOverlay_DrawTextf(10, y, kOutline, kWhite, "%d buffers queued", queued);
  const int64_t sync = group->syncPosition.load();
  for (int32_t i = 0; i < shown; ++i) {
    y += line;
    SAudioSound* s = sounds[i];
    int32_t soundChannels = 1;
    int32_t soundRate = 44100;
    if (s != nullptr) {
      if (s->sampleRate < 1) ProbeStream(s);
      soundChannels = s->channels;
      soundRate = s->sampleRate;
    }
    const int64_t total = group->members[i].totalSamples.load();
    const long long pcm = state == AL_INITIAL ? 0 : static_cast<long long>(total);
    // A length of 0 or less would break the remainder, so the plain position is shown instead.
    const long long within = total > 0 ? sync % total : sync;
    uint32_t colour = s != nullptr && AudioSound_GetGain(s) > kAudible ? 0xFF00FF00 : 0xFF0000FF;
    // The source's state overrides the colour chosen by gain, which therefore shows while the
    // source is playing.
    if (state == AL_INITIAL) colour = 0xFF00FFFF;
    if (state == AL_PAUSED) colour = 0xFFFF0000;
    if (state == AL_STOPPED) colour = 0xFFFF00FF;
    DebugOverlay_DrawTextf(10, y, kOutline, colour, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)",
                           i, s != nullptr && s->fileName != nullptr ? s->fileName : "NULL", pcm, soundChannels,
                           soundRate, static_cast<long long>(total), within);
  }
}
