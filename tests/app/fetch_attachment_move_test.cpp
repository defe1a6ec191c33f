// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The fetch stores attachments by moving their temporary files into the
// message folder, against the real Dovecot: the stored bytes, the mode of a
// new file, nothing left in the temporary folder; and the copy that takes
// over when the temporary folder lies on another file system.

#include "app/FetchTestSupport.h"
#include "app/ScriptedDialogs.h"
#include "app/common/SharedValues.h"
#include "app/fetch/FetchCommand.h"
#include "platform/FileUtils.h"
#include "reception/PartDecoderRegistry.h"
#include "support/DovecotSuite.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

std::vector<std::pair<std::string, std::string>> renames;

// The program's own move (a rename, or a link for a file without a name),
// recording what it moved.
TRenameNoReplaceCall systemRename = nullptr;
int RecordingRename(const char* source, const char* target) {
    renames.emplace_back(source, target);
    return systemRename(source, target);
}

int RenameAcrossFileSystems(const char*, const char*) {
    errno = EXDEV;
    return -1;
}

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

class FetchAttachmentMoveTest : public TDovecotSuite {
  protected:
    void SetUp() override {
        TDovecotSuite::SetUp();
        savedCwd_ = std::filesystem::current_path();
        oldUmask_ = ::umask(027);
        RegisterMessageDecoders();
        ASSERT_TRUE(CreateDir(mailDir_));
        MailDir = Utf8ToCp1251(mailDir_);
        renames.clear();
        server_->AddMessage(MultipartMessage(
            "From: a@example.org\r\nSubject: files\r\n",
            {TextPart("text/plain", "See the files.\r\n"), AttachmentPart("first.bin", first_),
             AttachmentPart("picture", picture_), AttachmentPart("first.bin", second_)}));
    }
    void TearDown() override {
        std::filesystem::current_path(savedCwd_);
        SetRenameNoReplaceCall(nullptr);
        ::umask(oldUmask_);
    }

    bool Fetch() {
        TIdPOP3 pop;
        pop.Host = "127.0.0.1";
        pop.Port = server_->Port();
        pop.Username = server_->User();
        pop.Password = server_->Password();
        pop.ReadTimeout = 10000;
        pop.OpenSession();
        window_.SetRows("x", "");
        const bool done = TFetchCommand(pop, dialogs_, window_, 1).btnCheckedClick();
        pop.CloseSession();
        return done;
    }

    std::string Stored(const std::string& name) const { return test::ReadBytes(folder_ + "/" + name); }
    // What reception left in the temporary folder: the mail folder only.
    TLines TempEntries() const { return TreeOf(temp_.Path()); }

    TTmpdirFolder temp_;
    const std::string mailDir_ = temp_.Path() + "/mail";
    const std::string folder_ = mailDir_ + "/_OT_a@example.org_O_files_DATE_";
    const std::string first_ = test::RandomBytes(70000, 1);
    const std::string picture_ = "GIF89a" + test::RandomBytes(5000, 2);
    const std::string second_ = test::RandomBytes(3000, 3);
    std::filesystem::path savedCwd_;
    mode_t oldUmask_ = 0;
    TScriptedDialogs dialogs_;
    TFakeFetchWindow window_;
};

TEST_F(FetchAttachmentMoveTest, TemporaryFilesBecomeTheStoredFiles) {
    systemRename = SetRenameNoReplaceCall(&RecordingRename);
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(TreeOf(folder_), (TLines{"Text1010.txt", "first.bin", "first.bin0", "picture.GIF"}));
    EXPECT_EQ(Stored("first.bin"), first_);
    EXPECT_EQ(Stored("picture.GIF"), picture_);
    EXPECT_EQ(Stored("first.bin0"), second_);
    for (const char* name : {"first.bin", "picture.GIF", "first.bin0"})
        EXPECT_EQ(ModeOf(folder_ + "/" + name), 0640u) << name << ": the mode of a new file under umask 027";

    // One move per attachment, each of a file reception made (unnamed, or
    // named in the temporary folder), none copied, into the message's work
    // folder, which then took the message folder's name.
    ASSERT_EQ(renames.size(), 3u);
    const std::string folder = "_OT_a@example.org_O_files_DATE_";
    const std::string workFolder = renames[0].second.substr(0, renames[0].second.rfind('/'));
    EXPECT_EQ(workFolder.rfind(mailDir_ + "/.varnok-", 0), 0u) << workFolder;
    const TLines targets{workFolder + "/first.bin", workFolder + "/picture", workFolder + "/first.bin0"};
    for (size_t i = 0; i < renames.size(); ++i) {
        EXPECT_TRUE(renames[i].first.rfind("/proc/self/fd/", 0) == 0 ||
                    renames[i].first.rfind(temp_.Path() + "/varnok", 0) == 0)
            << renames[i].first;
        EXPECT_EQ(renames[i].second, targets[i]);
    }
    EXPECT_EQ(TempEntries(), (TLines{"mail", "mail/" + folder, "mail/" + folder + "/Text1010.txt",
                                     "mail/" + folder + "/first.bin", "mail/" + folder + "/first.bin0",
                                     "mail/" + folder + "/picture.GIF"}));
    EXPECT_EQ(dialogs_.Shown, TLines{});
}

TEST_F(FetchAttachmentMoveTest, AnotherFileSystemGetsCopies) {
    SetRenameNoReplaceCall(&RenameAcrossFileSystems);
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(Stored("first.bin"), first_);
    EXPECT_EQ(Stored("picture.GIF"), picture_);
    EXPECT_EQ(Stored("first.bin0"), second_);
    for (const char* name : {"first.bin", "picture.GIF", "first.bin0"})
        EXPECT_EQ(ModeOf(folder_ + "/" + name), 0640u) << name;
    // The temporary files went with the message.
    std::vector<std::string> left;
    for (const std::string& entry : TempEntries())
        if (entry.rfind("mail", 0) != 0)
            left.push_back(entry);
    EXPECT_EQ(left, TLines{});
}

} // namespace
} // namespace varnok
