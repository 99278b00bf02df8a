// The socket table, the network built-ins, the networking event and the
// per-step service.
#include "net/network.h"

#include <cstdio>
#include <cstring>

#include "core/builtin.h"
#include "core/console.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "data/object.h"
#include "net/reliable_udp.h"
#include "net/steam.h"
#include "net/vx_socket.h"
#include "run/event_dispatch.h"
#include "run/game_step.h"
#include "run/runner.h"
#include "run/step_events.h"
#include "storage/buffer.h"
#include "storage/ds_functions.h"

// Gives scripts sockets by number: an id is an index into one table, and its slot holds a
// connection, a server, or neither while it is being filled. The built-ins check the id, take the
// object from the slot and call it; once per step Network_Update polls the servers and reads the
// other sockets. News reaches scripts through the Network_Post functions, which clear one shared
// map, fill it and run the handlers before they return. A handler may destroy the very object
// being served, so destruction empties the slot at once but puts off the delete until the object's
// readers or polling count is zero.
SSocketSlot g_SocketTable[kSocketSlots];
int32_t g_NetworkEventMap = -1;

namespace {

// One past the highest slot handed out since the table was last cleared:
// no slot from here on is in use, so the walks that every step makes over
// the table stop here (most games use no socket at all).
int32_t s_slotsReached = 0;

// The mark is tested just before each call, so an instance that an earlier handler of the same
// walk marked is passed over too. The instance stands as both self and other.
void RunNetworkingEvent() {
  EventList_ForEachInstance(EVENT_OTHER, EV_OTHER_NETWORKING, [](CInstance* instance) {
    if (!instance->m_marked)
      PerformEvent(instance, instance, instance->object_index, EVENT_OTHER, EV_OTHER_NETWORKING);
  });
}

// Checks the range only, 0 to 1023; whether the slot is in use is a separate test that callers
// add.
bool ValidId(int32_t id) { return id >= 0 && id < kSocketSlots; }

// The functions here that open a socket, connect or resolve a name call this first, so a game that
// uses no networking never starts the library. Later calls cost one test.
void EnsureStarted() {
  if (g_WinsockStarted) return;
  WinsockInit();
  g_WinsockStarted = true;
}

void ReportBluetooth() { Builtin_ReportError("Error: Bluetooth not yet implemented"); }

// Deletes a socket whose handlers asked for its destruction once its last
// reader is done.
void FinishReading(vxSocket* socket) {
  // Network_Destroy calls this at once, and Network_Update again after lowering readers, so the
  // last one out deletes. Example: a handler destroys the socket being read; readers is 1, the
  // first call does nothing, then the update lowers it to 0 and the second call deletes. The
  // pointer may be dead after the call.
  if (socket->destroyPending && socket->readers == 0) delete socket;
}

// The same rule for a server, with polling as the count. Callers must not touch the server
// afterwards.
void FinishPolling(vxServer* server) {
  if (server->destroyPending && server->polling == 0) delete server;
}

// Example with the network map 3: an outer async_load of 7 is put back as 7, but an outer 3 (a
// networking event raised inside another) comes back as -1. By then the inner event has replaced
// the entries of the shared map.
void RunEvent() {
  // An event raised while another asynchronous event runs (a connect in
  // its handler) gives that event its map back afterwards.
  const int32_t before = g_AsyncLoad == g_NetworkEventMap ? -1 : g_AsyncLoad;
  g_AsyncLoad = g_NetworkEventMap;
  g_NetworkRunEvent();
  g_AsyncLoad = before;
}

// --------------------------------------------------------------- built-ins

int32_t CreateSocket(int32_t type, bool handleNow) {
  EnsureStarted();
  if (type == SOCKET_BLUETOOTH) ReportBluetooth();
  const int32_t slot = Network_AllocSocketSlot();
  if (slot < 0) {
    Builtin_ReportError("Cannot allocate any more sockets");
    return -1;
  }
  auto* socket = new vxSocket(type);
  g_SocketTable[slot].socket = socket;
  socket->id = slot;
  socket->AllocReceiveBuffer(65536);
  // The remaining types get a slot, an id and a receive buffer here but no handle yet. The opening
  // can give kNoSocket, so a caller that needs an open handle tests for it.
  if (handleNow || type == 1 || type == 4) {
    socket->handle = type == SOCKET_UDP ? net::Socket_OpenDatagram() : net::Socket_OpenStream();
  }
  return slot;
}

void F_NetworkCreateSocket(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, CreateSocket(a.Int32(0), false));
}

void F_NetworkCreateSocketExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  const int32_t type = a.Int32(0);
  const int32_t slot = CreateSocket(type, true);
  Result_SetReal(result, slot);
  if (slot < 0 || type == 3) return;
  vxSocket* socket = g_SocketTable[slot].socket;
  // The result already holds the slot, so a failed opening or bind has to give the slot back and
  // overwrite the result with -1. Type 3 returned above and is not bound.
  if (socket->handle == net::kNoSocket || socket->Bind(a.Int32(1)) != 0) {
    Network_Destroy(slot);
    Result_SetReal(result, -1);
  }
}

void CreateServer(SValue* result, int argc, SValue* args, bool raw) {
  BuiltinArgs a(argc, args);
  // Set first so that each early return below leaves -1 for the script.
  Result_SetReal(result, -1);
  EnsureStarted();
  const int32_t type = a.Int32(0);
  const int32_t port = a.Int32(1);
  const int32_t maxClients = a.Int32(2);
  // Both limits, 1 to 1014 clients, are checked before a slot is taken, so a refused call leaves
  // the table as it was.
  if (maxClients > kMaxServerClients) {
    char text[128];
    std::snprintf(text, sizeof text, "Maximum number of clients for server must be less than %d on this platform",
                  kMaxServerClients);
    Builtin_ReportError(text);
    return;
  }
  if (maxClients < 1) {
    Builtin_ReportError("Maximum number of clients for server cannot be less than 1");
    return;
  }
  if (type == SOCKET_BLUETOOTH) ReportBluetooth();
  const int32_t slot = Network_AllocSocketSlot();
  if (slot < 0) {
    Builtin_ReportError("Cannot allocate anymore sockets");
    return;
  }
  auto* server = new vxServer(raw);
  g_SocketTable[slot].server = server;
  if (server->Create(type, port, maxClients, false) != 0) {
    // The slot was taken before Create ran, so a failure must hand it back, or every failed call
    // would use up one of the 1024 ids.
    delete server;
    g_SocketTable[slot] = SSocketSlot{};
    return;
  }
  server->SetId(slot);
  Result_SetReal(result, slot);
}

void F_NetworkCreateServer(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CreateServer(result, argc, args, false);
}
void F_NetworkCreateServerRaw(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CreateServer(result, argc, args, true);
}

void ConnectSocket(SValue* result, int argc, SValue* args, bool framed) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, 0);
  EnsureStarted();
  // Only the framed form insists on exactly three arguments; either form returns 0 when it is
  // refused.
  if (framed && argc != 3) {
    Builtin_ReportError("Illegal argument count");
    return;
  }
  const int32_t id = a.Int32(0);
  // Looks at the slot itself and not through Network_SlotSocket, which would answer a server's id
  // with its listening socket; connecting needs a socket of the slot's own.
  if (!ValidId(id) || !g_SocketTable[id].used || g_SocketTable[id].socket == nullptr) {
    Builtin_ReportError("Illegal socket index");
    return;
  }
  vxSocket* socket = g_SocketTable[id].socket;
  const char* url = a.String(1);
  const int32_t port = a.Int32(2);
  Result_SetReal(result, framed ? socket->Connect(url, port) : socket->ConnectRaw(url, port));
}

void F_NetworkConnect(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  ConnectSocket(result, argc, args, true);
}
void F_NetworkConnectRaw(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  ConnectSocket(result, argc, args, false);
}

// The buffer's bytes to send: at most its size (a larger count is cut).
bool BufferBytes(int32_t index, int32_t size, const uint8_t** data, int32_t* count) {
  IBuffer* buffer = Buffer_Get(index);
  if (buffer == nullptr) return false;
  *data = buffer->GetData();
  // Example with 64 bytes held: a size of 100 gives 64, and -5 gives 0. Nothing is copied here, so
  // the pointer must be used before the buffer can change. When there is no buffer, the outputs
  // stay untouched.
  const int32_t held = buffer->GetSize();
  *count = size < 0 ? 0 : (size > held ? held : size);
  return true;
}

void SendStream(SValue* result, int argc, SValue* args, bool framed) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  const int32_t id = a.Int32(0);
  vxSocket* socket = Network_SlotSocket(id);
  const uint8_t* data = nullptr;
  int32_t count = 0;
  // A bad socket and a missing buffer both end quietly in the -1 set above.
  if (socket == nullptr || !BufferBytes(a.Int32(1), a.Int32(2), &data, &count)) return;
  Result_SetReal(result, framed ? socket->SendPacket(data, count) : socket->Send(data, count));
}

void F_NetworkSendPacket(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SendStream(result, argc, args, true);
}
void F_NetworkSendRaw(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  SendStream(result, argc, args, false);
}

void F_NetworkSendBroadcast(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, -1);
  EnsureStarted();
  const uint8_t* data = nullptr;
  int32_t count = 0;
  // The buffer is checked before the socket, so a bad buffer is reported even when the socket is
  // bad as well; a bad socket alone just gives -1.
  if (Buffer_Get(a.Int32(2)) == nullptr) {
    Builtin_ReportError("Illegal Buffer ID");
    return;
  }
  vxSocket* socket = Network_SlotSocket(a.Int32(0));
  if (socket == nullptr) return;
  BufferBytes(a.Int32(2), a.Int32(3), &data, &count);
  const int r = socket->Broadcast(a.Int32(1), data, count);
  // Success returns the number of payload bytes, whatever non-negative value the socket gave;
  // negative codes pass through unchanged. With 20 bytes to send, an r of 0 or more gives 20.
  Result_SetReal(result, r >= 0 ? count : r);
}

double SendUdp(int32_t id, const char* url, int32_t port, int32_t buffer, int32_t size, bool framed) {
  vxSocket* socket = Network_SlotSocket(id);
  const uint8_t* data = nullptr;
  int32_t count = 0;
  if (socket == nullptr || !BufferBytes(buffer, size, &data, &count)) return -1;
  // Only framed sends can take the reliable path, and only after network_set_config has set the
  // flag with parameter 2; raw sends pass it by.
  if (framed && socket->reliableUdp) return Rely_SendReliable(id, url, port, data, count);
  return socket->SendPacketFramed(url, port, data, count, framed);
}

void F_NetworkSendUdp(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, SendUdp(a.Int32(0), a.String(1), a.Int32(2), a.Int32(3), a.Int32(4), true));
}
void F_NetworkSendUdpRaw(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, SendUdp(a.Int32(0), a.String(1), a.Int32(2), a.Int32(3), a.Int32(4), false));
}

void F_NetworkResolve(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  EnsureStarted();
  char text[64] = "";
  // A failed look-up returns the empty string, whatever may have been written to text by then.
  if (!vxSocket::ResolveToText(a.String(0), text, sizeof text)) text[0] = '\0';
  Result_SetString(result, text);
}

void F_NetworkDestroy(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  Network_Destroy(a.Int32(0));
  Result_SetReal(result, -1);
}

void F_NetworkSetTimeout(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, 0);
  vxSocket* socket = Network_SlotSocket(a.Int32(0));
  if (socket == nullptr) return;
  Result_SetReal(result, socket->SetTimeouts(a.Int32(1), a.Int32(2)));
}

void F_NetworkSetConfig(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  BuiltinArgs a(argc, args);
  Result_SetReal(result, 0);
  const int32_t parameter = a.Int32(0);
  const int32_t value = a.Int32(1);
  vxSocket* socket = nullptr;
  // The value is a socket id only for parameters 2 to 4; for 0 it is the timeout and for 1 a flag.
  // An unused slot, or one that holds only a server, leaves socket null, and the call then changes
  // nothing and returns 0.
  if (parameter >= 2 && parameter <= 4 && ValidId(value) && g_SocketTable[value].used)
    socket = g_SocketTable[value].socket;
  switch (parameter) {
    case 0: g_NetworkConnectTimeout = value; break;
    case 1: g_NetworkNonBlocking = value != 0; break;
    case 2:
      if (socket != nullptr) socket->reliableUdp = true;
      break;
    case 3:
      if (socket != nullptr) socket->reliableUdp = false;
      break;
    case 4:
      if (socket != nullptr) Result_SetReal(result, socket->SetLinger());
      break;
    default:
      Builtin_ReportError("network_set_config : unknown parameter");
      Result_SetReal(result, -1);
      break;
  }
}

// The first number of a row equals the count of arguments its function reads, such as 5 for
// network_send_udp: socket, address, port, buffer and size. Change both together.
constexpr SBuiltinRow kNetworkRows[] = {
    {"network_create_socket", &F_NetworkCreateSocket, 1, 0},
    {"network_create_socket_ext", &F_NetworkCreateSocketExt, 2, 0},
    {"network_create_server", &F_NetworkCreateServer, 3, 0},
    {"network_create_server_raw", &F_NetworkCreateServerRaw, 3, 0},
    {"network_connect", &F_NetworkConnect, 3, 0},
    {"network_connect_raw", &F_NetworkConnectRaw, 3, 0},
    {"network_send_packet", &F_NetworkSendPacket, 3, 0},
    {"network_send_raw", &F_NetworkSendRaw, 3, 0},
    {"network_send_broadcast", &F_NetworkSendBroadcast, 4, 0},
    {"network_send_udp", &F_NetworkSendUdp, 5, 0},
    {"network_send_udp_raw", &F_NetworkSendUdpRaw, 5, 0},
    {"network_resolve", &F_NetworkResolve, 1, 0},
    {"network_destroy", &F_NetworkDestroy, 1, 0},
    {"network_set_timeout", &F_NetworkSetTimeout, 3, 0},
    {"network_set_config", &F_NetworkSetConfig, 2, 0},
};

}  // namespace

// Acts on two step names and ignores others. A map id kept into the next run could by then name a
// script's own map, which Network_ResetEventMap would clear.
void Net_ReleaseStep(const char* step) {
  if (std::strcmp(step, "sockets") == 0) {
    Network_DestroyAll();
    Rely_Reset();
    // The data structures are gone by now: the next run makes its own map.
    g_NetworkEventMap = -1;
  }
  if (std::strcmp(step, "steam") == 0) Steam_Shutdown();
}

// RunEvent calls this without a test, so a replacement must not be null. It runs with g_AsyncLoad
// already naming the filled map.
void (*g_NetworkRunEvent)() = &RunNetworkingEvent;

// ------------------------------------------------------------------- table

void Network_RegisterFunctions() {
  // Blanks the slots without deleting what they point to, so Network_DestroyAll has to come first
  // if sockets are still open.
  for (SSocketSlot& slot : g_SocketTable) slot = SSocketSlot{};
  s_slotsReached = 0;
  Function_AddRows(kNetworkRows);
}

// Hands out the lowest free slot, so a freed id is soon given to another socket. The slot counts
// as used with both pointers null until the caller fills it, which is why the walks test the
// pointers as well.
int32_t Network_AllocSocketSlot() {
  for (int32_t i = 0; i < kSocketSlots; ++i) {
    if (!g_SocketTable[i].used) {
      g_SocketTable[i] = SSocketSlot{};
      g_SocketTable[i].used = true;
      // The mark only grows here and is not lowered when a slot is freed: after slots 0 and 1 were
      // taken it is 2, and stays 2 when slot 1 is freed.
      if (i >= s_slotsReached) s_slotsReached = i + 1;
      return i;
    }
  }
  return -1;
}

// Does more than find: it takes the socket out of the table, closes it, deletes it or leaves that
// to its reader, and returns the id it had, or -1 if no slot holds it. The caller must not use the
// pointer after a match. It must not pass null, which would match a slot holding only a server.
int32_t Network_FindSocketSlot(vxSocket* socket) {
  for (int32_t i = 0; i < kSocketSlots; ++i) {
    SSocketSlot& slot = g_SocketTable[i];
    if (!slot.used || slot.socket != socket) continue;
    // Copied before the slot is blanked, as a server sharing the slot goes too.
    vxServer* server = slot.server;
    slot = SSocketSlot{};
    socket->Close();
    if (socket->readers > 0) {
      socket->destroyPending = true;
    } else {
      delete socket;
    }
    if (server != nullptr) {
      server->destroyPending = true;
      FinishPolling(server);
    }
    return i;
  }
  return -1;
}

vxSocket* Network_SlotSocket(int32_t id) {
  if (!ValidId(id) || !g_SocketTable[id].used) return nullptr;
  const SSocketSlot& slot = g_SocketTable[id];
  if (slot.socket != nullptr) return slot.socket;
  return slot.server != nullptr ? slot.server->listenSocket : nullptr;
}

int32_t Network_SendUdpBytes(int32_t id, const char* url, int32_t port, const void* data, int32_t size) {
  vxSocket* socket = Network_SlotSocket(id);
  if (socket == nullptr) return -1;
  return socket->SendPacketFramed(url, port, data, size, false);
}

int32_t Network_SendFramedUdp(int32_t id, const char* url, int32_t port, const void* data, int32_t size) {
  vxSocket* socket = Network_SlotSocket(id);
  if (socket == nullptr) return -1;
  // Unlike SendUdp, this does not look at reliableUdp; the datagram goes straight to the socket.
  return socket->SendPacketFramed(url, port, data, size, true);
}

int32_t Network_CreateDatagramSocket() {
  EnsureStarted();
  const int32_t slot = Network_AllocSocketSlot();
  // A full table gives only -1 here, without the script error that CreateSocket raises.
  if (slot < 0) return -1;
  auto* socket = new vxSocket(SOCKET_UDP);
  g_SocketTable[slot].socket = socket;
  socket->id = slot;
  socket->AllocReceiveBuffer(65536);
  socket->handle = net::Socket_OpenDatagram();
  if (socket->handle == net::kNoSocket) {
    Network_Destroy(slot);
    return -1;
  }
  return slot;
}

void Network_Destroy(int32_t id) {
  if (!ValidId(id) || !g_SocketTable[id].used) return;
  SSocketSlot& slot = g_SocketTable[id];
  vxServer* server = slot.server;
  vxSocket* socket = slot.socket;
  // Emptied before anything is closed: from here on the id is free, and a second destroy of it
  // finds an unused slot and does nothing. The two pointers were copied for this reason.
  slot = SSocketSlot{};
  if (server != nullptr) {
    // Its connections stay, as ordinary sockets with their ids.
    for (SSocketSlot& other : g_SocketTable) {
      // RemoveClient tells whether the connection was this server's. Clearing the flag matters,
      // because Network_Update skips reading sockets marked client; without it nobody would read
      // these connections any more.
      if (other.used && other.client && other.socket != nullptr && server->RemoveClient(other.socket))
        other.client = false;
    }
    if (server->listenSocket != nullptr) server->listenSocket->Close();
    server->destroyPending = true;
    FinishPolling(server);
  }
  if (socket != nullptr) {
    // The slot does not say which server accepted the socket, so each server is asked to drop it.
    // One that kept the pointer would poll a deleted socket.
    for (SSocketSlot& other : g_SocketTable) {
      if (other.used && other.server != nullptr) other.server->RemoveClient(socket);
    }
    socket->Close();
    socket->state = 3;
    socket->destroyPending = true;
    // If a read is under way further up the stack, the socket outlives this call and the reader
    // deletes it.
    FinishReading(socket);
  }
}

void Network_DestroyAll() {
  // A server met first leaves its connections in the table as ordinary sockets, and those at
  // higher ids fall to later turns; those at lower ids are already gone.
  for (int32_t id = 0; id < kSocketSlots; ++id) Network_Destroy(id);
}

void Network_PollServers() {
  for (int32_t id = 0; id < s_slotsReached; ++id) {
    SSocketSlot& slot = g_SocketTable[id];
    if (!slot.used || slot.server == nullptr) continue;
    // Kept in a local, since a handler run by Poll may empty the slot or fill it anew, and
    // FinishPolling still needs this server.
    vxServer* server = slot.server;
    server->Poll();
    FinishPolling(server);
  }
}

void Network_Update() {
  // The bound is read again on each turn, so a socket that a handler opens in a higher slot is
  // served in the same step.
  for (int32_t id = 0; id < s_slotsReached; ++id) {
    SSocketSlot& slot = g_SocketTable[id];
    if (!slot.used) continue;
    if (slot.server != nullptr) {
      vxServer* server = slot.server;
      server->Poll();
      FinishPolling(server);
      continue;
    }
    vxSocket* socket = slot.socket;
    if (socket == nullptr) continue;
    // Holds the socket alive through the handlers that PollConnect and the receive calls may run.
    // Without it, a handler's network_destroy would delete the socket under this loop.
    ++socket->readers;
    socket->PollConnect();
    // PollConnect may have run handlers, so destroyPending is tested first: if it is set, the slot
    // may already belong to another socket. Connections marked client are read by their server,
    // and a socket still connecting or shaking hands has no data for scripts yet.
    if (!socket->destroyPending && socket->receiveBuffer != nullptr && !slot.client && !socket->connectPending &&
        !socket->handshaking) {
      if (socket->type == 0 || socket->type == 3) {
        const bool got = socket->ReceiveStream(nullptr);
        // A client whose peer closed (or that broke the framing) hears of
        // it once, with the disconnect event; its handle is closed.
        if (!socket->destroyPending && socket->handle != net::kNoSocket && !got && socket->PeerClosed()) {
          // Closed before the event is posted, so the handlers already find the connection closed.
          // The id goes out as both server and socket, since no server of this table is involved.
          socket->Close();
          Network_PostConnectEvent(id, id, socket->port, socket->peerPort, socket->address, false);
        } else if (!socket->destroyPending && socket->streamBroken) {
          // Cleared before the handlers run, so one break of the framing gives one event.
          socket->streamBroken = false;
          Network_PostConnectEvent(id, id, socket->port, socket->peerPort, socket->address, false);
        }
      } else {
        socket->ReceiveDatagrams();
      }
    }
    --socket->readers;
    FinishReading(socket);
  }
  Rely_Update();
}

// ------------------------------------------------------------------ events

void Network_ResetEventMap() {
  // A script can destroy the map, as its id is visible through async_load; the look-up notices
  // that and a new map is made.
  if (g_NetworkEventMap >= 0 && DsMap_Get(g_NetworkEventMap) != nullptr) {
    DsMap_Clear(g_NetworkEventMap);
  } else {
    g_NetworkEventMap = DsMap_CreateFromPairs(0, nullptr);
  }
}

void Network_PostConnectEvent(int32_t serverId, int32_t socketId, int32_t port, int32_t otherPort, const char* ip,
                              bool connected) {
  Network_ResetEventMap();
  // The type tells handlers the events apart: 1 connected, 2 disconnected, 3 data, 4 the result of
  // a connect.
  DsMap_AddRealLocked(g_NetworkEventMap, "type", connected ? 1 : 2);
  DsMap_AddRealLocked(g_NetworkEventMap, "id", serverId);
  DsMap_AddRealLocked(g_NetworkEventMap, "socket", socketId);
  DsMap_AddRealLocked(g_NetworkEventMap, "port", port);
  DsMap_AddRealLocked(g_NetworkEventMap, "other_port", otherPort);
  DsMap_AddStringLocked(g_NetworkEventMap, "ip", ip != nullptr ? ip : "");
  RunEvent();
}

void Network_PostConnectResult(int32_t socketId, bool succeeded) {
  // The socket may be gone by now; the event still runs, with an empty address and port 0.
  vxSocket* socket = Network_SlotSocket(socketId);
  Network_ResetEventMap();
  DsMap_AddRealLocked(g_NetworkEventMap, "type", 4);
  DsMap_AddRealLocked(g_NetworkEventMap, "socket", socketId);
  DsMap_AddRealLocked(g_NetworkEventMap, "id", socketId);
  DsMap_AddRealLocked(g_NetworkEventMap, "succeeded", succeeded ? 1 : 0);
  DsMap_AddStringLocked(g_NetworkEventMap, "ip", socket != nullptr ? socket->address : "");
  DsMap_AddRealLocked(g_NetworkEventMap, "port", socket != nullptr ? socket->port : 0);
  RunEvent();
}

void Network_PostDataEvent(int32_t socketId, int32_t buffer, int32_t size) {
  vxSocket* socket = Network_SlotSocket(socketId);
  Network_ResetEventMap();
  DsMap_AddRealLocked(g_NetworkEventMap, "type", 3);
  DsMap_AddRealLocked(g_NetworkEventMap, "id", socketId);
  DsMap_AddRealLocked(g_NetworkEventMap, "buffer", buffer);
  DsMap_AddRealLocked(g_NetworkEventMap, "size", size);
  DsMap_AddStringLocked(g_NetworkEventMap, "ip", socket != nullptr ? socket->address : "");
  DsMap_AddRealLocked(g_NetworkEventMap, "port", socket != nullptr ? socket->port : 0);
  RunEvent();
}

// --------------------------------------------------------------- start-up

void Network_InitFunctions() { Function_AddFamily("Networking..", &Network_RegisterFunctions); }

void Network_Install() {
  Network_InitFunctions();
}
