// Sockets for scripts: the socket table of 1024 slots (sockets and servers
// share the ids scripts hold), the "Networking.." built-ins, the networking
// event (other 68) with its one reused map, the per-step service and the
// shut-down's release of everything.
//
// Events run at once, inside the service or the built-in that causes them:
// the map is filled, async_load names it while every instance of every
// object with the networking event runs it, then async_load is -1 again.
// The map lives on and is cleared by the next event.
//
// Main thread only (the map is written under "DsMutex").
#pragma once

#include <cstdint>

class vxSocket;
class vxServer;

constexpr int32_t kSocketSlots = 1024;
constexpr int32_t kMaxServerClients = 1014;
// The "other" event number of the networking event.
constexpr int32_t EV_OTHER_NETWORKING = 68;

struct SSocketSlot {
  bool used = false;
  bool client = false;  // a connection a server of the table accepted (it reads it)
  vxSocket* socket = nullptr;
  vxServer* server = nullptr;
};
extern SSocketSlot g_SocketTable[kSocketSlots];
// The map reused for every networking event (-1 until the first).
extern int32_t g_NetworkEventMap;

// The family's registrar ("Networking.."): its 15 rows; the table cleared.
void Network_RegisterFunctions();
// Hands the registrar over (once per process; again changes nothing).
void Network_InitFunctions();
// The start-up of the sockets: the registrar handed over, the step's
// network service and the shut-down's release in their places.
void Network_Install();

int32_t Network_AllocSocketSlot();
int32_t Network_FindSocketSlot(vxSocket* socket);
void Network_Destroy(int32_t id);
void Network_DestroyAll();
void Network_PollServers();
void Network_Update();
// The socket of a slot, or its server's listening socket; null for an
// unused slot or one outside the table.
vxSocket* Network_SlotSocket(int32_t id);
// A bare datagram through the slot's socket (or its server's listening
// socket): the bytes sent, or a negative code; -1 for a bad slot.
int32_t Network_SendUdpBytes(int32_t id, const char* url, int32_t port, const void* data, int32_t size);

// A datagram socket in a new slot of the table, as scripts make them; its
// id, or -1 when the table is full or no socket opens.
int32_t Network_CreateDatagramSocket();
// A datagram behind the engine packet header through the slot's socket:
// the bytes sent, or a negative code; -1 for a bad slot.
int32_t Network_SendFramedUdp(int32_t id, const char* url, int32_t port, const void* data, int32_t size);

void Network_ResetEventMap();
void Network_PostConnectEvent(int32_t serverId, int32_t socketId, int32_t port, int32_t otherPort, const char* ip,
                              bool connected);
void Network_PostConnectResult(int32_t socketId, bool succeeded);
void Network_PostDataEvent(int32_t socketId, int32_t buffer, int32_t size);

// What runs the networking event once its map is filled: every instance
// of the objects with the event, unless a test puts its own.
extern void (*g_NetworkRunEvent)();
