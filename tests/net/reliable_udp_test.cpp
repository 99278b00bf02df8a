// Reliable UDP on a clock of the test's own: what is delivered, dropped,
// acknowledged and sent again, between script sockets and peers of the
// test's own on the loopback.
#include <gtest/gtest.h>

#include <string>

#include "core/digest.h"
#include "net/network.h"
#include "net/reliable_udp.h"
#include "net/socket_fixture.h"

namespace reliable_udp_test {

namespace {

// In microseconds. Tests move it by hand, so the layer's delays pass only when a test says so,
// however long a real socket takes.
int64_t s_now = 0;
int64_t FakeClock() { return s_now; }
constexpr int64_t kSecond = 1000000;


class Reliable : public SocketTest {
 protected:
  // The clock is shared by the whole process, so each test starts it at zero again; the base
  // destructor puts the real one back.
  Reliable() {
    s_now = 0;
    g_RelyClock = &FakeClock;
  }
  // The base destructor restores the other settings but not this one.
  ~Reliable() override { g_RelyMaxResends = 20; }
  // A bound script datagram socket with reliable UDP on.
  int32_t ReliableSocket() {
    const int32_t id = static_cast<int32_t>(Call("network_create_socket_ext", {N(1), N(0)}));
    Call("network_set_config", {N(2), N(id)});
    return id;
  }
  // A packet of the kind with its CRC.
  static std::string Packet(uint32_t kind, uint32_t sequence, const std::string& body) {
    // CRC at 0, kind at 4, sequence at 8, body from 12. The CRC covers everything after its own
    // four bytes, so zeros hold its place until the rest is built: "body" makes 16 bytes, 12 of
    // them summed.
    std::string p = U32(0) + U32(kind) + U32(sequence) + body;
    const std::string crc = U32(Crc32_Buffer(p.data() + 4, static_cast<int64_t>(p.size()) - 4));
    return p.replace(0, 4, crc);
  }
  static uint32_t Word(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return v;
  }
  // Hands the packet straight to the layer, with no socket between. The port is part of a peer's
  // identity.
  const uint8_t* Check(const std::string& packet, int32_t port = 4000) {
    return Rely_CheckIncoming(900, reinterpret_cast<const uint8_t*>(packet.data()),
                              static_cast<int32_t>(packet.size()), "127.0.0.1", port);
  }
  int32_t SendReliable(int32_t from, int32_t toPort, const std::string& bytes) {
    return static_cast<int32_t>(Call("network_send_udp", {N(from), S("localhost"), N(toPort), N(BufferOf(bytes)),
                                                          N(static_cast<double>(bytes.size()))}));
  }
};

TEST_F(Reliable, IncomingPacketsAreCheckedDeliveredOnceAndRecorded) {
  const std::string data = Packet(1, 7, "body");
  const uint8_t* payload = Check(data);
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload), 4), "body");
  EXPECT_EQ(Check(data), nullptr);
  EXPECT_TRUE(LogHas("Already received packet 7 from 127.0.0.1:4000\n")) << log.text;
  // Damaged, short and unknown packets.
  std::string damaged = Packet(1, 8, "body");
  // Turns the body's "o" into "n" after the CRC was taken. Sequence 8 is new, so a repeat cannot
  // explain the null.
  damaged[13] ^= 1;
  EXPECT_EQ(Check(damaged), nullptr);
  EXPECT_TRUE(LogHas("RELY: crc on incoming packet from 127.0.0.1:4000 does not match, discarding!\n"));
  EXPECT_EQ(Check(Packet(1, 9, "").substr(0, 11)), nullptr);
  EXPECT_EQ(Check("1234567"), nullptr);
  EXPECT_EQ(Check(Packet(5, 10, "")), nullptr);
  EXPECT_TRUE(LogHas("RELY: malformed packet from 127.0.0.1:4000 (unknown type).  discarding!\n"));
  // Kind 0: the data after 8 bytes; only the low byte of the kind counts.
  const std::string plain = Packet(0x100, 0, "").substr(0, 8) + "xy";
  // Packet's CRC also covered the sequence word cut off above, so it is taken again over the six
  // bytes left: four of kind, two of data.
  const std::string plainPacket = U32(Crc32_Buffer(plain.data() + 4, 6)) + plain.substr(4);
  const uint8_t* at = Check(plainPacket);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(at), 2), "xy");
  // A list with no body acknowledges nothing but is recorded: another peer.
  EXPECT_EQ(Check(Packet(2, 11, ""), 4001), nullptr);
  EXPECT_EQ(Rely_PeerCount(), 2);
}

TEST_F(Reliable, AResendAfterManyNewerPacketsIsStillARepeat) {
  ASSERT_NE(Check(Packet(1, 1, "a")), nullptr);
  for (uint32_t s = 2; s <= 301; ++s) ASSERT_NE(Check(Packet(1, s, "a")), nullptr) << s;
  // With 301 the newest, 1 lies 300 back and 150 lies 151 back; a shorter memory of arrivals would
  // deliver them twice.
  EXPECT_EQ(Check(Packet(1, 1, "a")), nullptr);
  EXPECT_EQ(Check(Packet(1, 150, "a")), nullptr);
  // Out of order but new: delivered.
  EXPECT_NE(Check(Packet(1, 305, "a")), nullptr);
  EXPECT_NE(Check(Packet(1, 303, "a")), nullptr);
}

TEST_F(Reliable, ScriptSocketsDeliverAndAcknowledgeEachOther) {
  const int32_t a = ReliableSocket();
  const int32_t b = ReliableSocket();
  EXPECT_EQ(SendReliable(a, PortOf(b), "hello"), 5);
  EXPECT_EQ(Rely_PendingCount(), 1);
  ASSERT_TRUE(UpdateUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events[0].Number("id"), b);
  EXPECT_EQ(events[0].bytes, "hello");
  // After a second, b's list goes out and cancels a's packet; the list
  // itself waits for a's acknowledgement.
  s_now = kSecond + kSecond / 10;
  Update();
  ASSERT_TRUE(UpdateUntil([&] { return WaitingOn(a) == 0 && Rely_PendingCount() == 1; }));
  // network_send_udp_raw does not go through the reliable layer.
  EXPECT_EQ(Call("network_send_udp_raw", {N(a), S("127.0.0.1"), N(PortOf(b)), N(BufferOf("raw")), N(3)}), 3);
  EXPECT_EQ(Rely_PendingCount(), 1);
}

TEST_F(Reliable, TwoHundredFiftyFourArrivalsAreAcknowledgedAtOnce) {
  const int32_t b = ReliableSocket();
  int32_t port = 0;
  const net::SocketHandle peer = Datagram(&port);
  for (uint32_t s = 1; s <= 254; ++s) SendDatagram(peer, PortOf(b), Packet(1, s, "p"));
  // The clock still stands at zero, so the list read next is owed to the number of arrivals and
  // not to time.
  ASSERT_TRUE(UpdateUntil([&] { return events.size() == 254; }));
  const std::string list = ReadDatagram(peer);
  // A 12-byte header and four bytes per sequence make 1028; the first sequence sits at 12, the
  // last at 1024.
  ASSERT_EQ(list.size(), 12u + 254 * 4);
  EXPECT_EQ(Word(list, 4), 2u);
  EXPECT_EQ(Word(list, 12), 1u);
  EXPECT_EQ(Word(list, list.size() - 4), 254u);
  EXPECT_EQ(Word(list, 0), Crc32_Buffer(list.data() + 4, static_cast<int64_t>(list.size()) - 4));
}

TEST_F(Reliable, UnacknowledgedPacketsAreSentAgainOnePerStep) {
  const int32_t a = ReliableSocket();
  int32_t port = 0;
  const net::SocketHandle peer = Datagram(&port);
  SendReliable(a, port, "one");
  SendReliable(a, port, "two");
  const std::string first = ReadDatagram(peer);
  const std::string second = ReadDatagram(peer);
  ASSERT_EQ(first.substr(12), "one");
  ASSERT_EQ(second.substr(12), "two");
  // Each check sends a marker behind whatever the step sent: what comes
  // before it is what the step sent.
  auto sentByStep = [&](int64_t at) {
    s_now = at;
    Update();
    Call("network_send_udp_raw", {N(a), S("127.0.0.1"), N(port), N(BufferOf("marker")), N(6)});
    std::vector<std::string> sent;
    for (std::string d = ReadDatagram(peer); d != "marker" && !d.empty(); d = ReadDatagram(peer)) sent.push_back(d);
    return sent;
  };
  EXPECT_TRUE(sentByStep(kSecond * 29 / 10).empty());
  // Both packets were sent at 0 and are overdue at 3.1 seconds, yet each step sends only one. A
  // resend restarts its packet's wait: nothing goes out at 3.2, and the first goes again at 6.2,
  // 3.1 seconds after its last.
  EXPECT_EQ(sentByStep(kSecond * 31 / 10), std::vector<std::string>{first});
  EXPECT_EQ(sentByStep(kSecond * 31 / 10), std::vector<std::string>{second});
  EXPECT_TRUE(sentByStep(kSecond * 32 / 10).empty());
  EXPECT_EQ(sentByStep(kSecond * 62 / 10), std::vector<std::string>{first});
}

TEST_F(Reliable, OnlyThePeerAPacketWentToCanAcknowledgeIt) {
  const int32_t a = ReliableSocket();
  int32_t port = 0, otherPort = 0;
  const net::SocketHandle peer = Datagram(&port);
  const net::SocketHandle other = Datagram(&otherPort);
  SendReliable(a, port, "for peer");
  const uint32_t sequence = Word(ReadDatagram(peer), 8);
  ASSERT_EQ(Rely_PendingCount(), 1);
  SendDatagram(other, PortOf(a), Packet(2, 500, U32(sequence)));
  // Once a has read the wrong peer's list, a count still at 1 shows that the list was ignored and
  // is not merely late.
  ASSERT_TRUE(UpdateUntil([&] { return WaitingOn(a) == 0; }));
  EXPECT_EQ(Rely_PendingCount(), 1);
  SendDatagram(peer, PortOf(a), Packet(2, 501, U32(sequence)));
  ASSERT_TRUE(UpdateUntil([&] { return Rely_PendingCount() == 0; }));
}

TEST_F(Reliable, SpoofedPeersLeaveNothingPendingOnceTheyExpire) {
  const int32_t a = ReliableSocket();
  for (int i = 0; i < 20; ++i) {
    int32_t port = 0;
    // Each handle stays open until the fixture ends, so the 20 ports differ and the same sequence
    // 1 comes from 20 peers.
    SendDatagram(Datagram(&port), PortOf(a), Packet(1, 1, "x"));
  }
  ASSERT_TRUE(UpdateUntil([&] { return Rely_PeerCount() == 20; }));
  s_now = 2 * kSecond;
  Update();  // an acknowledgement list to each, never answered
  EXPECT_EQ(Rely_PendingCount(), 20);
  s_now = 70 * kSecond;
  // One step clears both counts: the lists go with their peers, long before 20 resends could use
  // them up.
  Update();
  EXPECT_EQ(Rely_PeerCount(), 0);
  EXPECT_EQ(Rely_PendingCount(), 0);
}

TEST_F(Reliable, APacketIsGivenUpAfterItsResends) {
  g_RelyMaxResends = 3;
  const int32_t a = ReliableSocket();
  int32_t port = 0;
  const net::SocketHandle peer = Datagram(&port);
  SendReliable(a, port, "lost");
  const std::string sent = ReadDatagram(peer);
  for (int step = 1; step <= 3; ++step) {
    // Steps at 4, 8 and 12 seconds, each past the wait of about three, use up the three resends;
    // the step at 16 gives up instead of sending.
    s_now = step * 4 * kSecond;
    Update();
    EXPECT_EQ(ReadDatagram(peer), sent) << step;
  }
  EXPECT_EQ(Rely_PendingCount(), 1);
  s_now = 16 * kSecond;
  Update();
  EXPECT_EQ(Rely_PendingCount(), 0);
  EXPECT_TRUE(LogHas("not acknowledged after 3 resends, given up")) << log.text;
}

TEST_F(Reliable, QuietPeersAreForgotten) {
  ASSERT_NE(Check(Packet(1, 1, "a")), nullptr);
  EXPECT_EQ(Rely_PeerCount(), 1);
  s_now = 2 * kSecond;
  // No script socket exists here, so the layer is driven directly. Two seconds are enough for the
  // list to go out but not for the peer to be forgotten.
  Rely_Update();  // its acknowledgement goes out
  EXPECT_EQ(Rely_PeerCount(), 1);
  s_now = 70 * kSecond;
  Rely_Update();
  EXPECT_EQ(Rely_PeerCount(), 0);
}

}  // namespace
}  // namespace reliable_udp_test
