// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The built varnok-cli fetch against the private Dovecot: attachments stored
// byte for byte, and after QUIT exactly the messages asked for are gone,
// except one that was asked for and could not be stored whole.

#include "app/FetchTestSupport.h"
#include "integration/CliRun.h"
#include "reception/ReceptionTestSupport.h"
#include "support/DovecotSuite.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnok {
namespace {

using namespace cli_test;

class CliFetchTest : public TDovecotSuite {
  protected:
    TLines Args(const TLines& more) const {
        TLines args = {"fetch",  "--host",        "127.0.0.1",  "--port", std::to_string(server_->Port()),
                       "--user", server_->User(), "--mail-dir", mailDir_};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    std::string Stored(const std::string& relative) const {
        return test::ReadBytes(mailDir_ + "/" + relative);
    }

    TTempFolder temp_;
    std::string mailDir_ = temp_.Path() + "/new-box";
};

TEST_F(CliFetchTest, StoresAttachmentsAndDeletesWhatWasStoredOrOnlyHighlighted) {
    const std::string first = test::RandomBytes(70000, 1);
    const std::string second = test::RandomBytes(3, 2) + "\r\n.\r\n" + test::RandomBytes(4000, 3);
    server_->AddMessage(
        MultipartMessage("From: a@example.org\r\nSubject: files\r\n",
                         {TextPart("text/plain", "See the files.\r\n.\r\n..two\r\n"),
                          AttachmentPart("first.bin", first), AttachmentPart("second", second)}));
    server_->AddMessage("From: b@example.org\r\nSubject: plain\r\n\r\n.dot\r\nbody\r\n");
    server_->AddMessage(
        MultipartMessage("From: c@example.org\r\nSubject: dots\r\n", {AttachmentPart("..", "x")}));
    server_->AddMessage("From: d@example.org\r\nSubject: untouched\r\n\r\nx\r\n");

    TRun run = RunCli(Args({"--headers", "--delete", "2-3", "1-3"}), server_->Password());

    EXPECT_EQ(run.status, 1) << run.err;
    const std::string folder1 = "_OT_a@example.org_O_files_DATE_";
    const std::string folder3 = "_OT_c@example.org_O_dots_DATE_";
    EXPECT_EQ(Lines(run.out),
              (TLines{"1\tstored\t" + folder1 + "\tHeaders.txt\tText1010.txt\tfirst.bin\tsecond.dat",
                      "2\tstored\t_OT_b@example.org_O_plain_DATE_\tHeaders.txt\tBody.txt",
                      "3\tstored\t" + folder3 + "\tHeaders.txt", "2\tdeleted",
                      "3\tkept\tНЕ записал файл " + mailDir_ + "/" + folder3 + "/.."}));
    EXPECT_EQ(Stored(folder1 + "/first.bin"), first);
    EXPECT_EQ(Stored(folder1 + "/second.dat"), second);
    EXPECT_EQ(Stored(folder1 + "/Text1010.txt"), "See the files.\r\n.\r\n..two\r\n");
    EXPECT_EQ(Stored("_OT_b@example.org_O_plain_DATE_/Body.txt"), ".dot\r\nbody\r\n");
    // Message 2 went at QUIT; 3 was kept.
    EXPECT_EQ(server_->Count(), 3);

    // Now 1, 2 (the old 3) and 3 (the old 4): store 1, delete all; the
    // highlighted rows that were not ticked go without being stored.
    mailDir_ = temp_.Path() + "/second-run";
    run = RunCli(Args({"--delete", "all", "1"}), server_->Password());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out), (TLines{"1\tstored\t" + folder1 + "\tText1010.txt\tfirst.bin\tsecond.dat",
                                      "1\tdeleted", "2\tdeleted", "3\tdeleted"}));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(server_->Count(), 0);
}

TEST_F(CliFetchTest, UsageErrorsAndAnEmptyMailbox) {
    server_->AddMessage("Subject: only\r\n\r\nx\r\n");
    struct {
        const char* what;
        TLines args;
        int status;
    } cases[] = {
        {"number beyond the count", Args({"2"}), 2},
        {"deletion beyond the count", Args({"--delete", "1-5"}), 2},
        {"not a list", Args({"1..2"}), 2},
        {"no mail folder", {"fetch", "--host", "127.0.0.1", "--user", "testuser"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TRun run = RunCli(c.args, server_->Password());
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
    EXPECT_EQ(server_->Count(), 1);

    server_->ClearMailbox();
    const TRun run = RunCli(Args({}), server_->Password());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "varnok-cli: Нет почты\n");
}

} // namespace
} // namespace varnok
