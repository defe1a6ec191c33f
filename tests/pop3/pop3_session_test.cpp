// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/Cp1251.h"
#include "pop3/Pop3Client.h"
#include "support/ScriptedPop3Server.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <typeinfo>

using namespace varnok;

namespace {

using TEvents = std::vector<std::pair<TIdStatus, std::string>>;

struct TPop3Fixture : ::testing::Test {
    TScriptedPop3Server server;
    TIdPOP3 pop;
    TEvents events;

    TPop3Fixture() {
        pop.Host = "127.0.0.1";
        pop.Port = server.Port();
        pop.Username = "user";
        pop.Password = "s3cret";
        pop.ReadTimeout = 5000;
        pop.OnStatus = [this](TIdStatus s, const std::string& text) { events.emplace_back(s, text); };
    }

    TScriptedPop3Server& Login() {
        return server.SendLine("+OK POP3 ready")
            .Reply("USER user", "+OK")
            .Reply("PASS s3cret", "+OK logged in")
            .CapaRefused();
    }

    // Ends the session and returns every line the server received.
    std::vector<std::string> Finish() {
        pop.CloseSession();
        EXPECT_TRUE(server.WaitDone());
        EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
        return server.Received();
    }

    std::vector<TIdStatus> Statuses() const {
        std::vector<TIdStatus> s;
        for (const auto& e : events)
            s.push_back(e.first);
        return s;
    }
};

// MD5 computed piece by piece, independently of the client's one-shot digest.
std::string Md5Hex(const std::string& a, const std::string& b) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    EVP_DigestUpdate(ctx, a.data(), a.size());
    EVP_DigestUpdate(ctx, b.data(), b.size());
    EVP_DigestFinal_ex(ctx, md, &len);
    EVP_MD_CTX_free(ctx);
    std::string hex;
    char buf[3];
    for (unsigned int i = 0; i < len; ++i) {
        snprintf(buf, sizeof buf, "%02x", md[i]);
        hex += buf;
    }
    return hex;
}

} // namespace

TEST_F(TPop3Fixture, WholeSessionSendsTheCommandsAndClassifiesReplies) {
    Login().Reply("STAT", "+OK 2 320").Reply("LIST 2", "+OK 2 120").Reply("DELE 2", "+OK marked");
    server.Start();
    pop.OpenSession();
    EXPECT_EQ(pop.LastReply().TextCode, "1");
    EXPECT_EQ(pop.LastReply().NumericCode, TIdPOP3::ReplyOk);
    EXPECT_EQ(pop.LastReply().Text.Lines(), std::vector<std::string>{"logged in"});
    EXPECT_EQ(pop.RetrieveMsgCount(), 2);
    EXPECT_EQ(pop.RetrieveMsgSize(2), 120);
    EXPECT_TRUE(pop.DeleteMsg(2));
    EXPECT_EQ(Finish(), (std::vector<std::string>{"USER user", "PASS s3cret", "CAPA", "STAT", "LIST 2",
                                                  "DELE 2", "QUIT"}));
    EXPECT_EQ(events, (TEvents{{TIdStatus::hsConnecting, "Connecting to 127.0.0.1."},
                               {TIdStatus::hsConnected, "Connected."},
                               {TIdStatus::hsDisconnecting, "Disconnecting."},
                               {TIdStatus::hsDisconnected, "Disconnected."}}));
    EXPECT_FALSE(pop.IsConnected());
}

TEST_F(TPop3Fixture, MessageCountFromStat) {
    struct Row {
        std::string reply; // as sent, line end included
        int count;
        const char* error; // EConvertError message, or nullptr
    } rows[] = {
        {"+OK 2 320\r\n", 2, nullptr},
        {"+ok 2 320\r\n", 2, nullptr},
        {"+OK\r\n", 0, nullptr},
        {"+OK 0 0\r\n", 0, nullptr},
        {"\r\n\r\n   +OK 5 100   \r\n", 5, nullptr},
        {"+OK 2\r\n", 0, "'' is not a valid integer value"},
        {"+OK  2 320\r\n", 0, "'' is not a valid integer value"},
        {"+OK x 320\r\n", 0, "'x' is not a valid integer value"},
        // a count below zero once passed for an empty mailbox
        {"+OK -5 1000\r\n", 0, "'-5' is not a valid number of messages"},
        {"+OK -2147483648 0\r\n", 0, "'-2147483648' is not a valid number of messages"},
        {"+OK 2147483648 0\r\n", 0, "'2147483648' is not a valid integer value"},
        {"+OK -0 0\r\n", 0, nullptr},
    };
    for (const Row& r : rows) {
        if (&r != &rows[0])
            server.Accept();
        Login().Expect("STAT").Send(r.reply).Expect("QUIT");
    }
    server.Start();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reply);
        pop.OpenSession();
        if (r.error == nullptr) {
            EXPECT_EQ(pop.RetrieveMsgCount(), r.count);
        } else {
            try {
                pop.RetrieveMsgCount();
                ADD_FAILURE() << "no exception";
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message(), r.error);
            }
        }
        pop.CloseSession();
    }
    EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

TEST_F(TPop3Fixture, MessageSizeFromList) {
    struct Row {
        int n;
        std::string reply;
        int size;
    } rows[] = {
        {3, "+OK 3 1200", 1200},      {3, "+OK 1200", 1200},     {3, "+OK", -1},
        {3, "+OK 3 1200 octets", -1}, {7, "+OK 7   1200", 1200}, {12, "+OK 12 big", -1},
    };
    Login();
    for (const Row& r : rows)
        server.Reply("LIST " + std::to_string(r.n), r.reply);
    server.Start();
    pop.OpenSession();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reply);
        EXPECT_EQ(pop.RetrieveMsgSize(r.n), r.size);
    }
    Finish();
}

// LIST without argument: every size it gives for a message of the mailbox,
// -1 for the rest; a refusal gives none.
TEST_F(TPop3Fixture, AllSizesFromOneList) {
    Login();
    server.Expect("LIST").Send("+OK 4 messages\r\n1 120\r\n3  7\r\n..x 5\r\n2 big\r\n5 9\r\n0 1\r\n"
                               "4\r\n.\r\n");
    server.Reply("LIST", "-ERR not now");
    server.Reply("LIST 1", "+OK 1 120"); // in step after both
    server.Start();
    pop.OpenSession();
    EXPECT_EQ(pop.RetrieveMsgSizes(4), (std::vector<int64_t>{120, -1, 7, -1}));
    EXPECT_EQ(pop.RetrieveMsgSizes(2), (std::vector<int64_t>{-1, -1}));
    EXPECT_EQ(pop.RetrieveMsgSize(1), 120);
    Finish();
}

// A size list that never ends is given up once it passes what the mailbox's
// count lets it take, and the connection is closed.
TEST_F(TPop3Fixture, EndlessSizeListClosesTheConnection) {
    Login();
    server.Expect("LIST").SendLine("+OK").Stream("1 100\r\n", 64u << 20);
    server.Start();
    pop.OpenSession();
    EXPECT_THROW((void)pop.RetrieveMsgSizes(3), EIdReadLimitExceeded);
    EXPECT_FALSE(pop.IsConnected());
    EXPECT_TRUE(server.WaitDone());
    EXPECT_TRUE(server.StreamCutOff());
}

TEST_F(TPop3Fixture, NegativeAndUnrecognizedReplies) {
    Login()
        .Reply("DELE 9", "-ERR no such message")
        .Reply("NOOP", "+OK fine")
        .Reply("NOOP", "-err later")
        .Reply("NOOP", "* OK ready")
        .Reply("STAT", "* OK ready");
    server.Start();
    pop.OpenSession();

    try {
        pop.DeleteMsg(9);
        ADD_FAILURE() << "no exception";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyErrorCode, TIdPOP3::ReplyErr);
        EXPECT_EQ(e.Message(), "no such message\r\n");
    }
    EXPECT_EQ(pop.LastReply().TextCode, "2");
    EXPECT_EQ(pop.LastReply().NumericCode, TIdPOP3::ReplyErr);

    // -1 accepts either word, yet an unknown one still raises.
    EXPECT_EQ(pop.SendCommand("NOOP", -1), TIdPOP3::ReplyOk);
    EXPECT_EQ(pop.SendCommand("NOOP", -1), TIdPOP3::ReplyErr);
    const std::string unrecognized = "Unrecognized POP3 Response Header:\n\" ready\r\n\"";
    for (const char* command : {"NOOP", "STAT"}) {
        SCOPED_TRACE(command);
        try {
            if (std::string(command) == "NOOP")
                pop.SendCommand(command, -1);
            else
                pop.RetrieveMsgCount();
            ADD_FAILURE() << "no exception";
        } catch (const EIdException& e) {
            EXPECT_EQ(typeid(e), typeid(EIdException));
            EXPECT_EQ(e.Message(), unrecognized);
        }
    }
    Finish();
}

TEST_F(TPop3Fixture, FailedLoginSendsQuitAndPassesTheFailureOn) {
    using TExchange = std::vector<std::pair<std::string, std::string>>; // command, reply
    struct Row {
        const char* name;
        bool apop;
        std::string greeting;
        TExchange exchange; // after the greeting, before the client's QUIT
        const std::type_info& type;
        std::string message;
    } rows[] = {
        {"busy greeting", false, "-ERR busy", {}, typeid(EIdProtocolReplyError), "busy\r\n"},
        {"user refused",
         false,
         "+OK",
         {{"USER user", "-ERR unknown user"}},
         typeid(EIdLoginRefused),
         "unknown user"},
        {"password refused",
         false,
         "+OK",
         {{"USER user", "+OK"}, {"PASS s3cret", "-ERR [AUTH] Authentication failed."}},
         typeid(EIdLoginRefused),
         "[AUTH] Authentication failed."},
        {"apop, no timestamp",
         true,
         "+OK ready",
         {},
         typeid(EIdException),
         "Server do not support APOP (no timestamp)"},
        {"apop, unterminated timestamp",
         true,
         "+OK ready <unterminated",
         {},
         typeid(EIdException),
         "Server do not support APOP (no timestamp)"},
    };
    std::vector<std::string> allReceived;
    for (const Row& r : rows) {
        if (&r != &rows[0])
            server.Accept();
        server.SendLine(r.greeting);
        for (const auto& [command, reply] : r.exchange) {
            server.Reply(command, reply);
            allReceived.push_back(command);
        }
        server.Expect("QUIT");
        allReceived.push_back("QUIT");
    }
    server.Start();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        events.clear();
        pop.APOP = r.apop;
        try {
            pop.OpenSession();
            ADD_FAILURE() << "no exception";
        } catch (const EIdException& e) {
            EXPECT_EQ(typeid(e), r.type);
            EXPECT_EQ(e.Message(), r.message);
        }
        EXPECT_FALSE(pop.IsConnected());
        EXPECT_EQ(Statuses(),
                  (std::vector<TIdStatus>{TIdStatus::hsConnecting, TIdStatus::hsConnected,
                                          TIdStatus::hsDisconnecting, TIdStatus::hsDisconnected}));
    }
    ASSERT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
    EXPECT_EQ(server.Received(), allReceived);
    for (const auto& e : events)
        EXPECT_EQ(e.second.find(pop.Password), std::string::npos);
}

TEST_F(TPop3Fixture, BusyGreetingByNameReportsEveryStatusInOrder) {
    server.SendLine("-ERR busy").Expect("QUIT");
    server.Start();
    pop.Host = "localhost";
    EXPECT_THROW(pop.OpenSession(), EIdProtocolReplyError);
    EXPECT_EQ(events, (TEvents{{TIdStatus::hsResolving, "Resolving hostname localhost."},
                               {TIdStatus::hsConnecting, "Connecting to 127.0.0.1."},
                               {TIdStatus::hsConnected, "Connected."},
                               {TIdStatus::hsDisconnecting, "Disconnecting."},
                               {TIdStatus::hsDisconnected, "Disconnected."}}));
    ASSERT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Received(), std::vector<std::string>{"QUIT"});
}

TEST_F(TPop3Fixture, GreetingFailureSurvivesAServerThatHangsUp) {
    // The farewell may fail on the dead connection; the caller still learns
    // why the login failed.
    server.SendLine("-ERR busy").Close();
    server.Start();
    try {
        pop.OpenSession();
        ADD_FAILURE() << "no exception";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.Message(), "busy\r\n");
    }
    EXPECT_FALSE(pop.IsConnected());
}

TEST(Pop3Apop, TimestampRunsFromTheFirstLessThanToTheNextGreaterThan) {
    struct Row {
        const char* greeting;
        const char* timestamp;
    } rows[] = {
        {"ready <1896.697170952.host> now", "<1896.697170952.host>"},
        {"<a@b>", "<a@b>"},
        {"x <a <b> c>", "<a <b>"},
        {"> early <late>", "<late>"},
        {"ready", ""},
        {"ready <unterminated", ""},
        {"", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.greeting);
        EXPECT_EQ(TIdPOP3::ApopTimestamp(r.greeting), r.timestamp);
    }
}

TEST(Pop3Apop, DigestIsLowerCaseHexMd5OfTimestampAndPassword) {
    // The example exchange of RFC 1939.
    EXPECT_EQ(TIdPOP3::ApopDigest("<1896.697170952@dbc.mtview.ca.us>", "tanstaaf"),
              "c4c9334bac560ecc979e58001b3e22fb");
    const std::string eightBit = "\xcf\xe0\xf0\xee\xeb\xfc";
    EXPECT_EQ(TIdPOP3::ApopDigest("<1.2@h>", eightBit), Md5Hex("<1.2@h>", eightBit));
}

TEST_F(TPop3Fixture, ApopLoginSendsTheDigestInsteadOfUserAndPass) {
    const std::string timestamp = "<1896.697170952.host>";
    server.SendLine("+OK ready " + timestamp + " now")
        .Reply("APOP user " + Md5Hex(timestamp, "s3cret"), "+OK maildrop locked")
        .CapaRefused();
    server.Start();
    pop.APOP = true;
    pop.OpenSession();
    EXPECT_EQ(pop.LastReply().Text.Lines(), std::vector<std::string>{"maildrop locked"});
    EXPECT_EQ(Finish().size(), 3u); // APOP, CAPA and QUIT, nothing else
}

// POP3 has no continuation lines: a "-" in the fourth column once made the
// client collect every line after it, without end.
TEST_F(TPop3Fixture, AStatusLineIsOneLineWhateverItsFourthColumn) {
    server.SendLine("+OK-hello").Reply("USER user", "+OK-name").Reply("PASS s3cret", "+OK").CapaRefused();
    server.Expect("STAT").Send("+OK-2 300\r\n+OK 9 900\r\n").Expect("NOOP");
    server.Start();

    pop.OpenSession();
    EXPECT_EQ(pop.RetrieveMsgCount(), 2);
    EXPECT_EQ(pop.LastReply().Text.Lines(), std::vector<std::string>{"2 300"});
    // The line after it is the next reply.
    EXPECT_EQ(pop.SendCommand("NOOP", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk);
    EXPECT_EQ(pop.LastReply().Text.Lines(), std::vector<std::string>{"9 900"});
    EXPECT_EQ(Finish(),
              (std::vector<std::string>{"USER user", "PASS s3cret", "CAPA", "STAT", "NOOP", "QUIT"}));
}

// A CR or LF would turn the rest of the value into commands of its own.
TEST_F(TPop3Fixture, LineBreakInUserOrPasswordIsRefusedBeforeConnecting) {
    const std::pair<const char*, const char*> cases[] = {
        {"user\r\nDELE 2", "s3cret"},
        {"user", "s3cret\nDELE 1"},
        {"user\r", "s3cret"},
        {"user", "\ns3cret"},
    };
    for (const auto& [user, password] : cases) {
        SCOPED_TRACE(std::string(user) + "/" + password);
        pop.Username = user;
        pop.Password = password;
        for (bool apop : {false, true}) {
            pop.APOP = apop;
            try {
                pop.OpenSession();
                ADD_FAILURE() << "no exception";
            } catch (const EIdException& e) {
                EXPECT_EQ(Cp1251ToUtf8(e.Message()),
                          "В имени пользователя или в пароле есть перевод строки.");
            }
            EXPECT_FALSE(pop.IsConnected());
        }
    }
    EXPECT_EQ(events, TEvents{}) << "not even a connection was attempted";
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(TPop3Fixture, CloseSessionWithoutAConnectionOnlyReports) {
    pop.CloseSession();
    EXPECT_EQ(events, (TEvents{{TIdStatus::hsDisconnecting, "Disconnecting."},
                               {TIdStatus::hsDisconnected, "Disconnected."}}));
    EXPECT_EQ(pop.Port, server.Port());
    TIdPOP3 fresh;
    EXPECT_EQ(fresh.Port, 110);
    EXPECT_FALSE(fresh.APOP);
}

TEST_F(TPop3Fixture, CommandsAfterTheServerHungUp) {
    Login().Close();
    server.Start();
    pop.OpenSession();
    ASSERT_TRUE(server.WaitDone());
    try {
        pop.RetrieveMsgCount();
        ADD_FAILURE() << "no exception";
    } catch (const EIdConnClosedGracefully& e) {
        EXPECT_EQ(e.Message(), "Connection Closed Gracefully.");
    }
    try {
        pop.RetrieveMsgSize(1);
        ADD_FAILURE() << "no exception";
    } catch (const EIdNotConnected& e) {
        EXPECT_EQ(e.Message(), "Not Connected");
    }
    // Nothing to say goodbye to: no QUIT, only the two events.
    events.clear();
    EXPECT_NO_THROW(pop.CloseSession());
    EXPECT_EQ(Statuses(), (std::vector<TIdStatus>{TIdStatus::hsDisconnecting, TIdStatus::hsDisconnected}));
}
