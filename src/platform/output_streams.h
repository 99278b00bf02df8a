// Standard output and the error stream, kept from holding the program up or
// ending it.
//
// A stream that is a pipe, a socket or a terminal may stop taking what is
// written to it: a pipe that nobody reads fills up, a terminal is held
// (Ctrl+S), the reader goes away. Such a stream gets a relay at start-up:
// its descriptor (1 or 2) becomes the write end of a pipe of the program's
// own, one thread reads that pipe as soon as anything arrives and keeps it in
// a buffer of kOutputRelayBytes, and a second thread writes the buffer to
// the real stream, waiting on it as long as the stream makes it wait. What
// finds the buffer full is dropped and counted. So no writer (the consoles,
// stdio, the libraries the program uses) waits longer than the relay takes
// to read, and a stream that is gone for good only drops what is written to
// it (SIGPIPE is the program's to ignore). A stream that is a file or
// another device takes writes at once and keeps its descriptor. When both
// streams are the same pipe, socket or terminal they share one relay and
// keep their order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

// What one relay holds at most, waiting for its stream.
constexpr size_t kOutputRelayBytes = 256 * 1024;

// Told when a stream has dropped writes and the run of drops has ended (the
// stream takes writes again, or the program ends): the stream's name
// ("standard output", "the error stream", or "standard output and the error
// stream" for a shared relay), and the bytes and lines dropped in that run.
// Called on a relay's thread or in OutputStreams_Finish.
using OutputDropReport = void (*)(const char* stream, uint64_t bytes, uint64_t lines);

// Once per process, before any other thread starts: a closed descriptor 0,
// 1 or 2 is opened on /dev/null (so that no file the program opens later
// takes its number and gets its output), and the relays are put in place.
// Later calls do nothing.
void OutputStreams_Install();
// Who is told of drops (null: nobody).
void OutputStreams_SetDropReport(OutputDropReport report);
// Writes out what stdio and the relays hold while the streams take it,
// giving up once a stream has taken nothing for `milliseconds`; what is
// left then counts as dropped, and the drops not yet told are reported.
// Called as the program ends (and again at exit, for what came after).
void OutputStreams_Finish(int milliseconds);
// The descriptor the stream (1 or 2) really goes to: the relay's stream, or
// the descriptor itself. A started program is given these, so that its
// output does not depend on the relays' threads.
int OutputStreams_Target(int fd);
// Last words (a crash handler's, the quit watchdog's): the text straight to
// the stream's real descriptor, as much of it as the stream takes within
// 100 ms. Only calls a signal handler may make.
void OutputStreams_WriteNow(int fd, const char* text, size_t length);

}  // namespace os
