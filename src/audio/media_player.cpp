// CD-audio routines over a command seam that answers nothing, and the media
// player of the legacy system's music.
#include "audio/media_player.h"

#include <mpg123.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/al.h"
#include "audio/al_records.h"
#include "audio/sound_legacy.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "storage/load_save.h"

namespace {

// Stands in as the default seam target: an empty answer makes each text comparison in Answer fail
// and Number give 0, so the queries below fall through to their "no disc" results.
void NoCdDevice(const char*, char* answer, int32_t answerSize) {
  if (answer != nullptr && answerSize > 0) answer[0] = '\0';
}

// The 20-character answer every CD command shares.
char g_cdAnswer[20];

// The returned pointer is the shared buffer, so it is never null but holds only until the next
// Send; a caller must parse or compare it before sending anything else. Clearing it first keeps a
// stale answer from being read when the seam writes nothing, and the forced last zero limits an
// answer to 19 characters.
const char* Send(const char* command) {
  g_cdAnswer[0] = '\0';
  if (g_CdCommand != nullptr) g_CdCommand(command, g_cdAnswer, sizeof(g_cdAnswer));
  g_cdAnswer[sizeof(g_cdAnswer) - 1] = '\0';
  return g_cdAnswer;
}

// The decimal number at the start of the answer (stops at a non-digit).
int32_t Number(const char* text) { return static_cast<int32_t>(std::strtol(text, nullptr, 10)); }

bool Answer(const char* command, const char* expected) { return std::strcmp(Send(command), expected) == 0; }

}  // namespace

CdCommandFunction g_CdCommand = &NoCdDevice;

// ---------------------------------------------------------------- pure routines

int32_t CD_TmsfToMs(const char* answer) {
  // Reads fixed character positions: "02:03:25:10" gives minutes 03 and seconds 25, so (3 * 60 +
  // 25) * 1000 = 205000. The track in front and the frames at the end are ignored; a null or short
  // answer gives 0.
  if (answer == nullptr) return 0;
  const size_t n = std::strlen(answer);
  int32_t minutes = 0;
  int32_t seconds = 0;
  if (n > 4) minutes = (answer[3] - '0') * 10 + (answer[4] - '0');
  if (n > 7) seconds = (answer[6] - '0') * 10 + (answer[7] - '0');
  return (minutes * 60 + seconds) * 1000;
}

std::string CD_TrackPositionText(int32_t track, int32_t ms) {
  char text[64];
  // Fields are not zero-padded and the part below a second is dropped: track 3 at 125500 ms gives
  // "3:2:5".
  std::snprintf(text, sizeof(text), "%d:%d:%d", track, ms / 60000, (ms % 60000) / 1000);
  return text;
}

// ---------------------------------------------------------------- CD

bool CD_Present() {
  Send("open cdaudio");
  // This sends two commands, so calling CD_Present overwrites any answer a caller still holds from
  // an earlier Send.
  return Answer("status cdaudio media present", "true");
}

void CD_Init() {
  Send("close cdaudio");
  Send("open cdaudio");
}

int32_t CD_Number() {
  Send("open cdaudio");
  if (!CD_Present()) return 0;
  return Number(Send("status cdaudio number of tracks"));
}

bool CD_Playing() {
  Send("open cdaudio");
  if (!CD_Present()) return false;
  return Answer("status cdaudio mode", "playing");
}

bool CD_Paused() {
  Send("open cdaudio");
  if (!CD_Present()) return false;
  // Both comparisons may use the same pointer because no command is sent between them. A stopped
  // disc counts as paused too.
  const char* mode = Send("status cdaudio mode");
  return std::strcmp(mode, "paused") == 0 || std::strcmp(mode, "stopped") == 0;
}

int32_t CD_Track() {
  Send("open cdaudio");
  Send("set cdaudio time format tmsf wait");
  if (!CD_Present()) return 0;
  const char* position = Send("status cdaudio position");
  // In tmsf format the track is the first two characters, so "07:01:10:00" gives 7. The second
  // character is read only when the first is not the terminator, which covers an empty answer.
  char track[3] = {position[0], position[0] != '\0' ? position[1] : '\0', '\0'};
  return Number(track);
}

int32_t CD_Length() {
  Send("open cdaudio");
  Send("set cdaudio time format ms wait");
  if (!CD_Present()) return 0;
  // Converted to a number before the format is set back, since that next Send overwrites the
  // answer.
  const int32_t length = Number(Send("status cdaudio length wait"));
  Send("set cdaudio time format tmsf wait");
  return length;
}

int32_t CD_TrackLength(int32_t track) {
  Send("open cdaudio");
  // CD_Number is 0 without a disc, so every track number is refused then.
  if (track < 1 || track > CD_Number()) return 0;
  Send("set cdaudio time format milliseconds wait");
  if (!CD_Present()) return 0;
  char command[256];
  std::snprintf(command, sizeof(command), "status cdaudio length track %d", track);
  const int32_t length = Number(Send(command));
  Send("set cdaudio time format tmsf wait");
  return length;
}

int32_t CD_Position() {
  Send("open cdaudio");
  Send("set cdaudio time format milliseconds wait");
  if (!CD_Present()) return 0;
  const int32_t position = Number(Send("status cdaudio position"));
  Send("set cdaudio time format tmsf wait");
  return position;
}

int32_t CD_TrackPosition() {
  Send("open cdaudio");
  Send("set cdaudio time format tmsf wait");
  if (!CD_Present()) return 0;
  return CD_TmsfToMs(Send("status cdaudio position"));
}

void CD_Play(int32_t first, int32_t last) {
  if (!CD_Present()) return;
  Send("set cdaudio time format tmsf wait");
  if (last < first) return;
  if (first < 1) first = 1;
  char command[256];
  // The "to" position is where playing ends, so the track after the last wanted one is named: on a
  // 12-track disc, 3 to 5 sends "from 3 to 6". The disc's final track has no successor, so the
  // "to" part is left out and the disc plays to its end.
  if (last >= CD_Number()) {
    std::snprintf(command, sizeof(command), "play cdaudio from %d", first);
  } else {
    std::snprintf(command, sizeof(command), "play cdaudio from %d to %d", first, last + 1);
  }
  Send(command);
}

void CD_Stop() {
  if (CD_Present()) Send("stop cdaudio");
}
void CD_Pause() {
  if (CD_Present()) Send("pause cdaudio");
}
void CD_Resume() {
  if (CD_Present()) Send("play cdaudio");
}

void CD_SetPosition(int32_t ms) {
  if (!CD_Present()) return;
  Send("set cdaudio time format milliseconds wait");
  char command[256];
  // CD_Playing sends its own commands while the arguments are evaluated, but none of them changes
  // the time format set above. A playing disc goes on from the new place; otherwise the position
  // only moves.
  std::snprintf(command, sizeof(command), CD_Playing() ? "play cdaudio from %d" : "seek cdaudio to %d", ms);
  Send(command);
  Send("set cdaudio time format tmsf");
}

void CD_SetTrackPosition(int32_t ms) {
  if (!CD_Present()) return;
  // CD_Track needs tmsf format and sets it itself; it answers 0 when no track can be read, and
  // then nothing is moved.
  const int32_t track = CD_Track();
  if (track <= 0) return;
  const std::string text = CD_TrackPositionText(track, ms);
  Send("set cdaudio time format tmsf wait");
  const std::string command = (CD_Playing() ? "play cdaudio from " : "seek cdaudio to ") + text;
  Send(command.c_str());
  Send("set cdaudio time format tmsf");
}

void CD_OpenDoor() {
  Send("open cdaudio");
  Send("set cdaudio door open");
}
void CD_CloseDoor() {
  Send("open cdaudio");
  Send("set cdaudio door closed");
}

// ---------------------------------------------------------------- media player

namespace {

// Four buffers of 16384 frames each are kept queued ahead of the mixer
// (about 1.5 s at 44100 Hz); the per-frame update refills those played.
constexpr int kStreamBuffers = 4;
constexpr size_t kStreamFrames = 16384;

// State of the one music file. The alias and the source are separate signs: after a failed open
// the alias is already counted up while the source is still 0, so users of the source test both.
struct SMediaFile {
  int32_t alias = 0;  // 0: none open
  mpg123_handle* decoder = nullptr;
  ALuint source = 0;
  ALuint buffers[kStreamBuffers] = {};
  ALenum format = AL_FORMAT_MONO16;
  int32_t rate = 0;
  // Bytes of one sample across all channels: 2 for mono, 4 for stereo.
  size_t frameBytes = 2;
  bool loop = false;
  bool ended = false;  // the decoder has given its last samples
};
SMediaFile g_media;

// Opens the decoder on the file in signed 16-bit, mono or stereo; false with
// the reason in `why`.
bool OpenDecoder(const char* path, std::string* why) {
  int error = MPG123_OK;
  mpg123_handle* h = mpg123_new(nullptr, &error);
  if (h == nullptr) {
    *why = mpg123_plain_strerror(error);
    return false;
  }
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  // All output formats are cleared, then 16-bit mono and stereo are allowed at each rate the
  // library lists, so the decoder cannot pick an encoding that the two AL formats used here do not
  // match.
  mpg123_format_none(h);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i) mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_open(h, path) != MPG123_OK) {
    *why = mpg123_strerror(h);
    // The error text is copied into the string first, because it is asked of the handle that is
    // deleted here.
    mpg123_delete(h);
    return false;
  }
  if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK || channels < 1 || channels > 2 ||
      encoding != MPG123_ENC_SIGNED_16 || rate <= 0) {
    *why = "unsupported format";
    mpg123_close(h);
    mpg123_delete(h);
    return false;
  }
  // The format stays as it started.
  mpg123_format_none(h);
  // Every buffer is labelled with the format and rate stored below, so later frames must not
  // switch to another layout. The shared state is written only from here on, after all checks have
  // passed; a failed open leaves the decoder null.
  mpg123_format(h, rate, channels, MPG123_ENC_SIGNED_16);
  g_media.decoder = h;
  g_media.format = channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
  g_media.rate = static_cast<int32_t>(rate);
  g_media.frameBytes = static_cast<size_t>(channels) * 2;
  g_media.ended = false;
  return true;
}

// Decodes the next block into the buffer (which no source queues) and
// answers whether it holds samples; a looping file starts over at its end.
bool FillBuffer(ALuint buffer) {
  if (g_media.decoder == nullptr || g_media.ended) return false;
  // For stereo this is 16384 * 4 = 65536 bytes.
  const size_t capacity = kStreamFrames * g_media.frameBytes;
  auto* block = static_cast<unsigned char*>(VD_MALLOC(capacity));
  size_t filled = 0;
  bool rewound = false;
  int idle = 0;  // reads in a row that gave nothing
  // One block may span several passes of a short looping file: 5000 frames fill it with three
  // whole passes and 1384 frames of a fourth. Getting data clears the rewound mark; a file that
  // yields nothing after a rewind ends instead of spinning forever.
  while (filled < capacity) {
    size_t done = 0;
    const int rc = mpg123_read(g_media.decoder, block + filled, capacity - filled, &done);
    filled += done;
    if (done > 0) rewound = false;
    idle = done > 0 ? 0 : idle + 1;
    // A format notice can come without data and is no end, so empty reads are tolerated, but the
    // sixteenth in a row ends the stream.
    if ((rc == MPG123_OK || rc == MPG123_NEW_FORMAT) && idle < 16) continue;
    // The end, or a damaged stream: a looping file starts over once, unless
    // it gave nothing since the last start.
    if (rc == MPG123_DONE && g_media.loop && !rewound && mpg123_seek(g_media.decoder, 0, SEEK_SET) >= 0) {
      rewound = true;
      continue;
    }
    // Samples already gathered in this block are still handed over below; the next call answers
    // false at once.
    g_media.ended = true;
    break;
  }
  // Cuts a trailing partial frame, since AL takes whole frames only: 4098 stereo bytes become
  // 4096.
  filled -= filled % g_media.frameBytes;
  if (filled == 0) {
    VD_FREE(block);
    return false;
  }
  alBufferData(buffer, g_media.format, block, static_cast<ALsizei>(filled), g_media.rate);
  // The block is freed here only when it was not adopted; after a true answer it is no longer this
  // function's to free.
  if (!AL_BufferAdoptData(buffer, block)) VD_FREE(block);
  return true;
}

void CloseMedia() {
  // Stopping and detaching come before the deletes because AL refuses to delete buffers still
  // queued on a source. The handles are zeroed at the end, so a second call does nothing. The
  // alias is left to the callers.
  if (g_media.source != 0) {
    alSourceStop(g_media.source);
    alSourcei(g_media.source, AL_BUFFER, 0);
    alDeleteSources(1, &g_media.source);
    alDeleteBuffers(kStreamBuffers, g_media.buffers);
  }
  if (g_media.decoder != nullptr) {
    mpg123_close(g_media.decoder);
    mpg123_delete(g_media.decoder);
  }
  g_media.decoder = nullptr;
  g_media.source = 0;
  for (ALuint& b : g_media.buffers) b = 0;
}

ALint MediaPlayerSourceState() {
  ALint state = AL_INITIAL;
  alGetSourcei(g_media.source, AL_SOURCE_STATE, &state);
  return state;
}

// What the file's status query answers: "playing", "paused", "stopped", or
// "" with nothing open. A source that ran dry before the next refill still
// plays.
const char* Mode() {
  if (g_media.alias == 0 || g_media.source == 0) return "";
  const ALint state = MediaPlayerSourceState();
  if (state == AL_PLAYING) return "playing";
  if (state == AL_PAUSED) return "paused";
  // The end mark is set when the last samples are decoded, which is earlier than when they are
  // heard; hence the source state is asked first and the mark decides only once the source is
  // neither playing nor paused.
  return g_media.ended ? "stopped" : "playing";
}

}  // namespace

void MP3_OpenAndPlay(const char* name, bool loop) {
  if (name == nullptr) name = "";
  std::string path = name;
  if (name[0] != '/' && name[0] != '\\') {
    const char* folder = Win32_GetGameDirectory();
    path = std::string(folder != nullptr ? folder : "") + name;
  }
  // An earlier file that ended is let go; its alias is not used again.
  CloseMedia();
  // Counted up even if the open below fails; with no source, Mode then answers "" and the file
  // does not count as open.
  ++g_media.alias;
  // Must be set before the first fill, which already reads it.
  g_media.loop = loop;
  std::string why;
  if (!OpenDecoder(path.c_str(), &why)) {
    g_RunnerLog->Output("error opening mp3 file %s - %s\n", path.c_str(), why.c_str());
    return;
  }
  alGenSources(1, &g_media.source);
  alGenBuffers(kStreamBuffers, g_media.buffers);
  // Relative to the listener, so moving the listener does not change how the music sounds.
  alSourcei(g_media.source, AL_SOURCE_RELATIVE, 1);
  for (ALuint buffer : g_media.buffers) {
    // A short file leaves some buffers unqueued: 20000 frames without looping fill one with 16384
    // and one with 3616, and the other two stay unused until CloseMedia deletes them.
    if (FillBuffer(buffer)) alSourceQueueBuffers(g_media.source, 1, &buffer);
  }
  alSourcePlay(g_media.source);
  if (alGetError() != AL_NO_ERROR) g_RunnerLog->Output("error playing file for %s - %s\n", path.c_str(), "OpenAL error");
  // Has to follow the creation of the source, as MP3_SetVolume does nothing without one.
  MP3_SetVolume(g_Music.volume);
}

void MP3_Update() {
  if (g_media.alias == 0 || g_media.source == 0) return;
  ALint processed = 0;
  alGetSourcei(g_media.source, AL_BUFFERS_PROCESSED, &processed);
  bool queued = false;
  for (ALint i = 0; i < processed; ++i) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(g_media.source, 1, &buffer);
    // Once the decoder has ended, played buffers are taken off and not put back, so the queue
    // drains and the source stops by itself.
    if (FillBuffer(buffer)) {
      alSourceQueueBuffers(g_media.source, 1, &buffer);
      queued = true;
    }
  }
  // A source that ran dry goes on with the new samples.
  if (queued && MediaPlayerSourceState() == AL_STOPPED) alSourcePlay(g_media.source);
}

void MP3_SetVolume(float volume) {
  if (g_media.alias == 0 || g_media.source == 0) return;
  // The volume goes over as thousandths.
  const int32_t thousandths = static_cast<int32_t>(volume * 1000.0f);
  // The conversion above truncates, so 0.12345 becomes 123 and a gain of 0.123; negative volumes
  // become 0, as AL rejects a negative gain.
  alSourcef(g_media.source, AL_GAIN, thousandths < 0 ? 0.0f : static_cast<float>(thousandths) / 1000.0f);
}

bool MP3_IsPlaying() { return std::strcmp(Mode(), "playing") == 0; }

bool MP3_IsOpen() {
  const char* mode = Mode();
  return std::strcmp(mode, "playing") == 0 || std::strcmp(mode, "paused") == 0;
}

void MP3_Stop() {
  // A file that has played out reports "stopped" and is not open in this sense, so it keeps its
  // alias and handles here.
  if (g_media.alias == 0 || !MP3_IsOpen()) return;
  CloseMedia();
  g_media.alias = 0;
}

int32_t MP3_AliasNumber() { return g_media.alias; }

void MP3_Reset() {
  // Closes in any state, unlike MP3_Stop, including a file that has ended.
  CloseMedia();
  g_media.alias = 0;
}
