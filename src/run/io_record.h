// Input recording and playback: "-record <file>" writes the committed
// keyboard and mouse state of every game step to a file; "-playback <file>"
// feeds a later run from that file instead of from the window, one record
// per step, so the run repeats the recorded input step by step. With both
// options, playback wins and nothing is recorded. The file is opened by
// IO_Init (named as given, relative to the current directory) and closed by
// IO_End; it is unbuffered, so every step's record is on disk once the step
// has committed its input.
//
// File format: no header, no count, no version; a sequence of records of
// IO_RECORD_SIZE (3034) bytes, one per game step whose input stage ran, from
// the first step of the run on. Integers are little-endian. One record:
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
// Not recorded: the text's length (recounted on playback), the pointer
// devices, the key map, the virtual buttons, gamepads and joysticks.
//
// Playback: each step's record replaces the committed state (a text without
// its terminator is cut at 1024 units, and device 0's window position is
// taken from the recorded mouse), and the window's input, the gamepads and
// the virtual buttons are not looked at. After the last whole record every
// step keeps that record's held keys, buttons, text and positions, with no
// new presses, releases or wheel turns, and live input stays out. A file
// that cannot be opened plays nothing and also keeps live input out; a file
// that ends in a record cut short has that record refused. Each of these is
// said on the runner log and the error stream.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

struct SIOCommitted;

constexpr int32_t IO_RECORD_SIZE = 3034;

// Opens the file of the command line's "-record" or "-playback" (closing
// one still open); clears the record flag when playing back.
void IO_RecordOpen();
void IO_RecordClose();
bool IO_Recording();
bool IO_PlayingBack();
// The next record into the committed state; false (state untouched) once
// the file has ended or when there is no file.
bool IO_PlaybackRead();
// Appends the committed state as one record.
void IO_RecordWrite();

// Plays back from / records into an open stream (tests, and the fuzzer):
// the stream becomes the module's and is closed by IO_RecordClose.
void IO_PlaybackFrom(FILE* stream, const char* name);
void IO_RecordInto(FILE* stream, const char* name);

// One record's bytes from a state, and a state from one record's bytes.
void IO_RecordEncode(const SIOCommitted& state, uint8_t out[IO_RECORD_SIZE]);
void IO_RecordDecode(const uint8_t in[IO_RECORD_SIZE], SIOCommitted* state);
