// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Lines read into the caller's string: the same lines as ReadLine returns,
// line after line in one string's storage, across receives, through lines
// longer than a receive, and a failed read leaving the string as it was.

#include "platform/TcpLineConnection.h"
#include "support/ScriptedPop3Server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace varnok;

namespace {

struct TLineBufferTest : ::testing::Test {
    TScriptedPop3Server server;
    TIdTCPClient client;

    void Connect() {
        client.Host = "127.0.0.1";
        client.Port = server.Port();
        client.ReadTimeout = 5000;
        server.Start();
        client.OpenTcp(-1);
    }
};

} // namespace

TEST_F(TLineBufferTest, LinesComeIntoOneStringsStorage) {
    // About 4 MB of lines up to 300 bytes, in pieces that cut lines and line
    // ends anywhere, so that many lines wait in the buffer across receives.
    std::vector<std::string> lines;
    std::string data;
    for (int i = 0; i < 25000; ++i) {
        lines.push_back(std::to_string(i) + std::string(static_cast<size_t>(i * 7919 % 290), 'a' + i % 26));
        data += lines.back() + (i % 3 == 0 ? "\n" : "\r\n");
    }
    for (size_t at = 0; at < data.size();) {
        const size_t piece = std::min<size_t>(data.size() - at, 1000 + at % 70001);
        server.Send(data.substr(at, piece));
        at += piece;
    }
    Connect();

    std::string line;
    line.reserve(512);
    const char* storage = line.data();
    for (size_t i = 0; i < lines.size(); ++i) {
        client.ReadLine(line);
        ASSERT_EQ(line, lines[i]) << "line " << i;
        ASSERT_EQ(line.data(), storage) << "line " << i << " came in a string of its own";
    }
}

TEST_F(TLineBufferTest, LinesLongerThanAReceiveAndShortOnesAfterThem) {
    const struct {
        size_t length;
        const char* ending;
    } rows[] = {{150000, "\r\n"}, {0, "\r\n"}, {70000, "\n"}, {5, "\r\n"}, {199999, "\r\n"}, {1, "\n"}};
    std::vector<std::string> lines;
    std::string data;
    for (size_t i = 0; i < std::size(rows); ++i) {
        std::string text(rows[i].length, static_cast<char>('k' + i));
        if (!text.empty())
            text.front() = '<', text.back() = '>';
        lines.push_back(text);
        data += text + rows[i].ending;
    }
    // The long lines reach the client in several receives.
    for (size_t at = 0; at < data.size(); at += 40000)
        server.Send(data.substr(at, 40000)).Delay(1);
    client.MaxLineLength = 200000;
    Connect();
    std::string line;
    for (size_t i = 0; i < lines.size(); ++i) {
        client.ReadLine(line);
        EXPECT_EQ(line.size(), lines[i].size()) << "line " << i;
        EXPECT_EQ(line, lines[i]) << "line " << i;
    }
}

TEST_F(TLineBufferTest, AFailedReadLeavesTheStringAsItWas) {
    server.Send("first\r\n" + std::string(20000, 'x') + "\r\nthird\r\nunended").Close();
    Connect();
    std::string line;
    client.ReadLine(line);
    EXPECT_EQ(line, "first");
    EXPECT_THROW(client.ReadLine(line), EIdReadLnMaxLineLengthExceeded);
    EXPECT_EQ(line, "first");
    client.ReadLine(line);
    EXPECT_EQ(line, "third");
    EXPECT_THROW(client.ReadLine(line), EIdConnClosedGracefully);
    EXPECT_EQ(line, "third");
}
