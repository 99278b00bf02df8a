// The engine sockets through their built-ins: stream framing and datagrams
// against peers of the test's own, the handshake and servers, the socket
// table and the networking events.
#include <gtest/gtest.h>

#include <string>

#include "core/console.h"
#include "run/command_line.h"
#include "net/network.h"
#include "net/vx_socket.h"
#include "net/socket_fixture.h"
#include "storage/buffer.h"

namespace sockets_test {

namespace {

class Sockets : public SocketTest {
 protected:
  // A script stream socket connected raw to a listener of the test; the
  // test's end of the connection.
  int32_t ConnectedRaw(net::SocketHandle* peer) {
    int32_t port = 0;
    const net::SocketHandle listener = Listen(&port);
    const int32_t id = static_cast<int32_t>(Call("network_create_socket", {N(0)}));
    EXPECT_EQ(Call("network_connect_raw", {N(id), S("127.0.0.1"), N(port)}), 0);
    *peer = AcceptFrom(listener);
    return id;
  }
  // Services until the socket holds at least n bytes, then once more.
  void UpdateWhenWaiting(int32_t id, int32_t n) {
    ASSERT_TRUE(WaitUntil([&] { return WaitingOn(id) >= n; }));
    Update();
  }
};

TEST_F(Sockets, StreamFramingKeepsPacketsWholeAndInOrder) {
  net::SocketHandle peer;
  const int32_t id = ConnectedRaw(&peer);
  // 1000 bytes arriving over several frames make one event.
  std::string payload;
  for (int i = 0; i < 1000; ++i) payload += static_cast<char>('a' + i % 26);
  const std::string packet = Framed(payload);
  SendAll(peer, packet.substr(0, 300));
  UpdateWhenWaiting(id, 300);
  EXPECT_TRUE(events.empty());
  SendAll(peer, packet.substr(300));
  ASSERT_TRUE(UpdateUntil([&] { return !events.empty(); }));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Number("type"), 3);
  EXPECT_EQ(events[0].Number("id"), id);
  EXPECT_EQ(events[0].Number("size"), 1000);
  EXPECT_EQ(events[0].bytes, payload);
  EXPECT_EQ(events[0].Text("ip"), "127.0.0.1");
  // Two packets that arrive together: two events, in order.
  events.clear();
  SendAll(peer, Framed("first") + Framed("second!"));
  UpdateWhenWaiting(id, 36);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].bytes, "first");
  EXPECT_EQ(events[1].bytes, "second!");
  EXPECT_EQ(events[0].mapIndex, events[1].mapIndex);
  // A header split 5 + 7 keeps its framing.
  events.clear();
  const std::string split = Framed("xyz");
  SendAll(peer, split.substr(0, 5));
  UpdateWhenWaiting(id, 5);
  EXPECT_TRUE(events.empty());
  SendAll(peer, split.substr(5));
  ASSERT_TRUE(UpdateUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events[0].bytes, "xyz");
  // The buffer lives only while the handlers run.
  EXPECT_EQ(Buffer_Get(static_cast<int32_t>(events[0].Number("buffer"))), nullptr);
}

TEST_F(Sockets, UnframedBytesArriveAsOneEventPerFrame) {
  net::SocketHandle peer;
  const int32_t id = ConnectedRaw(&peer);
  SendAll(peer, "hello ");
  SendAll(peer, "world, more than twelve");
  UpdateWhenWaiting(id, 29);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].bytes, "hello world, more than twelve");
  // Fewer than 12 bytes that cannot begin a header come at once too.
  events.clear();
  SendAll(peer, "ping");
  UpdateWhenWaiting(id, 4);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].bytes, "ping");
  // A debugger header frames the packet by its whole length, which the
  // scripts get unchanged.
  events.clear();
  const std::string debug = U32(0xBE11C0DE) + U32(44) + U32(20) + "12345678";
  SendAll(peer, debug.substr(0, 14));
  UpdateWhenWaiting(id, 14);
  EXPECT_TRUE(events.empty());
  SendAll(peer, debug.substr(14) + Framed("next"));
  ASSERT_TRUE(UpdateUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events[0].bytes, debug);
  EXPECT_EQ(events[1].bytes, "next");
}

TEST_F(Sockets, NetworkDebugDumpsWhatIsSentAndReceived) {
  net::SocketHandle peer;
  const int32_t id = ConnectedRaw(&peer);
  g_RunnerOptions.networkDebug = true;
  const int32_t buffer = BufferOf("abc");
  EXPECT_EQ(Call("network_send_packet", {N(id), N(buffer), N(3)}), 15);
  EXPECT_EQ(ReadBytes(peer, 15), Framed("abc"));
  // An empty packet is an event of size 0.
  SendAll(peer, Framed(""));
  UpdateWhenWaiting(id, 12);
  g_RunnerOptions.networkDebug = false;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Number("size"), 0);
  EXPECT_TRUE(LogHas("WRI : 00000000 ::  61 62 63\t a b c\n")) << log.text;
  EXPECT_TRUE(LogHas("RCV : 00000000 ::  de c0 ad de 0c 00 00 00 00 00 00 00\t")) << log.text;
}

TEST_F(Sockets, AnOversizedHeaderClosesTheStream) {
  net::SocketHandle peer;
  const int32_t id = ConnectedRaw(&peer);
  SendAll(peer, U32(0xDEADC0DE) + U32(12) + U32(2 << 20) + "tail");
  UpdateWhenWaiting(id, 16);
  EXPECT_TRUE(LogHas("announces 2097152 bytes, more than the 1048576 allowed")) << log.text;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Number("type"), 2);
  EXPECT_TRUE(ReadsEnd(peer));
}

TEST_F(Sockets, AClientHearsWhenItsPeerCloses) {
  net::SocketHandle peer;
  const int32_t id = ConnectedRaw(&peer);
  net::Socket_Close(peer);
  ASSERT_TRUE(UpdateUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events[0].Number("type"), 2);
  EXPECT_EQ(events[0].Number("socket"), id);
  Update();
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(Sockets, AHandlerMayDestroyTheSocketItHears) {
  net::SocketHandle peer;
  const int32_t id = ConnectedRaw(&peer);
  onEvent = [&](const NetEvent&) { Call("network_destroy", {N(id)}); };
  SendAll(peer, Framed("one") + Framed("two"));
  UpdateWhenWaiting(id, 30);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].bytes, "one");
  EXPECT_EQ(Network_SlotSocket(id), nullptr);
}

TEST_F(Sockets, DatagramsFramedBareAndShort) {
  const int32_t id = static_cast<int32_t>(Call("network_create_socket_ext", {N(1), N(0)}));
  ASSERT_GE(id, 0);
  int32_t peerPort = 0;
  const net::SocketHandle peer = Datagram(&peerPort);
  const int32_t port = PortOf(id);
  SendDatagram(peer, port, Framed("four"));
  SendDatagram(peer, port, "bare datagram");
  // A header that announces more than the datagram holds: dropped.
  SendDatagram(peer, port, U32(0xDEADC0DE) + U32(12) + U32(100) + "abcd");
  ASSERT_TRUE(UpdateUntil([&] { return events.size() >= 2 && WaitingOn(id) == 0; }));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].Number("size"), 4);
  EXPECT_EQ(events[0].bytes, "four");
  EXPECT_EQ(events[1].Number("size"), 13);
  EXPECT_EQ(events[1].Number("port"), peerPort);
  EXPECT_TRUE(LogHas("announces 100 bytes but holds 4; dropped")) << log.text;
  // Sends: framed and raw, and a broadcast aimed at the loopback.
  const int32_t buffer = BufferOf("payload");
  EXPECT_EQ(Call("network_send_udp", {N(id), S("localhost"), N(peerPort), N(buffer), N(7)}), 19);
  EXPECT_EQ(ReadDatagram(peer), Framed("payload"));
  EXPECT_EQ(Call("network_send_udp_raw", {N(id), S("127.0.0.1"), N(peerPort), N(buffer), N(3)}), 3);
  EXPECT_EQ(ReadDatagram(peer), "pay");
  g_NetworkBroadcastAddress = 0x7F000001;
  EXPECT_EQ(Call("network_send_broadcast", {N(id), N(peerPort), N(buffer), N(7)}), 7);
  EXPECT_EQ(ReadDatagram(peer), "payload");
}

TEST_F(Sockets, NamesResolveAndUnresolvableHostsFail) {
  EXPECT_EQ(CallText("network_resolve", {S("localhost")}), "127.0.0.1");
  EXPECT_EQ(CallText("network_resolve", {S("10.1.2.3")}), "10.1.2.3");
  g_NetworkLookUpHost = [](const char*, uint32_t*) { return -2; };
  EXPECT_EQ(CallText("network_resolve", {S("nowhere.invalid")}), "");
  const int32_t id = static_cast<int32_t>(Call("network_create_socket", {N(1)}));
  const int32_t buffer = BufferOf("x");
  EXPECT_LT(Call("network_send_udp", {N(id), S("nowhere.invalid"), N(9), N(buffer), N(1)}), 0);
  const int32_t tcp = static_cast<int32_t>(Call("network_create_socket", {N(0)}));
  EXPECT_EQ(Call("network_connect_raw", {N(tcp), S("nowhere.invalid"), N(9)}), -1);
}

TEST_F(Sockets, HexDumpAndErrorTexts) {
  test_support::LineConsole lines;
  std::string bytes = "ABCDEFGHIJKLMNOP";
  bytes += std::string("\x01z9 ", 4);
  HexDump(&lines, reinterpret_cast<const uint8_t*>(bytes.data()), 20);
  ASSERT_EQ(lines.lines.size(), 2u);
  EXPECT_EQ(lines.lines[0].substr(0, 16), "00000000 ::  41 ");
  EXPECT_EQ(lines.lines[1], "00000010 ::  01 7a 39 20\t . z 9 .\n");
  // A recv on no handle: bad file number; on a file: not a socket.
  char byte;
  net::Socket_Recv(-1, &byte, 1, 0);
  WsaErrorText();
  EXPECT_TRUE(LogHas("Error (WSAEBADF): bad file number\n")) << log.text;
  FILE* file = std::tmpfile();
  net::Socket_Recv(fileno(file), &byte, 1, 0);
  std::fclose(file);
  WsaErrorText();
  EXPECT_TRUE(LogHas("Error (WSAENOTSOCK): socket operation on non-socket\n")) << log.text;
}

// ------------------------------------------------------------- handshake

class Servers : public Sockets {
 protected:
  int32_t Server(int32_t type, int32_t maxClients, bool raw = false) {
    const int32_t id = static_cast<int32_t>(
        Call(raw ? "network_create_server_raw" : "network_create_server", {N(type), N(0), N(maxClients)}));
    EXPECT_GE(id, 0);
    return id;
  }
  // A client's hello, as a peer of the test sends it.
  static std::string HelloBytes() { return U32(kHelloWord1) + U32(kHelloWord2) + U32(kHelloSize) + U32(0); }
};

TEST_F(Servers, AServerAndAClientOfOneGameHandshakeWithinTheConnect) {
  const int32_t server = Server(0, 4);
  const int32_t client = static_cast<int32_t>(Call("network_create_socket", {N(0)}));
  EXPECT_EQ(Call("network_connect", {N(client), S("localhost"), N(PortOf(server))}), 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Number("type"), 1);
  EXPECT_EQ(events[0].Number("id"), server);
  const int32_t connection = static_cast<int32_t>(events[0].Number("socket"));
  EXPECT_NE(connection, client);
  EXPECT_TRUE(g_SocketTable[connection].client);
  EXPECT_TRUE(LogHas("Socket Connected.\n"));
  // Packets both ways.
  const int32_t buffer = BufferOf("hi there");
  EXPECT_EQ(Call("network_send_packet", {N(client), N(buffer), N(8)}), 20);
  ASSERT_TRUE(UpdateUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events[1].Number("id"), connection);
  EXPECT_EQ(events[1].bytes, "hi there");
  EXPECT_EQ(Call("network_send_packet", {N(connection), N(buffer), N(2)}), 14);
  ASSERT_TRUE(UpdateUntil([&] { return events.size() == 3; }));
  EXPECT_EQ(events[2].Number("id"), client);
  EXPECT_EQ(events[2].bytes, "hi");
  // The client leaves: the server's disconnect event frees the connection.
  Call("network_destroy", {N(client)});
  ASSERT_TRUE(UpdateUntil([&] { return events.size() == 4; }));
  EXPECT_EQ(events[3].Number("type"), 2);
  EXPECT_EQ(events[3].Number("socket"), connection);
  EXPECT_FALSE(g_SocketTable[connection].used);
}

TEST_F(Servers, AFullServerRefusesWithTheSixBytes) {
  const int32_t server = Server(0, 1);
  const int32_t client = static_cast<int32_t>(Call("network_create_socket", {N(0)}));
  ASSERT_EQ(Call("network_connect", {N(client), S("127.0.0.1"), N(PortOf(server))}), 0);
  const net::SocketHandle second = ConnectTo(PortOf(server));
  ASSERT_TRUE(UpdateUntil([&] { return LogHas("Client Refused: 127.0.0.1"); }));
  EXPECT_EQ(ReadBytes(second, 6), "VD:BYE");
  EXPECT_TRUE(ReadsEnd(second));
  int32_t used = 0;
  for (const SSocketSlot& slot : g_SocketTable) used += slot.used ? 1 : 0;
  EXPECT_EQ(used, 3);  // server, client, one connection
}

TEST_F(Servers, AWrongHelloFreesTheConnectionWithoutEvents) {
  const int32_t server = Server(0, 4);
  const net::SocketHandle peer = ConnectTo(PortOf(server));
  ASSERT_TRUE(UpdateUntil([&] { return LogHas("Client(1) Connected"); }));
  EXPECT_EQ(ReadBytes(peer, 18), std::string(kHandshakeGreeting, 18));
  EXPECT_TRUE(g_SocketTable[1].used);
  SendAll(peer, U32(1) + U32(2) + U32(16) + U32(0));
  ASSERT_TRUE(UpdateUntil([&] { return LogHas("ERROR: login failed\n"); }));
  EXPECT_FALSE(g_SocketTable[1].used);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(ReadsEnd(peer));
  // A connection that leaves before its hello: no events either.
  const net::SocketHandle quitter = ConnectTo(PortOf(server));
  ASSERT_TRUE(UpdateUntil([&] { return g_SocketTable[1].used; }));
  net::Socket_Close(quitter);
  ASSERT_TRUE(UpdateUntil([&] { return !g_SocketTable[1].used; }));
  EXPECT_TRUE(events.empty());
}

TEST_F(Servers, AHelloSplitOverReadsIsGatheredAndThePacketBehindItKept) {
  const int32_t server = Server(0, 4);
  const net::SocketHandle peer = ConnectTo(PortOf(server));
  ASSERT_TRUE(UpdateUntil([&] { return LogHas("Client(1) Connected"); }));
  EXPECT_EQ(ReadBytes(peer, 18), std::string(kHandshakeGreeting, 18));
  const std::string hello = HelloBytes();
  SendAll(peer, hello.substr(0, 7));
  ASSERT_TRUE(WaitUntil([&] { return WaitingOn(1) == 7; }));
  Update();
  EXPECT_TRUE(events.empty());
  // The rest of the hello with a packet in the same write.
  SendAll(peer, hello.substr(7) + Framed("after"));
  ASSERT_TRUE(UpdateUntil([&] { return events.size() == 2; }));
  EXPECT_FALSE(LogHas("ERROR: login failed"));
  EXPECT_EQ(events[0].Number("type"), 1);
  EXPECT_EQ(events[1].bytes, "after");
  EXPECT_EQ(ReadBytes(peer, 12), U32(kAnswerWord1) + U32(kAnswerWord2) + U32(kAnswerSize));
}

TEST_F(Servers, SilentPeersAreDroppedAndFreeTheirPlaces) {
  g_NetworkHelloTimeout = 50;
  const int32_t server = Server(0, 4);
  for (int i = 0; i < 4; ++i) ConnectTo(PortOf(server));
  // The server takes one connection a poll, and a slow poll can drop the
  // first before the last is taken, which then reuses its slot: count the
  // lines, not the slots they name.
  ASSERT_TRUE(UpdateUntil([&] { return LogCount("Connected: ") == 4; })) << log.text;
  ASSERT_TRUE(UpdateUntil([&] { return LogCount("sent no hello within 50 ms, dropped") == 4; })) << log.text;
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(g_SocketTable[server].server->clientCount, 0);
  const int32_t client = static_cast<int32_t>(Call("network_create_socket", {N(0)}));
  EXPECT_EQ(Call("network_connect", {N(client), S("127.0.0.1"), N(PortOf(server))}), 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Number("type"), 1);
  EXPECT_FALSE(LogHas("Client Refused"));
}

TEST_F(Servers, PeersAnnouncingLargePacketsHoldOnlyWhatTheySent) {
  const int32_t server = Server(0, 200);
  const std::string announce = HelloBytes() + U32(0xDEADC0DE) + U32(12) + U32(1 << 20) + "x";
  std::vector<net::SocketHandle> peers;
  for (int i = 0; i < 100; ++i) {
    peers.push_back(ConnectTo(PortOf(server)));
    SendAll(peers.back(), announce);
    Update();
  }
  ASSERT_TRUE(UpdateUntil([&] { return events.size() == 100; }));
  for (int i = 0; i < 3; ++i) Update();
  const vxServer* held = g_SocketTable[server].server;
  EXPECT_EQ(held->clientCount, 100);
  EXPECT_LE(held->HeldBytes(), 100 * 4096);
  // The server's limit: a connection whose packet would take it past it is
  // closed; the others stay.
  g_NetworkServerReceiveLimit = held->HeldBytes() + 64 * 1024;
  SendAll(peers[0], std::string(200 * 1024, 'y'));
  ASSERT_TRUE(UpdateUntil([&] { return LogHas("bytes of packets in assembly; closing the connection from 127.0.0.1"); }))
      << log.text;
  ASSERT_TRUE(UpdateUntil([&] { return events.size() == 101; }));
  EXPECT_EQ(events[100].Number("type"), 2);
  EXPECT_EQ(held->clientCount, 99);
  EXPECT_LE(held->HeldBytes(), g_NetworkServerReceiveLimit);
}

TEST_F(Servers, ARawServerTellsOfTheConnectionInTheAcceptFrame) {
  const int32_t server = Server(0, 4, true);
  const net::SocketHandle peer = ConnectTo(PortOf(server));
  vxSocket* listening = Network_SlotSocket(server);
  ASSERT_TRUE(WaitUntil([&] { return net::Socket_WaitReadable(listening->handle, 0) == 1; }));
  Update();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Number("type"), 1);
  EXPECT_EQ(events[0].Number("port"), 0);  // the port the server was given
  const int32_t connection = static_cast<int32_t>(events[0].Number("socket"));
  SendAll(peer, "raw bytes");
  ASSERT_TRUE(UpdateUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events[1].Number("id"), connection);
  EXPECT_EQ(events[1].bytes, "raw bytes");
  // Destroying the server keeps the connection as an ordinary socket.
  Call("network_destroy", {N(server)});
  EXPECT_TRUE(g_SocketTable[connection].used);
  EXPECT_FALSE(g_SocketTable[connection].client);
  SendAll(peer, "still here");
  ASSERT_TRUE(UpdateUntil([&] { return events.size() == 3; }));
  EXPECT_EQ(events[2].Number("id"), connection);
  EXPECT_EQ(events[2].bytes, "still here");
}

TEST_F(Servers, HandlersMayDestroyTheServerOrConnectWhileItPolls) {
  // A connect from inside the server's own event: the nested service reads
  // the new hello, and the outer poll does not take the emptied connection
  // for a closed one.
  const int32_t server = Server(0, 4);
  int32_t inner = -1;
  onEvent = [&](const NetEvent& e) {
    if (e.Number("type") != 1 || inner >= 0) return;
    inner = static_cast<int32_t>(Call("network_create_socket", {N(0)}));
    EXPECT_EQ(Call("network_connect", {N(inner), S("127.0.0.1"), N(PortOf(server))}), 0);
  };
  const int32_t outer = static_cast<int32_t>(Call("network_create_socket", {N(0)}));
  EXPECT_EQ(Call("network_connect", {N(outer), S("127.0.0.1"), N(PortOf(server))}), 0);
  Update();
  int32_t connects = 0, disconnects = 0;
  for (const NetEvent& e : events) {
    connects += e.Number("type") == 1 ? 1 : 0;
    disconnects += e.Number("type") == 2 ? 1 : 0;
  }
  EXPECT_EQ(connects, 2);
  EXPECT_EQ(disconnects, 0);
  // A raw server destroyed by the handler of its own accept.
  events.clear();
  const int32_t raw = Server(0, 4, true);
  onEvent = [&](const NetEvent&) { Call("network_destroy", {N(raw)}); };
  ConnectTo(PortOf(raw));
  ASSERT_TRUE(UpdateUntil([&] { return !events.empty(); }));
  EXPECT_FALSE(g_SocketTable[raw].used);
  EXPECT_TRUE(g_SocketTable[static_cast<int32_t>(events[0].Number("socket"))].used);
  Update();
}

TEST_F(Servers, DatagramServersReportTheirOwnIdAndTheSender) {
  const int32_t server = Server(1, 4);
  int32_t peerPort = 0;
  const net::SocketHandle peer = Datagram(&peerPort);
  SendDatagram(peer, PortOf(server), Framed("dgram"));
  ASSERT_TRUE(UpdateUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events[0].Number("type"), 3);
  EXPECT_EQ(events[0].Number("id"), server);
  EXPECT_EQ(events[0].Number("port"), peerPort);
  EXPECT_EQ(events[0].Text("ip"), "127.0.0.1");
  EXPECT_EQ(events[0].bytes, "dgram");
  // Reliable UDP cannot be switched on for a server.
  Call("network_set_config", {N(2), N(server)});
  EXPECT_FALSE(Network_SlotSocket(server)->reliableUdp);
}

TEST_F(Servers, NonBlockingConnectsReportThroughTypeFour) {
  Call("network_set_config", {N(1), N(1)});
  Call("network_set_config", {N(0), N(200)});
  // Nothing listens: failure once the time-out has passed. The port is
  // held bound, so no connect takes it as its own and meets itself.
  const int32_t lost = static_cast<int32_t>(Call("network_create_socket", {N(0)}));
  EXPECT_EQ(Call("network_connect", {N(lost), S("127.0.0.1"), N(RefusingPort())}), 0);
  ASSERT_TRUE(UpdateUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events[0].Number("type"), 4);
  EXPECT_EQ(events[0].Number("socket"), lost);
  EXPECT_EQ(events[0].Number("succeeded"), 0);
  // The same without the handshake: the refused connect's error is read
  // once, and the frames after it do not take it for connected.
  events.clear();
  const int32_t raw = static_cast<int32_t>(Call("network_create_socket", {N(0)}));
  EXPECT_EQ(Call("network_connect_raw", {N(raw), S("127.0.0.1"), N(RefusingPort())}), 0);
  ASSERT_TRUE(UpdateUntil([&] { return !events.empty(); }));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Number("id"), raw);
  EXPECT_EQ(events[0].Number("succeeded"), 0);
  // A server of the same game: the handshake runs over the frames.
  events.clear();
  Call("network_set_config", {N(0), N(5000)});
  const int32_t server = Server(0, 4);
  const int32_t client = static_cast<int32_t>(Call("network_create_socket", {N(0)}));
  EXPECT_EQ(Call("network_connect", {N(client), S("127.0.0.1"), N(PortOf(server))}), 0);
  // The server greets its new client with a packet straight after the
  // answer: the client still completes and then reads it.
  const int32_t welcome = BufferOf("welcome");
  onEvent = [&](const NetEvent& e) {
    if (e.Number("type") == 1) Call("network_send_packet", {N(e.Number("socket")), N(welcome), N(7)});
  };
  ASSERT_TRUE(UpdateUntil([&] {
    for (const NetEvent& e : events)
      if (e.Number("type") == 4) return true;
    return false;
  }));
  bool connected = false, succeeded = false;
  for (const NetEvent& e : events) {
    connected = connected || (e.Number("type") == 1 && e.Number("id") == server);
    succeeded = succeeded || (e.Number("type") == 4 && e.Number("succeeded") == 1 && e.Number("id") == client);
  }
  EXPECT_TRUE(connected);
  EXPECT_TRUE(succeeded);
  ASSERT_TRUE(UpdateUntil([&] { return events.back().bytes == "welcome"; }));
  EXPECT_EQ(events.back().Number("id"), client);
  EXPECT_TRUE(LogHas("handshake start"));
}

TEST_F(Servers, ABlockingConnectToAClosedPortFails) {
  const int32_t id = static_cast<int32_t>(Call("network_create_socket", {N(0)}));
  const int32_t port = RefusingPort();
  EXPECT_LT(Call("network_connect_raw", {N(id), S("127.0.0.1"), N(port)}), 0);
  EXPECT_EQ(Network_SlotSocket(id)->handle, net::kNoSocket);
  EXPECT_LT(Call("network_connect", {N(id), S("127.0.0.1"), N(port)}), 0);
}

// ------------------------------------------------------------ the table

TEST_F(Sockets, TheTableHolds1024SocketsAndIdsAreReused) {
  for (int32_t i = 0; i < kSocketSlots; ++i) ASSERT_EQ(Call("network_create_socket", {N(0)}), i);
  EXPECT_EQ(Call("network_create_socket", {N(0)}), -1);
  EXPECT_TRUE(LogHas("Cannot allocate any more sockets")) << log.text;
  EXPECT_EQ(Call("network_create_server", {N(0), N(0), N(4)}), -1);
  EXPECT_TRUE(LogHas("Cannot allocate anymore sockets")) << log.text;
  Call("network_destroy", {N(500)});
  EXPECT_EQ(Call("network_create_socket", {N(0)}), 500);
}

TEST_F(Sockets, ArgumentsAreChecked) {
  struct Case {
    const char* name;
    std::vector<double> args;
    double result;
    const char* message;  // null: none
  } cases[] = {
      {"network_create_server", {0, 0, 1015}, -1,
       "Maximum number of clients for server must be less than 1014 on this platform"},
      {"network_create_server", {0, 0, 0}, -1, "Maximum number of clients for server cannot be less than 1"},
      {"network_set_config", {9, 0}, -1, "network_set_config : unknown parameter"},
      {"network_send_packet", {77, 0, 1}, -1, nullptr},
      {"network_send_raw", {5000, 0, 1}, -1, nullptr},
      {"network_send_broadcast", {0, 9, 55, 1}, -1, "Illegal Buffer ID"},
      {"network_set_timeout", {77, 10, 10}, 0, nullptr},
      {"network_connect", {77, 0, 1}, 0, "Illegal socket index"},
  };
  for (const Case& c : cases) {
    log.text.clear();
    std::vector<SValue> args;
    for (double a : c.args) args.push_back(N(a));
    EXPECT_EQ(Call(c.name, args), c.result) << c.name;
    if (c.message != nullptr) {
      EXPECT_TRUE(LogHas(c.message)) << c.name << ": " << log.text;
    }
  }
  log.text.clear();
  EXPECT_EQ(Call("network_connect", {N(0), S("x")}), 0);
  EXPECT_TRUE(LogHas("Illegal argument count"));
  // 1014 clients are allowed.
  EXPECT_GE(Call("network_create_server", {N(0), N(0), N(1014)}), 0);
  // A buffer that was destroyed.
  const int32_t id = static_cast<int32_t>(Call("network_create_socket", {N(1)}));
  const int32_t buffer = BufferOf("gone");
  Buffer_Free(buffer);
  EXPECT_EQ(Call("network_send_packet", {N(id), N(buffer), N(4)}), -1);
}

}  // namespace
}  // namespace sockets_test
