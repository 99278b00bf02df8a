// Reliable delivery over datagram sockets.
#include "net/reliable_udp.h"

#include <bitset>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/digest.h"
#include "core/timing.h"
#include "net/network.h"
#include "net/vx_socket.h"

float g_RelyResendInterval = 3.0f;
float g_RelyAckInterval = 1.0f;
float g_RelyPeerExpiry = 60.0f;
int32_t g_RelyMaxResends = 20;
int64_t (*g_RelyClock)() = &Timing_GetMicroseconds;

namespace {

constexpr int32_t kRingSize = 255;
constexpr int32_t kWindow = 1024;
constexpr uint32_t kKindPlain = 0;
constexpr uint32_t kKindData = 1;
constexpr uint32_t kKindAcks = 2;

struct SPending {
  uint32_t sequence;
  std::vector<uint8_t> packet;
  std::string address;
  int32_t port;
  int32_t socketId;
  int64_t sendTime;
  int32_t resends = 0;
};

struct SPeer {
  std::string address;
  int32_t port = 0;
  int32_t socketId = -1;
  uint32_t ring[kRingSize] = {};
  uint8_t start = 0;
  uint8_t end = 0;
  int64_t lastAckTime = 0;
  int64_t lastHeard = 0;
  // Repeats: the highest sequence seen and, bit d, whether highest - d was.
  uint32_t highest = 0;
  std::bitset<kWindow> seen;

  int32_t Waiting() const { return end >= start ? end - start : end - start + kRingSize; }
};

uint32_t s_sequence = 1;
std::list<SPending> s_pending;
std::list<SPeer> s_peers;

bool Older(int64_t now, int64_t then, float seconds) {
  return static_cast<double>(now - then) / 1000000.0 > static_cast<double>(seconds);
}

// The peer's address as the receiver will see it (dotted), so that its
// acknowledgements find the packet; the text itself when it has none.
std::string PeerText(const char* address) {
  char text[64];
  if (vxSocket::ResolveToText(address, text, sizeof text)) return text;
  return address != nullptr ? address : "";
}

SPeer* FindPeer(const char* address, int32_t port, int32_t socketId) {
  for (SPeer& peer : s_peers)
    if (peer.port == port && peer.socketId == socketId && peer.address == address) return &peer;
  return nullptr;
}

// Sends a packet of the kind with the body and keeps it for resending.
int32_t SendKind(uint32_t kind, int32_t socketId, const char* address, int32_t port, const uint8_t* body,
                 int32_t size) {
  const uint32_t sequence = s_sequence++;
  std::vector<uint8_t> packet(static_cast<size_t>(size) + 12);
  Net_WriteU32(packet.data() + 4, kind);
  Net_WriteU32(packet.data() + 8, sequence);
  if (size > 0) std::memcpy(packet.data() + 12, body, static_cast<size_t>(size));
  Net_WriteU32(packet.data(), Crc32_Buffer(packet.data() + 4, static_cast<int64_t>(packet.size()) - 4));
  const int32_t r =
      Network_SendUdpBytes(socketId, address, port, packet.data(), static_cast<int32_t>(packet.size()));
  s_pending.push_back(SPending{sequence, std::move(packet), PeerText(address), port, socketId, g_RelyClock()});
  return r;
}

void FlushAcks(SPeer& peer) {
  const int32_t waiting = peer.Waiting();
  if (waiting == 0) return;
  std::vector<uint8_t> list(static_cast<size_t>(waiting) * 4);
  int32_t at = 0;
  for (int32_t i = peer.start; i != peer.end; i = (i + 1) % kRingSize) Net_WriteU32(list.data() + 4 * at++, peer.ring[i]);
  SendKind(kKindAcks, peer.socketId, peer.address.c_str(), peer.port, list.data(), static_cast<int32_t>(list.size()));
  peer.start = peer.end;
  peer.lastAckTime = g_RelyClock();
}

// Records an arrival; false for a repeat (acknowledged again all the same).
bool RecordReceived(int32_t socketId, const char* address, int32_t port, uint32_t sequence) {
  SPeer* peer = FindPeer(address, port, socketId);
  if (peer == nullptr) {
    s_peers.emplace_back();
    peer = &s_peers.back();
    peer->address = address;
    peer->port = port;
    peer->socketId = socketId;
    peer->lastAckTime = g_RelyClock();
  }
  peer->lastHeard = g_RelyClock();
  bool repeat = false;
  if (sequence > peer->highest || peer->seen.none()) {
    const uint32_t shift = sequence - peer->highest;
    if (peer->seen.none() || shift >= static_cast<uint32_t>(kWindow)) {
      peer->seen.reset();
    } else {
      peer->seen <<= shift;
    }
    peer->highest = sequence;
    peer->seen.set(0);
  } else {
    const uint32_t back = peer->highest - sequence;
    repeat = back >= static_cast<uint32_t>(kWindow) || peer->seen.test(back);
    if (!repeat) peer->seen.set(back);
  }
  if (repeat) g_RunnerLog->Output("Already received packet %u from %s:%d\n", sequence, address, port);
  peer->ring[peer->end] = sequence;
  peer->end = static_cast<uint8_t>((peer->end + 1) % kRingSize);
  if (peer->Waiting() >= kRingSize - 1) FlushAcks(*peer);
  return !repeat;
}

void Acknowledge(uint32_t sequence, const char* address, int32_t port, int32_t socketId) {
  for (auto it = s_pending.begin(); it != s_pending.end(); ++it) {
    if (it->sequence == sequence && it->port == port && it->socketId == socketId && it->address == address) {
      s_pending.erase(it);
      return;
    }
  }
}

}  // namespace

int32_t Rely_SendReliable(int32_t socketId, const char* address, int32_t port, const uint8_t* data, int32_t size) {
  if (size < 0) size = 0;
  const int32_t r = SendKind(kKindData, socketId, address, port, data, size);
  if (r < 0) return r;
  return r > 12 ? r - 12 : -4;
}

const uint8_t* Rely_CheckIncoming(int32_t socketId, const uint8_t* data, int32_t size, const char* address,
                                  int32_t port) {
  if (data == nullptr || size < 8) return nullptr;
  const uint32_t kind = Net_ReadU32(data + 4) & 0xFF;
  if (size < 12 && (kind == kKindData || kind == kKindAcks)) return nullptr;
  if (Crc32_Buffer(data + 4, size - 4) != Net_ReadU32(data)) {
    g_RunnerLog->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address, port);
    return nullptr;
  }
  switch (kind) {
    case kKindPlain: return data + 8;
    case kKindData: return RecordReceived(socketId, address, port, Net_ReadU32(data + 8)) ? data + 12 : nullptr;
    case kKindAcks:
      if (RecordReceived(socketId, address, port, Net_ReadU32(data + 8))) {
        for (int32_t at = 12; at + 4 <= size; at += 4) Acknowledge(Net_ReadU32(data + at), address, port, socketId);
      }
      return nullptr;
    default:
      g_RunnerLog->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
      return nullptr;
  }
}

void Rely_Update() {
  int64_t now = g_RelyClock();
  for (auto it = s_peers.begin(); it != s_peers.end();) {
    if (Older(now, it->lastAckTime, g_RelyAckInterval)) FlushAcks(*it);
    // A peer gone quiet with nothing to acknowledge is forgotten.
    if (it->Waiting() == 0 && Older(now, it->lastHeard, g_RelyPeerExpiry)) {
      // What still waits to reach it (its acknowledgement lists above all)
      // goes with it.
      s_pending.remove_if([&](const SPending& packet) {
        return packet.port == it->port && packet.socketId == it->socketId && packet.address == it->address;
      });
      it = s_peers.erase(it);
    } else {
      ++it;
    }
  }
  now = g_RelyClock();
  while (!s_pending.empty() && Older(now, s_pending.front().sendTime, g_RelyResendInterval)) {
    SPending packet = std::move(s_pending.front());
    s_pending.pop_front();
    if (packet.resends >= g_RelyMaxResends) {
      g_RunnerLog->Output("RELY: packet %u to %s:%d not acknowledged after %d resends, given up\n", packet.sequence,
                          packet.address.c_str(), packet.port, packet.resends);
      continue;
    }
    const int32_t r = Network_SendUdpBytes(packet.socketId, packet.address.c_str(), packet.port, packet.packet.data(),
                                           static_cast<int32_t>(packet.packet.size()));
    if (r < 0) continue;  // its socket is gone or it cannot be sent: dropped
    packet.sendTime = now;
    ++packet.resends;
    s_pending.push_back(std::move(packet));
    break;
  }
}

void Rely_Reset() {
  s_sequence = 1;
  s_pending.clear();
  s_peers.clear();
}

int32_t Rely_PendingCount() { return static_cast<int32_t>(s_pending.size()); }
int32_t Rely_PeerCount() { return static_cast<int32_t>(s_peers.size()); }
