// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Moving a file the program made to where it is to stay: a rename that never
// replaces, the mode of a new file, and the cases that leave everything as it
// was (the target exists, another file system, no source).

#include "platform/FileUtils.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace varnok;

namespace {

// A file with the private mode of a temporary file.
std::string PrivateFile(const std::string& path, const std::string& content) {
    WriteWholeFile(path, content);
    ::chmod(path.c_str(), 0600);
    return path;
}

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

class TScopedUmask {
  public:
    explicit TScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~TScopedUmask() { ::umask(old_); }
    TScopedUmask(const TScopedUmask&) = delete;
    TScopedUmask& operator=(const TScopedUmask&) = delete;

  private:
    mode_t old_;
};

// Plays a second file system: every rename fails as one across file systems does.
int RenameAcrossFileSystems(const char*, const char*) {
    errno = EXDEV;
    return -1;
}

class TScopedRenameCall {
  public:
    explicit TScopedRenameCall(TRenameNoReplaceCall call) : old_(SetRenameNoReplaceCall(call)) {}
    ~TScopedRenameCall() { SetRenameNoReplaceCall(old_); }
    TScopedRenameCall(const TScopedRenameCall&) = delete;
    TScopedRenameCall& operator=(const TScopedRenameCall&) = delete;

  private:
    TRenameNoReplaceCall old_;
};

} // namespace

TEST(NewFileMode, IsTheCreationModeLessTheUmask) {
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{027}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        TScopedUmask umask(mask);
        EXPECT_EQ(NewFileMode(), 0666u & ~mask);
    }
}

TEST(MoveFileNoReplace, MovesTheFileAndGivesItTheModeOfANewFile) {
    TTempFolder folder;
    ASSERT_TRUE(folder.Made());
    const std::string content = std::string("bytes\0\r\n\xFF of an attachment", 27);
    for (const mode_t mask : {mode_t{022}, mode_t{027}}) {
        SCOPED_TRACE(mask);
        TScopedUmask umask(mask);
        const std::string source = PrivateFile(folder.Path() + "/temp", content);
        const std::string target = folder.Path() + "/stored.bin";
        struct stat before {};
        ASSERT_EQ(::stat(source.c_str(), &before), 0);

        EXPECT_EQ(MoveFileNoReplace(source, target), TMoveOutcome::Moved);
        EXPECT_FALSE(FileExists(source));
        EXPECT_EQ(ReadWholeFile(target), content);
        EXPECT_EQ(ModeOf(target), 0666u & ~mask);
        struct stat after {};
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "renamed, not copied";
        ASSERT_TRUE(DeleteFile(target));
    }
}

TEST(MoveFileNoReplace, LeavesEverythingAsItWasWhenItCannotMove) {
    TTempFolder folder;
    ASSERT_TRUE(folder.Made());
    const std::string source = PrivateFile(folder.Path() + "/temp", "new content");
    const std::string existing = folder.Path() + "/existing";
    WriteWholeFile(existing, "old content");
    const std::string subfolder = folder.Path() + "/sub";
    ASSERT_TRUE(CreateDir(subfolder));

    const struct {
        const char* what;
        std::string source;
        std::string target;
        TMoveOutcome outcome;
        int error;
    } cases[] = {
        {"a file is there", source, existing, TMoveOutcome::TargetExists, EEXIST},
        {"a folder is there", source, subfolder, TMoveOutcome::TargetExists, EEXIST},
        {"no such folder", source, folder.Path() + "/none/x", TMoveOutcome::Failed, ENOENT},
        {"no source", folder.Path() + "/missing", folder.Path() + "/y", TMoveOutcome::Failed, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        errno = 0;
        EXPECT_EQ(MoveFileNoReplace(c.source, c.target), c.outcome);
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(ReadWholeFile(source), "new content");
        EXPECT_EQ(ModeOf(source), 0600u);
    }
    EXPECT_EQ(ReadWholeFile(existing), "old content");
    EXPECT_FALSE(FileExists(folder.Path() + "/y"));
}

TEST(MoveFileNoReplace, AnotherFileSystemLeavesTheFileForACopy) {
    TTempFolder folder;
    ASSERT_TRUE(folder.Made());
    const std::string source = PrivateFile(folder.Path() + "/temp", "content");
    {
        TScopedRenameCall acrossFileSystems(&RenameAcrossFileSystems);
        EXPECT_EQ(MoveFileNoReplace(source, folder.Path() + "/stored"), TMoveOutcome::OtherFileSystem);
    }
    EXPECT_EQ(ReadWholeFile(source), "content");
    EXPECT_FALSE(FileExists(folder.Path() + "/stored"));

    // The same with a real second file system, where the machine has one
    // (a tmpfs in /dev/shm beside a temporary folder on disk, say).
    struct stat here {
    }, shm{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(folder.Path().c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev || ::access("/dev/shm", W_OK) != 0)
        return;
    TTempFolder other("/dev/shm");
    ASSERT_TRUE(other.Made());
    EXPECT_EQ(MoveFileNoReplace(source, other.Path() + "/stored"), TMoveOutcome::OtherFileSystem);
    EXPECT_EQ(ReadWholeFile(source), "content");
    EXPECT_FALSE(FileExists(other.Path() + "/stored"));
}

// A copy takes the target's name only when whole: one the disk cannot hold
// leaves neither the target nor its hidden half behind, and an existing
// target is never replaced.
TEST(CopyFileNoReplace, TheTargetAppearsOnlyWhole) {
    TTempFolder folder;
    ASSERT_TRUE(folder.Made());
    const std::string content(100000, 'c');
    const std::string source = PrivateFile(folder.Path() + "/temp", content);
    const std::string target = folder.Path() + "/stored";
    auto entries = [&folder] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    {
        TScopedFileSizeLimit disk(50000);
        EXPECT_FALSE(CopyFileNoReplace(source, target));
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"temp"});

    ASSERT_TRUE(CopyFileNoReplace(source, target));
    EXPECT_EQ(ReadWholeFile(target), content);
    EXPECT_EQ(ModeOf(target), NewFileMode());

    const std::string other = PrivateFile(folder.Path() + "/other", "other");
    EXPECT_FALSE(CopyFileNoReplace(other, target));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadWholeFile(target), content);
    EXPECT_EQ(entries(), (std::vector<std::string>{"other", "stored", "temp"}));
}
