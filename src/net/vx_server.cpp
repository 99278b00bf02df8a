// The socket server: listening, the handshake's server side, refusals and
// the reading of every connection.
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/timing.h"
#include "net/network.h"
#include "net/vx_socket.h"

// --------------------------------------------------------------- SocketSet

bool SocketSet::Add(vxSocket* socket) {
  // A place keeps its socket until Remove empties it, and the others never move up. ServerPoll
  // relies on this when it remembers places by index.
  if (socket == nullptr || Contains(socket)) return false;
  for (vxSocket*& place : sockets) {
    if (place == nullptr) {
      place = socket;
      ++m_count;
      return true;
    }
  }
  return false;
}

bool SocketSet::Remove(vxSocket* socket) {
  for (vxSocket*& place : sockets) {
    // Without the null test, a null argument would match the first empty place and lower the count
    // wrongly.
    if (place == socket && socket != nullptr) {
      place = nullptr;
      --m_count;
      return true;
    }
  }
  return false;
}

// A null argument matches any empty place, which is why Add tests for null before it calls this.
bool SocketSet::Contains(const vxSocket* socket) const {
  for (const vxSocket* place : sockets)
    if (place == socket) return true;
  return false;
}

// ------------------------------------------------------ the server's socket

int vxSocket::OpenServerSocket() {
  if (type != SOCKET_TCP && type != SOCKET_UDP) return -1;
  // A handle that is already open is kept; a new one is opened only when there is none.
  if (handle == net::kNoSocket) handle = type == SOCKET_TCP ? net::Socket_OpenStream() : net::Socket_OpenDatagram();
  if (handle == net::kNoSocket) {
    g_RunnerLog->Output("Error: Can't create socket\n");
    return -1;
  }
  if (type == SOCKET_TCP) {
    int r = net::Socket_SetNoDelay(handle, true);
    if (r != 0) {
      g_RunnerLog->Output("Error (0x%8x): Could not set socket option\n", static_cast<unsigned>(net::Socket_LastError()));
      return r;
    }
    r = net::Socket_SetLinger(handle, debuggerLink, 0);
    if (r != 0) {
      g_RunnerLog->Output("Error (0x%08x): Could not set socket option\n",
                          static_cast<unsigned>(net::Socket_LastError()));
      return r;
    }
  }
  // Failing to switch to non-blocking mode is only logged, whereas a failed stream option above
  // ends the call. The final result is that of SetTimeouts, and Create takes anything but 0 as
  // failure.
  if (net::Socket_SetNonBlocking(handle, true) != 0) g_RunnerLog->Output("Error: Can't put socket into ASYNC mode\n");
  return SetTimeouts(receiveTimeout, sendTimeout);
}

int vxSocket::Listen(int backlog) {
  const int r = net::Socket_Listen(handle, backlog);
  if (r != 0) g_RunnerLog->Output("Error: Can't listen to socket\n");
  return r;
}

net::SocketHandle vxSocket::Accept() {
  const net::SocketHandle accepted = net::Socket_Accept(handle);
  if (accepted == net::kNoSocket) WsaErrorText();
  return accepted;
}

// ------------------------------------------------------------------ server

vxServer::vxServer(bool isRaw) : raw(isRaw) {
  datagramBuffer = static_cast<uint8_t*>(VD_MALLOC(static_cast<size_t>(datagramCapacity)));
  // The flag is shared by all servers, so the socket library is started by the first one only.
  if (!g_WinsockStarted) {
    WinsockInit();
    g_WinsockStarted = true;
  }
}

vxServer::~vxServer() { Destroy(); }

// Returns 0 on success. Each failure after the socket is made deletes it and clears the pointer,
// so a later Poll returns at once. The watch set is made last and exists only for a server that
// was fully opened.
int vxServer::Create(int32_t socketType, int32_t listenPort, int32_t limit, bool debugger) {
  type = socketType;
  maxClients = limit;
  if (type != 0 && type != 1 && type != 3 && type != 4) return -1;
  listenSocket = new vxSocket(type);
  // Must be set before OpenServerSocket, which passes it on to the linger option.
  listenSocket->debuggerLink = debugger;
  if (listenSocket->OpenServerSocket() != 0 || listenSocket->handle == net::kNoSocket) {
    g_RunnerLog->Output("Error: Can't open main server socket\n");
    delete listenSocket;
    listenSocket = nullptr;
    return -1;
  }
  int r = listenSocket->Bind(listenPort);
  if (r != 0) {
    g_RunnerLog->Output("cannot bind port ");
    delete listenSocket;
    listenSocket = nullptr;
    return r;
  }
  if (type == 0 || type == 3) {
    r = listenSocket->Listen(5);
    if (r != 0) {
      g_RunnerLog->Output("cannot listen on selected port");
      delete listenSocket;
      listenSocket = nullptr;
      return r;
    }
  } else {
    // Datagrams are read into the listening socket's own buffer when it
    // delivers them.
    listenSocket->AllocReceiveBuffer(65536);
  }
  listenSocket->port = listenPort;
  watchSet = new SocketSet();
  // The listening socket is watched like a client, so one poll covers new connections and incoming
  // data. It takes up one place of the set but is not part of clientCount.
  watchSet->Add(listenSocket);
  return 0;
}

void vxServer::SetId(int32_t serverId) {
  id = serverId;
  // Only a listening socket that already exists receives the id, so the call belongs after Create.
  if (listenSocket != nullptr) listenSocket->id = serverId;
}

// Deletes the listening socket and the set, but does not itself close or delete the clients in it.
// The pointers are cleared because the destructor calls this again after an explicit Destroy, and
// because Poll tests them.
void vxServer::Destroy() {
  delete listenSocket;
  listenSocket = nullptr;
  delete watchSet;
  watchSet = nullptr;
  VD_FREE(datagramBuffer);
  datagramBuffer = nullptr;
}

bool vxServer::RemoveClient(vxSocket* socket) {
  // The count goes down only if the socket really was in the set, so a repeated call changes
  // nothing. Closing and deleting the socket remain the caller's task.
  if (watchSet == nullptr || socket == listenSocket || !watchSet->Remove(socket)) return false;
  --clientCount;
  return true;
}

void vxServer::Poll() {
  if (listenSocket == nullptr || watchSet == nullptr) return;
  // A counter rather than a flag, so that nested calls stay balanced.
  ++polling;
  if (type == 0 || type == 3) {
    ServerPoll();
  } else {
    PollDatagrams();
  }
  --polling;
}

int64_t vxServer::HeldBytes() const {
  int64_t held = 0;
  if (watchSet == nullptr) return 0;
  // Adds up the capacity of the clients' receive buffers, not the bytes waiting in them.
  for (const vxSocket* socket : watchSet->sockets)
    if (socket != nullptr && socket != listenSocket) held += socket->receiveCapacity;
  return held;
}

void vxServer::DropSilent() {
  const int64_t now = Timing_GetMicroseconds();
  for (vxSocket* socket : watchSet->sockets) {
    // State 1 is a connection that was greeted but has not answered with its hello. One with an
    // active reader is passed over, because that reader still uses the object after this returns.
    if (socket == nullptr || socket == listenSocket || socket->clientState != 1 || socket->readers != 0) continue;
    // The limit is in milliseconds and the clock in microseconds: a limit of 5000 allows
    // 5,000,000, and a connection exactly at the limit is kept.
    if (now - socket->acceptedAt <= static_cast<int64_t>(g_NetworkHelloTimeout) * 1000) continue;
    g_RunnerLog->Output("Client(%d) sent no hello within %d ms, dropped: %s\n", socket->id, g_NetworkHelloTimeout,
                        socket->address);
    // Removing only empties the socket's place, so the loop over the set can go on. It must come
    // before the delete, or the set would keep a dangling pointer.
    RemoveClient(socket);
    socket->Close();
    socket->clientState = 3;
    // Releasing its table entry deletes it; a debugger connection has none.
    if (Network_FindSocketSlot(socket) < 0) delete socket;
  }
}

void vxServer::ServerPoll() {
  // A raw server expects no hello, so it has nothing to time out. Dropping comes before the list
  // is built, so dropped sockets are not polled.
  if (!raw) DropSilent();
  // The ready set: a copy of the watched places, each with the serial of the
  // socket it held, so that a place emptied or refilled meanwhile is passed
  // over.
  struct Ready {
    int32_t place;
    uint64_t serial;
  };
  std::vector<net::SocketPollEntry> entries;
  std::vector<Ready> places;
  for (int32_t i = 0; i < SocketSet::kCapacity; ++i) {
    vxSocket* socket = watchSet->sockets[i];
    if (socket == nullptr || socket->handle == net::kNoSocket) continue;
    entries.push_back({socket->handle, false});
    places.push_back({i, socket->serial});
  }
  // A timeout of 0 makes this return at once, so a game step is not held up by idle connections.
  const int r = net::Socket_PollReadable(entries.data(), static_cast<int>(entries.size()), 0);
  if (r == 0) return;
  if (r < 0) WsaErrorText();
  for (size_t e = 0; e < entries.size() && !destroyPending; ++e) {
    if (!entries[e].ready) continue;
    vxSocket* socket = watchSet->sockets[places[e].place];
    // Example: place 3 held serial 40 when the list was built and was refilled with serial 41
    // since. The result of the poll belongs to the old socket, so the new one waits for the next
    // poll.
    if (socket == nullptr || socket->serial != places[e].serial) continue;
    // A handler run meanwhile may have read it (a connect that serves the
    // servers while it waits): what is no longer ready is left alone.
    if (net::Socket_WaitReadable(socket->handle, 0) != 1) continue;
    if (socket == listenSocket) {
      Accept();
      continue;
    }
    // The count keeps the object alive while its data is handled. Code that finds a reader must
    // leave the deletion to the reader, as the destroyPending test below does.
    ++socket->readers;
    const bool got = socket->ReceiveStream(this);
    --socket->readers;
    const bool gone = !got || socket->streamBroken;
    bool failed = false;
    // A connection whose hello failed was already removed and closed in HandlePacket, so
    // Disconnect must not run on it again.
    for (int32_t f = 0; f < m_failedCount; ++f) failed = failed || m_failed[f] == socket;
    if (socket->destroyPending) {
      if (socket->readers == 0) delete socket;
    } else if (!failed && gone) {
      Disconnect(socket);
    }
  }
  // Connections whose hello failed: released now that no reader holds them.
  for (int32_t f = 0; f < m_failedCount; ++f) {
    vxSocket* socket = m_failed[f];
    m_failed[f] = nullptr;
    // Only a connection without a socket table entry is deleted here; one that has an entry is
    // left to the table.
    if (Network_FindSocketSlot(socket) < 0) delete socket;
  }
  m_failedCount = 0;
}

void vxServer::Accept() {
  const net::SocketHandle accepted = listenSocket->Accept();
  if (accepted == net::kNoSocket) return;
  net::Socket_SetNonBlocking(accepted, true);
  auto* connection = new vxSocket(accepted, type, true);
  connection->acceptedAt = Timing_GetMicroseconds();
  // The listening socket counts towards the set's capacity, so at most kCapacity - 1 clients fit,
  // even if maxClients is higher. Refusing before a slot is taken or the count raised leaves
  // nothing to undo.
  if (clientCount >= maxClients || watchSet->Count() >= SocketSet::kCapacity) {
    Refuse(connection);
    return;
  }
  // Debugger connections keep slot -1 and get no table entry. Elsewhere a failed slot lookup
  // therefore means that the server has to delete the object itself.
  int32_t slot = -1;
  if (!connection->debuggerLink && !listenSocket->debuggerLink) {
    slot = Network_AllocSocketSlot();
    if (slot < 0) {
      Refuse(connection);
      return;
    }
    g_SocketTable[slot].client = true;
    g_SocketTable[slot].socket = connection;
  } else {
    connection->debuggerLink = true;
  }
  // Counted and watched before the greeting is sent, so that RemoveClient can take both back if
  // sending fails.
  ++clientCount;
  watchSet->Add(connection);
  connection->GetPeerAddress();
  g_RunnerLog->Output("Client(%d) Connected: %s\n", slot, connection->address);
  connection->port = listenSocket->port;
  if (slot >= 0) connection->id = slot;
  // With a handshake the connection waits in state 1, and its connect event is posted only when
  // HandlePacket accepts the hello. A raw connection goes straight to state 2 and is announced at
  // once.
  if (!raw) {
    connection->clientState = 1;
    if (connection->Send(kHandshakeGreeting, kGreetingSize) < kGreetingSize) {
      g_RunnerLog->Output("send error");
      // Nothing more can come of it: released whole.
      RemoveClient(connection);
      if (slot < 0 || Network_FindSocketSlot(connection) < 0) delete connection;
      return;
    }
  } else {
    connection->clientState = 2;
    Network_PostConnectEvent(id, connection->id, connection->port, connection->peerPort, connection->address, true);
  }
}

// Takes over the connection and deletes it, so the caller must not touch it afterwards. It must
// not yet be in the watch set or the socket table, since neither is updated here.
void vxServer::Refuse(vxSocket* connection) {
  connection->GetPeerAddress();
  g_RunnerLog->Output("Client Refused: %s\n", connection->address);
  if (connection->Send(kRefusal, sizeof kRefusal) < static_cast<int32_t>(sizeof kRefusal))
    g_RunnerLog->Output("send error");
  connection->Close();
  delete connection;
}

void vxServer::Disconnect(vxSocket* connection) {
  g_RunnerLog->Output("Client(%d) Disconnected: %s\n", connection->id, connection->address);
  // The event at the end is built from these copies alone, so it does not depend on the connection
  // still being there.
  const int32_t notedPort = connection->port;
  const int32_t notedPeerPort = connection->peerPort;
  char notedAddress[64];
  std::memcpy(notedAddress, connection->address, sizeof notedAddress);
  // Must be read before the state is set to 3, which would also pass the test for more than 1. A
  // client lost in state 1 was never announced, so no disconnect event is posted for it either.
  const int32_t notedState = connection->clientState;
  RemoveClient(connection);
  connection->Close();
  connection->clientState = 3;
  const int32_t released = Network_FindSocketSlot(connection);
  if (released < 0) {
    delete connection;
    return;
  }
  if (notedState > 1) Network_PostConnectEvent(id, released, notedPort, notedPeerPort, notedAddress, false);
}

void vxServer::PollDatagrams() {
  vxSocket* socket = listenSocket;
  ++socket->readers;
  // The limit of 4096 rounds lets the poll end even when datagrams arrive as fast as they are
  // read. Empty datagrams count towards it too.
  for (int32_t count = 0; count < 4096 && !destroyPending; ++count) {
    if (net::Socket_WaitReadable(socket->handle, 0) != 1) break;
    const int32_t waiting = socket->Available();
    // The buffer grows to the size waiting and does not shrink again: with a capacity of 1000 and
    // 1500 bytes waiting, it becomes 1500. Growing before the read keeps a large datagram from
    // being cut off.
    if (waiting > datagramCapacity) {
      datagramBuffer = static_cast<uint8_t*>(VD_REALLOC(datagramBuffer, static_cast<size_t>(waiting)));
      datagramCapacity = waiting;
    }
    net::SocketAddress from;
    const int32_t r = net::Socket_RecvFrom(socket->handle, datagramBuffer, datagramCapacity, &from);
    if (r < 0) break;
    if (r == 0) continue;
    // All senders share the listening socket, so its address and ports are overwritten for each
    // datagram. This has to happen before HandlePacket, so that the packet is handled with its own
    // sender's details.
    std::snprintf(socket->address, sizeof socket->address, "%s", net::Socket_AddressText(from.ip).c_str());
    socket->port = from.port;
    socket->peerPort = from.port;
    HandlePacket(socket, datagramBuffer, r);
  }
  --socket->readers;
}

void vxServer::HandlePacket(vxSocket* connection, const uint8_t* data, int32_t size) {
  const bool datagram = type == 1 || type == 4;
  if (!datagram && connection->clientState == 1) {
    // The size is tested first because the three words take up bytes 0 to 11; a packet of 11 bytes
    // fails without being read.
    if (size >= 12 && Net_ReadU32(data) == kHelloWord1 && Net_ReadU32(data + 4) == kHelloWord2 &&
        Net_ReadU32(data + 8) == static_cast<uint32_t>(kHelloSize)) {
      uint8_t answer[kAnswerSize];
      Net_WriteU32(answer, kAnswerWord1);
      Net_WriteU32(answer + 4, kAnswerWord2);
      Net_WriteU32(answer + 8, kAnswerSize);
      // The answer goes out and the state becomes 2 before the connect event is posted, so
      // whatever handles the event finds an accepted connection.
      connection->Send(answer, kAnswerSize);
      connection->clientState = 2;
      if (!connection->debuggerLink)
        Network_PostConnectEvent(id, connection->id, connection->port, connection->peerPort, connection->address, true);
    } else {
      g_RunnerLog->Output("ERROR: login failed\n");
      RemoveClient(connection);
      connection->Close();
      connection->clientState = 3;
      // The object is only noted here, because ServerPoll still uses it when ReceiveStream
      // returns, and releases it at the end of its pass.
      if (m_failedCount < SocketSet::kCapacity) m_failed[m_failedCount++] = connection;
    }
    // A packet that arrives in state 1 is used up by the handshake, whether it succeeds or fails,
    // and is not passed on as data.
    return;
  }
  // Datagrams have no handshake and are always passed on. A stream in state 3 is already closed,
  // so its data is dropped.
  if (datagram || connection->clientState == 2) connection->ReadPacketFramed(size, data);
}
