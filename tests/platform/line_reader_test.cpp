// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The line rules of TLineReader: every row of the table gives the same lines
// and errors whether its input comes whole, cut in two at any byte or one
// byte at a time; the connection reads the same lines from a socket.

#include "platform/Cp1251.h"
#include "platform/LineReader.h"
#include "platform/LineReaderCases.h"
#include "platform/TcpLineConnection.h"
#include "support/ScriptedPop3Server.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace varnok;
using namespace varnok::test;

namespace {

const std::string kUnended = "<unended>";

std::vector<std::string> Expected(const TLineCase& c) {
    std::vector<std::string> lines = c.lines;
    if (c.unended)
        lines.push_back(kUnended);
    return lines;
}

// The lines the reader yields when the input comes in the pieces `cuts`
// make, taken after every piece; kUnended last when bytes are left waiting.
// Every piece is given more room than it fills, with a line in the rest,
// which only a reader that looks past the committed bytes would see. `line` must
// keep its text whenever no line comes.
std::vector<std::string> ReadInPieces(const TLineCase& c, const std::vector<size_t>& cuts) {
    TLineReader reader(c.maxLineLength);
    std::vector<std::string> got;
    std::string line = "before";
    std::string last = line;
    bool keptWhenNoLine = true;
    auto feed = [&](std::string_view piece) {
        constexpr std::string_view stray = "stray\r\n";
        char* space = reader.Space(piece.size() + stray.size());
        std::memcpy(space, piece.data(), piece.size());
        std::memcpy(space + piece.size(), stray.data(), stray.size());
        reader.Commit(piece.size());
        for (;;) {
            try {
                if (!reader.Next(line)) {
                    keptWhenNoLine = keptWhenNoLine && line == last;
                    return;
                }
                got.push_back(line);
                last = line;
            } catch (const EIdReadLnMaxLineLengthExceeded& e) {
                EXPECT_EQ(Cp1251ToUtf8(e.Message()), test::LineTooLongText(c.maxLineLength));
                keptWhenNoLine = keptWhenNoLine && line == last;
                got.push_back(kLineTooLong);
            }
        }
    };
    size_t from = 0;
    for (size_t cut : cuts) {
        feed(std::string_view(c.input).substr(from, cut - from));
        from = cut;
    }
    feed(std::string_view(c.input).substr(from));
    EXPECT_TRUE(keptWhenNoLine) << "the line was changed by a read that brought none";
    if (reader.HasUnread())
        got.push_back(kUnended);
    else
        EXPECT_EQ(reader.Consumed(), c.input.size()) << "every byte taken is counted, dropped ones too";
    return got;
}

} // namespace

TEST(LineReader, TableWhole) {
    for (const TLineCase& c : LineCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadInPieces(c, {}), Expected(c));
    }
}

TEST(LineReader, TableCutInTwoAtEveryByte) {
    for (const TLineCase& c : LineCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> expected = Expected(c);
        for (size_t cut = 1; cut < c.input.size(); ++cut) {
            const std::vector<std::string> got = ReadInPieces(c, {cut});
            if (got != expected) {
                EXPECT_EQ(got, expected) << "cut at " << cut;
                break; // one cut that fails tells enough
            }
        }
    }
}

TEST(LineReader, TableOneByteAtATime) {
    for (const TLineCase& c : LineCases()) {
        SCOPED_TRACE(c.name);
        std::vector<size_t> everyByte;
        for (size_t at = 1; at < c.input.size(); ++at)
            everyByte.push_back(at);
        EXPECT_EQ(ReadInPieces(c, everyByte), Expected(c));
    }
}

TEST(LineReader, ClearForgetsWaitingBytesAndALineBeingDropped) {
    TLineReader reader(4);
    std::string line;
    reader.Append("first\nsec");
    EXPECT_THROW((void)reader.Next(line), EIdReadLnMaxLineLengthExceeded);
    EXPECT_TRUE(reader.HasUnread());
    reader.Clear();
    EXPECT_FALSE(reader.HasUnread());
    reader.Append("next\n");
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "next");

    // Cleared while an over-long line is being dropped: the next input is
    // read from its first byte, not dropped up to an LF.
    reader.Append("too long");
    EXPECT_THROW((void)reader.Next(line), EIdReadLnMaxLineLengthExceeded);
    reader.Clear();
    reader.Append("new\n");
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "new");
}

TEST(LineReader, ALongLineFedByteByByteIsSearchedOnce) {
    // Bytes that wait for their LF are not searched again with every byte
    // that comes: were they, this line would take minutes, not a fraction of
    // a second.
    constexpr size_t length = size_t{4} << 20;
    TLineReader reader(0);
    std::string line;
    for (size_t i = 0; i < length; ++i) {
        reader.Append(std::string_view("y", 1));
        ASSERT_FALSE(reader.Next(line)) << "at byte " << i;
    }
    reader.Append("\r\n");
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, std::string(length, 'y'));
}

TEST(LineReaderOnTheConnection, ReadsTheTableFromASocket) {
    // What waits for an LF when the server closes is lost, and the read ends
    // with the close.
    for (const TLineCase& c : LineCases()) {
        SCOPED_TRACE(c.name);
        TScriptedPop3Server server;
        server.Send(c.input).Close();
        server.Start();
        TIdTCPClient client;
        client.Host = "127.0.0.1";
        client.Port = server.Port();
        client.ReadTimeout = 5000;
        client.MaxLineLength = c.maxLineLength;
        client.OpenTcp(-1);
        std::vector<std::string> got;
        std::string line;
        for (;;) {
            try {
                client.ReadLine(line);
                got.push_back(line);
            } catch (const EIdReadLnMaxLineLengthExceeded&) {
                got.push_back(kLineTooLong);
            } catch (const EIdConnClosedGracefully&) {
                got.push_back("<end>");
                break;
            }
        }
        std::vector<std::string> expected = c.lines;
        expected.push_back("<end>");
        EXPECT_EQ(got, expected);
    }
}
