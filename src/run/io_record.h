// Input recording and playback: "-record <file>" writes the committed
// keyboard and mouse state of every game step to a file; "-playback <file>"
// feeds a later run from that file instead of from the window, one record
// per step, so the run repeats the recorded input step by step. With both
// options, playback wins and nothing is recorded. The file is opened by
// IO_Init (named as given, relative to the current directory) and closed by
// IO_End; it is unbuffered, so every step's record is on disk once the step
// has committed its input.
//
// File format. Integers are little-endian. A file opens with a header, then
// holds the readings of the run's start, then per game step whose input
// stage ran, from the first step of the run on, its input record and the
// readings taken after it until the next step's input stage:
//
//   header | readings | record 1 | readings | record 2 | readings | ...
//
// The header:
//
//   offset  size  field
//        0     8  FF FF "replay"
//        8     4  version: 2
//       12     4  the header's size in bytes (96; a reader skips any bytes
//                 past the fields it knows, up to 4096)
//       16     4  the script random generator's seed at the start of the run
//       20    64  its sixteen words
//       84     4  its position (0-15)
//       88     4  flags: 1 the generator's old tempering
//       92     4  the C-library generator's state
//
// Readings: a count (unsigned 32-bit, at most IO_READINGS_PER_STEP), then
// that many entries of 9 bytes, each a kind (EInputReading) and its value
// (signed 64-bit; a real frame rate is the double's bits).
//
// One input record, of IO_RECORD_SIZE (3034) bytes:
//
//   offset  size  field
//        0     2  last character typed (one UTF-16 unit)
//        2  2050  keyboard_string: 1025 UTF-16 units, zero-terminated; the
//                 units after the terminator as they stood in memory
//     2052     4  last key pressed (signed 32-bit)
//     2056     4  current key, 0 for none (signed 32-bit)
//     2060   256  key down bytes, by key code
//     2316   256  key released bytes
//     2572   256  key pressed bytes
//     2828    40  last mouse button of devices 0-9 (ten signed 32-bit)
//     2868    40  mouse button held of devices 0-9 (ten signed 32-bit)
//     2908    30  mouse down bytes, device * 3 + (button - 1)
//     2938    30  mouse released bytes
//     2968    30  mouse pressed bytes
//     2998    10  wheel up bytes of devices 0-9
//     3008    10  wheel down bytes of devices 0-9
//     3018     8  cursor: screen x and y (two signed 32-bit)
//     3026     4  mouse x: window client coordinate (signed 32-bit)
//     3030     4  mouse y
//
// Files written before the header was introduced are input records and
// nothing else, from the first byte on; they are still played (such a file
// would open with FF FF only if its first step's last character were
// U+FFFF, a noncharacter no keyboard types). With such a file the readings
// are taken live.
//
// Not recorded: the text's length (recounted on playback), the pointer
// devices, the key map, the virtual buttons, gamepads and joysticks.
//
// Readings are what the game reads from outside itself that a replay would
// otherwise see differently: the clock, each step's time, the date, the frame
// rates and the window focus. While recording, each is noted as it is read;
// while playing back, each read gives the recorded value in its place, so
// that, with the generators put back as they started, a playback repeats
// the recorded run. A game that reads a different kind, or more or fewer
// readings in a step than were recorded, has left the recorded run: that is
// said once, and from there on every reading is taken live. A playback
// that runs on past the recording's end takes them live once the last
// readings are used, without a word.
//
// Playback: each step's record replaces the committed state (a text without
// its terminator is cut at 1024 units, and device 0's window position is
// taken from the recorded mouse), and the window's input, the gamepads and
// the virtual buttons are not looked at. After the last whole record every
// step keeps that record's held keys, buttons, text and positions, with no
// new presses, releases or wheel turns, and live input stays out. A file
// that cannot be opened plays nothing and also keeps live input out; a file
// that ends in a record cut short has that record refused; a header or
// readings that cannot be read end the playback there. Each of these is
// said on the runner log and the error stream.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

struct SIOCommitted;

constexpr int32_t IO_RECORD_SIZE = 3034;
constexpr int32_t IO_RECORD_HEADER_SIZE = 96;
constexpr int32_t IO_READINGS_PER_STEP = 1 << 20;

// What a reading is of.
enum class EInputReading : uint8_t {
  kClock = 1,          // the microsecond clock (get_timer, current_time, randomize, gestures)
  kStepTime = 2,       // the microseconds since the previous step (delta_time)
  kWallClock = 3,      // the date's seconds since 1970
  kFrameRate = 4,      // the frames of the last second (fps)
  kRealFrameRate = 5,  // fps_real
  kFocus = 6,          // whether the window has the keyboard focus
};

// `live` while neither recording nor playing back a file with readings;
// while recording, `live`, noted; while playing back, the recorded reading.
int64_t IO_Reading(EInputReading kind, int64_t live);
double IO_RealReading(EInputReading kind, double live);

// Opens the file of the command line's "-record" or "-playback" (closing
// one still open); clears the record flag when playing back.
void IO_RecordOpen();
void IO_RecordClose();
bool IO_Recording();
bool IO_PlayingBack();
// The next record into the committed state; false (state untouched) once
// the file has ended or when there is no file.
bool IO_PlaybackRead();
// Appends the readings taken since the last record, then the committed
// state as one record.
void IO_RecordWrite();

// Plays back from an open stream (tests, the route recorder, and the
// fuzzer): the stream becomes the module's and is closed by IO_RecordClose.
// It is read from its first record's step on (its header, then, puts the
// generators back at that point).
void IO_PlaybackFrom(FILE* stream, const char* name);

// The header of a recording that starts with the generators as they now stand.
void IO_RecordHeader(uint8_t out[IO_RECORD_HEADER_SIZE]);

// One record's bytes from a state, and a state from one record's bytes.
void IO_RecordEncode(const SIOCommitted& state, uint8_t out[IO_RECORD_SIZE]);
void IO_RecordDecode(const uint8_t in[IO_RECORD_SIZE], SIOCommitted* state);
