// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/Cp1251.h"
#include "platform/IdleHook.h"
#include "platform/TcpLineConnection.h"
#include "support/LoopbackSocket.h"
#include "support/ScriptedPop3Server.h"
#include "support/TestClock.h"
#include "support/WaitFor.h"

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <typeinfo>
#include <unistd.h>

using namespace varnok;

namespace {

using TEvents = std::vector<std::pair<TIdStatus, std::string>>;

// A client pointed at the scripted server; reads give up after a few seconds
// so a broken test fails instead of hanging.
struct TClientFixture : ::testing::Test {
    TScriptedPop3Server server;
    TIdTCPClient client;
    TEvents events;

    TClientFixture() {
        client.Host = "127.0.0.1";
        client.Port = server.Port();
        client.ReadTimeout = 5000;
        client.OnStatus = [this](TIdStatus s, const std::string& text) { events.emplace_back(s, text); };
    }

    void Connect() {
        server.Start();
        client.OpenTcp(-1);
        events.clear();
    }

    int CountEvents(TIdStatus status) const {
        return static_cast<int>(
            std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.first == status; }));
    }
};

// The client's socket: the one whose peer is the server's port.
int SocketConnectedTo(int port) {
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 && peer.sin_family == AF_INET &&
            ntohs(peer.sin_port) == port)
            return fd;
    }
    return -1;
}

// The peer's reset has reached the socket. poll reports it without taking
// the pending error, which the next send is to meet.
bool ResetArrived(int fd) {
    pollfd p{fd, 0, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
}

// A listener whose accept queue is full, so further connects hang unanswered
// until Drain() accepts the queued one.
class TFullListener {
  public:
    TFullListener() : fd_(ListenOnLoopback(0, port_)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port_));
        filler_ = socket(AF_INET, SOCK_STREAM, 0);
        connect(filler_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    ~TFullListener() {
        for (int fd : {fd_, filler_, accepted_})
            if (fd >= 0)
                close(fd);
    }
    int Port() const { return port_; }
    void Drain() {
        if (accepted_ < 0)
            accepted_ = accept(fd_, nullptr, nullptr);
    }

  private:
    int port_ = 0;
    int fd_ = -1, filler_ = -1, accepted_ = -1;
};

} // namespace

TEST_F(TClientFixture, ReadLineStripsOnlyTheLineEnd) {
    struct Row {
        std::string sent;
        std::string line;
    } rows[] = {
        {"plain\r\n", "plain"},
        {"bare lf\n", "bare lf"},
        {"two crs\r\r\n", "two crs\r"},
        {"\r\n", ""},
        {"inner\rcr\n", "inner\rcr"},
        {std::string("8-bit \xcf\xf0\xe8 and \0 zero\r\n", 22),
         std::string("8-bit \xcf\xf0\xe8 and \0 zero", 20)},
        {"  blanks kept  \r\n", "  blanks kept  "},
    };
    // Each line arrives in two pieces, so every line also crosses a receive.
    for (const Row& r : rows) {
        const size_t half = r.sent.size() / 2;
        server.Send(r.sent.substr(0, half)).Delay(5).Send(r.sent.substr(half));
    }
    Connect();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(client.ReadLine(), r.line);
    }
}

TEST_F(TClientFixture, LineLimitCountsTheCarriageReturn) {
    struct Row {
        size_t chars;
        const char* ending;
        bool accepted;
    } rows[] = {
        {16383, "\r\n", true}, {16384, "\r\n", false}, {16384, "\n", true},
        {16385, "\n", false},  {100, "\r\n", true},
    };
    for (const Row& r : rows)
        server.Send(std::string(r.chars, 'x') + r.ending + "after\r\n");
    Connect();
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.chars) + (r.ending[0] == '\r' ? " + CRLF" : " + LF"));
        if (r.accepted) {
            EXPECT_EQ(client.ReadLine(), std::string(r.chars, 'x'));
        } else {
            try {
                client.ReadLine();
                ADD_FAILURE() << "no exception";
            } catch (const EIdReadLnMaxLineLengthExceeded& e) {
                EXPECT_EQ(Cp1251ToUtf8(e.Message()), "Строка ответа сервера длиннее 16384 байт.");
            }
        }
        // The over-long line is dropped whole; reading goes on at the next line.
        EXPECT_EQ(client.ReadLine(), "after");
    }
}

TEST_F(TClientFixture, EndlessLineRaisesBeforeItsEndArrives) {
    // The LF comes only after the client has given up on the line.
    server.Send(std::string(200000, 'x')).Delay(300).Send("y\r\nnext\r\n");
    Connect();
    EXPECT_THROW(client.ReadLine(), EIdReadLnMaxLineLengthExceeded);
    EXPECT_EQ(client.ReadLine(), "next");
}

TEST_F(TClientFixture, ManyLinesAcrossReceiveBuffers) {
    // About 6 MB in lines of varying length, crossing many 64 KiB receives.
    std::string data;
    std::vector<std::string> lines;
    for (int i = 0; i < 60000; ++i) {
        lines.push_back(std::to_string(i) + std::string(static_cast<size_t>(i * 7919 % 200), 'a' + i % 26));
        data += lines.back() + "\r\n";
    }
    server.Send(data);
    Connect();
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string got = client.ReadLine();
        if (got != lines[i]) {
            FAIL() << "line " << i << ": got \"" << got << "\"";
        }
    }
}

// A status line: trimmed, and the blank lines before it skipped.
TEST_F(TClientFixture, NonBlankLinesAreTrimmedAndBlankOnesSkipped) {
    server.Send("\r\n\r\n   +OK 5 100   \r\n+OK\r\n \t \r\n\t-ERR no such message \t\r\nlast\r\n");
    Connect();
    for (const char* expected : {"+OK 5 100", "+OK", "-ERR no such message", "last"})
        EXPECT_EQ(client.ReadNonBlankLine(), expected);
}

TEST_F(TClientFixture, WriteLineSendsEveryByteAndCrLf) {
    const std::string big(300000, 'b');
    server.Expect("USER \xcf\xf0\xe8 x").Expect(big);
    Connect();
    client.WriteLine("USER \xcf\xf0\xe8 x");
    client.WriteLine(big);
    client.CloseTcp();
    ASSERT_TRUE(server.WaitDone());
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
}

TEST_F(TClientFixture, ServerCloseEndsReadsThenTheConnectionIsGone) {
    server.SendLine("last").Send("partial").Close();
    Connect();
    EXPECT_EQ(client.ReadLine(), "last");
    try {
        client.ReadLine();
        ADD_FAILURE() << "no exception";
    } catch (const EIdConnClosedGracefully& e) {
        EXPECT_EQ(e.Message(), "Connection Closed Gracefully.");
    }
    EXPECT_EQ(events, (TEvents{{TIdStatus::hsDisconnected, "Disconnected."}}));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(CountEvents(TIdStatus::hsDisconnected), 1);
    try {
        client.ReadLine();
        ADD_FAILURE() << "no exception";
    } catch (const EIdNotConnected& e) {
        EXPECT_EQ(e.Message(), "Not Connected");
    }
    EXPECT_THROW(client.WriteLine("QUIT"), EIdNotConnected);
    // A new connection is possible afterwards.
    EXPECT_NO_THROW(client.CloseTcp());
}

TEST_F(TClientFixture, StatusEventsOfConnectAndClose) {
    struct Row {
        std::string host;
        TEvents open;
    } rows[] = {
        {"127.0.0.1",
         {{TIdStatus::hsConnecting, "Connecting to 127.0.0.1."}, {TIdStatus::hsConnected, "Connected."}}},
        {"localhost",
         {{TIdStatus::hsResolving, "Resolving hostname localhost."},
          {TIdStatus::hsConnecting, "Connecting to 127.0.0.1."},
          {TIdStatus::hsConnected, "Connected."}}},
    };
    const TEvents close = {{TIdStatus::hsDisconnecting, "Disconnecting."},
                           {TIdStatus::hsDisconnected, "Disconnected."}};
    for (size_t i = 1; i < std::size(rows); ++i)
        server.Accept();
    server.Start();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.host);
        events.clear();
        client.Host = r.host;
        client.OpenTcp(-1);
        EXPECT_TRUE(client.IsConnected());
        EXPECT_EQ(events, r.open);
        events.clear();
        client.CloseTcp();
        EXPECT_EQ(events, close);
        EXPECT_FALSE(client.IsConnected());
    }
    // Closing what is not open still reports both events.
    events.clear();
    client.CloseTcp();
    EXPECT_EQ(events, close);
}

TEST_F(TClientFixture, SecondOpenIsRefusedAndNewConnectionStartsEmpty) {
    server.Send("first\r\nleftover\r\n").Accept().Send("fresh\r\n");
    Connect();
    EXPECT_THROW(client.OpenTcp(-1), EIdAlreadyConnected);
    EXPECT_EQ(client.ReadLine(), "first");
    client.CloseTcp();
    client.OpenTcp(-1);
    EXPECT_EQ(client.ReadLine(), "fresh");
}

TEST(TcpConnect, RefusedPortRaisesTheClassOfItsPath) {
    struct Row {
        const char* name;
        bool antiFreeze;
        int timeout;
        const std::type_info& type;
    } rows[] = {
        {"plain connect", false, -1, typeid(EIdSocketError)},
        {"plain connect, 0", false, 0, typeid(EIdSocketError)},
        {"serviced connect", true, -1, typeid(EIdConnectException)},
        {"explicit limit", false, 5000, typeid(EIdConnectException)},
        {"explicit no limit", false, -2, typeid(EIdConnectException)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<TIdAntiFreeze> af;
        if (r.antiFreeze)
            af = std::make_unique<TIdAntiFreeze>([] {});
        TIdTCPClient client;
        TEvents events;
        client.OnStatus = [&](TIdStatus s, const std::string& text) { events.emplace_back(s, text); };
        TRefusingPort refusing;
        client.Host = "127.0.0.1";
        client.Port = refusing.Port();
        try {
            client.OpenTcp(r.timeout);
            ADD_FAILURE() << "connected";
        } catch (const EIdException& e) {
            EXPECT_EQ(typeid(e), r.type);
            EXPECT_EQ(e.Message(), "Socket Error # 111\r\nConnection refused");
        }
        EXPECT_FALSE(client.IsConnected());
        EXPECT_EQ(events, (TEvents{{TIdStatus::hsConnecting, "Connecting to 127.0.0.1."}}));
        EXPECT_THROW(client.WriteLine("x"), EIdNotConnected);
    }
}

TEST(TcpConnect, UnknownHostIsASocketError) {
    TIdTCPClient client;
    client.Host = "no-such-host.invalid";
    client.Port = 110;
    EXPECT_THROW(client.OpenTcp(-1), EIdSocketError);
    EXPECT_FALSE(client.IsConnected());
}

TEST(TcpConnect, LimitPassesWhileTheServerDoesNotAnswer) {
    TFullListener listener;
    TIdTCPClient client;
    TTestClock clock;
    client.WaitClock = &clock;
    client.Host = "127.0.0.1";
    client.Port = listener.Port();
    try {
        client.OpenTcp(300);
        ADD_FAILURE() << "connected";
    } catch (const EIdConnectTimeout& e) {
        EXPECT_EQ(e.Message(), "Connect timed out.");
    }
    EXPECT_EQ(clock.ElapsedMs(), 300);
    EXPECT_FALSE(client.IsConnected());
}

TEST(TcpConnect, ServicedConnectRunsTheIdleHookWhileItWaits) {
    TFullListener listener;
    int calls = 0;
    // The user interface gets its turns; on the third the server makes room.
    TIdAntiFreeze af([&] {
        if (++calls == 3)
            listener.Drain();
    });
    TIdTCPClient client;
    client.Host = "127.0.0.1";
    client.Port = listener.Port();
    client.OpenTcp(-1);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_GE(calls, 3);
}

TEST(TcpConnect, ClosingTheConnectionFromTheUserInterfaceEndsAConnect) {
    TFullListener listener;
    TIdTCPClient client;
    int calls = 0;
    TIdAntiFreeze af([&] {
        if (++calls == 2)
            client.CloseTcp();
    });
    client.Host = "127.0.0.1";
    client.Port = listener.Port();
    EXPECT_THROW(client.OpenTcp(-1), EIdNotConnected);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(client.IsConnected());
}

// A client connected to a peer the test drives on its own clock: the time
// limits and the idle hook's slices pass in no real time, at the exact
// millisecond they are due.
struct TClockedClient : ::testing::Test {
    TLoopbackPeer peer;
    TIdTCPClient client;
    TTestClock clock;
    TEvents events;

    TClockedClient() {
        client.Host = "127.0.0.1";
        client.Port = peer.Port();
        client.ReadTimeout = 5000;
        client.OpenTcp(-1);
        peer.Accept();
        client.WaitClock = &clock;
        client.OnStatus = [this](TIdStatus s, const std::string& text) { events.emplace_back(s, text); };
    }
};

TEST_F(TClockedClient, ReadWaitServicesTheUserInterfaceOnlyOnTheMainThread) {
    struct Row {
        const char* name;
        bool active;
        bool mainThread;
        // One each 50 ms before the line comes at 500 ms.
        int expectCalls;
    } rows[] = {
        {"active, main thread", true, true, 9},
        {"inactive", false, true, 0},
        {"other thread", true, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int calls = 0;
        TIdAntiFreeze af([&] { ++calls; });
        af.Active = r.active;
        af.IdleTimeOut = 50;
        const int64_t start = clock.ElapsedMs();
        clock.At(start + 500, [this] { peer.Send("late\r\n"); });
        std::string line;
        if (r.mainThread) {
            line = client.ReadLine();
        } else {
            std::thread reader([&] { line = client.ReadLine(); });
            reader.join();
        }
        EXPECT_EQ(line, "late");
        EXPECT_EQ(clock.ElapsedMs() - start, 500);
        EXPECT_EQ(calls, r.expectCalls);
    }
}

TEST_F(TClockedClient, ConnectionClosedByTheUserInterfaceDuringAWait) {
    clock.At(2000, [this] { peer.Send("too late\r\n"); });
    TIdAntiFreeze af([&] { client.CloseTcp(); });
    af.IdleTimeOut = 20;
    EXPECT_THROW(client.ReadLine(), EIdNotConnected);
    EXPECT_EQ(clock.ElapsedMs(), 20);
    EXPECT_FALSE(client.IsConnected());
}

// The reply the read waited for is cut off: the connection is closed, so no
// later exchange can take the rest of it for its own reply.
TEST_F(TClockedClient, ReadTimeoutEndsAWaitForASilentServer) {
    clock.At(3000, [this] { peer.Send("too late\r\n"); });
    client.ReadTimeout = 200;
    try {
        client.ReadLine();
        ADD_FAILURE() << "no exception";
    } catch (const EIdReadTimeout& e) {
        EXPECT_EQ(Cp1251ToUtf8(e.Message()), "Сервер не ответил за 200 мс.");
    }
    EXPECT_EQ(clock.ElapsedMs(), 200);
    EXPECT_EQ(events, (TEvents{{TIdStatus::hsDisconnected, "Disconnected."}}));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_THROW(client.WriteLine("NOOP"), EIdNotConnected);
}

// A status reply must come whole within one limit: blank lines count as
// nothing, and a line trickled in byte by byte does not start it afresh.
TEST(TcpTimeLimits, StatusReplyComesWithinOneReadTimeout) {
    const auto blankLines = [](TTestClock& clock, TLoopbackPeer& peer) {
        for (int i = 0; i < 40; ++i)
            clock.At(i * 50, [&peer] { peer.Send("\r\n"); });
        clock.At(40 * 50, [&peer] { peer.Send("+OK late\r\n"); });
    };
    const auto trickle = [](TTestClock& clock, TLoopbackPeer& peer) {
        const std::string line = "+OK greeting sent slowly\r\n";
        for (size_t i = 0; i < line.size(); ++i)
            clock.At(static_cast<int64_t>(i) * 50, [&peer, c = line[i]] { peer.Send(std::string(1, c)); });
    };
    for (const auto& slow : {std::function<void(TTestClock&, TLoopbackPeer&)>(blankLines),
                             std::function<void(TTestClock&, TLoopbackPeer&)>(trickle)}) {
        TLoopbackPeer peer;
        TIdTCPClient client;
        client.Host = "127.0.0.1";
        client.Port = peer.Port();
        client.ReadTimeout = 400;
        client.OpenTcp(-1);
        peer.Accept();
        TTestClock clock;
        client.WaitClock = &clock;
        slow(clock, peer);
        EXPECT_THROW(client.ReadNonBlankLine(), EIdReadTimeout);
        EXPECT_EQ(clock.ElapsedMs(), 400);
        EXPECT_FALSE(client.IsConnected());
    }
}

// A server that stops reading: the write once waited for ever. The peer
// never reads, so the socket's buffers fill and the write waits.
TEST_F(TClockedClient, WriteTimeoutEndsASendTheServerDoesNotTake) {
    client.WriteTimeout = 300;
    const std::string flood(32 * 1024 * 1024, 'x');
    try {
        client.WriteLine(flood);
        ADD_FAILURE() << "the socket took all of it";
    } catch (const EIdWriteTimeout& e) {
        EXPECT_EQ(Cp1251ToUtf8(e.Message()), "Сервер не принял данные за 300 мс.");
    }
    EXPECT_EQ(clock.ElapsedMs(), 300);
    EXPECT_EQ(events, (TEvents{{TIdStatus::hsDisconnected, "Disconnected."}}));
    EXPECT_FALSE(client.IsConnected());
}

// While a write waits the user interface runs, and closing the connection
// there ends the write.
TEST_F(TClockedClient, WriteWaitServicesTheUserInterfaceWhichMayCloseTheConnection) {
    int calls = 0;
    TIdAntiFreeze af([&] {
        if (++calls == 3)
            client.CloseTcp();
    });
    af.IdleTimeOut = 20;
    EXPECT_THROW(client.WriteLine(std::string(32 * 1024 * 1024, 'x')), EIdNotConnected);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(clock.ElapsedMs(), 60);
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(TClientFixture, WriteToAResetConnectionRaisesInsteadOfKillingTheProcess) {
    server.Close();
    Connect();
    ASSERT_TRUE(server.WaitDone());
    const int socket = SocketConnectedTo(server.Port());
    ASSERT_GE(socket, 0);
    // The first write is answered with a reset; the next one fails (and would
    // raise SIGPIPE if the send allowed it).
    client.WriteLine("first");
    ASSERT_TRUE(WaitUntil([&] { return ResetArrived(socket); }));
    EXPECT_THROW(client.WriteLine("second"), EIdSocketError);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_THROW(client.WriteLine("third"), EIdNotConnected);
}

// Lines up to a read bound come; the read that goes past it closes the
// connection and raises, whatever line ends it counts, an over-long line's
// dropped bytes included. A looser bound inside a tighter one changes
// nothing, and a bound ends with its scope.
TEST(BoundedReads, ReadsPastTheByteBoundCloseTheConnection) {
    struct TCase {
        const char* what;
        std::string sent;
        uint64_t bound;
        uint64_t inner; // 0: none
        std::vector<std::string> lines;
        bool overLongFirst;
    };
    const TCase cases[] = {
        {"CR LF lines at the bound", "ab\r\ncd\r\nef\r\n", 8, 0, {"ab", "cd"}, false},
        {"a byte below", "ab\r\ncd\r\nef\r\n", 7, 0, {"ab"}, false},
        {"LF lines", "ab\ncd\nef\n", 6, 0, {"ab", "cd"}, false},
        {"a looser bound inside", "ab\r\ncd\r\nef\r\n", 8, 100, {"ab", "cd"}, false},
        {"an over-long line without end", std::string(100000, 'x'), 30000, 0, {}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedPop3Server server;
        server.Send(c.sent).Delay(5000);
        server.Start();
        TIdTCPClient client;
        client.Host = "127.0.0.1";
        client.Port = server.Port();
        client.ReadTimeout = 5000;
        client.OpenTcp(-1);
        TIdBoundedReads bounded(client, c.bound);
        std::optional<TIdBoundedReads> inner;
        if (c.inner != 0)
            inner.emplace(client, c.inner);
        if (c.overLongFirst) {
            EXPECT_THROW(client.ReadLine(), EIdReadLnMaxLineLengthExceeded);
        }
        for (const std::string& line : c.lines)
            EXPECT_EQ(client.ReadLine(), line);

        EXPECT_THROW(client.ReadLine(), EIdReadLimitExceeded);

        EXPECT_FALSE(client.IsConnected());
    }
    // Past its scope the bound is gone.
    TScriptedPop3Server server;
    server.Send("ab\r\ncd\r\n");
    server.Start();
    TIdTCPClient client;
    client.Host = "127.0.0.1";
    client.Port = server.Port();
    client.ReadTimeout = 5000;
    client.OpenTcp(-1);
    {
        TIdBoundedReads bounded(client, 4);
        EXPECT_EQ(client.ReadLine(), "ab");
    }
    EXPECT_EQ(client.ReadLine(), "cd");
    EXPECT_EQ(client.LineBytesRead(), 8u);
}

// A bound's time runs on whatever comes meanwhile: lines that trickle in,
// each well within ReadTimeout, are given up when it is over.
TEST_F(TClockedClient, TheTimeBoundDoesNotStartAfreshWithEachLine) {
    // Six seconds of lines, one each 20 ms.
    for (int i = 0; i < 300; ++i)
        clock.At(i * 20, [this] { peer.Send("x\r\n"); });
    TIdBoundedReads bounded(client, UINT64_MAX, 200);
    size_t lines = 0;
    try {
        for (;;) {
            client.ReadLine();
            ++lines;
        }
    } catch (const EIdReadTimeout&) {
    }
    // Those of 0 to 180 ms; the one due at 200 ms comes too late.
    EXPECT_EQ(lines, 10u);
    EXPECT_EQ(clock.ElapsedMs(), 200);
    EXPECT_FALSE(client.IsConnected());
}

TEST(IdleHook, OneLiveInstanceAtATime) {
    EXPECT_EQ(TIdAntiFreeze::Instance(), nullptr);
    {
        int calls = 0;
        TIdAntiFreeze af([&] { ++calls; });
        EXPECT_EQ(TIdAntiFreeze::Instance(), &af);
        EXPECT_THROW(TIdAntiFreeze second([] {}), std::logic_error);
        EXPECT_EQ(TIdAntiFreeze::Instance(), &af);
        EXPECT_EQ(TIdAntiFreeze::ForThisThread(), &af);
        af.DoProcess();
        af.Active = false;
        EXPECT_EQ(TIdAntiFreeze::ForThisThread(), nullptr);
        af.DoProcess();
        EXPECT_EQ(calls, 1);
        TIdAntiFreeze* seen = &af;
        af.Active = true;
        std::thread([&] { seen = TIdAntiFreeze::ForThisThread(); }).join();
        EXPECT_EQ(seen, nullptr);
    }
    EXPECT_EQ(TIdAntiFreeze::Instance(), nullptr);
}
