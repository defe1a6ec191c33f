// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The file of refresh tokens: accounts kept side by side, the file 0600 and
// replaced whole, refused when others may read or write it, and its lines
// checked.

#include "app/connect/TokenFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace varnok {
namespace {

// Permission bits of path; masking with 07777 drops the file-type bits, so the result compares
// directly with 0600. A failed stat is reported and leaves st zeroed.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// A fresh temporary folder per test; the first test shows that the token file is not created until
// something is saved.
class TokenFileTest : public ::testing::Test {
  protected:
    TTempFolder folder_;
    std::string path_ = folder_.Path() + "/tokens";
    TTokenFile file_{path_};
};

// Accounts are kept side by side in one 0600 file: a save replaces only its own account, and a
// remove leaves the others.
TEST_F(TokenFileTest, KeepsEachAccountsTokenPrivatelyAndWhole) {
    EXPECT_EQ(file_.Load("a@h:995"), std::nullopt);
    file_.Remove("a@h:995");
    EXPECT_FALSE(std::filesystem::exists(path_)) << "nothing to forget writes nothing";

    // The umask is 0 during the first save, so a 0600 result shows that the save sets the mode
    // itself and does not rely on the mask; the old mask is restored right after.
    const mode_t oldMask = ::umask(0);
    file_.Save("a@h:995", "first");
    ::umask(oldMask);
    EXPECT_EQ(ModeOf(path_), 0600);
    // A 1500-byte token for a second account shows that long values survive and that saving one
    // account keeps the other.
    file_.Save("b@h:110", std::string(1500, 'M'));
    file_.Save("a@h:995", "rotated");
    // New TTokenFile objects read from disk, so these checks do not depend on anything file_
    // holds.
    EXPECT_EQ(TTokenFile(path_).Load("a@h:995"), "rotated");
    EXPECT_EQ(TTokenFile(path_).Load("b@h:110"), std::string(1500, 'M'));
    file_.Remove("a@h:995");
    EXPECT_EQ(file_.Load("a@h:995"), std::nullopt);
    EXPECT_EQ(file_.Load("b@h:110"), std::string(1500, 'M'));
    EXPECT_EQ(ModeOf(path_), 0600);
    // Replaced through a renamed file: nothing else is left in the folder.
    int entries = 0;
    // Exactly one entry remains, so no temporary file is left behind by the replacement.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

// For each mode that gives the group or others read or write access, Load, Save and Remove all
// throw; the message names the path and the chmod command but never the token.
TEST_F(TokenFileTest, RefusedWhenOthersMayReadOrWriteIt) {
    file_.Save("a@h:995", "secret-token");
    for (const mode_t mode : {0640, 0604, 0620, 0602, 0660, 0644}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(path_.c_str(), mode), 0);
        try {
            (void)file_.Load("a@h:995");
            ADD_FAILURE() << "a file others may use was read";
        } catch (const EOAuthError& e) {
            EXPECT_NE(e.Message().find(path_), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find("chmod 600"), std::string::npos) << e.Message();
            EXPECT_EQ(e.Message().find("secret-token"), std::string::npos);
        }
        EXPECT_THROW(file_.Save("a@h:995", "other"), EOAuthError);
        EXPECT_THROW(file_.Remove("a@h:995"), EOAuthError);
    }
    // Back at 0600 the original token is still there, so the refused saves wrote nothing.
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    EXPECT_EQ(file_.Load("a@h:995"), "secret-token") << "a refused save changed nothing";
}

// Each text is written raw and set to 0600, so only its content can cause the refusal; the message
// names the faulty line number, or the size when the file is one byte over MaxTokenFileSize.
TEST_F(TokenFileTest, MalformedLinesAndTokensAreRefused) {
    const struct {
        std::string text, error;
    } cases[] = {
        {"a@h:995 token\n", "строка 1"},
        {"# comment\n\n\ttoken\n", "строка 3"},
        {"a@h:995\t\n", "строка 1"},
        {std::string(MaxTokenFileSize + 1, 'x'), "больше"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        {
            std::ofstream out(path_, std::ios::binary | std::ios::trunc);
            out << c.text;
        }
        ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
        try {
            (void)file_.Load("a@h:995");
            ADD_FAILURE() << "read";
        } catch (const EOAuthError& e) {
            EXPECT_NE(e.Message().find(c.error), std::string::npos) << e.Message();
        }
    }
    // Removed so the checks below can tell that no refused save created the file.
    std::filesystem::remove(path_);
    // Refused tokens: empty, containing a line break or a tab, and one byte over
    // MaxRefreshTokenLength.
    for (const std::string& token : {std::string(), std::string("two\nlines"), std::string("a\ttab"),
                                     std::string(MaxRefreshTokenLength + 1, 't')}) {
        EXPECT_THROW(file_.Save("a@h:995", token), EOAuthError);
    }
    // A tab in the account name is refused as well; the malformed lines above show that a line
    // holds account and token separated by a tab.
    EXPECT_THROW(file_.Save("a\tb@h:995", "token"), EOAuthError);
    EXPECT_FALSE(std::filesystem::exists(path_));
}

} // namespace
} // namespace varnok
