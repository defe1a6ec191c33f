// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The line connection over TLS: the same line rules, closes and waits as in
// the clear, and a failed handshake leaves nothing to send on.

#include "platform/IdleHook.h"
#include "platform/TcpLineConnection.h"
#include "platform/TlsSession.h"
#include "support/ScriptedPop3Server.h"
#include "support/TestCertificates.h"
#include "support/TlsLineServer.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

class TlsConnectionTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        pki_ = std::make_unique<TTestPki>();
        files_ = pki_->Server("localhost", {"localhost", "127.0.0.1"});
    }
    static void TearDownTestSuite() { pki_.reset(); }

    TlsConnectionTest() {
        client_.Host = "localhost";
        client_.TlsCaFile = pki_->CaFile();
        // A broken wait fails the test instead of hanging it.
        client_.ReadTimeout = 5000;
        client_.OnStatus = [this](TIdStatus status, const std::string&) { statuses_.push_back(status); };
    }

    // Connects to the server, TLS from the first byte.
    void Connect(TTlsLineServer& server) {
        server.Start();
        client_.Port = server.Port();
        client_.OpenTcp(-1);
        client_.StartTLS();
    }

    static inline std::unique_ptr<TTestPki> pki_;
    static inline TTestPki::TServerFiles files_;
    TIdTCPClient client_;
    std::vector<TIdStatus> statuses_;
};

TEST_F(TlsConnectionTest, LinesAcrossRecordsEndWithTheServersClose) {
    const std::string text = "+OK ready\r\nbare lf\n\r\ntwo crs\r\r\n" + std::string(5000, 'x') + "\r\nlast";
    const TLines lines = {"+OK ready", "bare lf", "", "two crs\r", std::string(5000, 'x')};
    struct {
        const char* what;
        size_t record;
        bool closeNotify;
    } cases[] = {
        {"one byte a record", 1, true},
        {"five bytes a record", 5, false},
        {"whole records", 16384, true},
        {"whole records, the socket just closes", 16384, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTlsLineServer server(files_.Cert, files_.Key);
        server.Send(text, c.record).CloseAfterSending(c.closeNotify);
        Connect(server);
        statuses_.clear();
        size_t received = 0;
        client_.OnReceived = [&](size_t bytes) { received += bytes; };
        TLines got;
        EXPECT_THROW(
            {
                for (;;)
                    got.push_back(client_.ReadLine());
            },
            EIdConnClosedGracefully);
        EXPECT_EQ(got, lines);
        // The progress counts the messages' bytes, not TLS's.
        EXPECT_EQ(received, text.size());
        EXPECT_EQ(statuses_, std::vector<TIdStatus>{TIdStatus::hsDisconnected});
        EXPECT_FALSE(client_.IsConnected());
        EXPECT_FALSE(client_.TlsActive());
        client_.OnReceived = nullptr;
    }
}

TEST_F(TlsConnectionTest, LineLimitHoldsOverTls) {
    TTlsLineServer server(files_.Cert, files_.Key);
    server.Send(std::string(16384, 'x') + "\r\n" + std::string(16383, 'y') + "\r\nafter\r\n");
    Connect(server);
    EXPECT_THROW(client_.ReadLine(), EIdReadLnMaxLineLengthExceeded);
    EXPECT_EQ(client_.ReadLine(), std::string(16383, 'y'));
    EXPECT_EQ(client_.ReadLine(), "after");
    client_.CloseTcp();
    EXPECT_TRUE(server.WaitDone());
}

TEST_F(TlsConnectionTest, ManyLinesThenAnAnswerOnTheSameConnection) {
    // More than TLS buffers at once, with the server waiting afterwards: a
    // read that waited on the socket while TLS held the rest would time out.
    std::string text;
    int count = 0;
    for (; text.size() < 3'000'000; ++count)
        text += "line " + std::to_string(count) + "\r\n";
    TTlsLineServer server(files_.Cert, files_.Key);
    server.Send(text);
    Connect(server);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(client_.ReadLine(), "line " + std::to_string(i));
    client_.WriteLine("QUIT");
    client_.WriteLine(std::string(100000, 'z'));
    client_.CloseTcp();
    ASSERT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Received(), (TLines{"QUIT", std::string(100000, 'z')}));
}

TEST_F(TlsConnectionTest, BytesHeldInsideTlsAreReadWithoutWaitingForTheSocket) {
    // A line that fills the connection's receive chunk exactly, and a short
    // one in the same TLS record, which TLS holds decrypted when the chunk is
    // full. The server then waits for the client.
    TTlsLineServer server(files_.Cert, files_.Key);
    const std::string first(64 * 1024 - 2, 'a');
    server.Send(first + "\r\ntail\r\n", 100);
    client_.MaxLineLength = 100000;
    client_.ReadTimeout = 2000;
    Connect(server);
    // Everything has arrived before the first read.
    ASSERT_TRUE(WaitUntil([&] { return server.Delivered(); }));
    EXPECT_EQ(client_.ReadLine(), first);
    EXPECT_EQ(client_.ReadLine(), "tail");
}

TEST_F(TlsConnectionTest, ReportsProtocolCipherAndFingerprint) {
    TTlsLineServer server(files_.Cert, files_.Key);
    Connect(server);
    EXPECT_TRUE(client_.TlsActive());
    EXPECT_EQ(client_.TlsProtocol(), "TLS 1.3");
    EXPECT_FALSE(client_.TlsCipher().empty());
    EXPECT_EQ(client_.TlsPeerFingerprint(), files_.Fingerprint);
    client_.CloseTcp();
    EXPECT_FALSE(client_.TlsActive());
    EXPECT_EQ(client_.TlsProtocol(), "");
}

TEST_F(TlsConnectionTest, HandshakeWaitServicesTheUserInterface) {
    TTlsLineServer server(files_.Cert, files_.Key);
    server.DelayHandshake(700).Send("+OK late\r\n");
    int idleCalls = 0;
    TIdAntiFreeze antiFreeze([&] { ++idleCalls; });
    Connect(server);
    EXPECT_GE(idleCalls, 1);
    EXPECT_EQ(client_.ReadLine(), "+OK late");
}

TEST_F(TlsConnectionTest, HandshakeWithinTheReadTimeLimit) {
    TTlsLineServer server(files_.Cert, files_.Key);
    server.DelayHandshake(3000);
    server.Start();
    client_.Port = server.Port();
    client_.ReadTimeout = 300;
    client_.OpenTcp(-1);
    EXPECT_THROW(client_.StartTLS(), EIdReadTimeout);
    EXPECT_FALSE(client_.IsConnected());
}

TEST_F(TlsConnectionTest, RefusedCertificateClosesTheConnection) {
    TTlsLineServer server(files_.Cert, files_.Key);
    server.Start();
    client_.Port = server.Port();
    client_.TlsCaFile.clear(); // the system's store does not know the test authority
    client_.OpenTcp(-1);
    EXPECT_THROW(client_.StartTLS(), ETlsCertificateError);
    EXPECT_FALSE(client_.IsConnected());
    EXPECT_THROW(client_.WriteLine("USER me"), EIdNotConnected);
    ASSERT_TRUE(server.WaitDone());
    EXPECT_FALSE(server.HandshakeCompleted());
}

TEST_F(TlsConnectionTest, BytesInTheClearBeforeTheHandshakeEndTheConnection) {
    // A reply and a second line behind it in one piece: the second would
    // otherwise pass for a line received under TLS.
    TScriptedPop3Server server;
    server.Send("+OK begin TLS\r\n+OK injected\r\n");
    server.Start();
    TIdTCPClient client;
    client.Host = "127.0.0.1";
    client.Port = server.Port();
    client.ReadTimeout = 5000;
    client.OpenTcp(-1);
    ASSERT_EQ(client.ReadLine(), "+OK begin TLS");
    EXPECT_THROW(client.StartTLS(), ETlsError);
    EXPECT_FALSE(client.IsConnected());
    ASSERT_TRUE(server.WaitDone());
    // Not even a TLS greeting went out.
    EXPECT_EQ(server.Received(), TLines{});
}

} // namespace
} // namespace varnok
