// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// varnok-cli list without the program: its options, its line format and a
// whole run against a scripted POP3 server.

#include "cli/CliOptions.h"
#include "cli/ListCommand.h"
#include "cli/ListOutput.h"
#include "platform/Cp1251.h"
#include "support/OutputLines.h"
#include "support/ScriptedPop3Server.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;
using namespace std::string_literals;

// Tests the varnok-cli list command in three layers: option parsing with ParseCliOptions and
// ApplyTimeLimits, the line format built by ListCell, ListLine and TListOutput, and whole RunList
// runs against a TScriptedPop3Server that plays a scripted POP3 dialogue on a local port. Each run
// test builds the server script first, calls Start, then passes the server's port in TCliOptions
// to RunList with the password as a separate argument. The run tests check the exit status, the
// stdout and stderr lines, and, where the scripted server was used, the commands the server
// received.
TEST(CliOptionsTest, ReadsTheListCommandAndItsOptions) {
    struct {
        TLines args;
        const char* host;
        const char* port;
        const char* user;
        bool verbose;
    } cases[] = {
        {{"list", "--host", "pop.example.com", "--user", "ivan"}, "pop.example.com", "110", "ivan", false},
        {{"--host=h", "list", "--port=995", "--user=", "-v"}, "h", "995", "", true},
        {{"list", "--user", "--host", "--host", "x", "--verbose"}, "x", "110", "--host", true},
        {{"list", "--host", "h", "--user", "u", "--port", "65535"}, "h", "65535", "u", false},
        {{"list", "--host", "h", "--user", "u", "--port=1"}, "h", "1", "u", false},
    };
    for (const auto& c : cases) {
        // The argument count is the trace label, and it tells the cases apart.
        SCOPED_TRACE(c.args.size());
        // Values are taken verbatim even when they look like options: in the third case "--user"
        // consumes "--host" as its value, and the later "--host x" sets the host.
        const TCliOptions o = ParseCliOptions(c.args);
        EXPECT_EQ(o.Command, "list");
        EXPECT_EQ(o.Host, c.host);
        // Port stays a string, defaulting to "110" when no --port is given.
        EXPECT_EQ(o.Port, c.port);
        EXPECT_EQ(o.User, c.user);
        EXPECT_EQ(o.Verbose, c.verbose);
        EXPECT_FALSE(o.Help);
    }
    // Without --timeout the run gets 60 seconds.
    EXPECT_EQ(ParseCliOptions({"list", "--host", "h", "--user", "u"}).TimeoutSeconds, 60);
    EXPECT_EQ(ParseCliOptions({"list", "--host", "h", "--user", "u", "--timeout", "5"}).TimeoutSeconds, 5);
    {
        // Both figures of a reply's time; a large message still gets more.
        TIdPOP3 pop;
        // --reply-time is in seconds and the client stores milliseconds: 90 becomes 90000.
        ApplyTimeLimits(ParseCliOptions({"list", "--host", "h", "--user", "u", "--reply-time", "90"}), pop);
        // -1 and 100 both get the base limit: an unknown size and a small message are treated
        // alike.
        EXPECT_EQ(pop.ReplyTimeLimit(-1), 90000);
        EXPECT_EQ(pop.ReplyTimeLimit(100), 90000);
        // 16 << 20 is 16777216 bytes, and that message gets 1025000 ms instead of the 90000 base.
        EXPECT_EQ(pop.ReplyTimeLimit(int64_t{16} << 20), 1025000);
        // Applying parsed options without --reply-time to the same client must not reset the limit
        // set before.
        ApplyTimeLimits(ParseCliOptions({"list", "--host", "h", "--user", "u"}), pop);
        EXPECT_EQ(pop.ReplyTimeLimit(-1), 90000) << "left as the client had it";
    }
    // Zero is accepted for --timeout, unlike for --reply-time, which starts at 1.
    EXPECT_EQ(ParseCliOptions({"list", "--host", "h", "--user", "u", "--timeout=0"}).TimeoutSeconds, 0);
    // 2147483 is the upper bound; times 1000 it is 2147483000 ms, which still fits below the
    // signed 32-bit maximum 2147483647, while 2147484 would not.
    EXPECT_EQ(ParseCliOptions({"list", "--host", "h", "--user", "u", "--timeout=2147483"}).TimeoutSeconds,
              2147483);
    // Help needs no command, host or user.
    EXPECT_TRUE(ParseCliOptions({"--help"}).Help);
    EXPECT_TRUE(ParseCliOptions({"list", "-h"}).Help);
}

TEST(CliOptionsTest, RefusesWhatItCannotUse) {
    struct {
        TLines args;
        const char* message;
    } cases[] = {
        {{}, "не задана команда (см. --help)"},
        {{"send", "--host", "h", "--user", "u"}, "неизвестная команда: send"},
        {{"fetch", "--host", "h", "--user", "u"}, "не задан --mail-dir"},
        {{"fetch", "--host", "h", "--user", "u", "--mail-dir="}, "не задан --mail-dir"},
        {{"fetch", "--host", "h", "--user", "u", "--mail-dir", "d", "1", "2"}, "лишний аргумент: 2"},
        {{"list", "--host", "h", "--user", "u", "--headers"}, "параметр --headers - только для fetch"},
        {{"list", "--host", "h", "--user", "u", "--original"}, "параметр --original - только для fetch"},
        {{"list", "--host", "h", "--user", "u", "--utf8"}, "параметр --utf8 - только для fetch"},
        {{"list", "--host", "h", "--user", "u", "--delete", "1"}, "параметр --delete - только для fetch"},
        {{"list", "--host", "h", "--user", "u", "--max-message-size", "1M"},
         "параметр --max-message-size - только для fetch"},
        {{"fetch", "--host", "h", "--user", "u", "--mail-dir", "d", "--max-message-size", "0"},
         "параметру --max-message-size нужен размер в байтах (или с K, M, G): 0"},
        {{"fetch", "--host", "h", "--user", "u", "--mail-dir", "d", "--max-message-size", "1T"},
         "параметру --max-message-size нужен размер в байтах (или с K, M, G): 1T"},
        {{"fetch", "--host", "h", "--user", "u", "--mail-dir", "d", "--max-message-size=-5"},
         "параметру --max-message-size нужен размер в байтах (или с K, M, G): -5"},
        {{"list", "list"}, "лишний аргумент: list"},
        {{"list", "--user", "u"}, "не задан --host"},
        {{"list", "--host", "h"}, "не задан --user"},
        {{"list", "--host", "h", "--user"}, "параметру --user нужно значение"},
        {{"list", "--host", "h", "--user", "u", "--tls"}, "параметру --tls нужно значение"},
        {{"list", "--host", "h", "--user", "u", "--timeout", "2147484"},
         "параметру --timeout нужно число секунд от 0 до 2147483: 2147484"},
        {{"list", "--host", "h", "--user", "u", "--reply-time", "0"},
         "параметру --reply-time нужно число секунд от 1 до 2147483: 0"},
        {{"list", "--host", "h", "--user", "u", "--reply-time", "1m"},
         "параметру --reply-time нужно число секунд от 1 до 2147483: 1m"},
        {{"list", "--host", "h", "--user", "u", "--timeout=-1"},
         "параметру --timeout нужно число секунд от 0 до 2147483: -1"},
        {{"list", "--host", "h", "--user", "u", "--timeout=1.5"},
         "параметру --timeout нужно число секунд от 0 до 2147483: 1.5"},
        {{"list", "--host", "h", "--user", "u", "--timeout="},
         "параметру --timeout нужно число секунд от 0 до 2147483: "},
        {{"list", "--host", "h", "--user", "u", "--timeout"}, "параметру --timeout нужно значение"},
        {{"list", "--host", "h", "--user", "u", "--port", "abc"},
         "параметру --port нужен номер порта от 1 до 65535: abc"},
        {{"list", "--host", "h", "--user", "u", "--port=0"},
         "параметру --port нужен номер порта от 1 до 65535: 0"},
        {{"list", "--host", "h", "--user", "u", "--port=65536"},
         "параметру --port нужен номер порта от 1 до 65535: 65536"},
        {{"list", "--host", "h", "--user", "u", "--port=-110"},
         "параметру --port нужен номер порта от 1 до 65535: -110"},
        {{"list", "--host", "h", "--user", "u", "--port=99999999999"},
         "параметру --port нужен номер порта от 1 до 65535: 99999999999"},
        {{"list", "--host", "h", "--user", "u", "--port="},
         "параметру --port нужен номер порта от 1 до 65535: "},
    };
    // A case that parses without throwing is a failure, and any other exception type escapes the
    // test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            ParseCliOptions(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // A password on the command line is refused with the reason, in any form.
    for (const TLines& args : {TLines{"list", "--password", "secret"}, TLines{"list", "--password=secret"},
                               TLines{"list", "--pass", "secret"}}) {
        try {
            ParseCliOptions(args);
            ADD_FAILURE() << "accepted " << args[1];
        } catch (const std::invalid_argument& e) {
            // The message must point to the VARNOK_PASSWORD variable and must not repeat the value
            // that was given.
            EXPECT_NE(std::string(e.what()).find("VARNOK_PASSWORD"), std::string::npos);
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
        }
    }
}

// ListCell turns each control, line break, bidirectional mark and C1 control into a single space,
// keeps printable UTF-8, and writes '?' for each byte that is no UTF-8.
TEST(ListOutputTest, CellsStayOnOneLineInUtf8) {
    struct {
        std::string cell; // UTF-8, as the listing writes it
        std::string printed;
    } cases[] = {
        {"plain", "plain"},
        {"Привет, мир", "Привет, мир"},
        // Every character the sender wrote.
        {"Łódź, Müller, 中文 🎉", "Łódź, Müller, 中文 🎉"},
        {"a\tb", "a b"},
        {"one\r\ntwo\nthree\rfour", "one  two three four"},
        {"nul\0and\x1b[31mred\x7f"s, "nul and [31mred "},
        // C1 controls (a raw 0x98 read as Windows-1251 arrives as U+0098)
        {"a\u0098b\u0080Ђ›", "a b Ђ›"},
        // Nothing that turns the line around or breaks it.
        {"abc\u202Efdp.exe", "abc fdp.exe"},
        {"x\u2066y\u2069z\u2028w\u200F", "x y z w "},
        // Bytes that are no UTF-8.
        {"bad \xC3\x28 \xFF", "bad ?( ?"},
        {"", ""},
    };
    // The expected text labels the trace, so a failing case shows its expected output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(ListCell(c.cell), c.printed);
    }
    // ListLine writes the message number, the six cells cleaned as by ListCell and joined by tabs,
    // and then "new" or, when the last argument is true, "stored".
    EXPECT_EQ(ListLine(12, {"f", "t\tx", "", "d", "-1", "c"}, false), "12\tf\tt x\t\td\t-1\tc\tnew");
    // Empty cells keep their tabs, so every line has the same eight fields.
    EXPECT_EQ(ListLine(3, {"f", "", "", "", "", ""}, true), "3\tf\t\t\t\t\t\tstored");
}

TEST(ListOutputTest, PrintsARowWhenCompleteAndAnIncompleteOneOnFlush) {
    std::ostringstream out;
    // TListOutput writes each row to the stream as soon as all six cells are set; until then the
    // row waits.
    TListOutput rows(out);
    const TMessageColumn all[] = {TMessageColumn::ContentType, TMessageColumn::From, TMessageColumn::To,
                                  TMessageColumn::Subject,     TMessageColumn::Date, TMessageColumn::Size};
    int row = rows.AppendMessageRow();
    EXPECT_EQ(row, 0);
    for (TMessageColumn column : all)
        rows.SetMessageCell(row, column, std::to_string(static_cast<int>(column)));
    // Row index 0 prints as message number 1.
    EXPECT_EQ(out.str(), "1\t0\t1\t2\t3\t4\t5\tnew\n") << "printed as soon as complete";

    // The stored icon, however early it comes, is the row's last column;
    // an icon for a row printed already changes nothing.
    row = rows.AppendMessageRow();
    // The image is set before any cell, yet it still only fills the last field.
    rows.SetMessageImage(row, ImageFetched);
    // Row 0 is already written, so ImageListed changes nothing in the output.
    rows.SetMessageImage(0, ImageListed);
    rows.SetMessageCell(row, TMessageColumn::From, "f");
    rows.SetMessageCell(row, TMessageColumn::Subject, "s");
    // Row 1 has only two of its six cells, so nothing more is printed yet.
    EXPECT_EQ(out.str(), "1\t0\t1\t2\t3\t4\t5\tnew\n");
    rows.Flush();
    // The second Flush prints nothing: a row is written only once.
    rows.Flush();
    EXPECT_EQ(out.str(), "1\t0\t1\t2\t3\t4\t5\tnew\n2\tf\t\ts\t\t\t\tstored\n");
    EXPECT_EQ(rows.Rows(), 2);
    // Rows counts all rows; CompleteRows counts only those whose six cells were set, leaving out
    // the flushed row 1.
    EXPECT_EQ(rows.CompleteRows(), 1);
}

// A whole run: login, count, listing, QUIT.
TEST(ListCommandTest, ExitStatusLinesAndMessages) {
    // The client sends the password in Windows-1251, so the script expects the converted bytes.
    const std::string login = "PASS " + Utf8ToCp1251("Пароль");
    struct TCase {
        const char* what;
        std::function<void(TScriptedPop3Server&)> script; // after USER
        std::string port;                                 // empty: the server's
        int status;
        TLines out;
        TLines err;
        // These are compared after the first three commands are dropped: the CAPA before login,
        // USER and PASS.
        TLines commands; // after USER and PASS, the CAPA after the login first
    };
    // Scripts one message in the order the client asks: TOP n 0 answered by a header block ending
    // in ".", then LIST n answered with the size.
    const auto message = [](TScriptedPop3Server& s, int n, const std::string& header,
                            const std::string& size) {
        s.Expect("TOP " + std::to_string(n) + " 0").Send("+OK\r\n" + header + ".\r\n");
        s.Reply("LIST " + std::to_string(n), "+OK " + std::to_string(n) + " " + size);
    };
    const TCase cases[] = {
        {"complete",
         [&](TScriptedPop3Server& s) {
             s.Reply(login, "+OK").CapaRefused().Reply("STAT", "+OK 2 300");
             // The expected row shows the encoded From and Subject decoded to UTF-8, the folded
             // Content-Type joined into one line, and the lowercase "to:" header still read.
             message(s, 1,
                     "From: =?koi8-r?B?8NLJ18XU?= <a@example.com>\r\nto: b@example.com\r\n"
                     "Subject: =?utf-8?B?YQliDQpj?=\r\nDate: Tue, 1 Aug 2023 10:00:00 +0300\r\n"
                     "Content-Type: text/plain;\r\n\tcharset=utf-8\r\n",
                     "120");
             // A size that is not a number prints as -1.
             message(s, 2, "Subject: second\r\n", "x");
         },
         "",
         ExitListed,
         {"1\tПривет  <a@example.com>\tb@example.com\ta b  c\tTue, 1 Aug 2023 10:00:00 "
          "+0300\t120\ttext/plain; charset=utf-8\tnew",
          "2\t\t\tsecond\t\t-1\t\tnew"},
         {},
         {"CAPA", "STAT", "TOP 1 0", "LIST 1", "TOP 2 0", "LIST 2", "QUIT"}},
        {"no mail",
         [&](TScriptedPop3Server& s) { s.Reply(login, "+OK").CapaRefused().Reply("STAT", "+OK 0 0"); },
         "",
         ExitListed,
         {},
         {"varnok-cli: Нет почты"},
         {"CAPA", "STAT", "QUIT"}},
        {"refused LIST for message 2 of 3",
         [&](TScriptedPop3Server& s) {
             // STAT reports 3 messages, but the run stops at the first failure, so message 3 is
             // never asked for.
             s.Reply(login, "+OK").CapaRefused().Reply("STAT", "+OK 3 300");
             message(s, 1, "Subject: one\r\n", "10");
             s.Expect("TOP 2 0").Send("+OK\r\nSubject: two\r\nContent-Type: text/html\r\n.\r\n");
             // With LIST refused, row 2 is still printed without a size, and the exit status says
             // the listing is incomplete.
             s.Reply("LIST 2", "-ERR no such message");
         },
         "",
         ExitIncomplete,
         {"1\t\t\tone\t\t10\t\tnew", "2\t\t\ttwo\t\t\t\tnew"},
         {"varnok-cli: Ошибка чтения IdPOP31.RetrieveMsgSize(ii)"},
         {"CAPA", "STAT", "TOP 1 0", "LIST 1", "TOP 2 0", "LIST 2", "QUIT"}},
        {"refused TOP for message 2",
         [&](TScriptedPop3Server& s) {
             s.Reply(login, "+OK").CapaRefused().Reply("STAT", "+OK 3 300");
             message(s, 1, "Subject: one\r\n", "10");
             // With TOP refused, no row 2 is printed and no LIST 2 is sent; the server's own text
             // is quoted on stderr.
             s.Reply("TOP 2 0", "-ERR message vanished");
         },
         "",
         ExitIncomplete,
         {"1\t\t\tone\t\t10\t\tnew"},
         {"varnok-cli: message vanished"},
         {"CAPA", "STAT", "TOP 1 0", "LIST 1", "TOP 2 0", "QUIT"}},
        {"wrong password",
         [&](TScriptedPop3Server& s) { s.Reply(login, "-ERR authentication failed"); },
         "",
         ExitIncomplete,
         {},
         {"varnok-cli: Не могу подключиться к серверу: authentication failed",
          "varnok-cli: Число писем неизвестно"},
         {"QUIT"}},
        {"refused count",
         [&](TScriptedPop3Server& s) { s.Reply(login, "+OK").CapaRefused().Reply("STAT", "-ERR locked"); },
         "",
         ExitIncomplete,
         {},
         {"varnok-cli: Число писем неизвестно"},
         {"CAPA", "STAT", "QUIT"}},
        {"negative count",
         [&](TScriptedPop3Server& s) { s.Reply(login, "+OK").CapaRefused().Reply("STAT", "+OK -5 1000"); },
         "",
         ExitIncomplete,
         {},
         {"varnok-cli: Число писем неизвестно"},
         {"CAPA", "STAT", "QUIT"}},
        {"port that is no number",
         [&](TScriptedPop3Server&) {},
         "11O",
         ExitIncomplete,
         {},
         {"varnok-cli: '11O' is not a valid integer value"},
         {}},
    };

    // Each case gets a fresh server, so one case's script cannot leak into the next.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedPop3Server server;
        // The preamble every case shares: greeting, the first CAPA refused, and USER with the name
        // in Windows-1251; each case script continues from PASS.
        server.SendLine("+OK ready").Reply("CAPA", "-ERR").Reply("USER " + Utf8ToCp1251("иван"), "+OK");
        c.script(server);
        server.Start();
        TCliOptions options;
        options.Command = "list";
        options.Host = "127.0.0.1";
        // A non-empty case port replaces the server's, so that case never reaches the scripted
        // server.
        options.Port = c.port.empty() ? std::to_string(server.Port()) : c.port;
        options.User = "иван";
        std::ostringstream out, err;

        // The password travels as a separate argument, not inside the options.
        const int status = RunList(options, "Пароль", out, err);

        EXPECT_EQ(status, c.status);
        EXPECT_EQ(OutputLines(out.str()), c.out);
        EXPECT_EQ(OutputLines(err.str()), c.err);
        // The server checks only apply when the run was pointed at this server.
        if (c.port.empty()) {
            // WaitDone must confirm the script ran to its end, so a run that quits early or sends
            // too much fails here.
            EXPECT_TRUE(server.WaitDone());
            EXPECT_EQ(server.Mismatches(), TLines{});
            TLines commands = server.Received();
            // min guards runs that sent fewer than three commands, such as a failed connection.
            commands.erase(commands.begin(), commands.begin() + std::min<size_t>(3, commands.size()));
            EXPECT_EQ(commands, c.commands);
        }
    }
}

// Error texts quote the server; none of its control characters may reach
// the terminal (escape sequences set the window title or clear the screen).
TEST(ListCommandTest, ServerTextReachesStandardErrorBlanked) {
    // Mixes a title-setting escape, a screen clear, a carriage return that would let a fake prefix
    // overwrite the line, DEL, and bytes that are C1 controls in Unicode.
    const std::string hostile = "\x1b]0;owned\x07\x1b[2J\rvarnok-cli: fake\x98\x7f\x9b";
    const std::pair<const char*, std::string> cases[] = {
        {"refused TOP", "-ERR " + hostile},
        {"unrecognized reply", "* " + hostile},
    };
    for (const auto& [what, reply] : cases) {
        SCOPED_TRACE(what);
        TScriptedPop3Server server;
        // Login("u", "p") scripts the USER and PASS exchange in one call.
        server.SendLine("+OK ready").Reply("CAPA", "-ERR").Login("u", "p").Reply("STAT", "+OK 1 10");
        // The hostile text comes either in an -ERR reply to TOP or as a reply that is neither +OK
        // nor -ERR.
        server.Reply("TOP 1 0", reply);
        server.Start();
        TCliOptions options;
        options.Command = "list";
        options.Host = "127.0.0.1";
        options.Port = std::to_string(server.Port());
        options.User = "u";
        std::ostringstream out, err;

        EXPECT_EQ(RunList(options, "p", out, err), ExitIncomplete);

        const std::string text = err.str();
        // Each control prints as a space; 0x98 and 0x7F become blanks, while 0x9B, read as
        // Windows-1251, prints as "›".
        EXPECT_NE(text.find("0;owned  [2J varnok-cli: fake  ›"), std::string::npos) << text;
        // Besides the expected substring, every byte of stderr is checked: nothing below 0x20
        // except the newline, and no DEL.
        for (size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            EXPECT_TRUE(byte >= 0x20 || byte == '\n') << "control " << int(byte) << " at " << i;
            EXPECT_NE(byte, 0x7F) << "at " << i;
            // UTF-8 of U+0080..U+009F
            if (byte == 0xC2 && i + 1 < text.size()) {
                EXPECT_GT(static_cast<unsigned char>(text[i + 1]), 0x9F) << "C1 control at " << i;
            }
        }
        EXPECT_TRUE(server.WaitDone());
    }
}

// A server that goes silent once kept the run waiting for ever.
TEST(ListCommandTest, TimeoutEndsTheRunAtASilentServer) {
    struct TCase {
        const char* what;
        std::function<void(TScriptedPop3Server&)> script;
        TLines err;
    };
    // Each silence lasts 3000 ms, three times the one-second timeout given below.
    const TCase cases[] = {
        {"no greeting",
         [](TScriptedPop3Server& s) { s.Delay(3000); },
         {"varnok-cli: Не могу подключиться к серверу", "varnok-cli: Число писем неизвестно"}},
        {"a greeting without its line end",
         [](TScriptedPop3Server& s) { s.Send("+OK ready").Delay(3000); },
         {"varnok-cli: Не могу подключиться к серверу", "varnok-cli: Число писем неизвестно"}},
        {"blank lines for ever",
         [](TScriptedPop3Server& s) {
             for (int i = 0; i < 100; ++i)
                 s.Send("\r\n").Delay(30);
         },
         {"varnok-cli: Не могу подключиться к серверу", "varnok-cli: Число писем неизвестно"}},
        {"no header block",
         [](TScriptedPop3Server& s) {
             s.SendLine("+OK ready").Reply("CAPA", "-ERR").Login("u", "p").Reply("STAT", "+OK 1 10");
             s.Reply("TOP 1 0", "+OK").Delay(3000);
         },
         {"varnok-cli: Сервер не ответил за 1 с."}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedPop3Server server;
        c.script(server);
        server.Start();
        // Built through ParseCliOptions so that "--timeout 1" goes through the same parsing as on
        // the command line.
        TCliOptions options =
            ParseCliOptions({"list", "--host", "127.0.0.1", "--port", std::to_string(server.Port()), "--user",
                             "u", "--timeout", "1"});
        std::ostringstream out, err;

        EXPECT_EQ(RunList(options, "p", out, err), ExitIncomplete);

        // The first three cases fail before login, so the count is unknown; stdout is not checked.
        EXPECT_EQ(OutputLines(err.str()), c.err);
    }
}

// Verbose mode writes the connection's status lines to stderr in order, from opening to closing;
// stdout stays empty because the mailbox reports no messages.
TEST(ListCommandTest, VerboseAddsTheConnectionsStatusLines) {
    TScriptedPop3Server server;
    server.SendLine("+OK ready").Reply("CAPA", "-ERR").Login("u", "p").Reply("STAT", "+OK 0 0");
    server.Start();
    TCliOptions options;
    options.Command = "list";
    options.Host = "127.0.0.1";
    options.Port = std::to_string(server.Port());
    options.User = "u";
    options.Verbose = true;
    std::ostringstream out, err;

    // An empty mailbox is still a full listing, so the status is ExitListed.
    EXPECT_EQ(RunList(options, "p", out, err), ExitListed);

    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(OutputLines(err.str()),
              (TLines{"varnok-cli: Открываю соединение", "varnok-cli: Соединение установлено",
                      "varnok-cli: Соединение не защищено", "varnok-cli: Вход: USER/PASS",
                      "varnok-cli: Подключился, в ящике 0 сообщений", "varnok-cli: Закрываю соединение",
                      "varnok-cli: Соединение закрыто", "varnok-cli: Отключился", "varnok-cli: Нет почты"}));
    EXPECT_TRUE(server.WaitDone());
}

} // namespace
} // namespace varnok
