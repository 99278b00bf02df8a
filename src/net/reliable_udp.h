// Reliable delivery over datagram sockets (network_set_config 2): every
// framed send carries a 12-byte header and is kept and sent again every 3
// seconds, one packet per step, until the peer acknowledges it; receivers
// drop damaged and repeated packets and send lists of what they received
// (after 1 second, or at once when 254 wait). Lists are reliable packets too.
//
// Header, little-endian: u32 crc of bytes 4 to the end (CRC-32 without the
// final inversion, Crc32_Buffer), u32 kind (0 plain, data at 8; 1 data; 2
// acknowledgement list of u32 sequence numbers; the low byte counts),
// u32 sequence. One sequence counter, from 1, for every socket and peer.
//
// A peer is (address text, port, socket id). An acknowledgement cancels
// only a packet sent to that peer. Repeats are told by the peer's highest
// sequence and a window of the 1024 below it; an older one counts as a
// repeat. A repeat is not delivered but is acknowledged again, so a lost
// list does not leave its packets resent for ever. A peer that sent nothing
// for g_RelyPeerExpiry seconds and has nothing waiting is forgotten, and
// with it every packet still waiting to reach it. A packet sent again
// g_RelyMaxResends times without an acknowledgement is given up.
//
// Main thread only.
#pragma once

#include <cstdint>

// The settings.
extern float g_RelyResendInterval;  // seconds, 3
extern float g_RelyAckInterval;     // seconds, 1
extern float g_RelyPeerExpiry;      // seconds, 60
extern int32_t g_RelyMaxResends;    // 20
// The clock (microseconds); Timing_GetMicroseconds unless a test puts its own.
extern int64_t (*g_RelyClock)();

int32_t Rely_SendReliable(int32_t socketId, const char* address, int32_t port, const uint8_t* data, int32_t size);
// The payload of a received datagram within data, or null.
const uint8_t* Rely_CheckIncoming(int32_t socketId, const uint8_t* data, int32_t size, const char* address,
                                  int32_t port);
void Rely_Update();
// Everything forgotten and the counter back at 1 (the end of a run, tests).
void Rely_Reset();
// For tests: packets awaiting acknowledgement, peers known.
int32_t Rely_PendingCount();
int32_t Rely_PeerCount();
