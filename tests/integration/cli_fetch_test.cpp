// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The built varnok-cli fetch against the private Dovecot: attachments stored
// byte for byte, and after QUIT exactly the messages asked for are gone,
// except one that was asked for and could not be stored whole.

#include "app/FetchTestSupport.h"
#include "integration/CliRun.h"
#include "reception/ReceptionTestSupport.h"
#include "support/DovecotSuite.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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
    // Message 3's attachment has a name no file can have: it is not stored,
    // leaves no folder and is kept, for the reason it was not stored.
    const TLines lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 5u) << run.out;
    const std::string notWritten = lines[2].substr(lines[2].find_last_of('\t') + 1);
    EXPECT_EQ(notWritten.rfind("НЕ записал файл " + mailDir_ + "/.varnok-", 0), 0u) << notWritten;
    EXPECT_TRUE(notWritten.ends_with("/..")) << notWritten;
    EXPECT_EQ(lines, (TLines{"1\tstored\t" + folder1 + "\tHeaders.txt\tText1010.txt\tfirst.bin\tsecond.dat",
                             "2\tstored\t_OT_b@example.org_O_plain_DATE_\tHeaders.txt\tBody.txt",
                             "3\tnot-stored\t" + notWritten, "2\tdeleted", "3\tkept\t" + notWritten}));
    EXPECT_FALSE(std::filesystem::exists(mailDir_ + "/_OT_c@example.org_O_dots_DATE_"));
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

// --original: each message's message.eml is the message exactly as it was
// put in the mailbox, whatever reception made of its lines, and the
// temporary files it was written to are gone.
TEST_F(CliFetchTest, OriginalIsTheMessageAsPutInTheMailbox) {
    const TLines messages = {
        "From: a@example.org\r\nSubject: dots\r\n\r\n.dot\r\n..two\r\n.\r\nlast\r\n",
        "From: b@example.org\r\nSubject: eight\r\nContent-Type: text/plain; charset=koi8-r\r\n"
        "Content-Transfer-Encoding: 8bit\r\n\r\n\xF0\xD2\xC9\xD7\xC5\xD4\r\n\xFF\x80 a\rb\r\n",
        MultipartMessage("From: c@example.org\r\nSubject: files\r\n\tfolded\r\n",
                         {TextPart("text/plain", "See the file.\r\n.\r\n..two\r\n"),
                          AttachmentPart("data.bin", test::RandomBytes(300000, 4))}),
    };
    for (const std::string& message : messages)
        server_->AddMessage(message);
    TTmpdirFolder temporary;

    const TRun run = RunCli(Args({"--original", "all"}), server_->Password());
    EXPECT_EQ(run.status, 0) << run.err;
    const TLines lines = Lines(run.out);
    ASSERT_EQ(lines.size(), messages.size()) << run.out;
    for (size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // "N", "stored", the folder, then the files, the copy first.
        const TLines cells = Cells(lines[i]);
        ASSERT_GE(cells.size(), 5u) << lines[i];
        EXPECT_EQ(cells[1], "stored");
        EXPECT_EQ(cells[3], "message.eml");
        EXPECT_EQ(Stored(cells[2] + "/message.eml"), messages[i]);
    }
    EXPECT_EQ(temporary.Files(), TLines{});
}

// Control characters a sender puts in a subject, a name or an attachment's
// file name never reach a name on disk, and the report prints exactly the
// names on disk: a script opens every path it is told about.
TEST_F(CliFetchTest, HostileNamesAreSafeOnDiskAndReportedAsTheyAre) {
    server_->AddMessage(
        "From: a\tb <x@example.org>\r\nSubject: \x1B[31mred\x1B[0m\a \x98 \x7F end\r\n\r\nx\r\n");
    server_->AddMessage(
        "From: c@example.org\r\nSubject: =?utf-8?Q?line=0Dbreak=0Aand=09tab=1B]0;title=07?=\r\n\r\ny\r\n");
    server_->AddMessage(MultipartMessage(
        "From: d@example.org\r\nSubject: files\r\n",
        {AttachmentPart("bell\a\x1B[2J.txt", "one"), AttachmentPart("tab\tname\x7F.bin", "two")}));

    const TRun run = RunCli(Args({"all"}), server_->Password());
    EXPECT_EQ(run.status, 0) << run.err;
    const TLines lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    TLines folders;
    for (const std::string& line : lines) {
        const TLines cells = Cells(line);
        ASSERT_GE(cells.size(), 4u) << line;
        EXPECT_EQ(cells[1], "stored");
        folders.push_back(cells[2]);
        for (size_t i = 2; i < cells.size(); ++i) {
            for (char c : cells[i])
                EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << line;
            const std::string path = mailDir_ + "/" + cells[2] + (i > 2 ? "/" + cells[i] : "");
            EXPECT_TRUE(std::filesystem::exists(path)) << path;
        }
    }
    EXPECT_EQ(folders, (TLines{"_OT_a~b ~x@example.org~_O_~[31mred~[0m~ ~ ~ end_DATE_",
                               "_OT_c@example.org_O_line~break~and~tab~]0;title~_DATE_",
                               "_OT_d@example.org_O_files_DATE_"}));
    EXPECT_EQ(lines[2], "3\tstored\t_OT_d@example.org_O_files_DATE_\tbell__[2J.txt\ttab_name_.bin");
}

// Whether a file is being written under its hidden name in a work folder of
// the mail folder: a copy on its way.
bool CopyOnItsWay(const std::string& mailDir) {
    std::error_code error;
    for (const auto& work : std::filesystem::directory_iterator(mailDir, error)) {
        if (work.path().filename().string().rfind(".varnok-", 0) != 0)
            continue;
        for (const auto& file : std::filesystem::directory_iterator(work.path(), error)) {
            const std::string name = file.path().filename().string();
            if (name.front() == '.' && name.find(".new") != std::string::npos)
                return true;
        }
    }
    return false;
}

// A run killed while it copies a message's files from a temporary folder on
// another file system (a tmpfs, as /tmp often is) into the mail folder leaves
// only its hidden work folder, nothing under a real name; the next run
// removes it and stores the message whole.
TEST_F(CliFetchTest, KilledDuringACopyAcrossFileSystemsLeavesNothingHalfDone) {
    std::filesystem::create_directories(mailDir_);
    struct stat mail {
    }, shm{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(mailDir_.c_str(), &mail) != 0 || shm.st_dev == mail.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to keep the temporary files on";
    TTempFolder dataDir;
    TTempFolder shmTemp("/dev/shm");
    ASSERT_TRUE(shmTemp.Made());
    TScopedEnvironment tmpdir("TMPDIR", shmTemp.Path());
    const std::string big = test::RandomBytes(size_t{48} << 20, 5);
    const std::string message =
        MultipartMessage("From: a@example.org\r\nSubject: big\r\n",
                         {TextPart("text/plain", "see\r\n"), AttachmentPart("big.bin", big)});
    server_->AddMessage(message);

    // The copy takes a few hundredths of a second: watched for closely, and
    // tried again should a run get past it unseen.
    bool killed = false;
    for (int attempt = 0; attempt < 3 && !killed; ++attempt) {
        std::filesystem::remove_all(mailDir_);
        std::filesystem::create_directories(mailDir_);
        TCliProcess cli(Args({"--original", "1"}), server_->Password(), dataDir.Path());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int polls = 0; std::chrono::steady_clock::now() < until && !killed; ++polls) {
            if (CopyOnItsWay(mailDir_)) {
                cli.Kill(SIGKILL);
                killed = true;
            } else if (polls % 64 == 0 && cli.ReadLine(0)) {
                break; // stored: the copy went by unseen
            }
        }
        cli.Finish();
    }
    ASSERT_TRUE(killed) << "no run was caught copying";
    for (const auto& entry : std::filesystem::directory_iterator(mailDir_))
        EXPECT_EQ(entry.path().filename().string().rfind(".varnok-", 0), 0u) << entry.path();
    EXPECT_EQ(shmTemp.Files(), TLines{}) << "the killed run's temporary files went with it";

    const TRun run = RunCli(Args({"--original", "--data-dir", dataDir.Path(), "1"}), server_->Password());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string folder = "_OT_a@example.org_O_big_DATE_";
    EXPECT_EQ(Lines(run.out), TLines{"1\tstored\t" + folder + "\tmessage.eml\tText1010.txt\tbig.bin"});
    TLines entries;
    for (const auto& entry : std::filesystem::directory_iterator(mailDir_))
        entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, TLines{folder});
    EXPECT_EQ(Stored(folder + "/big.bin"), big);
    EXPECT_EQ(Stored(folder + "/message.eml"), message);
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
