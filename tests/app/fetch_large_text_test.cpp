// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The fetch stores texts that reception kept in files because they were too
// large for memory: the stored files hold what the same texts give when held
// in memory.

#include "app/FetchTestSupport.h"
#include "app/ScriptedDialogs.h"
#include "app/common/SharedValues.h"
#include "app/fetch/FetchCommand.h"
#include "decode/DecodingModule.h"
#include "reception/PartDecoderRegistry.h"
#include "reception/ReceptionLimits.h"
#include "support/ScriptedPop3Session.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

// Lines of Cyrillic UTF-8 text, more than reception keeps in memory.
std::string LargeUtf8Text() {
    const std::string privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    std::string text;
    text.reserve(MaxTextInMemory + (1u << 20));
    for (size_t i = 0; text.size() < MaxTextInMemory; ++i)
        text +=
            std::to_string(i) + " " + privet + std::string(1000, static_cast<char>('a' + i % 26)) + "\r\n";
    return text;
}

class FetchLargeTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedCwd_ = std::filesystem::current_path();
        RegisterMessageDecoders();
        BodyTransferEncoding.clear();
        window_.SetRows("x", ".");
    }
    void TearDown() override { std::filesystem::current_path(savedCwd_); }

    // Retrieves and stores the one message in a mail folder of its own; the
    // files made there.
    TLines Fetch(const std::string& message) {
        mailDir_ = temp_.Path() + "/mail" + std::to_string(++runs_);
        std::filesystem::create_directory(mailDir_);
        MailDir = Utf8ToCp1251(mailDir_);
        TScriptedPop3Session session(20000);
        session.Login().Expect("RETR 1").Send("+OK\r\n" + test::DotStuffed(message));
        // As the listing found it: larger than a message of unknown size may be.
        window_.Sizes = {static_cast<int64_t>(message.size())};
        session.Open();
        EXPECT_TRUE(TFetchCommand(session.pop, dialogs_, window_, 1).btnCheckedClick());
        session.Finish(20000);
        EXPECT_EQ(dialogs_.Shown, TLines{});
        return TreeOf(mailDir_);
    }

    std::string Stored(const std::string& relative) const {
        return test::ReadBytes(mailDir_ + "/" + relative);
    }

    TTempFolder temp_;
    std::string mailDir_;
    int runs_ = 0;
    std::filesystem::path savedCwd_;
    TScriptedDialogs dialogs_;
    TFakeFetchWindow window_;
};

TEST_F(FetchLargeTextTest, TextPartKeptInAFileIsStoredWhole) {
    const std::string text = LargeUtf8Text();
    const TLines files = Fetch(MultipartMessage("Subject: large\r\n", {TextPart("text/plain", text)}));
    ASSERT_EQ(files, (TLines{"_OT__O_large_DATE_", "_OT__O_large_DATE_/Text1010.txt"}));
    EXPECT_TRUE(Stored("_OT__O_large_DATE_/Text1010.txt") == text)
        << "the text part's lines, each ended by CR LF";
}

TEST_F(FetchLargeTextTest, TextPartInACharsetIsConvertedFromItsFile) {
    const std::string text = LargeUtf8Text();
    const TLines files =
        Fetch(MultipartMessage("Subject: large\r\n", {TextPart("text/plain; charset=utf-8", text)}));
    ASSERT_EQ(files, (TLines{"_OT__O_large_DATE_", "_OT__O_large_DATE_/Text1010.txt"}));
    EXPECT_TRUE(Stored("_OT__O_large_DATE_/Text1010.txt") == Utf8ToCp1251(text))
        << "the text part's lines in Windows-1251, each ended by CR LF";
}

TEST_F(FetchLargeTextTest, BodyKeptInAFileIsDecodedAsInMemory) {
    struct TCase {
        const char* what;
        std::string tail;
    } cases[] = {
        {"UTF-8", ""},
        // One byte that is no UTF-8, in the last line, is one "?".
        {"not UTF-8 at its end", "\xD0\r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string body = LargeUtf8Text() + c.tail;
        const TLines files = Fetch("Subject: large\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                   "Content-Transfer-Encoding: 8bit\r\n\r\n" +
                                   body);
        ASSERT_EQ(files, (TLines{"_OT__O_large_DATE_", "_OT__O_large_DATE_/Body.txt"}));
        TStringList expected;
        expected.SetText(DecodeBodyText("8bit", "UTF-8", body));
        EXPECT_TRUE(Stored("_OT__O_large_DATE_/Body.txt") == expected.Text());
        EXPECT_EQ(expected[expected.Count() - 1], c.tail.empty() ? expected[expected.Count() - 1] : "?");
        EXPECT_GT(expected.Count(), 1000);
    }
}

} // namespace
} // namespace varnok
