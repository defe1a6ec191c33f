// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// "Сохранять исходное письмо": message.eml in each stored message's folder,
// the message as the server sent it after undoing its dot-stuffing, against
// a scripted POP3 server; without the tick nothing of it; a copy that cannot
// be written keeps a highlighted message on the server.

#include "app/FetchTestSupport.h"
#include "app/ScriptedDialogs.h"
#include "app/common/SharedValues.h"
#include "app/fetch/FetchCommand.h"
#include "platform/Cp1251.h"
#include "platform/FileUtils.h"
#include "platform/OwnedFile.h"
#include "reception/PartDecoderRegistry.h"
#include "support/FileSizeLimit.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedPop3Server.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;
using test::ReadBytes;

// What the fetch reported of each message.
class TStoredReport : public TFetchReport {
  public:
    struct TStored {
        std::string Folder; // UTF-8
        TLines Files;
    };
    std::map<int, TStored> Messages;
    std::map<int, std::string> NotStoredReasons; // UTF-8
    void Stored(int number, const std::string& folder, const TLines& files) override {
        Messages[number] = {folder, files};
    }
    void NotStored(int number, const std::string& reason) override {
        NotStoredReasons[number] = Cp1251ToUtf8(reason);
    }
};

struct TOriginalCase {
    const char* what;
    std::string message; // CR LF lines, as written before the server's dot-stuffing
};

const std::string kNested =
    "From: a\r\nSubject: nested\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
    "Preamble.\r\n"
    "--outer\r\nContent-Type: multipart/alternative; boundary=\"inner\"\r\n\r\n"
    "--inner\r\nContent-Type: text/plain; charset=windows-1251\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
    "=CF=F0=E8=E2=E5=F2 soft=\r\nbreak\r\n.x\r\n..y\r\n.\r\n"
    "--inner\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
    "<p>\xD0\x9F\xD1\x80\xD0\xB8</p>\r\n"
    "--inner--\r\n"
    "--outer\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n"
    "Content-Disposition: attachment; filename=\"p.png\"\r\n\r\n" +
    test::Base64Lines("\x89PNG\r\n\x1A\n" + test::RandomBytes(500, 5)) + "--outer--\r\nEpilogue.\r\n";

// Each has something reception reads its own way: lines it unstuffs, joins,
// decodes or hands to a part decoder.
std::vector<TOriginalCase> OriginalCases() {
    return {
        {"dot lines", "From: a\r\nSubject: dots\r\n\r\n.x\r\n..y\r\n.\r\n...\r\nplain\r\n.\r\n"},
        {"8-bit body",
         "From: a\r\nSubject: eight\r\nContent-Type: text/plain; charset=koi8-r\r\n"
         "Content-Transfer-Encoding: 8bit\r\n\r\n\xF0\xD2\xC9\xD7\xC5\xD4\r\n\xFF\xFE\x80 a\rb\r\n"},
        {"base64 attachment", MultipartMessage("From: a\r\nSubject: attached\r\n",
                                               {TextPart("text/plain", "see\r\n.hidden\r\n"),
                                                AttachmentPart("data.bin", test::RandomBytes(3000, 7))})},
        {"nested multipart", kNested},
        {"folded and odd header lines",
         "From: a\r\nSubject: folded\r\n\tsecond half\r\n  third\r\nno colon here\r\n.dotted header\r\n"
         "X-Empty:\r\nX-Trailing: v  \r\n\r\nbody\r\n"},
        {"header block alone", "From: a\r\nSubject: no body\r\n"},
        {"uuencoded file",
         "From: a\r\nSubject: uue\r\n\r\ntext before\r\nbegin 644 abc.bin\r\nM86)C\r\n.\r\nend\r\n"
         "text after\r\n"},
        // Larger than the copy's write buffer: it reaches the disk in pieces.
        {"large attachment", MultipartMessage("From: a\r\nSubject: large\r\n",
                                              {AttachmentPart("big.bin", test::RandomBytes(700 * 1024, 3))})},
    };
}

class FetchOriginalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(work_.Made() && temp_.Made());
        savedCwd_ = std::filesystem::current_path();
        mailDir_ = work_.Path() + "/mail";
        std::filesystem::create_directory(mailDir_);
        RegisterMessageDecoders();
        MailDir = Utf8ToCp1251(mailDir_);
        BodyTransferEncoding.clear();
    }
    void TearDown() override { std::filesystem::current_path(savedCwd_); }

    void Retr(int n, const std::string& message) {
        session_.server.Expect("RETR " + std::to_string(n)).Send("+OK\r\n" + test::DotStuffed(message));
    }

    bool Run() {
        session_.Open();
        return TFetchCommand(session_.pop, dialogs_, window_, window_.MessageRowCount(), &report_)
            .btnCheckedClick();
    }

    std::string StoredFile(int number, const std::string& name) const {
        return ReadBytes(mailDir_ + "/" + report_.Messages.at(number).Folder + "/" + name);
    }

    // Declared before temp_, so that it is made in the real temporary folder.
    TTempFolder work_;
    // $TMPDIR while the test runs: every temporary file the fetch leaves is
    // there to see.
    TTmpdirFolder temp_;
    std::string mailDir_;
    std::filesystem::path savedCwd_;
    TScriptedPop3Session session_;
    TScriptedDialogs dialogs_;
    TFakeFetchWindow window_;
    TStoredReport report_;
};

// One message after another through one session: one at a time, or with
// RETR sent ahead, so that a reply read while another message's copy is
// open must not end up in it.
class FetchOriginalBytesTest : public FetchOriginalTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FetchOriginalBytesTest, CopyIsTheMessageAsSent) {
    if (GetParam())
        session_.LoginPipelining();
    else
        session_.Login();
    const std::vector<TOriginalCase> cases = OriginalCases();
    const std::string ticks(cases.size(), 'x');
    window_.SetRows(ticks, ticks);
    window_.SaveOriginal = true;
    window_.SaveHeaders = true;
    TLines expected;
    for (size_t i = 0; i < cases.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        Retr(number, cases[i].message);
        expected.push_back("RETR " + std::to_string(number));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        session_.server.Reply("DELE " + std::to_string(i + 1), "+OK");
        expected.push_back("DELE " + std::to_string(i + 1));
    }
    expected.push_back("QUIT");

    EXPECT_TRUE(Run());
    EXPECT_EQ(session_.FinishAfterLogin(), expected);
    EXPECT_EQ(dialogs_.Shown, TLines{});
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const int number = static_cast<int>(i) + 1;
        ASSERT_EQ(report_.Messages.count(number), 1u);
        const TStoredReport::TStored& stored = report_.Messages.at(number);
        // Moved in first, before the headers and the message's own files.
        ASSERT_GE(stored.Files.size(), 2u);
        EXPECT_EQ(stored.Files[0], "message.eml");
        EXPECT_EQ(stored.Files[1], "Headers.txt");
        EXPECT_EQ(StoredFile(number, "message.eml"), cases[i].message);
    }
    // Moved, not copied: nothing stays in the temporary folder, and no
    // unnamed file stays open.
    EXPECT_EQ(temp_.Files(), TLines{});
    EXPECT_EQ(TOwnedFile::UnnamedAlive(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sessions, FetchOriginalBytesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& session) {
                             return session.param ? "Pipelining" : "OneAtATime";
                         });

// Without the tick the fetch stores what it always did, and leaves no
// temporary file behind.
TEST_F(FetchOriginalTest, WithoutTheTickNoCopy) {
    session_.Login();
    const std::vector<TOriginalCase> cases = OriginalCases();
    const std::string ticks(cases.size(), 'x');
    window_.SetRows(ticks, "");
    for (size_t i = 0; i < cases.size(); ++i)
        Retr(static_cast<int>(i) + 1, cases[i].message);
    EXPECT_TRUE(Run());
    session_.FinishAfterLogin();
    ASSERT_EQ(report_.Messages.size(), cases.size());
    for (const auto& [number, stored] : report_.Messages) {
        SCOPED_TRACE(number);
        EXPECT_EQ(std::count(stored.Files.begin(), stored.Files.end(), "message.eml"), 0);
    }
    const TLines tree = TreeOf(mailDir_);
    EXPECT_TRUE(std::none_of(tree.begin(), tree.end(), [](const std::string& entry) {
        return std::filesystem::path(entry).filename() == "message.eml";
    })) << ::testing::PrintToString(tree);
    EXPECT_EQ(temp_.Files(), TLines{});
}

// The copy has its name; an attachment of that name gets the collision name
// any attachment gets.
TEST_F(FetchOriginalTest, AttachmentNamedLikeTheCopyGetsACollisionName) {
    session_.Login();
    const std::string message =
        MultipartMessage("From: a\r\nSubject: clash\r\n",
                         {AttachmentPart("message.eml", "From: inner\r\n\r\nnot the copy\r\n")});
    window_.SetRows("x", "");
    window_.SaveOriginal = true;
    Retr(1, message);
    EXPECT_TRUE(Run());
    session_.FinishAfterLogin();
    ASSERT_EQ(report_.Messages.count(1), 1u);
    EXPECT_EQ(report_.Messages.at(1).Files, (TLines{"message.eml", "message.eml0"}));
    EXPECT_EQ(StoredFile(1, "message.eml"), message);
    EXPECT_EQ(StoredFile(1, "message.eml0"), "From: inner\r\n\r\nnot the copy\r\n");
}

int RenameAcrossFileSystems(const char*, const char*) {
    errno = EXDEV;
    return -1;
}

// Where the temporary folder is on another file system than the mail folder
// the copy is copied in, and its temporary file still goes.
TEST_F(FetchOriginalTest, AcrossFileSystemsTheCopyIsCopied) {
    session_.Login();
    const std::string message = MultipartMessage(
        "From: a\r\nSubject: moved\r\n", {TextPart("text/plain", ".\r\n"), AttachmentPart("a.bin", "bytes")});
    window_.SetRows("x", "");
    window_.SaveOriginal = true;
    Retr(1, message);
    const TRenameNoReplaceCall previous = SetRenameNoReplaceCall(RenameAcrossFileSystems);
    EXPECT_TRUE(Run());
    SetRenameNoReplaceCall(previous);
    session_.FinishAfterLogin();
    ASSERT_EQ(report_.Messages.count(1), 1u);
    EXPECT_EQ(report_.Messages.at(1).Files, (TLines{"message.eml", "Text1010.txt", "a.bin"}));
    EXPECT_EQ(StoredFile(1, "message.eml"), message);
    EXPECT_EQ(temp_.Files(), TLines{});
}

// A copy that cannot be made or written leaves no folder of the message:
// the fetch says which file is missing, reports the message not stored and
// keeps it on the server when highlighted. Without the tick the same fetch
// needs no temporary file at all.
TEST_F(FetchOriginalTest, CopyNotWrittenLeavesNoFolderAndKeepsTheMessage) {
    // Small parts that make a message larger than the disk allows one file
    // to be: only the copy runs out of room.
    const std::string part(3000, 'p');
    const std::vector<TTestPart> parts(100, TextPart("text/plain", part + "\r\n"));
    struct TCase {
        const char* what;
        bool saveOriginal;
        bool noTempFolder;
        size_t diskBytes; // the most a file may take; 0: as much as there is
        std::string message;
        TLines tree; // the mail folder afterwards
    };
    const TCase cases[] = {
        {"no temporary folder", true, true, 0, "From: a\r\nSubject: s\r\n\r\nbody\r\n", {}},
        {"the disk fills up",
         true,
         false,
         200 * 1024,
         MultipartMessage("From: a\r\nSubject: full\r\n", parts),
         {}},
        {"no temporary folder, no tick",
         false,
         true,
         0,
         "From: a\r\nSubject: s\r\n\r\nbody\r\n",
         {"_OT_a_O_s_DATE_", "_OT_a_O_s_DATE_/Body.txt"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(mailDir_);
        std::filesystem::create_directory(mailDir_);
        std::optional<TScopedEnvironment> tmpDir;
        if (c.noTempFolder)
            tmpDir.emplace("TMPDIR", temp_.Path() + "/missing");

        TScriptedPop3Session session;
        session.Login();
        session.server.Expect("RETR 1").Send("+OK\r\n" + test::DotStuffed(c.message));
        if (!c.saveOriginal)
            session.server.Reply("DELE 1", "+OK");
        TFakeFetchWindow window;
        window.SetRows("x", "x");
        window.SaveOriginal = c.saveOriginal;
        TScriptedDialogs dialogs;
        TStoredReport report;
        session.Open();
        {
            std::optional<TScopedFileSizeLimit> disk;
            if (c.diskBytes != 0)
                disk.emplace(c.diskBytes);
            EXPECT_TRUE(TFetchCommand(session.pop, dialogs, window, 1, &report).btnCheckedClick());
        }
        std::filesystem::current_path(savedCwd_);
        const TLines commands =
            c.saveOriginal ? TLines{"RETR 1", "QUIT"} : TLines{"RETR 1", "DELE 1", "QUIT"};
        EXPECT_EQ(session.FinishAfterLogin(), commands);
        EXPECT_EQ(TreeOf(mailDir_), c.tree);
        EXPECT_EQ(report.Messages.count(1), c.saveOriginal ? 0u : 1u);
        EXPECT_EQ(report.NotStoredReasons.count(1), c.saveOriginal ? 1u : 0u);
        if (!c.saveOriginal)
            continue;
        // The reason names the copy in the folder it was being written to.
        const std::string& reason = report.NotStoredReasons.at(1);
        EXPECT_EQ(reason.rfind("НЕ записал файл " + mailDir_ + "/.varnok-", 0), 0u) << reason;
        EXPECT_TRUE(reason.ends_with("/message.eml")) << reason;
        EXPECT_EQ(window.MemoLines, TLines{"Письмо 1 не сохранено: " + reason});
        ASSERT_FALSE(dialogs.Shown.empty());
        EXPECT_EQ(dialogs.Shown.back(),
                  "message: Не удалены с сервера письма, которые не удалось сохранить целиком: 1");
        EXPECT_EQ(window.Images.count(0), 0u) << "no stored icon";
    }
    EXPECT_EQ(temp_.Files(), TLines{});
    EXPECT_EQ(TOwnedFile::UnnamedAlive(), 0);
}

} // namespace
} // namespace varnok
