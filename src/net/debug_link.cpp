/*
 * Serves one debugger over a loopback TCP socket, from its handshake and token login to the
 * commands that inspect, pause and step the game. PollServer accepts a client and reads its bytes
 * into an inbox, ReadClient cuts them into packets, and Debug_ProcessPacket turns each into an
 * action or a reply for SendAll. Debug_Tick polls once per call, the paused and start-up loops
 * poll repeatedly, and a server thread can poll instead. All of them share the state in s, while
 * the captured output has its own mutex. The server must be started before capture, ping or
 * waiting is switched on.
 */
#include "net/debug_link.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "core/code.h"
#include "core/console.h"
#include "core/debug_data.h"
#include "core/instance.h"
#include "core/instance_link.h"
#include "core/instance_lists.h"
#include "core/ibuffer.h"
#include "core/memory_manager.h"
#include "core/render_link.h"
#include "core/threads.h"
#include "core/timing.h"
#include "core/vm/vm_exec.h"
#include "core/vm/vm_listing.h"
#include "data/game_data.h"
#include "data/general_info.h"
#include "data/script.h"
#include "net/debug_game_data.h"
#include "net/debug_views.h"
#include "net/network.h"
#include "net/profiler.h"
#include "net/vx_socket.h"
#include "platform/net/sockets.h"
#include "render/surfaces.h"
#include "render/textures.h"
#include "run/command_line.h"
#include "run/gesture.h"
#include "run/io_main.h"
#include "run/main_loop.h"
#include "run/main_window.h"
#include "run/room_run.h"
#include "run/runner.h"
#include "run/runner_error.h"
#include "run/step_seam.h"
#include "storage/buffer.h"

// ------------------------------------------------------------- wire writers

void DebugWriter::U16(uint16_t v) {
  // Integers go out low byte first whatever the host's byte order: 0x1234 becomes 34 12.
  U8(static_cast<uint8_t>(v));
  U8(static_cast<uint8_t>(v >> 8));
}
void DebugWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
}
void DebugWriter::U64(uint64_t v) {
  for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
}
void DebugWriter::F32(float v) {
  uint32_t bits;
  // Copies the bit pattern, so no rounding or conversion takes place: 1.0f is 0x3F800000 and is
  // sent as 00 00 80 3F.
  std::memcpy(&bits, &v, 4);
  U32(bits);
}
void DebugWriter::F64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  U64(bits);
}
void DebugWriter::Raw(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  bytes.insert(bytes.end(), p, p + size);
}
void DebugWriter::String(const char* text) {
  // Null has a text of its own and thus differs from an empty string: "<null>" is sent with length
  // 7, "" with length 1. The length includes the terminator, and no padding follows.
  if (text == nullptr) text = "<null>";
  const size_t n = std::strlen(text) + 1;
  U32(static_cast<uint32_t>(n));
  Raw(text, n);
}
void DebugWriter::Block(const void* data, uint32_t size) {
  // The size written is the unpadded one. Padding aligns the end of the whole packet and not of
  // the block alone: 5 bytes after a size at offset 0 end at 9 and are padded to 12.
  U32(size);
  if (size > 0) Raw(data, size);
  while (bytes.size() % 4 != 0) U8(0);
}
void DebugWriter::PatchU32(size_t at, uint32_t v) {
  // Overwrites four bytes written earlier; at() throws when the offset does not lie inside the
  // packet.
  for (int i = 0; i < 4; ++i) bytes.at(at + static_cast<size_t>(i)) = static_cast<uint8_t>(v >> (8 * i));
}

// Failure is sticky: after one short read, further reads give zeros too, so callers may read
// several fields and test Failed() once. The position never passes the size, which keeps the
// unsigned subtraction from wrapping.
bool DebugReader::Take(void* out, size_t n) {
  if (m_failed || m_size - m_at < n) {
    m_failed = true;
    std::memset(out, 0, n);
    return false;
  }
  std::memcpy(out, m_data + m_at, n);
  m_at += n;
  return true;
}
uint32_t DebugReader::U32() {
  uint8_t b[4];
  Take(b, 4);
  return Net_ReadU32(b);
}
uint64_t DebugReader::U64() {
  // The low half is read in a statement of its own, because the order of two reads within one
  // expression would not be fixed.
  const uint64_t low = U32();
  return low | static_cast<uint64_t>(U32()) << 32;
}
double DebugReader::F64() {
  const uint64_t bits = U64();
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}
std::string DebugReader::Block() {
  const uint32_t n = U32();
  // The length comes from the sender, so it is compared with the bytes left before a string of
  // that size is made.
  if (m_failed || n > m_size - m_at) {
    m_failed = true;
    return {};
  }
  std::string bytes(reinterpret_cast<const char*>(m_data + m_at), n);
  m_at += n;
  return bytes;
}

// ------------------------------------------------------------- link state

namespace {

struct Tag {
  int32_t kind;
  std::string text;
};

// The attached client, or none when handle is kNoSocket. Assigning a fresh value forgets the inbox
// and the state but does not close the socket; DropClient does that first.
struct DebugLinkClient {
  net::SocketHandle handle = net::kNoSocket;
  int32_t state = 0;  // 1 greeted, 2 handshake done, 3 logged in
  std::vector<uint8_t> inbox;
  char address[64] = {};
  int64_t acceptedAt = 0;  // microseconds
};

// Everything the server keeps between polls. Debug_StopServer replaces it with a fresh value, so
// whatever it refers to, such as sockets and the thread, has to be released before that.
struct Link {
  net::SocketHandle listen = net::kNoSocket;
  int32_t port = 0;
  std::string token;
  DebugLinkClient client;
  bool connected = false;
  bool quitRequested = false;
  bool paused = false;
  bool breakpointsReceived = false;
  int32_t pickedInstance = -1;
  bool lastMouseDown = false;
  std::vector<float> samples;
  int32_t sampleCount = 0;
  float sampleSum = 0;
  std::string output;
  bool outputAllocated = false;
  std::vector<Tag> tags;
  bool tagOverflowReported = false;
  std::string pendingError;
  bool hasPendingError = false;
  int32_t polling = 0;
  // Hold the game before its first room until the debugger releases it.
  bool waitAtStart = false;
  // The game's console lines are copied into the output text.
  bool captureOutput = false;
  // The ping datagrams that tell a debugger on this machine that a game
  // waits for it.
  bool pingOn = false;
  int32_t pingPort = -1;
  int32_t pingSocket = -1;
  int64_t lastPingTime = 0;
  // Serves the debugger while the main thread sits in a modal dialog.
  CThread* serverThread = nullptr;
};

Link s;
// The output text: the game's console may be written from other threads.
std::mutex s_outputMutex;

// These two sizes are deducted from the memory figure in MemoryInUse.
constexpr int32_t kReceiveBufferSize = 65536;
constexpr int32_t kReplyBufferSize = 131072;
constexpr int32_t kSampleCapacity = 128;
// The largest request taken (the socket reader's own limit).
constexpr uint32_t kMaxRequest = 1u << 20;

std::string NewToken() {
  std::random_device device;
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 8; ++i) {
    const uint32_t word = device();
    // Each word gives eight hex digits, lowest nibble first: 0x12345678 becomes "87654321". The
    // first 32 digits of the text are kept as the token.
    for (int j = 0; j < 8; j += 2) {
      token += kHex[(word >> (j * 4)) & 15];
      token += kHex[(word >> (j * 4 + 4)) & 15];
    }
  }
  return token.substr(0, 32);
}

// A send may take only part of the bytes, so it repeats from where the last one ended. When the
// socket is full it waits up to a second for room; other errors end the send, and the client stays
// attached until ReadClient or a later step drops it.
void SendAll(const std::vector<uint8_t>& bytes) {
  if (s.client.handle == net::kNoSocket || bytes.empty()) return;
  size_t sent = 0;
  while (sent < bytes.size()) {
    const int32_t n = net::Socket_Send(s.client.handle, bytes.data() + sent, static_cast<int32_t>(bytes.size() - sent));
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (net::Socket_LastError() == net::kSockWouldBlock && net::Socket_WaitWritable(s.client.handle, 1000) == 1)
      continue;
    return;
  }
}

void SetConnected(bool on) {
  s.connected = on;
  if (on) {
    g_RunnerLog->Output("Debugger connected\n");
  } else {
    g_RunnerLog->Output("Debugger disconnected\n");
    // The debugger may have switched off the frame wait or turned on the profiler through its
    // status options. Once it has gone nobody could undo that, so both are put back here.
    g_FrameWaitEnabled = true;
    profiler::SetEnabled(false);
  }
}

// Ends the connection and undoes what a logged-in debugger can leave behind: breakpoints, a pause
// and the profiler. A null reason leaves out the line naming the client, and calling it without a
// client does nothing.
void DropClient(const char* why) {
  DebugLinkClient& c = s.client;
  if (c.handle == net::kNoSocket) return;
  if (why != nullptr) g_RunnerLog->Output("Debugger client %s: %s\n", c.address, why);
  net::Socket_Close(c.handle);
  // Has to be read before the next line resets the client, state included.
  const bool wasLoggedIn = c.state == 3;
  c = DebugLinkClient{};
  if (wasLoggedIn) {
    VM_ClearBreakpoints();
    Debug_SetPaused(false);
    SetConnected(false);
  }
}

uint32_t MemoryInUse() {
  const struct mallinfo2 info = mallinfo2();
  // Adds the heap's blocks in use to the separately mapped ones, then deducts the debugger's
  // buffer sizes. The sum is signed, so a small heap gives a negative value that the clamp turns
  // into 0 instead of a huge unsigned number.
  const int64_t used = static_cast<int64_t>(info.uordblks) + static_cast<int64_t>(info.hblkhd) - kReceiveBufferSize -
                       kReplyBufferSize - kDebugOutputCapacity;
  return static_cast<uint32_t>(std::clamp<int64_t>(used, 0, UINT32_MAX));
}

// The ping step: at most every half second a datagram "VDS:Ping" behind
// the engine packet header to the ping port on 127.0.0.1.
constexpr int64_t kPingInterval = 500000;
const char kPingText[] = "VDS:Ping";

void PingStep() {
  const int64_t now = Timing_GetMicroseconds();
  // A last time of 0 means that nothing has been sent yet, so the first ping goes out at once.
  if (s.lastPingTime != 0 && now - s.lastPingTime < kPingInterval) return;
  s.lastPingTime = now;
  g_RunnerLog->Output("PingIP %s Port:%d\n", "127.0.0.1", s.pingPort);
  if (s.pingSocket < 0 || s.pingSocket >= kSocketSlots || !g_SocketTable[s.pingSocket].used) return;
  // The 8 covers the letters of the text without its terminator.
  const int32_t sent = Network_SendFramedUdp(s.pingSocket, "127.0.0.1", s.pingPort, kPingText, 8);
  g_RunnerLog->Output("---sent= %d\n", sent);
}

bool OpenPingSocket(int32_t port) {
  // State is changed only after the socket exists, so a failed open leaves pinging off.
  const int32_t slot = Network_CreateDatagramSocket();
  if (slot < 0) {
    g_RunnerLog->Output("Debugger ping: no socket could be opened\n");
    return false;
  }
  s.pingSocket = slot;
  s.pingPort = port;
  s.pingOn = true;
  s.lastPingTime = 0;
  return true;
}

// While paused, a press of the window's left mouse button picks the first
// active instance of the current room (in list order) whose collision
// shape holds the point under the mouse, for the debugger to ask about.
void PickInstance() {
  const SPointerDevice& mouse = g_PointerDevices[0];
  const bool down = (mouse.flags & IO_POINTER_DOWN) != 0;
  // Acts on a change from up to down, so holding the button does not repeat the search. The
  // release just updates the remembered state.
  if (down == s.lastMouseDown) return;
  s.lastMouseDown = down;
  if (!down) return;
  // Cleared before the search: a click on empty space, or with no current room, leaves -1 as the
  // answer to command 15.
  s.pickedInstance = -1;
  int32_t x = mouse.x;
  int32_t y = mouse.y;
  Window_PointToRoom(mouse.x, mouse.y, &x, &y);
  if (Run_CurrentRoom == nullptr) return;
  CInstanceList* list = CRoom_GetActiveList(Run_CurrentRoom);
  for (CInstance* instance = list != nullptr ? list->first : nullptr; instance != nullptr;
       instance = instance->m_next) {
    // Instances that are deactivated or marked are passed over even when their shape holds the
    // point.
    if (instance->m_deactivated != 0 || instance->m_marked != 0) continue;
    if (instance->CollisionPoint(static_cast<float>(x), static_cast<float>(y), true)) {
      s.pickedInstance = instance->id;
      return;
    }
  }
}

// ------------------------------------------------------------- commands

void WriteStatus(DebugReader& in, DebugWriter& out) {
  // Both fields are read before anything is written, but the options take effect at the end, after
  // the figures they influence have been reported.
  const uint32_t echo = in.U32();
  const int32_t options = in.S32();
  out.U32(s.paused ? 1 : 0);
  out.U32(echo);
  if (!g_LayerFormat) {
    // No frame since the last reply reports 0 rather than dividing by 0.
    out.S32(s.sampleCount > 0 ? static_cast<int32_t>(s.sampleSum / static_cast<float>(s.sampleCount)) : 0);
    s.sampleSum = 0;
    s.sampleCount = 0;
  } else {
    out.U32(static_cast<uint32_t>(s.samples.size()));
    for (float f : s.samples) out.F32(f);
    out.S32(g_FrameClock.fps);
    s.samples.clear();
  }
  out.U32(MemoryInUse());
  out.U64(0);
  if (g_LayerFormat) {
    out.U16(static_cast<uint16_t>(s.tags.size()));
    for (const Tag& tag : s.tags) {
      out.U16(static_cast<uint16_t>(tag.kind));
      out.U32(static_cast<uint32_t>(tag.text.size() + 1));
      out.Raw(tag.text.c_str(), tag.text.size() + 1);
    }
    s.tags.clear();
    s.tagOverflowReported = false;
  }
  // The captured output.
  const std::lock_guard<std::mutex> hold(s_outputMutex);
  // The text is handed over once and then cleared under the lock, so a line written by another
  // thread meanwhile waits and goes into the next reply.
  if (s.outputAllocated) {
    out.U32(static_cast<uint32_t>(s.output.size() + 1));
    out.Raw(s.output.c_str(), s.output.size() + 1);
    s.output.clear();
  } else {
    out.String("");
  }
  // Bit 0 turns the profiler on and bit 1 turns the frame wait off, so an option word of 0 means
  // no profiling and normal pacing.
  profiler::SetEnabled((options & 1) != 0);
  g_FrameWaitEnabled = (options & 2) == 0;
  profiler::SendReport(&out.bytes);
}

void WriteBuffers(DebugReader& in, DebugWriter& out) {
  // A negative count becomes 0, and the loop ends when the request runs out, so a large count
  // cannot keep it going.
  const int32_t n = std::max(in.S32(), 0);
  out.U32(static_cast<uint32_t>(n));
  for (int32_t i = 0; i < n && !in.Failed(); ++i) {
    const int32_t index = in.S32();
    const uint32_t page = in.U32();
    out.U32(static_cast<uint32_t>(index));
    Buffer_Standard* buffer = Buffer_At(index);
    // A missing buffer still gets its index, followed by -1 in place of the size and without the
    // remaining fields.
    if (buffer == nullptr) {
      out.U32(0xFFFFFFFF);
      continue;
    }
    const int64_t size = buffer->GetSize();
    int64_t offset = static_cast<int64_t>(page) * 1024;
    // A page past the end shows the last one instead. With 2500 bytes and page 5, offset 5120
    // becomes 2048 and 452 bytes follow; the minus 1 makes a buffer of exactly 1024 bytes fall
    // back to page 0.
    if (offset >= size) offset = size > 0 ? ((size - 1) / 1024) * 1024 : 0;
    const int64_t length = std::clamp<int64_t>(size - offset, 0, 1024);
    out.U32(static_cast<uint32_t>(size));
    out.U32(static_cast<uint32_t>(buffer->GetType()));
    out.U32(static_cast<uint32_t>(buffer->m_alignment));
    out.U32(static_cast<uint32_t>(buffer->Tell()));
    out.U32(static_cast<uint32_t>(offset));
    out.U32(static_cast<uint32_t>(length));
    if (length > 0) out.Raw(buffer->GetData() + offset, static_cast<size_t>(length));
  }
}

// Surfaces and textures: each entry's pixels read back whole from the
// device, after the pending batch has been drawn. A reply stops reading
// pixels once it holds kMaxSurfaceReplyBytes of them (the entries past
// that answer as missing), so a long request of large textures cannot
// exhaust memory.
constexpr uint64_t kMaxSurfaceReplyBytes = 512ull << 20;

void WriteSurfaces(DebugReader& in, DebugWriter& out) {
  const int32_t n = std::max(in.S32(), 0);
  out.U32(static_cast<uint32_t>(n));
  if (n > 0) Graphics_Flush();
  uint64_t pixelBytes = 0;
  for (int32_t i = 0; i < n && !in.Failed(); ++i) {
    const int32_t id = in.S32();
    const uint32_t mode = in.U32();
    // Mode 0 names a surface, whose texture is looked up; with other modes the id is the texture
    // itself, and the reply gives -1 as the surface.
    const bool surfaceMode = mode == 0;
    int32_t texture = id;
    if (surfaceMode) texture = Surface_GetTexture(id);
    int32_t width = 0;
    int32_t height = 0;
    const bool sized = texture >= 0 && Texture_GetSize(texture, &width, &height) && width > 0 && height > 0;
    // Widened to 64 bits before multiplying, so large sizes do not overflow. A 1920 by 1080
    // texture takes 8294400 bytes, and 64 of them fit under the limit.
    const uint64_t bytes = sized ? uint64_t(width) * uint64_t(height) * 4 : 0;
    uint32_t* pixels = nullptr;
    if (sized && pixelBytes + bytes <= kMaxSurfaceReplyBytes) pixels = Texture_ReadPixels(texture, 0, 0, width, height);
    if (pixels == nullptr) {
      out.S32(-1);
      continue;
    }
    pixelBytes += bytes;
    out.S32(texture);
    out.S32(surfaceMode ? id : -1);
    out.U32(static_cast<uint32_t>(width));
    out.U32(static_cast<uint32_t>(height));
    out.U32(static_cast<uint32_t>(bytes));
    out.Raw(pixels, static_cast<size_t>(bytes));
    // The pixels belong to this function once they have been read, and the reply holds its own
    // copy by now.
    VD_FREE(pixels);
  }
}

// The readable commands: status, the data views and the picked instance.
void ReadCommand(uint32_t command, DebugWriter& out, DebugReader& in) {
  switch (command) {
    case 1:
      WriteStatus(in, out);
      break;
    case 7:
      Debug_WriteInstanceBuiltins(in, out);
      break;
    case 8:
      Debug_WriteObjectVariables(in, out);
      break;
    case 10:
      Debug_WriteWatches(in, out);
      break;
    case 12:
      Debug_WriteArrays(in, out);
      break;
    case 11:
      Debug_WriteWatchData(in, out, s.paused, MemoryInUse());
      break;
    case 13:
      Debug_WriteDataStructures(in, out);
      break;
    case 15:
      out.U32(static_cast<uint32_t>(s.pickedInstance));
      break;
    case 16:
      WriteBuffers(in, out);
      break;
    case 17:
      Debug_WriteSetElement(in, out);
      break;
    case 18:
      WriteSurfaces(in, out);
      break;
    default:
      g_RunnerLog->Output("Debug_ReadCommand: unknown command %d\n", static_cast<int32_t>(command));
      break;
  }
}

void Pause() {
  // Sets the link's flag together with g_DebuggerPause, and forgets the line of an earlier step so
  // that it does not affect the next one.
  profiler::SetPaused(true);
  s.paused = true;
  g_DebuggerPause = true;
  g_VMStep.source = nullptr;
  g_VMStep.line = -1;
}

void Step(uint32_t mode) {
  const VMExec* frame = g_VMCurrent;
  if (frame != nullptr) {
    int32_t depth = 0;
    // Counts the frames of all nested interpreter runs, not just the current one. A run at call
    // depth 2 started from a run at depth 0 gives 3 + 1 = 4.
    for (const VMExec* run = frame; run != nullptr; run = run->previous) depth += run->callDepth + 1;
    // The line the step starts on: the interpreter stays quiet until the
    // source or the line changes.
    int32_t line = -1;
    if (frame->debug != nullptr && frame->source != nullptr) {
      const SDebugLineEntry* record = DebugInfo_FindLineEntry(
          reinterpret_cast<const SDebugLineEntry*>(frame->debug->m_code), frame->debug->m_size, frame->currentPC);
      line = DebugInfo_GetSourceLine(record, frame->source, nullptr);
    }
    g_VMStep.source = frame->source;
    g_VMStep.line = line;
    g_VMStep.depth = depth;
  } else {
    g_VMStep.source = nullptr;
    g_VMStep.line = -1;
    g_VMStep.depth = 0;
  }
  s.paused = false;
  g_DebuggerPause = false;
  profiler::SetPaused(false);
  // A mode of 0 or more is what makes Debug_PausedLoop return true, so a step is told apart from a
  // plain resume even though both clear the pause.
  g_VMStep.mode = static_cast<int32_t>(mode);
}

std::vector<uint8_t> Reply(uint32_t command, DebugWriter& out) {
  // Offset 4 is the size slot that ReplyHeader leaves as 0 behind the magic. The writer's bytes
  // are moved out, so it must not be used afterwards.
  out.PatchU32(4, static_cast<uint32_t>(out.Size()));
  (void)command;
  return std::move(out.bytes);
}

DebugWriter ReplyHeader(uint32_t command) {
  DebugWriter out;
  out.bytes.reserve(256);
  out.U32(kDebugMagic);
  out.U32(0);
  out.U32(command);
  return out;
}

// Needs a packet of at least 16 bytes, which ReadClient has checked. Before login it accepts
// nothing but the login command with the right token; afterwards each packet goes to
// Debug_ProcessPacket.
void HandleClientPacket(const uint8_t* packet, size_t size) {
  DebugLinkClient& c = s.client;
  const uint32_t command = Net_ReadU32(packet + 12);
  if (c.state == 2) {
    DebugReader in(packet + 16, size - 16);
    const std::string token = in.Block();
    if (command != kDebugLoginCommand || in.Failed() || token != s.token) {
      DropClient("login refused");
      return;
    }
    c.state = 3;
    // The ping has done its work once a debugger is logged in, so its socket is closed.
    Debug_DestroyPingSocket();
    SetConnected(true);
    DebugWriter out = ReplyHeader(kDebugLoginCommand);
    out.U32(1);
    SendAll(Reply(kDebugLoginCommand, out));
    return;
  }
  SendAll(Debug_ProcessPacket(packet, size));
}

// Takes what the client has sent: the hello, then whole packets.
void ReadClient() {
  DebugLinkClient& c = s.client;
  uint8_t chunk[4096];
  // A client that sent its last requests and closed at once still has
  // them answered (or acted on) before the connection is dropped.
  bool closed = false;
  for (;;) {
    if (c.handle == net::kNoSocket) return;
    // Waits 0 ms, so this loop takes what has already arrived and never holds up the game.
    if (net::Socket_WaitReadable(c.handle, 0) != 1) break;
    const int32_t n = net::Socket_Recv(c.handle, chunk, sizeof chunk, 0);
    if (n <= 0) {
      if (n < 0 && net::Socket_LastError() == net::kSockWouldBlock) break;
      closed = true;
      break;
    }
    c.inbox.insert(c.inbox.end(), chunk, chunk + n);
    // Tested after each chunk, so the inbox cannot grow far beyond one request of the largest
    // size.
    if (c.inbox.size() > kMaxRequest + 16) {
      DropClient("request too large");
      return;
    }
  }
  // The handle is tested again for each packet, since handling one may drop the client and empty
  // the inbox.
  while (c.handle != net::kNoSocket) {
    if (c.state == 1) {
      // Too few bytes are no error: they stay in the inbox until a later poll brings the rest.
      if (c.inbox.size() < static_cast<size_t>(kHelloSize)) break;
      if (Net_ReadU32(c.inbox.data()) != kHelloWord1 || Net_ReadU32(c.inbox.data() + 4) != kHelloWord2 ||
          Net_ReadU32(c.inbox.data() + 8) != static_cast<uint32_t>(kHelloSize)) {
        DropClient("handshake failed");
        return;
      }
      c.inbox.erase(c.inbox.begin(), c.inbox.begin() + kHelloSize);
      uint8_t answer[kAnswerSize];
      Net_WriteU32(answer, kAnswerWord1);
      Net_WriteU32(answer + 4, kAnswerWord2);
      Net_WriteU32(answer + 8, kAnswerSize);
      SendAll(std::vector<uint8_t>(answer, answer + kAnswerSize));
      c.state = 2;
      continue;
    }
    if (c.inbox.size() < 16) break;
    const uint32_t magic = Net_ReadU32(c.inbox.data());
    const uint32_t word = Net_ReadU32(c.inbox.data() + 4);
    const uint32_t total = Net_ReadU32(c.inbox.data() + 8);
    // The lower limit matters as much as the upper one: later code subtracts the 16 header bytes
    // from the size, which would wrap for a smaller total.
    if (magic != kDebugMagic || word != kDebugRequestWord || total < 16 || total > kMaxRequest) {
      DropClient("not a debugger request");
      return;
    }
    if (c.inbox.size() < total) break;
    // Copied out before it is handled, because DropClient may replace the inbox during the call.
    const std::vector<uint8_t> packet(c.inbox.begin(), c.inbox.begin() + total);
    c.inbox.erase(c.inbox.begin(), c.inbox.begin() + total);
    HandleClientPacket(packet.data(), packet.size());
  }
  if (closed) DropClient("closed");
}

void DebugLinkAccept() {
  const net::SocketHandle accepted = net::Socket_Accept(s.listen);
  if (accepted == net::kNoSocket) return;
  net::SocketAddress peer;
  char address[64] = "?";
  if (net::Socket_PeerAddress(accepted, &peer))
    std::snprintf(address, sizeof address, "%s", net::Socket_AddressText(peer.ip).c_str());
  // Only one debugger may be attached. A second connection is told so and closed, and the first is
  // left undisturbed.
  if (s.client.handle != net::kNoSocket) {
    g_RunnerLog->Output("Debugger client refused (one is attached): %s\n", address);
    net::Socket_Send(accepted, kRefusal, sizeof kRefusal);
    net::Socket_Close(accepted);
    return;
  }
  net::Socket_SetNonBlocking(accepted, true);
  net::Socket_SetNoDelay(accepted, true);
  s.client.handle = accepted;
  s.client.state = 1;
  s.client.acceptedAt = Timing_GetMicroseconds();
  // Kept as text for the log, so that DropClient can still name the peer after the connection has
  // failed.
  std::memcpy(s.client.address, address, sizeof address);
  g_RunnerLog->Output("Debugger client accepted: %s\n", address);
  SendAll(std::vector<uint8_t>(kHandshakeGreeting, kHandshakeGreeting + kGreetingSize));
}

// Waits at most 16 ms for the debugger's next bytes (or a connection)
// rather than spinning.
void WaitForTraffic() {
  if (s.client.handle != net::kNoSocket) {
    net::Socket_WaitReadable(s.client.handle, 16);
  } else if (s.listen != net::kNoSocket) {
    net::Socket_WaitReadable(s.listen, 16);
  }
}

void PollServer() {
  if (s.listen == net::kNoSocket) return;
  // Marks a poll in progress, so that a Debug_Tick reached meanwhile returns at once.
  ++s.polling;
  while (net::Socket_WaitReadable(s.listen, 0) == 1) {
    const net::SocketHandle before = s.client.handle;
    DebugLinkAccept();
    // A connection that was refused or failed leaves the handle as it was and ends the loop;
    // others still waiting are taken at the next poll.
    if (s.client.handle == before) break;
  }
  ReadClient();
  // The one place is not held by a client that does not complete the
  // handshake and log in.
  if (s.client.handle != net::kNoSocket && s.client.state < 3 &&
      Timing_GetMicroseconds() - s.client.acceptedAt > static_cast<int64_t>(g_NetworkHelloTimeout) * 1000)
    DropClient("no handshake in time");
  --s.polling;
}

}  // namespace

// ------------------------------------------------------------- entry points

std::vector<uint8_t> Debug_ProcessPacket(const uint8_t* packet, size_t size) {
  // The 16 bytes are the header: magic, request word, total size and command. An empty result
  // means that there is nothing to send back, and SendAll ignores it.
  if (size < 16) return {};
  const uint32_t command = Net_ReadU32(packet + 12);
  DebugReader in(packet + 16, size - 16);
  switch (command) {
    case 1:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13:
    case 15:
    case 16:
    case 17:
    case 18: {
      DebugWriter out = ReplyHeader(command);
      ReadCommand(command, out, in);
      return Reply(command, out);
    }
    case 19: {
      DebugWriter out = ReplyHeader(command);
      // A batch: each entry is a command number followed by that command's own data, and the
      // answers stand in the same order. Entries go through ReadCommand, so pause, step and other
      // control commands are not available here.
      const int32_t n = std::max(in.S32(), 0);
      const size_t countAt = out.Size();
      out.U32(0);
      int32_t done = 0;
      for (int32_t i = 0; i < n && !in.Failed(); ++i, ++done) {
        const uint32_t sub = in.U32();
        if (in.Failed()) break;
        out.U32(sub);
        ReadCommand(sub, out, in);
      }
      // Replaces the placeholder with the number of entries answered, which is below n when the
      // request ends early.
      out.PatchU32(countAt, static_cast<uint32_t>(done));
      return Reply(command, out);
    }
    case 2:
      return Debug_BuildGameStructure();
    case 3:
      Pause();
      return {};
    case 4:
      Debug_SetPaused(false);
      return {};
    case 6:
      Step(in.U32());
      return {};
    case 9:
      Debug_ReadBreakpoints(in, g_LayerFormat);
      s.breakpointsReceived = true;
      return {};
    case 14:
      Run_SetRoomRequest(ROOM_REQUEST_RESTART);
      return {};
    case 20:
      // Only notes the wish. Stopping here would reset s while ReadClient is still working on it,
      // so Debug_Tick does it after the client has gone.
      s.quitRequested = true;
      g_RunnerLog->Output("Got Debugger quit command\n");
      return {};
    case 21: {
      // This reply has no command word: magic, total size, then the debug data as loaded, or a
      // single 0 when there is none.
      DebugWriter out;
      out.U32(kDebugMagic);
      out.U32(0);
      if (g_GameData.debugBytes != nullptr && g_GameData.debugSize > 0) {
        out.Raw(g_GameData.debugBytes, g_GameData.debugSize);
      } else {
        out.U32(0);
      }
      out.PatchU32(4, static_cast<uint32_t>(out.Size()));
      g_RunnerLog->Output("Debug_SendVXDebug: packet size %d\n", static_cast<int32_t>(out.Size()));
      return std::move(out.bytes);
    }
    default:
      g_RunnerLog->Output("ProcessDebugPacket called with unknown command %d\n", static_cast<int32_t>(command));
      return {};
  }
}

bool Debug_StartServer(int32_t port) {
  // Closes an earlier server first, so starting twice does not leak its socket or keep its token
  // valid.
  Debug_StopServer();
  const net::SocketHandle handle = net::Socket_OpenStream();
  if (handle == net::kNoSocket) return false;
  net::Socket_SetReuseAddress(handle, true);
  const net::SocketAddress loopback{0x7F000001u, port};
  if (net::Socket_Bind(handle, loopback) != 0 || net::Socket_Listen(handle, 4) != 0) {
    g_RunnerLog->Output("Debugger server could not listen on 127.0.0.1:%d\n", port);
    net::Socket_Close(handle);
    return false;
  }
  net::Socket_SetNonBlocking(handle, true);
  s.listen = handle;
  // Asked of the socket because port 0 lets the system choose one; s.port then holds the real
  // number.
  s.port = net::Socket_LocalPort(handle);
  s.token = NewToken();
  g_RunnerLog->Output("Debugger server listening on 127.0.0.1:%d, login token %s\n", s.port, s.token.c_str());
  return true;
}

void Debug_StopServer() {
  // The order matters: the thread goes first because it polls s, then the ping socket, the capture
  // hook and the client, and s is reset last, when nothing it refers to is still open.
  Debug_StopServerThread();
  Debug_DestroyPingSocket();
  g_GameOutputCapture = nullptr;
  DropClient(nullptr);
  Debug_FreeEvaluationInstance();
  if (s.listen != net::kNoSocket) net::Socket_Close(s.listen);
  s = Link{};
  g_DebuggerPause = false;
}

bool Debug_HasServer() { return s.listen != net::kNoSocket; }
int32_t Debug_ServerPort() { return s.port; }
const std::string& Debug_Token() { return s.token; }
bool Debug_IsConnected() { return s.connected; }
bool Debug_IsPaused() { return s.paused; }

void Debug_SetPaused(bool paused) {
  // Pausing and resuming both clear the remembered step line, and the profiler, the link and the
  // interpreter are told together so that they agree.
  profiler::SetPaused(paused);
  s.paused = paused;
  g_DebuggerPause = paused;
  g_VMStep.line = -1;
  g_VMStep.source = nullptr;
  // The window belongs to the main thread (the server thread may resume
  // the game, for a debugger leaving during a modal dialog).
  if (!paused && Thread_IsMainThread()) Win32_BringWindowToFront();
}

void Debug_Tick() {
  if (s.listen == net::kNoSocket || s.polling > 0) return;
  VM_RestoreBreakpoints();
  PollServer();
  VM_InstallBreakpoints();
  // Debug_StartupWait sets the pause, so finding it cleared here means that the debugger has let
  // the game go.
  if (s.waitAtStart && !s.paused) {
    s.waitAtStart = false;
    s.paused = false;
  }
  if (s.pingOn) PingStep();
  if (s.paused) {
    PickInstance();
  } else {
    const float frame = static_cast<float>(g_FrameClock.elapsed) / 1000.0f;
    if (g_LayerFormat) {
      // When 128 samples are held, further frames are dropped until a status reply empties the
      // list.
      if (static_cast<int32_t>(s.samples.size()) < kSampleCapacity) s.samples.push_back(frame);
    } else {
      s.sampleSum += frame;
      ++s.sampleCount;
    }
  }
  // Carries out command 20 once the debugger has disconnected, outside the poll.
  if (!s.connected && s.quitRequested) {
    g_RunnerLog->Output("Killing debug server\n");
    Debug_StopServer();
  }
}

// Blocks the caller until the debugger steps, resumes or leaves, or the game stops running. True
// means a step; false covers the other cases, including that no server is listening.
bool Debug_PausedLoop() {
  if (s.listen == net::kNoSocket) return false;
  s.paused = true;
  g_DebuggerPause = true;
  for (;;) {
    PickInstance();
    Win32_ProcessMessages();
    PollServer();
    // Tested before the pause flag, because a step clears that flag too and would otherwise look
    // like a resume.
    if (g_VMStep.mode >= 0) return true;
    if (!s.paused || !g_Runner.running) return false;
    WaitForTraffic();
  }
}

void Debug_AddEventTag(int32_t kind, const char* text) {
  // Tags are collected only for an attached debugger, since the status reply is what empties the
  // list.
  if (!s.connected) return;
  if (static_cast<int32_t>(s.tags.size()) >= kDebugMaxTags) {
    // The flag limits the message to one until the next status reply clears the tags.
    if (!s.tagOverflowReported) {
      g_RunnerLog->Output(
          "Tag name array exceeds max length of %i per frame "
          "(reduce calls to debug_event)\n",
          kDebugMaxTags);
      s.tagOverflowReported = true;
    }
    return;
  }
  std::string copy = text != nullptr ? text : "";
  // With its terminator, a tag takes at most 512 bytes in the reply.
  if (copy.size() > 511) copy.resize(511);
  s.tags.push_back(Tag{kind, std::move(copy)});
}

void Debug_CaptureOutput(const char* text) {
  if (text == nullptr) return;
  const std::lock_guard<std::mutex> hold(s_outputMutex);
  s.outputAllocated = true;
  const size_t n = std::strlen(text);
  // A text is added whole or not at all. One that does not fit is dropped, while a shorter one
  // after it may still go in.
  if (s.output.size() + n < static_cast<size_t>(kDebugOutputCapacity - 1)) s.output += text;
}

// May be called with no ping running: the socket index of -1 then skips the close, and the flag is
// just cleared again.
void Debug_DestroyPingSocket() {
  if (s.pingSocket >= 0) {
    g_RunnerLog->Output("DebuggerDestroyIPSocket %d\n", s.pingSocket);
    Network_Destroy(s.pingSocket);
    s.pingSocket = -1;
  }
  s.pingOn = false;
}

bool Debug_IsPinging() { return s.pingOn; }
int32_t Debug_PingSocket() { return s.pingSocket; }

void Debug_SetOutputCapture(bool on) {
  // Without a server nothing would ever collect the text, so capture stays off even when asked
  // for.
  s.captureOutput = on && s.listen != net::kNoSocket;
  g_GameOutputCapture = s.captureOutput ? &Debug_CaptureOutput : nullptr;
}

bool Debug_StartPing(int32_t port) {
  if (s.listen == net::kNoSocket || port <= 0 || port > 65535) return false;
  Debug_DestroyPingSocket();
  return OpenPingSocket(port);
}

void Debug_SetWaitAtStart(bool wait) { s.waitAtStart = wait && s.listen != net::kNoSocket; }
bool Debug_IsWaitingAtStart() { return s.waitAtStart; }

void Debug_StartupWait() {
  if (s.listen == net::kNoSocket || !s.waitAtStart) return;
  s.paused = true;
  g_DebuggerPause = true;
  g_RunnerLog->Output("...Waiting for debugger to connect...\n");
  // Two things have to happen: the debugger resumes the game and its breakpoints arrive, in either
  // order. Closing the window or stopping the server also ends the wait.
  while ((s.waitAtStart || !s.breakpointsReceived) && !g_Runner.quitMessage && s.listen != net::kNoSocket) {
    Debug_Tick();
    Win32_ProcessMessages();
    WaitForTraffic();
  }
  // Cleared here as well, since the loop may have ended through the window or the server with the
  // pause still set.
  s.waitAtStart = false;
  s.paused = false;
  g_DebuggerPause = false;
}

namespace {

// The server thread: polls, then every 16 ms looks at its stop flag (under
// the thread's own mutex) and polls again. The breakpoint words are put
// back around each poll as the frame's tick does, since the debugger may
// change the breakpoints meanwhile.
uint32_t ServerThreadBody(CThread* thread) {
  for (;;) {
    VM_RestoreBreakpoints();
    PollServer();
    VM_InstallBreakpoints();
    Mutex_Lock(&thread->m_termMutex);
    const bool stop = thread->m_stop.load();
    Mutex_Unlock(&thread->m_termMutex);
    if (stop) return 0;
    WaitForTraffic();
  }
}

}  // namespace

void Debug_StartServerThread() {
  if (s.listen == net::kNoSocket) return;
  // Done even if the thread already runs, so time spent in the dialog is not profiled.
  profiler::SetPaused(true);
  if (s.serverThread != nullptr) return;
  auto* thread = new CThread();
  if (!thread->Start(&ServerThreadBody, nullptr)) {
    g_RunnerLog->Output("Debugger server thread could not start\n");
    delete thread;
    return;
  }
  // Stored only after a successful start, so a non-null pointer means there is a thread to stop.
  s.serverThread = thread;
}

void Debug_StopServerThread() {
  if (s.serverThread == nullptr) return;
  profiler::SetPaused(false);
  CThread* thread = s.serverThread;
  // The flag is set under the mutex that the thread holds when it reads it. The thread sleeps at
  // most 16 ms between polls, so it sees the flag soon.
  Mutex_Lock(&thread->m_termMutex);
  thread->m_stop = true;
  Mutex_Unlock(&thread->m_termMutex);
  // The thread uses its own object until it returns, so it must have ended before the delete.
  CThread_WaitForExit(thread);
  delete thread;
  s.serverThread = nullptr;
}

bool Debug_ServerThreadRunning() { return s.serverThread != nullptr; }

// The watch packet's texts, each sent once.
void Debug_SendConsoleText(IBuffer* buffer) {
  const std::lock_guard<std::mutex> hold(s_outputMutex);
  Debug_WriteString(buffer, s.output.c_str());
  s.output.clear();
}

void Debug_SendPendingMessage(IBuffer* buffer) {
  // Sends an empty text when no error waits, so the packet keeps its layout.
  Debug_WriteString(buffer, s.hasPendingError ? s.pendingError.c_str() : "");
  s.pendingError.clear();
  s.hasPendingError = false;
}

void Debug_SendSurfaceIds(IBuffer* buffer, bool include) {
  if (!include) {
    Debug_WriteNumber(buffer, 0);
    return;
  }
  const int32_t textures = Texture_GetCount();
  IBuffer_WriteInt32(buffer, textures);
  if (textures <= 0) return;
  IBuffer_WriteInt32(buffer, Surface_GetApplicationSurface());
  // The callback is a plain function pointer and cannot capture, so the buffer and the count
  // travel through the context pointer.
  struct Ids {
    IBuffer* buffer;
    int32_t written;
  } ids{buffer, 0};
  const int32_t countAt = buffer->Tell();
  Debug_WriteNumber(buffer, 0);
  {
    Surface_ForEachId(
        [](int32_t id, void* context) {
          auto* into = static_cast<Ids*>(context);
          Debug_WriteNumber(into->buffer, id);
          ++into->written;
        },
        &ids);
  }
  const int32_t end = buffer->Tell();
  // Goes back to write the real count over the placeholder, then returns to the end so that later
  // data does not overwrite the ids. Both numbers must take the same room in the buffer.
  buffer->Seek(eSeek_Start, countAt);
  Debug_WriteNumber(buffer, ids.written);
  buffer->Seek(eSeek_Start, end);
}

// Returns false without a debugger, which leaves the error to the caller. Otherwise it keeps the
// text for Debug_SendPendingMessage and blocks in the paused loop until the debugger lets go.
bool Debug_TakeError(const char* text) {
  if (!s.connected) return false;
  s.pendingError = text != nullptr ? text : "";
  s.hasPendingError = true;
  Debug_PausedLoop();
  // Drops a text that the debugger never fetched, so it is not shown with a later pause.
  s.pendingError.clear();
  s.hasPendingError = false;
  return true;
}

void Debug_InitRemote() {
  const SRunnerOptions& o = g_RunnerOptions;
  // A negative port means that no server is wanted. The start has to come first: it resets s, and
  // the settings after it take effect only while a server listens.
  if (o.debugServerPort < 0 || !Debug_StartServer(o.debugServerPort)) return;
  Debug_SetWaitAtStart(o.debugWait);
  Debug_SetOutputCapture(o.debugCapture);
  if (o.debugPingPort >= 0) Debug_StartPing(o.debugPingPort);
}

// Breakpoints carry conditions in the layer format.
bool Debug_SupportsConditions() { return g_LayerFormat; }
void Debug_Paused() { Pause(); }

void Debug_HoldScriptStart() {
  if (!Debug_IsPaused()) return;
  // Served as the start-up wait is: the window's messages are handled, so
  // that closing it ends the wait, and the loop sleeps on the sockets
  // between polls. A debugger that leaves has released the game (its drop
  // resumes it) and sends no breakpoints any more, so its leaving ends the
  // wait too.
  while ((s.paused || (s.connected && !s.breakpointsReceived)) && !g_Runner.quitMessage &&
         s.listen != net::kNoSocket) {
    Debug_Tick();
    Win32_ProcessMessages();
    WaitForTraffic();
  }
}
