// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// A server that drops the connection anywhere: varnok-cli list cut off at
// every line the server sends, varnok-cli fetch cut off every 997 bytes of a
// RETR of a message with attachments. Every cut run ends with a clear error
// and leaves no temporary file, and connecting again right after works.

#include "cli/CliOptions.h"
#include "cli/FetchRun.h"
#include "cli/ListCommand.h"
#include "reception/PartDecoderRegistry.h"
#include "reception/ReceptionTestSupport.h"
#include "support/OutputLines.h"
#include "support/ScriptedPop3Server.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

// One exchange of a transcript: the client's command (none for the
// greeting) and the server's whole answer.
struct TExchange {
    std::string command;
    std::string answer;
};
using TTranscript = std::vector<TExchange>;

// Offsets in the server's output (all answers one after the other) at
// which the lines begin.
std::vector<size_t> LineStarts(const TTranscript& transcript) {
    std::vector<size_t> starts;
    size_t offset = 0;
    for (const TExchange& e : transcript)
        for (size_t i = 0; i < e.answer.size(); ++i, ++offset)
            if (i == 0 || e.answer[i - 1] == '\n')
                starts.push_back(offset);
    return starts;
}

// Plays the transcript up to `cut` bytes of the server's output, then closes
// the connection; the next connection gets the whole transcript.
void ScriptCutThenWhole(TScriptedPop3Server& server, const TTranscript& transcript, size_t cut) {
    size_t offset = 0;
    for (const TExchange& e : transcript) {
        if (!e.command.empty())
            server.Expect(e.command);
        if (offset + e.answer.size() > cut) {
            server.Send(e.answer.substr(0, cut - offset));
            break;
        }
        server.Send(e.answer);
        offset += e.answer.size();
    }
    server.Close().Accept();
    for (const TExchange& e : transcript) {
        if (!e.command.empty())
            server.Expect(e.command);
        server.Send(e.answer);
    }
}

TLines Fields(const std::string& line) {
    TLines fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    return fields;
}

// The exchange whose answer holds the byte at `offset` of the server's output.
const TExchange& ExchangeAt(const TTranscript& transcript, size_t offset) {
    for (const TExchange& e : transcript) {
        if (offset < e.answer.size())
            return e;
        offset -= e.answer.size();
    }
    return transcript.back();
}

size_t OutputSize(const TTranscript& transcript) {
    size_t size = 0;
    for (const TExchange& e : transcript)
        size += e.answer.size();
    return size;
}

// With `pipelining` the list after the login names PIPELINING, and the
// client sends its commands ahead.
TTranscript Login(bool pipelining) {
    return {{"", "+OK POP3 ready <7.1@pop.example.org>\r\n"},
            {"CAPA", "+OK capabilities\r\nTOP\r\nUSER\r\nUIDL\r\n.\r\n"},
            {"USER u", "+OK\r\n"},
            {"PASS p", "+OK logged in\r\n"},
            {"CAPA", pipelining ? "+OK capabilities\r\nTOP\r\nUIDL\r\nPIPELINING\r\n.\r\n"
                                : "-ERR unknown command\r\n"}};
}

// The parameter: whether the server lists PIPELINING after the login.
class FaultInjectionTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        RegisterMessageDecoders();
        savedCwd_ = std::filesystem::current_path();
    }
    // The fetch makes each message folder the current one; those go with
    // the test's folder, and the next test must not start inside them.
    void TearDown() override { std::filesystem::current_path(savedCwd_); }

    TCliOptions Options(const std::string& command, const TScriptedPop3Server& server) const {
        TCliOptions options;
        options.Command = command;
        options.Host = "127.0.0.1";
        options.Port = std::to_string(server.Port());
        options.User = "u";
        options.TimeoutSeconds = 20;
        return options;
    }

    // Files reception left in the temporary folder, which only it uses.
    TLines TemporaryFiles() const { return tmp_.Files(); }

    // Folders made outside the temporary folder, which must stay empty.
    TTempFolder work_;
    TTmpdirFolder tmp_;
    std::filesystem::path savedCwd_;
};

// What the listing shows when the server goes during an exchange: the
// login and the count fail as the connect command reports them, a header
// block with the closed connection, a size as its cell's failure.
std::string ListingError(const std::string& command) {
    const std::string countUnknown = "varnok-cli: Число писем неизвестно\n";
    if (command.empty() || command == "CAPA" || command.starts_with("USER") || command.starts_with("PASS"))
        return "varnok-cli: Не могу подключиться к серверу\n" + countUnknown;
    if (command == "STAT")
        return countUnknown;
    if (command.starts_with("TOP"))
        return "varnok-cli: Connection Closed Gracefully.\n";
    return "varnok-cli: Ошибка чтения IdPOP31.RetrieveMsgSize(ii)\n";
}

// The rows shown when the server goes during an exchange: every message
// before it, and for a cut LIST the message's row without its size.
size_t RowsBefore(const std::string& command) {
    int n = 0;
    if (std::sscanf(command.c_str(), "TOP %d", &n) == 1)
        return static_cast<size_t>(n - 1);
    if (std::sscanf(command.c_str(), "LIST %d", &n) == 1)
        return static_cast<size_t>(n);
    return 0;
}

TEST_P(FaultInjectionTest, ListingCutAtEveryLine) {
    TTranscript transcript = Login(GetParam());
    transcript.push_back({"STAT", "+OK 3 3000\r\n"});
    const char* headers[] = {
        "From: =?koi8-r?B?8NLJ18XU?= <a@example.org>\r\nTo: b@example.org\r\nSubject: one\r\n"
        "Date: Mon, 5 Jan 2004 10:00:00 +0300\r\nContent-Type: text/plain\r\n",
        "From: c@example.org\r\nSubject: a folded\r\n\tsubject line\r\nReceived: from x\r\n"
        "\tby y\r\n..dotted: header\r\n",
        "From: d@example.org\r\nTo: e@example.org, f@example.org\r\nSubject: three\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n",
    };
    for (int n = 1; n <= 3; ++n) {
        transcript.push_back(
            {"TOP " + std::to_string(n) + " 0", "+OK\r\n" + std::string(headers[n - 1]) + ".\r\n"});
        transcript.push_back({"LIST " + std::to_string(n), "+OK " + std::to_string(n) + " 1000\r\n"});
    }
    const TLines wholeRows = [&] {
        TScriptedPop3Server server;
        for (const TExchange& e : transcript) {
            if (!e.command.empty())
                server.Expect(e.command);
            server.Send(e.answer);
        }
        server.Start();
        std::ostringstream out, err;
        EXPECT_EQ(RunList(Options("list", server), "p", out, err), ExitListed) << err.str();
        EXPECT_TRUE(server.WaitDone(20000));
        return OutputLines(out.str());
    }();
    ASSERT_EQ(wholeRows.size(), 3u);

    const std::vector<size_t> lines = LineStarts(transcript);
    ASSERT_GT(lines.size(), 30u);
    for (size_t line = 0; line < lines.size(); ++line) {
        const std::string& command = ExchangeAt(transcript, lines[line]).command;
        SCOPED_TRACE("cut before line " + std::to_string(line) + ", in the answer to \"" + command + "\"");
        TScriptedPop3Server server;
        ScriptCutThenWhole(server, transcript, lines[line]);
        server.Start();

        std::ostringstream out, err;
        EXPECT_EQ(RunList(Options("list", server), "p", out, err), ExitIncomplete);
        EXPECT_EQ(err.str(), ListingError(command));
        const TLines rows = OutputLines(out.str());
        ASSERT_EQ(rows.size(), RowsBefore(command));
        for (size_t r = 0; r < rows.size(); ++r)
            if (r + 1 < rows.size() || command.starts_with("TOP"))
                EXPECT_EQ(rows[r], wholeRows[r]);
            else
                EXPECT_NE(rows[r], wholeRows[r]);
        EXPECT_EQ(TemporaryFiles(), TLines{});

        std::ostringstream againOut, againErr;
        EXPECT_EQ(RunList(Options("list", server), "p", againOut, againErr), ExitListed) << againErr.str();
        EXPECT_EQ(OutputLines(againOut.str()), wholeRows);
        EXPECT_TRUE(server.WaitDone(20000));
        EXPECT_EQ(server.Mismatches(), TLines{});
        EXPECT_EQ(TemporaryFiles(), TLines{});
    }
}

TEST_P(FaultInjectionTest, FetchCutEvery997BytesOfARetr) {
    const std::vector<std::pair<std::string, std::string>> attachments = {
        {"photo.jpg", test::RandomBytes(21000, 1)},
        {"notes.bin", test::PatternBytes(9000, 2)},
        {"empty.dat", std::string()},
    };
    const std::string message = test::MimeMessage(attachments);
    TTranscript transcript = Login(GetParam());
    transcript.push_back({"STAT", "+OK 1 " + std::to_string(message.size()) + "\r\n"});
    transcript.push_back({"LIST", "+OK\r\n1 " + std::to_string(message.size()) + "\r\n.\r\n"});
    const size_t retrStart = OutputSize(transcript);
    transcript.push_back({"RETR 1", "+OK message follows\r\n" + test::DotStuffed(message)});
    transcript.push_back({"QUIT", "+OK bye\r\n"});
    const size_t retrEnd = retrStart + transcript[transcript.size() - 2].answer.size();
    ASSERT_GT(retrEnd - retrStart, 40u * 997);

    int runs = 0;
    for (size_t cut = retrStart; cut < retrEnd; cut += 997, ++runs) {
        SCOPED_TRACE("cut at byte " + std::to_string(cut - retrStart) + " of the RETR reply");
        const std::string mailDir = work_.Path() + "/run" + std::to_string(runs);
        TScriptedPop3Server server;
        ScriptCutThenWhole(server, transcript, cut);
        // The cut run stops at the failure: no QUIT is answered on it.
        server.Start();
        auto run = [&](std::ostringstream& out, std::ostringstream& err) {
            TCliOptions options = Options("fetch", server);
            options.MailDir = mailDir;
            options.FetchList = "all";
            return RunFetch(options, "p", out, err, false);
        };

        std::ostringstream out, err;
        EXPECT_EQ(run(out, err), ExitNotFetched);
        EXPECT_EQ(OutputLines(out.str()), TLines{"1\tfailed\tConnection Closed Gracefully."});
        EXPECT_EQ(err.str(), "varnok-cli: Connection Closed Gracefully.\n");
        EXPECT_EQ(TemporaryFiles(), TLines{});

        std::ostringstream againOut, againErr;
        EXPECT_EQ(run(againOut, againErr), ExitFetched) << againErr.str();
        EXPECT_TRUE(server.WaitDone(20000));
        EXPECT_EQ(server.Mismatches(), TLines{});
        EXPECT_EQ(TemporaryFiles(), TLines{});
        // "1", "stored", the message's folder, its files.
        const TLines stored = OutputLines(againOut.str());
        ASSERT_EQ(stored.size(), 1u);
        const TLines fields = Fields(stored[0]);
        ASSERT_GE(fields.size(), 3u);
        EXPECT_EQ(fields[1], "stored");
        for (const auto& [name, bytes] : attachments)
            EXPECT_EQ(test::ReadBytes(mailDir + "/" + fields[2] + "/" + name), bytes) << name;
    }
    EXPECT_GT(runs, 40);
}

INSTANTIATE_TEST_SUITE_P(Modes, FaultInjectionTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& mode) {
                             return mode.param ? "Pipelined" : "OneAtATime";
                         });

} // namespace
} // namespace varnok
