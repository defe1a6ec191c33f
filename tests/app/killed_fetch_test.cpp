// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// A fetch killed while it stores a message (SIGKILL: nothing of it runs
// after) leaves only a hidden work folder in the mail folder, never a folder
// or file under a real name; the next fetch into that folder removes it and
// stores the message under its own name. The temporary folder plays another
// file system, so every file is copied into the message folder.

#include "app/FetchTestSupport.h"
#include "app/ScriptedDialogs.h"
#include "app/common/SharedValues.h"
#include "app/fetch/FetchCommand.h"
#include "platform/Cp1251.h"
#include "platform/FileUtils.h"
#include "platform/WorkFolder.h"
#include "reception/PartDecoderRegistry.h"
#include "support/ScriptedPop3Session.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

const std::string kMessage = MultipartMessage("From: a\r\nSubject: killed\r\n",
                                              {TextPart("text/plain", "text\r\n"),
                                               AttachmentPart("a.bin", test::RandomBytes(200000, 1)),
                                               AttachmentPart("b.bin", test::RandomBytes(300000, 2))});
const std::string kFolder = "_OT_a_O_killed_DATE_";

// The child's kill point: before the file move with this number (1: the
// copy as received, 2 and 3: the attachments) it tells the test and waits
// to be killed.
std::atomic<int> killBeforeMove{0};
std::atomic<int> moves{0};
int readyFd = -1;

int StopOrCopy(const char*, const char*) {
    if (++moves == killBeforeMove.load()) {
        const char byte = 1;
        (void)::write(readyFd, &byte, 1);
        for (;;)
            ::pause();
    }
    errno = EXDEV;
    return -1;
}

// Fetches the message (ticked and highlighted) with the copy as received.
bool Fetch(TScriptedDialogs& dialogs, bool expectDele) {
    TScriptedPop3Session session;
    session.Login();
    session.server.Expect("RETR 1").Send("+OK\r\n" + test::DotStuffed(kMessage));
    if (expectDele)
        session.server.Reply("DELE 1", "+OK");
    TFakeFetchWindow window;
    window.SetRows("x", "x");
    window.SaveOriginal = true;
    session.Open();
    const bool done = TFetchCommand(session.pop, dialogs, window, 1).btnCheckedClick();
    session.FinishAfterLogin();
    return done;
}

struct TKillPoint {
    int move;           // killed before this move
    size_t entriesLeft; // the work folder and what it holds by then
};

class KilledFetchTest : public ::testing::TestWithParam<TKillPoint> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(work_.Made() && temp_.Made());
        savedCwd_ = std::filesystem::current_path();
        mailDir_ = work_.Path() + "/mail";
        std::filesystem::create_directory(mailDir_);
        RegisterMessageDecoders();
        MailDir = Utf8ToCp1251(mailDir_);
    }
    void TearDown() override { std::filesystem::current_path(savedCwd_); }

    std::string mailDir_;
    TTempFolder work_;
    TTmpdirFolder temp_;
    std::filesystem::path savedCwd_;
};

TEST_P(KilledFetchTest, LeavesOnlyAWorkFolderThatTheNextFetchRemoves) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        readyFd = pipeFds[1];
        killBeforeMove = GetParam().move;
        SetRenameNoReplaceCall(StopOrCopy);
        TScriptedDialogs dialogs;
        (void)Fetch(dialogs, true);
        ::_exit(1); // the kill point was never reached
    }
    ::close(pipeFds[1]);
    pollfd ready{pipeFds[0], POLLIN, 0};
    const bool reached = ::poll(&ready, 1, 20000) == 1;
    ::close(pipeFds[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(reached) << "the child ended before its kill point";

    // One work folder of the child, with the files written so far; nothing
    // under a real name.
    const TLines left = TreeOf(mailDir_);
    ASSERT_FALSE(left.empty());
    const std::string work = left.front();
    EXPECT_EQ(WorkFolderOwner(work), child) << work;
    for (const std::string& entry : left)
        EXPECT_EQ(entry.rfind(work, 0), 0u) << entry;
    EXPECT_EQ(left.size(), GetParam().entriesLeft) << ::testing::PrintToString(left);

    // A work folder of a running process, and a name that only looks like
    // one, stay as they are.
    std::filesystem::create_directory(mailDir_ + "/.varnok-1-0");
    std::filesystem::create_directory(mailDir_ + "/.varnok-" + std::to_string(child) + "-x");

    TScriptedDialogs dialogs;
    EXPECT_TRUE(Fetch(dialogs, true));
    EXPECT_EQ(dialogs.Shown, TLines{});
    TLines expected{".varnok-" + std::to_string(child) + "-x",
                    ".varnok-1-0",
                    kFolder,
                    kFolder + "/Text1010.txt",
                    kFolder + "/a.bin",
                    kFolder + "/b.bin",
                    kFolder + "/message.eml"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TreeOf(mailDir_), expected);
    EXPECT_EQ(test::ReadBytes(mailDir_ + "/" + kFolder + "/message.eml"), kMessage);
}

// Before the copy as received; after it and the text, before the first
// attachment; before the second.
INSTANTIATE_TEST_SUITE_P(BeforeMove, KilledFetchTest,
                         ::testing::Values(TKillPoint{1, 1}, TKillPoint{2, 3}, TKillPoint{3, 4}),
                         [](const ::testing::TestParamInfo<TKillPoint>& row) {
                             return std::to_string(row.param.move);
                         });

} // namespace
} // namespace varnok
