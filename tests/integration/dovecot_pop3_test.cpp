// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "pop3/Pop3Client.h"
#include "support/DovecotSuite.h"
#include "support/WaitFor.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>

using namespace varnok;

namespace {

// One Dovecot per test program; a missing Dovecot fails every test here.
class TDovecotPop3 : public TDovecotSuite {
  protected:
    // The session is only configured here. Each test opens it itself with OpenSession.
    void SetUp() override {
        TDovecotSuite::SetUp();
        pop_.Host = "127.0.0.1";
        pop_.Port = server_->Port();
        pop_.Username = server_->User();
        pop_.Password = server_->Password();
        pop_.ReadTimeout = 10000;
    }

    // Closes a session that a test left open, for example after a failed assertion.
    void TearDown() override {
        if (pop_.IsConnected())
            pop_.CloseSession();
    }

    // Dovecot removes the deleted files after answering QUIT; wait for it.
    static bool WaitForCount(int count) {
        // Polls up to five seconds.
        return WaitUntil([&] { return server_->Count() == count; }, std::chrono::seconds(5));
    }

    static std::string Message(int i, size_t bodyLines) {
        std::string m = "From: sender" + std::to_string(i) + "@example.org\r\nSubject: test " +
                        std::to_string(i) + "\r\n\r\n";
        for (size_t l = 0; l < bodyLines; ++l)
            m += "body line " + std::to_string(l) + "\r\n";
        return m;
    }

    TIdPOP3 pop_;
};

} // namespace

TEST_F(TDovecotPop3, CountsAndSizesTheMailbox) {
    const std::vector<std::string> messages = {Message(1, 1), Message(2, 10), Message(3, 100)};
    size_t total = 0;
    for (const auto& m : messages) {
        server_->AddMessage(m);
        total += m.size();
    }
    pop_.OpenSession();
    EXPECT_EQ(pop_.RetrieveMsgCount(), 3);
    // After STAT, the first reply text is the message count and the total size. Here it must equal
    // the byte sum of the three messages as added.
    EXPECT_EQ(pop_.LastReply().Text[0], "3 " + std::to_string(total));
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(pop_.RetrieveMsgSize(n), static_cast<int>(messages[static_cast<size_t>(n - 1)].size()));
    }
    // There is no fourth message, so the server's error reply surfaces as EIdProtocolReplyError.
    EXPECT_THROW(pop_.RetrieveMsgSize(4), EIdProtocolReplyError);
    pop_.CloseSession();
    EXPECT_FALSE(pop_.IsConnected());
}

TEST_F(TDovecotPop3, DeletionTakesEffectAtQuitOnly) {
    for (int i = 1; i <= 3; ++i)
        server_->AddMessage(Message(i, static_cast<size_t>(i)));
    // Messages 1, 2 and 3 have 1, 2 and 3 body lines and equal header lengths, so their sizes
    // differ by 13 bytes each. Neither remaining size can equal the deleted message's.
    const size_t second = Message(2, 2).size();

    pop_.OpenSession();
    EXPECT_TRUE(pop_.DeleteMsg(2));
    // Marked, not yet removed: the files stay until QUIT.
    EXPECT_EQ(server_->Count(), 3);
    // DELE of a message already marked gets an error reply. The test expects it thrown with
    // ReplyErr as its code.
    try {
        pop_.DeleteMsg(2);
        ADD_FAILURE() << "deleted twice";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyErrorCode, TIdPOP3::ReplyErr);
    }
    pop_.CloseSession();
    // Waited on rather than asserted at once, because the files are removed after the QUIT reply.
    ASSERT_TRUE(WaitForCount(2));

    pop_.OpenSession();
    EXPECT_EQ(pop_.RetrieveMsgCount(), 2);
    EXPECT_NE(pop_.RetrieveMsgSize(1), static_cast<int>(second));
    EXPECT_NE(pop_.RetrieveMsgSize(2), static_cast<int>(second));
    pop_.CloseSession();
}

TEST_F(TDovecotPop3, ConnectionEndedWithoutQuitKeepsTheMessages) {
    server_->AddMessage(Message(1, 1));
    pop_.OpenSession();
    EXPECT_TRUE(pop_.DeleteMsg(1));
    // Dropping the connection without QUIT must leave the marked message in place.
    pop_.CloseTcp();
    pop_.OpenSession();
    EXPECT_EQ(pop_.RetrieveMsgCount(), 1);
    pop_.CloseSession();
}

TEST_F(TDovecotPop3, WrongPasswordIsRefusedAndTheConnectionClosed) {
    pop_.Password = "wrong";
    try {
        pop_.OpenSession();
        ADD_FAILURE() << "logged in";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyErrorCode, TIdPOP3::ReplyErr);
        EXPECT_NE(e.Message().find("Authentication failed"), std::string::npos) << e.Message();
        // The reply text must not echo the refused password.
        EXPECT_EQ(e.Message().find("wrong"), std::string::npos);
    }
    EXPECT_FALSE(pop_.IsConnected());
    // The refusal leaves the account usable at once.
    pop_.Password = server_->Password();
    pop_.OpenSession();
    EXPECT_EQ(pop_.RetrieveMsgCount(), 0);
    pop_.CloseSession();
}

TEST_F(TDovecotPop3, ApopOnlyWhereTheGreetingOffersATimestamp) {
    // The shared server offers no APOP: its greeting has no timestamp.
    pop_.APOP = true;
    try {
        pop_.OpenSession();
        ADD_FAILURE() << "logged in";
    } catch (const EIdException& e) {
        EXPECT_EQ(e.Message(), "Server do not support APOP (no timestamp)");
    }
    EXPECT_FALSE(pop_.IsConnected());

    // A separate server built with true, whose greeting the test expects to carry the timestamp
    // APOP needs.
    TDovecotServer apopServer(true);
    apopServer.Start();
    apopServer.AddMessage(Message(1, 5));
    TIdPOP3 pop;
    pop.Host = "127.0.0.1";
    pop.Port = apopServer.Port();
    pop.Username = apopServer.User();
    pop.Password = apopServer.Password();
    pop.ReadTimeout = 10000;
    pop.APOP = true;
    pop.OpenSession();
    EXPECT_EQ(pop.RetrieveMsgCount(), 1);
    pop.CloseSession();

    pop.Password = "wrong";
    // Under APOP a wrong password is also refused, and the connection ends closed.
    EXPECT_THROW(pop.OpenSession(), EIdProtocolReplyError);
    EXPECT_FALSE(pop.IsConnected());
}
