// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The message listing against a scripted POP3 server: the columns of each row,
// the order of the exchanges, and where a failure stops the listing, one
// command at a time and with TOP and LIST sent ahead (PIPELINING).

#include "app/RecordedRows.h"
#include "app/ScriptedDialogs.h"
#include "app/listing/MessageList.h"
#include "platform/Cp1251.h"
#include "platform/Exceptions.h"
#include "support/ScriptedPop3Server.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

// A row as one line: the six cells separated by " | ", "~" for a cell never
// written, then the icon index ("-" for none).
std::string Show(const TRecordedRow& row) {
    std::string s;
    for (const auto& cell : row.Cells)
        s += (cell ? *cell : std::string("~")) + " | ";
    return s + (row.Image ? std::to_string(*row.Image) : std::string("-"));
}

TLines Show(const std::vector<TRecordedRow>& rows) {
    TLines lines;
    for (const auto& row : rows)
        lines.push_back(Show(row));
    return lines;
}

// The header block of a TOP response with its terminating ".".
std::string Block(const std::string& headerLines) {
    // The "." line ends a multi-line POP3 reply; without it the client would read the next reply
    // into this header block.
    return headerLines + ".\r\n";
}

// A message that lists cleanly: numbered From and Subject.
std::string Simple(int n) {
    // Only From and Subject are given, so the To, Date and Content-Type cells of the row come out
    // empty.
    return "From: m" + std::to_string(n) + "@example.com\r\nSubject: s" + std::to_string(n) + "\r\n";
}
std::string SimpleRow(int n, int size) {
    return "m" + std::to_string(n) + "@example.com |  | s" + std::to_string(n) + " |  | " +
           std::to_string(size) + " |  | 0";
}

// A reply to TOP with its header block.
std::string TopReply(const std::string& headerLines) {
    // Status line and header block in one string, so a case can send it as one reply, or join
    // several into one send when pipelined.
    return "+OK\r\n" + Block(headerLines);
}
// The single-line LIST reply "+OK n size"; its size field is what the size column shows.
std::string ListReply(int n, int size) {
    return "+OK " + std::to_string(n) + " " + std::to_string(size) + "\r\n";
}

// The listing's commands for messages first..last, in the order they go out.
TLines ListingCommands(int first, int last) {
    TLines commands;
    for (int n = first; n <= last; ++n) {
        commands.push_back("TOP " + std::to_string(n) + " 0");
        commands.push_back("LIST " + std::to_string(n));
    }
    return commands;
}

// Both modes must give the same rows; Login chooses the server's LoginPipelining script for
// Pipelined and Login otherwise.
enum class TMode { OneAtATime, Pipelined };

// A message's header lines, its LIST reply, and its row as Show writes it.
struct TRowCase {
    // Shown by SCOPED_TRACE so a failing row names its case.
    const char* what;
    std::string headers;
    // Its message number must match the case's position in the array, as the server numbers
    // messages from 1 in turn.
    std::string listReply;
    const char* row;
};

const char* ModeName(TMode mode) {
    return mode == TMode::Pipelined ? "pipelined" : "one at a time";
}

class MessageListTest : public ::testing::Test {
  protected:
    // The greeting is queued first because the client reads it before it logs in; the server is
    // returned so a test can chain its replies.
    TScriptedPop3Server& Login(TScriptedPop3Server& server, TMode mode = TMode::OneAtATime) {
        server.SendLine("+OK ready");
        return mode == TMode::Pipelined ? server.LoginPipelining("u", "p") : server.Login("u", "p");
    }
    void Open(TScriptedPop3Server& server) {
        // Started before Port is read, and all fields are set before OpenSession uses them.
        server.Start();
        pop_->Host = "127.0.0.1";
        pop_->Port = server.Port();
        pop_->Username = "u";
        pop_->Password = "p";
        // Bounds each read, so a script that stalls ends the exchange instead of blocking the
        // test.
        pop_->ReadTimeout = 5000;
        pop_->OpenSession();
    }

    // Closes the session; the commands the server got after the login.
    TLines Finish(TScriptedPop3Server& server) {
        // Closing first lets the server take QUIT and end its script, so WaitDone can succeed; an
        // empty Mismatches means every command matched the script.
        pop_->CloseSession();
        EXPECT_TRUE(server.WaitDone());
        EXPECT_EQ(server.Mismatches(), TLines{});
        TLines commands = server.Received();
        // The first three commands are the login's; min keeps erase within a session that sent
        // fewer.
        commands.erase(commands.begin(), commands.begin() + std::min<size_t>(3, commands.size()));
        // The QUIT from CloseSession is dropped, so expectations list only the listing's commands.
        if (!commands.empty() && commands.back() == "QUIT")
            commands.pop_back();
        return commands;
    }

    // Lists messages 1..count_.
    bool Fill() { return TMessageList(*pop_, dialogs_, rows_).FillMessageList(count_); }
    // A fresh client, no boxes shown, no rows.
    void Reset() {
        // Each run gets a new client, and the boxes and rows of an earlier run are discarded so
        // they are not counted again.
        pop_ = std::make_unique<TIdPOP3>();
        dialogs_ = TScriptedDialogs();
        rows_ = TRecordedRows();
    }

    // Lists the cases' messages, one command at a time and then pipelined:
    // each row as the case says, two exchanges per message, in turn.
    void ListInBothModes(std::span<const TRowCase> cases) {
        // A new server per mode, as each script is spent by one session.
        for (TMode mode : {TMode::OneAtATime, TMode::Pipelined}) {
            SCOPED_TRACE(ModeName(mode));
            TScriptedPop3Server server;
            Login(server, mode);
            TLines expectedCommands;
            int n = 0;
            for (const TRowCase& c : cases) {
                ++n;
                // The "+OK" status and the header block go out as two sends, so the client must
                // join them into one reply.
                server.Reply("TOP " + std::to_string(n) + " 0", "+OK").Send(Block(c.headers));
                server.Reply("LIST " + std::to_string(n), c.listReply);
                expectedCommands.push_back("TOP " + std::to_string(n) + " 0");
                expectedCommands.push_back("LIST " + std::to_string(n));
            }
            // Open configures pop_, so the fresh client must exist before it.
            Reset();
            Open(server);
            // Equal to cases.size(): one message per case, numbered from 1.
            count_ = n;

            EXPECT_TRUE(Fill());

            // A clean listing shows no box.
            EXPECT_EQ(dialogs_.Shown, TLines{});
            // ASSERT stops the test before the loop below could index past the recorded rows.
            ASSERT_EQ(rows_.Rows.size(), cases.size());
            for (size_t i = 0; i < cases.size(); ++i) {
                SCOPED_TRACE(cases[i].what);
                EXPECT_EQ(Show(rows_.Rows[i]), cases[i].row);
            }
            // Two exchanges per message, in turn.
            EXPECT_EQ(Finish(server), expectedCommands);
        }
    }

    // Owned by the fixture so Reset can replace the client between runs.
    std::unique_ptr<TIdPOP3> pop_ = std::make_unique<TIdPOP3>();
    TScriptedDialogs dialogs_;
    TRecordedRows rows_;
    // How many messages Fill lists, from 1 up.
    int count_ = 0;
};

TEST_F(MessageListTest, ColumnsShowDecodedAddressesAndSubjectAndRawDateAndContentType) {
    const TRowCase cases[] = {
        {"plain; quotes go, parameters stay",
         "From: \"Ivan Petrov\" <ivan@example.com>\r\nTo: anna@example.com\r\nSubject: Plain subject\r\n"
         "Date: Tue, 01 Aug 2023 10:00:00 +0300\r\nContent-Type: text/plain; charset=\"us-ascii\"\r\n",
         "+OK 1 1234",
         "Ivan Petrov <ivan@example.com> | anna@example.com | Plain subject | Tue, 01 Aug 2023 10:00:00 "
         "+0300 | "
         "1234 | text/plain; charset=\"us-ascii\" | 0"},
        {"no Subject after a message with one; lower-case \"to:\"",
         "from: a@example.com\r\nto: lower@example.com\r\nDATE: Wed, 2 Aug 2023 11:00:00 +0000 (UTC)\r\n",
         "+OK 2 77",
         "a@example.com | lower@example.com |  | Wed, 2 Aug 2023 11:00:00 +0000 (UTC) | 77 |  | 0"},
        {"KOI8-R base64 subject; UTF-8 base64 sender name, the address appended after two blanks",
         "From: =?UTF-8?B?0JjQstCw0L0=?= <ivan@example.com>\r\nSubject: =?koi8-r?B?8NLJ18XULCDNydI=?=\r\n"
         "Content-Type: text/plain; charset=koi8-r\r\n",
         "+OK 3 5", "Иван  <ivan@example.com> |  | Привет, мир |  | 5 | text/plain; charset=koi8-r | 0"},
        {"folded Subject and Content-Type: whole",
         "Subject: first line\r\n second line\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"b1\"\r\n"
         "To: =?utf-8?Q?=D0=9F=D1=80=D0=B8?= <p@example.com>\r\n",
         "+OK 4 100000",
         " | При  <p@example.com> | first line second line |  | 100000 | multipart/mixed; boundary=\"b1\" | "
         "0"},
        {"folded From: TAB and blank continuations, empty ones add nothing",
         "From: \"Ivan\r\n\t  Petrov\"\r\n \r\n\t\r\n  \t<ivan@example.com>\r\nSubject: s\r\n", "+OK 5 9",
         "Ivan Petrov <ivan@example.com> |  | s |  | 9 |  | 0"},
        {"Subject of encoded words folded onto lines of their own; \": \" in a continuation is text",
         "Subject: =?koi8-r?B?8NLJ18XU?=\r\n =?koi8-r?B?LCDNydI=?=\r\n"
         "To: a@example.com,\r\n\tcc: b@example.com\r\n",
         "+OK 6 9", " | a@example.com, cc: b@example.com | Привет, мир |  | 9 |  | 0"},
        {"Q words: underscores are blanks, \"=5F\" an underscore; blanks before plain text stay",
         "From: =?utf-8?Q?=D0=98=D0=B2=D0=B0=D0=BD?=\r\n\t=?utf-8?Q?_=D0=9F?= <ivan@example.com>\r\n"
         "Subject: =?utf-8?Q?Re:_file=5Fname?= and\r\n =?utf-8?Q?more_words?=\r\n",
         "+OK 7 9", "Иван П  <ivan@example.com> |  | Re: file_name and more words |  | 9 |  | 0"},
        {"a LIST reply without a number gives -1", "Subject: x\r\n", "+OK 8 many", " |  | x |  | -1 |  | 0"},
        {"no blank or a TAB after the colon; quotes of the text stay, a display name's go",
         "From:\t\"Ivan \\\"IP\\\" Petrov\" <ivan@example.com>\r\n"
         "To:\"a\" <a@example.com>, \"b\" <b@example.com>\r\n"
         "Subject:You've been invited to \"test1234\"\r\n",
         "+OK 9 9",
         "Ivan \"IP\" Petrov <ivan@example.com> | a <a@example.com>, b <b@example.com> | You've been invited "
         "to "
         "\"test1234\" |  | 9 |  | 0"},
        {"lower-case encoded words; an emoji as it is; a character split across two words",
         "From: =?utf-8?b?U2VuZGVyIE5hbWUg8J+Ruw==?= <s@example.com>\r\n"
         "Subject: =?utf-8?q?=D0=A4=D0=BE=D1=82=D0=BE_=F0=9F=93=B7?= =?UTF-8?B?0J/R?= =?UTF-8?B?gNC4?=\r\n",
         "+OK 10 9", "Sender Name 👻  <s@example.com> |  | Фото 📷При |  | 9 |  | 0"},
        {"every character the sender wrote: Latin, Polish, Chinese, Cyrillic in raw Windows-1251",
         "From: =?UTF-8?B?5p2O5piO?= <li@example.cn>\r\nTo: =?iso-8859-1?Q?M=FCller?= <m@example.de>\r\n"
         "Subject: =?ISO-8859-2?Q?=A3=F3d=BC?= \xCF\xF0\xE8\xE2\xE5\xF2 =?utf-8?B?8J+OiQ==?=\r\n",
         "+OK 11 9", "李明  <li@example.cn> | Müller  <m@example.de> | Łódź Привет 🎉 |  | 9 |  | 0"},
    };
    // Case i is message i + 1 on the server, which is why each LIST reply carries its position;
    // case 8's "+OK 8 many" has no number and the size cell shows -1.
    ListInBothModes(cases);
}

TEST_F(MessageListTest, SeveralAddressesEachOnceWithItsNameDecoded) {
    const TRowCase cases[] = {
        {"real mail: the second name an ISO-8859-1 Q word",
         "To: Jessica Schmidt <jessica.schmidt@uni.de>, =?iso-8859-1?Q?Rabea_Bart=F6lke?=\r\n"
         " <Rabea.Bartoelke@uni.de>\r\n",
         "+OK 1 9",
         " | Jessica Schmidt <jessica.schmidt@uni.de>, Rabea Bartölke  <Rabea.Bartoelke@uni.de> |  |  | 9 |  "
         "| "
         "0"},
        {"two senders, encoded names; three recipients, one quoted with a comma",
         "From: =?utf-8?B?0JjQstCw0L0=?= <ivan@example.ru>, =?koi8-r?B?8NLJ18XU?= <p@example.ru>\r\n"
         "To: \"Doe, John\" <j@example.org>, =?UTF-8?Q?=D0=90=D0=BD=D0=BD=D0=B0?= <anna@example.ru>,\r\n"
         "\tplain@example.org\r\n",
         "+OK 2 9",
         "Иван  <ivan@example.ru>, Привет  <p@example.ru> | Doe, John <j@example.org>, Анна  "
         "<anna@example.ru>, plain@example.org |  |  | 9 |  | 0"},
        {"a group and a comment with a comma",
         "To: Team: =?utf-8?B?0JjQstCw0L0=?= <ivan@example.ru>, b@example.org;, c@example.org (C, D)\r\n",
         "+OK 3 9",
         " | Team: Иван  <ivan@example.ru>, b@example.org;, c@example.org (C, D) |  |  | 9 |  | 0"},
        {"one address only: as ever",
         "From: \"=?koi8-r?B?8NLJ18XU?=\" <p@example.ru>\r\nTo: =?utf-8?Q?Doe,_John?= <j@example.org>\r\n",
         "+OK 4 9", "Привет  <p@example.ru> | Doe, John  <j@example.org> |  |  | 9 |  | 0"},
    };
    // Same two runs as the column test; each address of a list appears once, with only its own
    // name decoded.
    ListInBothModes(cases);
}

TEST_F(MessageListTest, BodyLinesAfterTheHeaderAreNoHeaders) {
    // A server that sends body lines despite TOP's 0: the header block ends
    // at its empty line, so a field in the body neither shadows the header's
    // nor stands in for one the header lacks.
    TScriptedPop3Server server;
    // The body's Subject and Date arrive after the empty line, inside the same TOP reply, before
    // the ".".
    Login(server)
        .Reply("TOP 1 0", "+OK")
        .Send("Subject: real\r\n\r\nSubject: from the body\r\nDate: body\r\n.\r\n")
        .Reply("LIST 1", "+OK 1 10");
    Open(server);
    count_ = 1;

    EXPECT_TRUE(Fill());
    ASSERT_EQ(rows_.Rows.size(), 1u);
    // Subject is the header's "real" and the Date cell is empty, though the body carried both
    // fields.
    EXPECT_EQ(Show(rows_.Rows[0]), " |  | real |  | 10 |  | 0");
    EXPECT_EQ(Finish(server), (TLines{"TOP 1 0", "LIST 1"}));
}

// Each case once with one command at a time and once with every command of
// the listing sent ahead: the same rows, boxes and error; sent ahead, the
// replies still due are read and dropped (NOOP then gets its own reply), or,
// when they cannot be told apart, the connection is closed.
TEST_F(MessageListTest, FailuresStopTheListingAndKeepTheRowsSoFar) {
    // The texts of the boxes shown when a column fails; the scripted dialogs record each with a
    // "message: " prefix.
    const char* const fromFailed = "Ошибка чтения/декодир заголовка FROM";
    const char* const toFailed = "Ошибка чтения/декодир заголовка TO";
    const char* const subjectFailed = "Ошибка чтения/декодир заголовка Subject";
    const char* const sizeFailed = "Ошибка чтения IdPOP31.RetrieveMsgSize(ii)";
    // A Q-encoded word that the message object takes but the list's decoder
    // refuses ("=," is no escape).
    const std::string badWord = "=?koi8-r?Q?a=,b?=";
    // 20000 bytes, longer than the 16384-byte line limit that its case's error names.
    const std::string longLine(20000, 'x');

    struct TCase {
        const char* what;
        int count;
        // The server's replies to TOP 1 0, LIST 1, TOP 2 0, ... in turn; the
        // server closes the connection after the last unless there is one
        // for every command.
        TLines replies;
        // The commands that go out before the listing stops; for "refused LIST for message 3 of 5"
        // this is 6, TOP and LIST for messages 1 to 3.
        size_t exchanges; // commands sent one at a time
        TLines rows;
        TLines shown;
        const char* error; // text of the error that passes, or nullptr
        // When true, the pipelined run is expected to end disconnected and gets no NOOP.
        bool closedAhead;  // sent ahead, the connection ends closed
    };
    // First case traced: LIST 3 is refused after row 3 has its From, Subject and Date, so its size
    // and Content-Type cells stay "~". A size box shows, no exception passes and Fill returns
    // false. A refused TOP instead leaves no row for message 2 and no box, and its "-ERR" text
    // passes as the error.
    const TCase cases[] = {
        {"refused LIST for message 3 of 5",
         5,
         {TopReply(Simple(1)), ListReply(1, 11), TopReply(Simple(2)), ListReply(2, 22),
          TopReply(Simple(3) + "Date: d3\r\nContent-Type: text/plain\r\n"), "-ERR no such message\r\n",
          TopReply(Simple(4)), ListReply(4, 44), TopReply(Simple(5)), ListReply(5, 55)},
         6,
         {SimpleRow(1, 11), SimpleRow(2, 22), "m3@example.com |  | s3 | d3 | ~ | ~ | 0"},
         {std::string("message: ") + sizeFailed},
         nullptr,
         false},
        {"connection lost during LIST",
         3,
         {TopReply(Simple(1)), ListReply(1, 11), TopReply(Simple(2))},
         4,
         {SimpleRow(1, 11), "m2@example.com |  | s2 |  | ~ | ~ | 0"},
         {std::string("message: ") + sizeFailed},
         nullptr,
         true},
        {"From that the list cannot decode",
         3,
         {TopReply(Simple(1)), ListReply(1, 11), TopReply("From: " + badWord + "\r\nSubject: s2\r\n"),
          ListReply(2, 22), TopReply(Simple(3)), ListReply(3, 33)},
         3,
         {SimpleRow(1, 11), "~ | ~ | ~ | ~ | ~ | ~ | -"},
         {std::string("message: ") + fromFailed},
         nullptr,
         false},
        {"To that the list cannot decode",
         2,
         {TopReply("From: f@example.com\r\nTo: " + badWord + "\r\n"), ListReply(1, 11), TopReply(Simple(2)),
          ListReply(2, 22)},
         1,
         {"f@example.com | ~ | ~ | ~ | ~ | ~ | 0"},
         {std::string("message: ") + toFailed},
         nullptr,
         false},
        {"Subject that the list cannot decode",
         2,
         {TopReply("To: t@example.com\r\nSubject: " + badWord + "\r\n"), ListReply(1, 11),
          TopReply(Simple(2)), ListReply(2, 22)},
         1,
         {" | t@example.com | ~ | ~ | ~ | ~ | 0"},
         {std::string("message: ") + subjectFailed},
         nullptr,
         false},
        {"refused TOP for message 2",
         3,
         {TopReply(Simple(1)), ListReply(1, 11), "-ERR no such message\r\n", ListReply(2, 22),
          TopReply(Simple(3)), ListReply(3, 33)},
         3,
         {SimpleRow(1, 11)},
         {},
         "no such message\r\n",
         false},
        {"a header the message object refuses",
         3,
         {TopReply(Simple(1)), ListReply(1, 11),
          TopReply("From: <a@example.com> b@example.com\r\nSubject: s2\r\n"), ListReply(2, 22),
          TopReply(Simple(3)), ListReply(3, 33)},
         3,
         {SimpleRow(1, 11)},
         {},
         "@ Outside address",
         false},
        {"connection lost inside the header block",
         3,
         {TopReply(Simple(1)), ListReply(1, 11), "+OK\r\nFrom: cut@example.com\r\n"},
         3,
         {SimpleRow(1, 11)},
         {},
         "Connection Closed Gracefully.",
         true},
        {"a header line past the line limit",
         3,
         {TopReply(Simple(1)), ListReply(1, 11), TopReply("Subject: s2\r\n" + longLine + "\r\nTo: t\r\n"),
          ListReply(2, 22), TopReply(Simple(3)), ListReply(3, 33)},
         3,
         {SimpleRow(1, 11)},
         {},
         "Строка ответа сервера длиннее 16384 байт.",
         false},
        {"a status line neither +OK nor -ERR",
         3,
         {TopReply(Simple(1)), ListReply(1, 11), "+HI there\r\nSubject: s2\r\n.\r\n", ListReply(2, 22),
          TopReply(Simple(3)), ListReply(3, 33)},
         3,
         {SimpleRow(1, 11)},
         {},
         "Unrecognized POP3 Response Header:\n\"there\r\n\"",
         true},
    };

    for (const TCase& c : cases) {
        // For example, "connection lost during LIST" lists 3 messages, giving 6 commands against 3
        // replies, so closes is true and the server drops the link after TOP 2 0's reply.
        const TLines all = ListingCommands(1, c.count);
        const bool closes = c.replies.size() < all.size();
        for (TMode mode : {TMode::OneAtATime, TMode::Pipelined}) {
            SCOPED_TRACE(std::string(c.what) + ", " + ModeName(mode));
            TScriptedPop3Server server;
            Login(server, mode);
            TLines commands;
            // One at a time, the server expects only the commands that go out; a command past the
            // last reply gets none, and the close below follows it.
            if (mode == TMode::OneAtATime) {
                for (size_t i = 0; i < c.exchanges; ++i) {
                    server.Expect(all[i]);
                    if (i < c.replies.size())
                        server.Send(c.replies[i]);
                }
                commands.assign(all.begin(), all.begin() + static_cast<ptrdiff_t>(c.exchanges));
            } else {
                // Every command arrives before the first reply goes out.
                for (const std::string& command : all)
                    server.Expect(command);
                std::string replies;
                for (const std::string& reply : c.replies)
                    replies += reply;
                server.Send(replies);
                if (!c.closedAhead)
                    server.Reply("NOOP", "+OK in step");
                // Sent ahead, every listing command goes out even when the listing stops early;
                // these cases are small enough to fit in one window.
                commands = all;
                if (!c.closedAhead)
                    commands.push_back("NOOP");
            }
            if (closes)
                server.Close();
            Reset();
            Open(server);
            count_ = c.count;

            std::string error;
            // Stays true when an exception passes, since Fill never returns then.
            bool complete = true;
            try {
                complete = Fill();
            } catch (const Exception& e) {
                // The message is in Windows-1251 and is converted so it can be compared with the
                // UTF-8 literals.
                error = Cp1251ToUtf8(e.Message());
            }

            EXPECT_EQ(Show(rows_.Rows), c.rows);
            EXPECT_EQ(dialogs_.Shown, c.shown);
            EXPECT_EQ(error, c.error ? c.error : "");
            if (c.error == nullptr) {
                // Without an exception, the failed column must show as a false result.
                EXPECT_FALSE(complete) << "a column failed";
            }
            // In both modes no reply may be left unread once Fill returns or throws.
            EXPECT_EQ(pop_->RepliesPending(), 0u);
            if (mode == TMode::Pipelined) {
                if (c.closedAhead) {
                    EXPECT_FALSE(pop_->IsConnected());
                } else {
                    // The NOOP reply must be the scripted "in step" one, not a leftover listing
                    // reply, which proves client and server are still in step.
                    EXPECT_EQ(pop_->SendCommand("NOOP", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk);
                    EXPECT_EQ(pop_->LastReply().Text.Lines(), TLines{"in step"});
                }
            }
            EXPECT_EQ(Finish(server), commands);
        }
    }
}

// 40 messages: the first 32 messages' commands (64) go out before any reply
// is read, the rest once half of them have been answered.
TEST_F(MessageListTest, SentAheadInAWindowRefilledAtHalf) {
    TScriptedPop3Server server;
    Login(server, TMode::Pipelined);
    for (const std::string& command : ListingCommands(1, 32))
        server.Expect(command);
    // 16 messages answered means 32 of the 64 replies, half the window, which must be read before
    // the commands of messages 33 to 40 go out.
    for (int n = 1; n <= 16; ++n)
        server.Send(TopReply(Simple(n)) + ListReply(n, n * 10));
    // The 16 refill commands cover messages 33 to 40, so the session carries 80 commands in all.
    for (const std::string& command : ListingCommands(33, 40))
        server.Expect(command);
    for (int n = 17; n <= 40; ++n)
        server.Send(TopReply(Simple(n)) + ListReply(n, n * 10));
    Open(server);
    count_ = 40;

    EXPECT_TRUE(Fill());

    ASSERT_EQ(rows_.Rows.size(), 40u);
    for (int n = 1; n <= 40; ++n)
        EXPECT_EQ(Show(rows_.Rows[static_cast<size_t>(n - 1)]), SimpleRow(n, n * 10));
    EXPECT_EQ(Finish(server), ListingCommands(1, 40));
}

// A refused first TOP of 100 messages: the window's other replies are read
// and dropped, and nothing beyond the window was sent.
TEST_F(MessageListTest, AFailureSendsNothingBeyondTheWindow) {
    TScriptedPop3Server server;
    Login(server, TMode::Pipelined);
    const TLines window = ListingCommands(1, 32);
    // The window is counted in commands: 32 messages times two.
    ASSERT_EQ(window.size(), TMessageList::ListingWindow);
    for (const std::string& command : window)
        server.Expect(command);
    // "-ERR busy" answers TOP 1 0; LIST 1 and the other 31 messages' replies are still due and
    // must be read and dropped.
    server.Send("-ERR busy\r\n" + ListReply(1, 10));
    for (int n = 2; n <= 32; ++n)
        server.Send(TopReply(Simple(n)) + ListReply(n, n * 10));
    server.Reply("NOOP", "+OK in step");
    Open(server);
    // 100 messages would need 200 commands; only the first 64 may go out before the failure.
    count_ = 100;

    // The refused TOP passes as an exception before any row is written.
    EXPECT_THROW(Fill(), EIdProtocolReplyError);

    EXPECT_TRUE(rows_.Rows.empty());
    EXPECT_EQ(pop_->SendCommand("NOOP", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk);
    TLines expected = window;
    expected.push_back("NOOP");
    EXPECT_EQ(Finish(server), expected);
}

TEST_F(MessageListTest, NoMessagesRetrievesNothing) {
    TScriptedPop3Server server;
    Login(server);
    Open(server);
    // With no messages the loop sends nothing, and Fill still reports a full listing.
    count_ = 0;

    EXPECT_TRUE(Fill());
    EXPECT_TRUE(rows_.Rows.empty());
    EXPECT_EQ(Finish(server), TLines{});
}

} // namespace
} // namespace varnok
