// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The connection dialog's commands against a scripted POP3 server, with the
// user's answers scripted too.

#include "app/FakeMailboxWindow.h"
#include "app/ScriptedDialogs.h"
#include "app/TypedFields.h"
#include "app/connect/ConnectionCommands.h"
#include "platform/IdleHook.h"
#include "support/LoopbackSocket.h"
#include "support/ScriptedPop3Server.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;
using namespace std::string_literals;

using TFields = TTypedFields;

// A listing of `count` messages: TOP n 0 gives a one-line header, LIST n a size.
void ScriptListing(TScriptedPop3Server& server, int count) {
    // Messages are numbered from 1, so the commands run TOP 1 0, LIST 1, TOP 2 0 and so on, in the
    // order the listing sends them.
    for (int n = 1; n <= count; ++n) {
        const std::string number = std::to_string(n);
        // Reply and header block in one piece, so no wait for a delayed ACK.
        server.Expect("TOP " + number + " 0").Send("+OK\r\nSubject: " + number + "\r\n.\r\n");
        // Every message reports the size 10, since the listing tests only count rows and never
        // check sizes.
        server.Reply("LIST " + number, "+OK " + number + " 10");
    }
}

// The commands ScriptListing answers, in the same order, for comparing with what the server
// received.
TLines ListingCommands(int count) {
    TLines commands;
    for (int n = 1; n <= count; ++n) {
        commands.push_back("TOP " + std::to_string(n) + " 0");
        commands.push_back("LIST " + std::to_string(n));
    }
    return commands;
}

TLines Joined(TLines first, const TLines& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A literal IP address produces no resolving line; it appears only when the host is a name such as
// localhost.
const char* const kResolving = "Ищу адрес сервера";
const char* const kOpened = "Открываю соединение";
const char* const kMade = "Соединение установлено";
const char* const kClosing = "Закрываю соединение";
const char* const kClosed = "Соединение закрыто";

class ConnectionTest : public ::testing::Test {
  protected:
    // The commands are built per test so that FinishServer can destroy them to end the client's
    // side of the session.
    void SetUp() override {
        commands_ = std::make_unique<TConnectionCommands>(dialogs_, fields_, wait_);
        commands_->SetMailboxWindow(&mailbox_);
    }

    // A server that greets and accepts USER me / PASS secret.
    void ScriptLogin() { server_.SendLine("+OK ready").Login("me", "secret"); }
    void StartServer() {
        server_.Start();
        // The port box must carry the server's port, which is known only after Start, so the
        // fields are filled here.
        fields_.Port = std::to_string(server_.Port());
    }
    // Ends the client's side and waits for the server to see it.
    void FinishServer() {
        // Destroying the commands closes the client's socket, which lets the server's script run
        // to its end.
        commands_.reset();
        ASSERT_TRUE(server_.WaitDone());
        // Mismatches lists the lines the server received that differ from its script, so an empty
        // list means the exchange went exactly as scripted.
        EXPECT_EQ(server_.Mismatches(), TLines{});
    }
    bool Connected() { return commands_->IdPOP31().IsConnected(); }

    TScriptedPop3Server server_;
    TScriptedDialogs dialogs_;
    TFields fields_;
    TFakeMailboxWindow mailbox_;
    TNetworkWait wait_;
    std::unique_ptr<TConnectionCommands> commands_;
};

TEST_F(ConnectionTest, PositiveCountSetsTheHeadingAndOpensTheMailboxWindow) {
    struct {
        int count;
        const char* heading;
    } cases[] = {
        {1, "Подключился, в ящике 1 сообщений"},
        {21, "Подключился, в ящике 21 сообщений"},
        {1000, "Подключился, в ящике 1000 сообщений"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // Each count gets its own server, fields and window, because a server's script is fixed
        // before Start and cannot be reused.
        TScriptedPop3Server server;
        server.SendLine("+OK ready").Login("me", "secret");
        server.Reply("STAT", "+OK " + std::to_string(c.count) + " 4711");
        ScriptListing(server, c.count);
        server.Start();
        fields_.Port = std::to_string(server.Port());
        TFakeMailboxWindow mailbox;
        int countWhenOpened = -1;
        size_t rowsWhenOpened = 0;
        TConnectionCommands commands(dialogs_, fields_, wait_);
        // Recorded while the window is open, to show the count is set and the rows are written
        // before OpenMailbox is called, not after.
        mailbox.WhileOpen = [&] {
            countWhenOpened = commands.MessageCount();
            rowsWhenOpened = mailbox.Rows.Rows.size();
        };
        commands.SetMailboxWindow(&mailbox);

        const TConnectResult result = commands.Button1Click();

        EXPECT_EQ(result.Outcome, TConnectOutcome::Listed);
        EXPECT_EQ(result.Count, c.count);
        EXPECT_EQ(dialogs_.Shown, TLines{});
        EXPECT_EQ(commands.MessageCount(), c.count);
        EXPECT_EQ(mailbox.Heading, c.heading);
        EXPECT_EQ(mailbox.Opened, 1);
        EXPECT_EQ(countWhenOpened, c.count);
        EXPECT_EQ(rowsWhenOpened, static_cast<size_t>(c.count))
            << "the list is filled before the window opens";
        EXPECT_EQ(mailbox.Memo, (TLines{kOpened, kMade}));
        // The session stays open after the window has closed again.
        EXPECT_TRUE(commands.IdPOP31().IsConnected());
        // After login the client asks CAPA before STAT, then lists every message.
        EXPECT_EQ(server.Received(),
                  Joined({"USER me", "PASS secret", "CAPA", "STAT"}, ListingCommands(c.count)));
    }
}

TEST_F(ConnectionTest, WrongPasswordCannotConnectAndTheCountIsUnknown) {
    // The server refuses PASS, so login fails after a connection was made and the client still
    // sends QUIT, as the expected lines show.
    server_.SendLine("+OK ready").Reply("USER me", "+OK").Reply("PASS wrong", "-ERR authentication failed");
    StartServer();
    fields_.Password = "wrong";
    // An earlier heading is planted to prove that a failed login leaves it unchanged.
    mailbox_.Heading = "Подключился, в ящике 7 сообщений";

    const TConnectResult result = commands_->Button1Click();

    EXPECT_EQ(result.Outcome, TConnectOutcome::NotCounted);
    EXPECT_EQ(result.Count, 0);
    EXPECT_EQ(dialogs_.Shown, TLines{"message: Не могу подключиться к серверу: authentication failed"});
    // The connection had been made, so the memo records both its opening and its closing before
    // the count is reported unknown.
    EXPECT_EQ(mailbox_.Memo, (TLines{kOpened, kMade, kClosing, kClosed, "Число писем неизвестно"}));
    EXPECT_EQ(commands_->MessageCount(), 0);
    EXPECT_EQ(mailbox_.Heading, "Подключился, в ящике 7 сообщений");
    EXPECT_EQ(mailbox_.Opened, 0);
    EXPECT_FALSE(Connected());
    FinishServer();
    EXPECT_EQ(server_.Received(), (TLines{"USER me", "PASS wrong", "QUIT"}));
}

TEST_F(ConnectionTest, UnreachableServerCannotConnect) {
    // A port nobody listens on makes the connect attempt fail at once.
    TRefusingPort refusing;
    fields_.Port = std::to_string(refusing.Port());

    EXPECT_EQ(commands_->Button1Click().Outcome, TConnectOutcome::NotCounted);

    EXPECT_EQ(dialogs_.Shown, TLines{"message: Не могу подключиться к серверу"});
    ASSERT_FALSE(mailbox_.Memo.empty());
    EXPECT_EQ(mailbox_.Memo.back(), "Число писем неизвестно");
    EXPECT_EQ(commands_->MessageCount(), 0);
    EXPECT_FALSE(Connected());
}

TEST_F(ConnectionTest, EmptyMailboxClosesTheSessionAndSaysNoMail) {
    ScriptLogin();
    server_.Reply("STAT", "+OK 0 0");
    StartServer();

    const TConnectResult result = commands_->Button1Click();

    EXPECT_EQ(result.Outcome, TConnectOutcome::Empty);
    EXPECT_EQ(result.Count, 0);
    EXPECT_EQ(dialogs_.Shown, TLines{"message: Нет почты"});
    EXPECT_EQ(commands_->MessageCount(), 0);
    // An empty mailbox still updates the heading to 0 before the session is closed and the status
    // shows disconnected.
    EXPECT_EQ(mailbox_.Heading, "Подключился, в ящике 0 сообщений");
    EXPECT_EQ(mailbox_.Status, "Отключился");
    EXPECT_EQ(mailbox_.Opened, 0);
    EXPECT_EQ(mailbox_.Memo, (TLines{kOpened, kMade, kClosing, kClosed}));
    EXPECT_FALSE(Connected());
    FinishServer();
    EXPECT_EQ(server_.Received(), (TLines{"USER me", "PASS secret", "CAPA", "STAT", "QUIT"}));
}

TEST_F(ConnectionTest, RefusedCountKeepsTheSessionAndTheOldCount) {
    ScriptLogin();
    server_.Reply("STAT", "+OK 2 20");
    ScriptListing(server_, 2);
    // The second press ends the first session with QUIT before connecting again.
    server_.Expect("QUIT");
    // The server then accepts a second connection, where STAT is refused.
    server_.Accept();
    ScriptLogin();
    server_.Reply("STAT", "-ERR mailbox locked");
    StartServer();
    ASSERT_EQ(commands_->Button1Click().Outcome, TConnectOutcome::Listed);
    // Cleared so that the checks below see only the lines of the second press.
    mailbox_.Memo.clear();

    const TConnectResult result = commands_->Button1Click();

    EXPECT_EQ(result.Outcome, TConnectOutcome::NotCounted);
    EXPECT_EQ(result.Count, 0);
    EXPECT_EQ(dialogs_.Shown, TLines{});
    EXPECT_EQ(mailbox_.Memo.back(), "Число писем неизвестно");
    // The refused STAT leaves the count, the heading and the window from the first listing, and
    // the new session stays open.
    EXPECT_EQ(commands_->MessageCount(), 2);
    EXPECT_EQ(mailbox_.Heading, "Подключился, в ящике 2 сообщений");
    EXPECT_EQ(mailbox_.Opened, 1);
    EXPECT_TRUE(Connected());
    FinishServer();
}

TEST_F(ConnectionTest, LineBreakInUserOrPasswordIsRefusedWithAMessage) {
    // Both CR LF and a bare LF count as a line break, in either field.
    const std::pair<const char*, const char*> cases[] = {{"me\r\nDELE 1", "secret"},
                                                         {"me", "secret\nDELE 2"}};
    for (const auto& [user, password] : cases) {
        SCOPED_TRACE(user);
        dialogs_.Shown.clear();
        // The fixture's server is never started, and the check after the loop shows the refusal
        // comes before any connection is attempted.
        fields_.Port = std::to_string(server_.Port());
        fields_.User = user;
        fields_.Password = password;

        EXPECT_EQ(commands_->Button1Click().Outcome, TConnectOutcome::NotCounted);

        EXPECT_EQ(dialogs_.Shown,
                  TLines{"message: Имя пользователя и пароль не могут содержать перевод строки"});
        EXPECT_EQ(mailbox_.Memo, TLines{}) << "no connection was opened";
        EXPECT_EQ(mailbox_.Opened, 0);
    }
    EXPECT_EQ(server_.Connections(), 0);
}

// 4294967406 is 2^32 + 110, so a conversion that wrapped to 32 bits would give port 110; it must
// be refused instead.
TEST_F(ConnectionTest, PortThatIsNoIntegerShowsTheErrorAndConnectsNowhere) {
    struct {
        std::string port;
        std::string error;
    } cases[] = {
        {"abc", "error: 'abc' is not a valid integer value"},
        {"", "error: '' is not a valid integer value"},
        {"4294967406", "error: '4294967406' is not a valid integer value"},
        {"110x", "error: '110x' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        dialogs_.Shown.clear();
        mailbox_.Memo.clear();
        fields_.Port = c.port;

        // A bad port fails before any connecting, so the memo stays empty.
        EXPECT_EQ(commands_->Button1Click().Outcome, TConnectOutcome::Failed);

        EXPECT_EQ(dialogs_.Shown, TLines{c.error});
        EXPECT_EQ(mailbox_.Memo, TLines{});
        EXPECT_FALSE(Connected());
    }
}

// The port is read only after any open session has been closed, so a bad port still ends that
// session.
TEST_F(ConnectionTest, PortThatIsNoIntegerClosesTheOpenSessionFirst) {
    ScriptLogin();
    server_.Reply("STAT", "+OK 3 300");
    ScriptListing(server_, 3);
    server_.Expect("QUIT");
    StartServer();
    commands_->Button1Click();
    ASSERT_TRUE(Connected());
    mailbox_.Memo.clear();

    fields_.Port = "abc";
    commands_->Button1Click();

    EXPECT_EQ(dialogs_.Shown, TLines{"error: 'abc' is not a valid integer value"});
    EXPECT_EQ(mailbox_.Memo, (TLines{kClosing, kClosed}));
    EXPECT_FALSE(Connected());
    EXPECT_EQ(mailbox_.Opened, 1);
    FinishServer();
    EXPECT_EQ(server_.Connections(), 1);
}

TEST_F(ConnectionTest, SecondPressEndsTheOldSessionAndOpensANewOne) {
    ScriptLogin();
    server_.Reply("STAT", "+OK 2 200");
    ScriptListing(server_, 2);
    server_.Expect("QUIT");
    server_.Accept().SendLine("+OK again").Login("me", "secret");
    server_.Reply("STAT", "+OK 5 500");
    ScriptListing(server_, 5);
    StartServer();
    // A host name rather than an address, so each connect adds the resolving line to the memo.
    fields_.Host = "localhost";

    commands_->Button1Click();
    commands_->Button1Click();

    EXPECT_EQ(mailbox_.Memo,
              (TLines{kResolving, kOpened, kMade, kClosing, kClosed, kResolving, kOpened, kMade}));
    EXPECT_EQ(commands_->MessageCount(), 5);
    EXPECT_EQ(mailbox_.Heading, "Подключился, в ящике 5 сообщений");
    EXPECT_EQ(mailbox_.Opened, 2);
    // The second listing replaced the first one's rows.
    EXPECT_EQ(mailbox_.Rows.Clears, 2);
    EXPECT_EQ(mailbox_.Rows.Rows.size(), 5u);
    EXPECT_EQ(dialogs_.Shown, TLines{});
    FinishServer();
    EXPECT_EQ(server_.Connections(), 2);
    EXPECT_EQ(server_.Received(),
              Joined(Joined(Joined({"USER me", "PASS secret", "CAPA", "STAT"}, ListingCommands(2)),
                            {"QUIT", "USER me", "PASS secret", "CAPA", "STAT"}),
                     ListingCommands(5)));
}

TEST_F(ConnectionTest, FieldsAreTakenExactlyAsTyped) {
    // The login is scripted with the spaces kept, so any trimming of the fields would break the
    // exchange.
    server_.SendLine("+OK ready").Login(" Me ", "p w ").Reply("STAT", "+OK 1 1");
    ScriptListing(server_, 1);
    StartServer();
    fields_.User = " Me ";
    fields_.Password = "p w ";

    EXPECT_EQ(commands_->Button1Click().Outcome, TConnectOutcome::Listed);

    EXPECT_EQ(dialogs_.Shown, TLines{});
    EXPECT_EQ(commands_->MessageCount(), 1);
    FinishServer();
}

TEST_F(ConnectionTest, CloseQueryAsksOnlyWhileASessionIsOpen) {
    // No session: the dialog closes without a question.
    EXPECT_TRUE(commands_->FormCloseQuery());
    EXPECT_EQ(dialogs_.Shown, TLines{});

    ScriptLogin();
    server_.Reply("STAT", "+OK 1 10");
    ScriptListing(server_, 1);
    server_.Expect("QUIT");
    StartServer();
    commands_->Button1Click();
    ASSERT_TRUE(Connected());
    // The question is asked only while a session is open.
    const std::string question = "confirm: Закрыть сетевое соединение и форму?";

    // Cancel: everything stays as it was.
    dialogs_.ConfirmAnswers = {false};
    EXPECT_FALSE(commands_->FormCloseQuery());
    EXPECT_EQ(dialogs_.Shown, TLines{question});
    EXPECT_TRUE(Connected());
    EXPECT_EQ(mailbox_.Status, "");

    // OK: QUIT, closed, and the dialog may close.
    dialogs_.ConfirmAnswers = {true};
    EXPECT_TRUE(commands_->FormCloseQuery());
    EXPECT_EQ(dialogs_.Shown, (TLines{question, question}));
    EXPECT_FALSE(Connected());
    EXPECT_EQ(mailbox_.Status, "Отключился");
    FinishServer();
    EXPECT_EQ(server_.Received(),
              Joined(Joined({"USER me", "PASS secret", "CAPA", "STAT"}, ListingCommands(1)), {"QUIT"}));
}

TEST_F(ConnectionTest, DisconnectWithoutSessionStillReportsDisconnected) {
    // With no session there is nothing to close, yet the status is still set.
    commands_->btnDisconnectClick();

    EXPECT_EQ(mailbox_.Status, "Отключился");
    EXPECT_EQ(dialogs_.Shown, TLines{});
    // Nothing was open, so nothing was closed.
    EXPECT_EQ(mailbox_.Memo, TLines{});
}

TEST_F(ConnectionTest, CommandsStartedWhileANetworkCallWaitsAreRefused) {
    // The greeting comes late: the read waits and the anti-freeze lets the
    // "user" press the connect button again and ask the dialog to close.
    server_.Delay(700).SendLine("+OK slow").Login("me", "secret");
    server_.Reply("STAT", "+OK 4 40");
    ScriptListing(server_, 4);
    StartServer();
    dialogs_.ConfirmAnswers = {false};
    int idleCalls = 0;
    bool closeAllowed = true;
    TLines memoAfterNested;
    TConnectOutcome nestedOutcome = TConnectOutcome::Listed;
    // The anti-freeze runs this hook while a network call waits; ProcessEvents marks that wait,
    // and the command code refuses new commands while the mark is set.
    TIdAntiFreeze antiFreeze([&] {
        wait_.ProcessEvents([&] {
            // Only the first idle call plays the user, so the nested commands run once, in the
            // middle of the waiting read.
            if (++idleCalls != 1)
                return;
            // Refused because a network call is waiting; the disconnect that follows does nothing,
            // and the close question is answered Cancel from ConfirmAnswers.
            nestedOutcome = commands_->Button1Click().Outcome;
            commands_->btnDisconnectClick();
            closeAllowed = commands_->FormCloseQuery();
            memoAfterNested = mailbox_.Memo;
        });
    });

    EXPECT_EQ(commands_->Button1Click().Outcome, TConnectOutcome::Listed);

    EXPECT_GE(idleCalls, 1);
    EXPECT_EQ(nestedOutcome, TConnectOutcome::Refused);
    EXPECT_FALSE(closeAllowed);
    // The mark is gone once the outer command has ended.
    EXPECT_FALSE(wait_.NetworkWaiting());
    // The nested presses touched nothing: only the question, no status, no new lines.
    EXPECT_EQ(memoAfterNested, (TLines{kOpened, kMade}));
    EXPECT_EQ(mailbox_.Status, "");
    EXPECT_EQ(dialogs_.Shown, TLines{"confirm: Закрыть сетевое соединение и форму?"});
    // The waiting command went on undisturbed.
    EXPECT_EQ(commands_->MessageCount(), 4);
    EXPECT_EQ(mailbox_.Opened, 1);
    EXPECT_TRUE(Connected());
    FinishServer();
    EXPECT_EQ(server_.Connections(), 1);
    EXPECT_EQ(server_.Received(), Joined({"USER me", "PASS secret", "CAPA", "STAT"}, ListingCommands(4)));
}

// Closing the dialog while a call waits once was refused, leaving a window
// that no server answer would ever free; now OK ends that call.
TEST_F(ConnectionTest, ClosingTheDialogWhileANetworkCallWaitsEndsThatCall) {
    struct TCase {
        const char* what;
        std::function<void(TScriptedPop3Server&)> script;
        TLines received;
    };
    // The first case holds back the greeting, the second holds back the reply to the first TOP
    // after login; the received lines show no QUIT is sent in either.
    const TCase cases[] = {
        {"the greeting", [](TScriptedPop3Server& s) { s.Delay(1500).SendLine("+OK too late"); }, {}},
        {"the listing",
         [](TScriptedPop3Server& s) {
             s.SendLine("+OK ready").Login("me", "secret");
             s.Reply("STAT", "+OK 2 20");
             s.Expect("TOP 1 0").Delay(1500).Send("+OK\r\nSubject: too late\r\n.\r\n");
         },
         {"USER me", "PASS secret", "CAPA", "STAT", "TOP 1 0"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedPop3Server server;
        c.script(server);
        server.Start();
        fields_.Port = std::to_string(server.Port());
        TScriptedDialogs dialogs;
        // OK to the close question, so the waiting call is ended.
        dialogs.ConfirmAnswers = {true};
        TFakeMailboxWindow mailbox;
        TNetworkWait wait;
        TConnectionCommands commands(dialogs, fields_, wait);
        commands.SetMailboxWindow(&mailbox);
        bool closeAllowed = false;
        int idleCalls = 0;
        TIdAntiFreeze antiFreeze([&] {
            wait.ProcessEvents([&] {
                // Asking on the second idle call places the question in the middle of the delayed
                // wait, not at its first moment.
                if (++idleCalls == 2)
                    closeAllowed = commands.FormCloseQuery();
            });
        });
        // A short idle timeout makes the hook run again soon while the delayed reply is still
        // pending.
        antiFreeze.IdleTimeOut = 20;

        // The cut-short command reports Closed, and the window never opens.
        EXPECT_EQ(commands.Button1Click().Outcome, TConnectOutcome::Closed);

        EXPECT_TRUE(closeAllowed);
        // No idle call follows the close, which shows the wait ended then instead of running to
        // the 1500 delay.
        EXPECT_EQ(idleCalls, 2) << "the call ended with the close";
        // The question, and nothing of the command that was cut short.
        EXPECT_EQ(dialogs.Shown, TLines{"confirm: Закрыть сетевое соединение и форму?"});
        EXPECT_EQ(mailbox.Opened, 0);
        EXPECT_FALSE(commands.IdPOP31().IsConnected());
        // The longer wait covers the server's own 1500 delay before it sees the closed socket.
        ASSERT_TRUE(server.WaitDone(10000));
        EXPECT_EQ(server.Received(), c.received) << "no QUIT in the middle of an exchange";
    }
}

// A server that stops answering: the read gives up, the error box says why,
// and the next press connects afresh.
TEST_F(ConnectionTest, SilentServerEndsTheCommandWithReadTimedOut) {
    // A new commands object starts with the client's default timeouts; the test shortens the read
    // timeout only afterwards.
    EXPECT_EQ(commands_->IdPOP31().ReadTimeout, TIdTCPClient::DefaultReadTimeout);
    EXPECT_EQ(commands_->IdPOP31().WriteTimeout, TIdTCPClient::DefaultWriteTimeout);
    ScriptLogin();
    // The delay is longer than the 300 read timeout set below, so the client gives up before any
    // reply.
    server_.Reply("STAT", "+OK 2 20").Expect("TOP 1 0").Delay(1000);
    // A second connection for the second press, which finds an empty mailbox.
    server_.Accept();
    ScriptLogin();
    server_.Reply("STAT", "+OK 0 0");
    StartServer();
    commands_->IdPOP31().ReadTimeout = 300;

    commands_->Button1Click();

    // The error box names the timeout that expired, and the session is closed.
    EXPECT_EQ(dialogs_.Shown, TLines{"error: Сервер не ответил за 300 мс."});
    EXPECT_EQ(mailbox_.Opened, 0);
    EXPECT_FALSE(Connected());
    // Restored above the server's reply time so the second press can complete.
    commands_->IdPOP31().ReadTimeout = 5000;
    commands_->Button1Click();
    EXPECT_EQ(dialogs_.Shown, (TLines{"error: Сервер не ответил за 300 мс.", "message: Нет почты"}));
    FinishServer();
    EXPECT_EQ(server_.Received(), (TLines{"USER me", "PASS secret", "CAPA", "STAT", "TOP 1 0", "USER me",
                                          "PASS secret", "CAPA", "STAT", "QUIT"}));
}

TEST_F(ConnectionTest, ListingOutcomesDecideWhetherTheWindowOpens) {
    struct TCase {
        const char* what;
        std::function<void(TScriptedPop3Server&)> listing; // after STAT +OK 3
        TLines shown;
        size_t rows;
        int opened;
        TConnectOutcome outcome;
    };
    const TCase cases[] = {
        {"complete", [](TScriptedPop3Server& s) { ScriptListing(s, 3); }, {}, 3, 1, TConnectOutcome::Listed},
        {"a column fails: its message, then the window with the rows so far",
         [](TScriptedPop3Server& s) {
             ScriptListing(s, 1);
             // TOP succeeds and adds row 2, then LIST 2 is refused, so two rows exist when the
             // listing stops.
             s.Reply("TOP 2 0", "+OK").Send("Subject: 2\r\n.\r\n").Reply("LIST 2", "-ERR no such message");
         },
         {"message: Ошибка чтения IdPOP31.RetrieveMsgSize(ii)"},
         2,
         1,
         TConnectOutcome::ListStopped},
        {"refused TOP: the error box, no window",
         [](TScriptedPop3Server& s) {
             ScriptListing(s, 1);
             // A refused TOP stops the listing after row 1 with an error box and no window.
             s.Reply("TOP 2 0", "-ERR no such message");
         },
         {"error: no such message\r\n"},
         1,
         0,
         TConnectOutcome::Failed},
        {"a refusal with a NUL byte: the whole text in the error box",
         [](TScriptedPop3Server& s) { s.Reply("TOP 1 0", "-ERR no\0such message"s); },
         {"error: no\0such message\r\n"s},
         0,
         0,
         TConnectOutcome::Failed},
        {"a header the message object refuses: the error box, no window",
         [](TScriptedPop3Server& s) {
             // A To line with an address outside the angle brackets, which the message object
             // refuses while parsing the header.
             s.Reply("TOP 1 0", "+OK").Send("To: <a@example.com> b@example.com\r\n.\r\n");
         },
         {"error: @ Outside address"},
         0,
         0,
         TConnectOutcome::Failed},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedPop3Server server;
        server.SendLine("+OK ready").Login("me", "secret");
        server.Reply("STAT", "+OK 3 30");
        c.listing(server);
        server.Start();
        fields_.Port = std::to_string(server.Port());
        dialogs_.Shown.clear();
        TFakeMailboxWindow mailbox;
        // Rows of an earlier listing go first.
        mailbox.Rows.AppendMessageRow();
        TConnectionCommands commands(dialogs_, fields_, wait_);
        commands.SetMailboxWindow(&mailbox);

        const TConnectResult result = commands.Button1Click();

        EXPECT_EQ(result.Outcome, c.outcome);
        // The count from STAT is reported whatever the listing did.
        EXPECT_EQ(result.Count, 3);
        EXPECT_EQ(dialogs_.Shown, c.shown);
        EXPECT_EQ(mailbox.Rows.Clears, 1);
        EXPECT_EQ(mailbox.Rows.Rows.size(), c.rows);
        EXPECT_EQ(mailbox.Opened, c.opened);
        EXPECT_EQ(mailbox.Heading, "Подключился, в ящике 3 сообщений");
        // Whatever happened, the session stays open.
        EXPECT_TRUE(commands.IdPOP31().IsConnected());
        // These commands are not the fixture's, so the session is closed here to let the server
        // finish.
        commands.IdPOP31().CloseSession();
        EXPECT_TRUE(server.WaitDone());
        EXPECT_EQ(server.Mismatches(), TLines{});
    }
}

TEST(NetworkWaitTest, MarksOnlyTheEventProcessingOfAWait) {
    TNetworkWait wait;
    bool inside = false;
    EXPECT_FALSE(wait.NetworkWaiting());
    // The mark is set only while the callback runs, before and after ProcessEvents it is clear.
    wait.ProcessEvents([&] { inside = wait.NetworkWaiting(); });
    EXPECT_TRUE(inside);
    EXPECT_FALSE(wait.NetworkWaiting());
    // An event handler that throws does not leave the mark behind.
    EXPECT_THROW(wait.ProcessEvents([] { throw std::runtime_error("handler"); }), std::runtime_error);
    EXPECT_FALSE(wait.NetworkWaiting());
}

} // namespace
} // namespace varnok
