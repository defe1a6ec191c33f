// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// A received attachment stored by MoveToFile: its temporary file becomes the
// stored file (no copy) when both lie on one file system, the refusals stay
// those of SaveToFile, and on another file system the content is copied.

#include "message/Message.h"
#include "message/MessageParts.h"
#include "platform/FileUtils.h"
#include "reception/LineSource.h"
#include "reception/MessageClient.h"
#include "reception/PartDecoderRegistry.h"
#include "reception/ReceptionTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace varnok;
using namespace varnok::test;

namespace {

int RenameAcrossFileSystems(const char*, const char*) {
    errno = EXDEV;
    return -1;
}

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

// Two attachments received into their temporary files (in the test's own
// temporary folder, so that every file reception makes is seen).
class AttachmentMoveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterMessageDecoders();
        oldUmask_ = ::umask(027);
        TMemoryStream stream;
        stream.Write(DotStuffed(MimeMessage({{"one.bin", first_}, {"two.bin", second_}})));
        stream.Seek(0, TSeekOrigin::Beginning);
        TIdStreamLineSource source(stream);
        ReceiveMessage(source, message_);
        ASSERT_EQ(message_.MessageParts().Count(), 3);
        mail_ = temp_.Path() + "/mail";
        ASSERT_TRUE(CreateDir(mail_));
    }
    void TearDown() override {
        SetRenameNoReplaceCall(nullptr);
        ::umask(oldUmask_);
    }

    TIdAttachment& Attachment(int part) {
        return dynamic_cast<TIdAttachment&>(message_.MessageParts()[part]);
    }
    // The files reception left in the temporary folder.
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> files;
        for (const std::string& path : temp_.Files())
            if (path != mail_)
                files.push_back(path);
        return files;
    }

    TTmpdirFolder temp_;
    std::string mail_;
    mode_t oldUmask_ = 0;
    const std::string first_ = RandomBytes(70000, 1);
    const std::string second_ = RandomBytes(300, 2);
    TIdMessage message_;
};

} // namespace

TEST_F(AttachmentMoveTest, TheTemporaryFileBecomesTheStoredFile) {
    TIdAttachment& one = Attachment(1);
    const std::string temporary = one.StoredFileName();
    ASSERT_TRUE(one.DeleteTempFile());
    struct stat received {};
    ASSERT_EQ(::stat(temporary.c_str(), &received), 0);
    EXPECT_EQ(received.st_mode & 07777, 0600u);

    one.MoveToFile(mail_ + "/one.bin");
    EXPECT_FALSE(FileExists(temporary));
    EXPECT_EQ(ReadBytes(mail_ + "/one.bin"), first_);
    struct stat stored {};
    ASSERT_EQ(::stat((mail_ + "/one.bin").c_str(), &stored), 0);
    EXPECT_EQ(stored.st_ino, received.st_ino) << "moved, not copied";
    EXPECT_EQ(stored.st_mode & 07777, 0640u) << "the mode of a new file under umask 027";
    // Handed over: the part neither uses nor deletes the file any more.
    EXPECT_EQ(one.StoredFileName(), "");
    EXPECT_FALSE(one.DeleteTempFile());
    EXPECT_THROW(one.SaveToFile(mail_ + "/again.bin"), EIdException);

    message_.Clear();
    EXPECT_EQ(ReadBytes(mail_ + "/one.bin"), first_);
    EXPECT_EQ(TempFiles(), std::vector<std::string>{}) << "the other attachment's file went with it";
}

TEST_F(AttachmentMoveTest, AFileAlreadyThereIsNeverReplaced) {
    WriteWholeFile(mail_ + "/taken.bin", "already here");
    TIdAttachment& one = Attachment(1);
    const std::string temporary = one.StoredFileName();
    try {
        one.MoveToFile(mail_ + "/taken.bin");
        FAIL() << "replaced the file";
    } catch (const EIdException& e) {
        EXPECT_EQ(e.Message(), "Error saving attachment.");
    }
    EXPECT_EQ(ReadBytes(mail_ + "/taken.bin"), "already here");
    // Still the part's own: stored elsewhere next, deleted with the part.
    EXPECT_EQ(one.StoredFileName(), temporary);
    EXPECT_TRUE(one.DeleteTempFile());
    one.MoveToFile(mail_ + "/free.bin");
    EXPECT_EQ(ReadBytes(mail_ + "/free.bin"), first_);

    // A destination that is the folder itself (an attachment without a
    // name) is refused in the same way.
    TIdAttachment& two = Attachment(2);
    EXPECT_THROW(two.MoveToFile(mail_), EIdException);
    EXPECT_TRUE(FileExists(two.StoredFileName()));
    message_.Clear();
    EXPECT_EQ(TempFiles(), std::vector<std::string>{});
}

TEST_F(AttachmentMoveTest, OnAnotherFileSystemTheContentIsCopied) {
    SetRenameNoReplaceCall(&RenameAcrossFileSystems);
    TIdAttachment& one = Attachment(1);
    const std::string temporary = one.StoredFileName();
    one.MoveToFile(mail_ + "/one.bin");
    EXPECT_EQ(ReadBytes(mail_ + "/one.bin"), first_);
    EXPECT_EQ(ModeOf(mail_ + "/one.bin"), 0640u);
    EXPECT_EQ(ReadBytes(temporary), first_) << "the temporary file stays the part's";
    EXPECT_EQ(one.StoredFileName(), temporary);
    EXPECT_THROW(one.MoveToFile(mail_ + "/one.bin"), EIdException);

    message_.Clear();
    EXPECT_EQ(TempFiles(), std::vector<std::string>{}) << "deleted with the part, as before";
    EXPECT_EQ(ReadBytes(mail_ + "/one.bin"), first_);
}

TEST(AttachmentMove, AFileThePartWasMerelyPointedAtIsCopied) {
    TTmpdirFolder temp;
    const std::string foreign = temp.Path() + "/foreign.bin";
    WriteWholeFile(foreign, "not the part's own");
    TIdMessageParts parts;
    TIdAttachment& a = parts.AddAttachment(foreign);
    a.MoveToFile(temp.Path() + "/stored.bin");
    EXPECT_EQ(ReadBytes(temp.Path() + "/stored.bin"), "not the part's own");
    EXPECT_EQ(ReadBytes(foreign), "not the part's own");
    EXPECT_EQ(a.StoredFileName(), foreign);
}
