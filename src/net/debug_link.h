// The remote debugger link: an external debugger attaches over TCP, pauses,
// steps and resumes the game, reads its state and receives a status reply
// per request (frame times, memory in use, event tags, captured output and
// the profiler's report).
//
// Off unless the command line asks for it with "-debugserver PORT": without
// it no socket is opened and every entry point answers "no debugger"
// (Debug_Tick returns at once, not connected, not paused, the frame limiter
// on). With it the server listens on 127.0.0.1 only. A connection is
// greeted with the engine handshake (greeting, hello, answer); then its
// first packet must be a login (command 0) carrying the per-run token that
// the runner log shows when the server starts; anything else closes it.
//
// Request packet: u32 0xBE11C0DE, u32 44, u32 total size (header
// included), u32 command, payload. Reply: u32 0xBE11C0DE, u32 total size,
// u32 command, body. Little-endian, no padding; handles of script objects
// and arrays travel as full 64-bit values. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/net_link.h"
#include "core/vm/vm_exec.h"

// A reply being built: little-endian writers and the size patch.
class DebugWriter {
 public:
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void S32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v);
  void F32(float v);
  void F64(double v);
  void Raw(const void* data, size_t size);
  // u32 length + 1, the text and its NUL; null is "<null>".
  void String(const char* text);
  // u32 n, the bytes, zero bytes up to a multiple of 4.
  void Block(const void* data, uint32_t size);
  size_t Size() const { return bytes.size(); }
  void PatchU32(size_t at, uint32_t v);

  std::vector<uint8_t> bytes;
};

// A request's payload, read in order; reading past its end gives 0 and
// marks the reader failed.
class DebugReader {
 public:
  DebugReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint32_t U32();
  int32_t S32() { return static_cast<int32_t>(U32()); }
  uint64_t U64();
  double F64();
  // u32 n then n bytes (empty and failed when they are not all there).
  std::string Block();
  bool Failed() const { return m_failed; }
  size_t Remaining() const { return m_size - m_at; }

 private:
  bool Take(void* out, size_t n);
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
  bool m_failed = false;
};

constexpr uint32_t kDebugMagic = 0xBE11C0DE;
constexpr uint32_t kDebugRequestWord = 44;
constexpr uint32_t kDebugLoginCommand = 0;
constexpr int32_t kDebugMaxTags = 4096;
constexpr int32_t kDebugOutputCapacity = 32768;

// Starts the server on 127.0.0.1:port (0: a free port) with a fresh token;
// false (logged) when it cannot listen.
bool Debug_StartServer(int32_t port);
// Closes every connection and the server.
void Debug_StopServer();
// Debug_HasServer, Debug_Tick and Debug_PausedLoop (which holds the game
// while the debugger keeps it paused, true when the hold ended because a
// step was asked for) are declared in core/vm/vm_exec.h.
int32_t Debug_ServerPort();
const std::string& Debug_Token();

// Debug_Tick, the per-frame service, accepts, reads and answers and
// records the frame sample; it returns at once without a server.
bool Debug_IsPaused();
void Debug_SetPaused(bool paused);
// Records an event tag (text copied, truncated to 511 bytes) for the next
// status reply; nothing without a connected debugger.
void Debug_AddEventTag(int32_t kind, const char* text);
// Appends a console line to the captured output (dropped when it does not
// fit).
void Debug_CaptureOutput(const char* text);
// The runtime error report's hand-over: with a debugger connected the text
// waits for it while the game is held; true then.
bool Debug_TakeError(const char* text);

// Settings of the run (the command line's "-debugwait", "-debugcapture"
// and "-debugping PORT"); each needs the server and does nothing without
// it.
// Holds the game at run start (Debug_StartupWait) until the debugger has
// sent its breakpoints and released the game with a resume or a step.
void Debug_SetWaitAtStart(bool wait);
bool Debug_IsWaitingAtStart();
void Debug_StartupWait();
// Copies every line of the game's console into the status reply's output.
void Debug_SetOutputCapture(bool on);
// Sends "VDS:Ping" behind the engine packet header to 127.0.0.1:port every
// half second, from a datagram socket of the script socket table, until a
// debugger logs in; false when the port is out of range or no socket opens.
bool Debug_StartPing(int32_t port);
void Debug_DestroyPingSocket();
bool Debug_IsPinging();
int32_t Debug_PingSocket();

// Debug_IsConnected, Debug_StartServerThread and Debug_StopServerThread,
// which the built-ins call around a modal dialog (DebugModalScope), are
// declared in core/net_link.h.
bool Debug_ServerThreadRunning();

// Debug_SendConsoleText, Debug_SendPendingMessage and Debug_SendSurfaceIds,
// which the watch packet calls, are declared in core/debug_data.h.

// Builds the reply to one whole request packet (empty: no reply).
std::vector<uint8_t> Debug_ProcessPacket(const uint8_t* packet, size_t size);
