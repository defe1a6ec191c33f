// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The built varnok-cli against the private Dovecot, which lists PIPELINING
// after the login: list and fetch show and store exactly the same whether the
// commands go ahead of their replies or, through a relay that hides
// PIPELINING, one at a time.

#include "app/FetchTestSupport.h"
#include "integration/CliRun.h"
#include "pop3/Pop3Client.h"
#include "reception/ReceptionTestSupport.h"
#include "support/DovecotSuite.h"
#include "support/Pop3Relay.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace varnok {
namespace {

using namespace cli_test;

// A message of about 3 KB with headers of the kinds the list decodes.
std::string ListedMessage(int n) {
    const std::string i = std::to_string(n);
    std::string raw = "From: =?koi8-r?B?8NLJ18XU?= <sender" + i +
                      "@example.org>\r\n"
                      "To: =?utf-8?B?0JDQvdGP?= <anna@example.org>\r\n"
                      "Subject: =?utf-8?Q?=D0=9F=D0=B8=D1=81=D1=8C=D0=BC=D0=BE?= " +
                      i +
                      "\r\n folded on to a second line\r\n"
                      "Date: Tue, 01 Aug 2023 10:00:00 +0300\r\n"
                      "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    // Forty-five numbered body lines give each message its length, so 150 messages need many TOP
    // and LIST replies in flight at once.
    for (int line = 0; line < 45; ++line)
        raw += "body line " + std::to_string(line) + " of message " + i + " to give it some length\r\n";
    return raw;
}

// Messages of the kinds the fetch stores differently, each with a Date:
// Headers.txt shows the time of storing for a message without one.
std::string FetchedMessage(int n) {
    const std::string i = std::to_string(n);
    // The kind is chosen by n % 4, so the 40 messages of the fetch test give ten of each kind;
    // message 4 falls on case 0, the multipart one whose report line and attachment the test
    // checks.
    switch (n % 4) {
    case 0:
        // The text part has a lone "." line and a line starting with "..", so the dot-stuffing on
        // the wire must be undone the same way in both runs; the attachment bytes are seeded by n,
        // so the test can make them again.
        return MultipartMessage(
            "From: a" + i + "@example.org\r\nSubject: files " + i +
                "\r\nDate: Tue, 01 Aug 2023 10:00:00 +0300\r\n",
            {TextPart("text/plain", "Text " + i + "\r\n.\r\n..two\r\n"),
             AttachmentPart("data" + i + ".bin", test::RandomBytes(5000 + n * 300, n)),
             AttachmentPart("photo", "\xFF\xD8\xFF\xE0" + test::RandomBytes(900, n + 1000))});
    case 1:
        return "From: b" + i + "@example.org\r\nSubject: =?koi8-r?B?8NLJ18XU?= " + i +
               "\r\nDate: Tue, 01 Aug 2023 10:00:00 +0300\r\nContent-Type: text/plain; "
               "charset=koi8-r\r\n\r\n\xF0\xD2\xC9\xD7\xC5\xD4\r\n.dot\r\n";
    case 2:
        return "From: c" + i + "@example.org\r\nSubject: html " + i +
               "\r\nDate: Tue, 01 Aug 2023 10:00:00 +0300\r\nContent-Type: text/html\r\n\r\n<p>" + i +
               "</p>\r\n";
    // Messages 3, 7, … 39 share From, Subject and Date and differ only in their body, so both runs
    // must name their folders and files the same for messages that look alike.
    default:
        return "From: d@example.org\r\nSubject: same\r\nDate: Mon, 14 Dec 2026 13:15:02 +0300\r\n\r\nbody " +
               i + "\r\n";
    }
}

class PipeliningDovecotTest : public TDovecotSuite {
  protected:
    // The arguments differ only by port, so one run can go straight to the server and another
    // through a relay.
    static TLines ListArgs(int port) {
        return {"list", "--host", "127.0.0.1", "--port", std::to_string(port), "--user", server_->User()};
    }
    static TLines FetchArgs(int port, const std::string& mailDir) {
        return {"fetch",  "--host",        "127.0.0.1",  "--port", std::to_string(port),
                "--user", server_->User(), "--mail-dir", mailDir,  "--headers"};
    }

    // Each test gets its own temporary folder, which holds the mail folders of both fetch runs.
    TTempFolder temp_;
};

TEST_F(PipeliningDovecotTest, ListingIsTheSameSentAheadAndOneAtATime) {
    // More than two windows of TOP and LIST.
    const int count = 150;
    for (int n = 1; n <= count; ++n)
        server_->AddMessage(ListedMessage(n));
    // Going by what the test expects below, the relay built with true hides PIPELINING, so the
    // client sends one command at a time; with false it hides nothing.
    TPop3Relay ahead(server_->Port(), false);
    TPop3Relay oneAtATime(server_->Port(), true);

    // The direct run is the reference, and both relayed runs must match its status and output byte
    // for byte.
    const TRun direct = RunCli(ListArgs(server_->Port()), server_->Password());
    const TRun pipelined = RunCli(ListArgs(ahead.Port()), server_->Password());
    const TRun sequential = RunCli(ListArgs(oneAtATime.Port()), server_->Password());

    EXPECT_EQ(direct.status, 0) << direct.err;
    EXPECT_EQ(direct.err, "");
    const TLines rows = Lines(direct.out);
    ASSERT_EQ(rows.size(), static_cast<size_t>(count));
    // Row 41 is message 42; the size column must equal the length of the message as built, CR LF
    // line ends included.
    EXPECT_EQ(rows[41],
              "42\tПривет  <sender42@example.org>\tАня  <anna@example.org>\tПисьмо 42 folded on to a "
              "second line\tTue, 01 Aug 2023 10:00:00 +0300\t" +
                  std::to_string(ListedMessage(42).size()) + "\ttext/plain; charset=utf-8\tnew");
    for (const TRun* run : {&pipelined, &sequential}) {
        EXPECT_EQ(run->status, direct.status);
        EXPECT_EQ(run->out, direct.out);
        EXPECT_EQ(run->err, direct.err);
    }
    // The pipelined client keeps at least half of its window of MaxCommandsAhead commands ahead of
    // the replies, and never more than the window.
    EXPECT_GE(ahead.MostCommandsAhead(), TIdPOP3::MaxCommandsAhead / 2);
    EXPECT_LE(ahead.MostCommandsAhead(), TIdPOP3::MaxCommandsAhead);
    EXPECT_EQ(ahead.Hidden(), 0);
    EXPECT_EQ(oneAtATime.MostCommandsAhead(), 1u);
    // Both lists, before the login (for STLS) and after it, name it.
    EXPECT_EQ(oneAtATime.Hidden(), 2);
}

TEST_F(PipeliningDovecotTest, FetchStoresTheSameSentAheadAndOneAtATime) {
    // More than a window of RETR.
    const int count = 40;
    for (int n = 1; n <= count; ++n)
        server_->AddMessage(FetchedMessage(n));
    TPop3Relay ahead(server_->Port(), false);
    TPop3Relay oneAtATime(server_->Port(), true);
    // Each run stores into its own folder, so the two trees can be compared file by file.
    const std::string pipelinedDir = temp_.Path() + "/ahead";
    const std::string sequentialDir = temp_.Path() + "/one-at-a-time";

    const TRun pipelined = RunCli(FetchArgs(ahead.Port(), pipelinedDir), server_->Password());
    const TRun sequential = RunCli(FetchArgs(oneAtATime.Port(), sequentialDir), server_->Password());

    EXPECT_EQ(pipelined.status, 0) << pipelined.err;
    EXPECT_EQ(pipelined.err, "");
    EXPECT_EQ(Lines(pipelined.out).size(), static_cast<size_t>(count));
    // Row 3 is message 4: its folder name is built from the From, the Subject and the Date, with
    // ":" shown as "~", followed by Headers.txt, the text part's file and both attachments.
    EXPECT_EQ(Lines(pipelined.out)[3], "4\tstored\t_OT_a4@example.org_O_files 4_DATE_Tue, 01 Aug 2023 "
                                       "10~00~00 +0300\tHeaders.txt\tText4010.txt"
                                       "\tdata4.bin\tphoto.JPG");
    EXPECT_EQ(sequential.status, pipelined.status);
    EXPECT_EQ(sequential.out, pipelined.out);
    EXPECT_EQ(sequential.err, pipelined.err);
    const TLines tree = TreeOf(pipelinedDir);
    EXPECT_EQ(TreeOf(sequentialDir), tree);
    for (const std::string& entry : tree) {
        if (std::filesystem::is_regular_file(pipelinedDir + "/" + entry)) {
            EXPECT_EQ(test::ReadBytes(sequentialDir + "/" + entry),
                      test::ReadBytes(pipelinedDir + "/" + entry))
                << entry;
        }
    }
    // For message 4, data4.bin must hold the bytes the attachment was built from: RandomBytes(5000
    // + 4 * 300 = 6200, 4).
    EXPECT_EQ(test::ReadBytes(pipelinedDir +
                              "/_OT_a4@example.org_O_files 4_DATE_Tue, 01 Aug 2023 10~00~00 +0300/data4.bin"),
              test::RandomBytes(5000 + 4 * 300, 4));
    // Forty RETR commands are enough for the pipelined client to send more than one before reading
    // replies.
    EXPECT_GT(ahead.MostCommandsAhead(), 1u);
    EXPECT_EQ(oneAtATime.MostCommandsAhead(), 1u);
    // Both fetches leave all 40 messages on the server.
    EXPECT_EQ(server_->Count(), count);
}

} // namespace
} // namespace varnok
