// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// "Сохранять тексты в UTF-8": the same messages stored in both encodings.
// Windows-1251 (the default) is what it always was; UTF-8 keeps every
// character in the texts and in the names on disk, and leaves HTML and the
// header block as they came.

#include "app/FetchTestSupport.h"
#include "app/ScriptedDialogs.h"
#include "app/fetch/FetchCommand.h"
#include "app/seen/SeenMessages.h"
#include "app/seen/SeenRecord.h"
#include "platform/Cp1251.h"
#include "platform/Utf8.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

class TStoredNames : public TFetchReport {
  public:
    std::map<int, std::string> Folders; // as the file system spells them
    std::map<int, TLines> Files;
    void Stored(int number, const std::string& folder, const TLines& files) override {
        Folders[number] = folder;
        Files[number] = files;
    }
};

bool WellFormedUtf8(std::string_view text) {
    while (!text.empty()) {
        const TUtf8Sequence s = ReadUtf8Sequence(text);
        if (s.Kind != TUtf8Sequence::TKind::Character)
            return false;
        text.remove_prefix(s.Length);
    }
    return true;
}

// Polish in ISO-8859-2 beside Chinese, an emoji and Cyrillic in UTF-8.
const std::string kMultipart = MultipartMessage(
    "From: =?UTF-8?B?5p2O5piO?= <li@example.cn>\r\n"
    "Subject: =?UTF-8?Q?=C5=81=C3=B3d=C5=BA_=F0=9F=8E=89?=\r\n",
    {{"Content-Type: text/plain; charset=iso-8859-2\r\nContent-Transfer-Encoding: quoted-printable\r\n",
      "Pi=B1tek w =A3odzi\r\n"},
     {"Content-Type: text/html; charset=utf-8\r\n", "<p>Łódź 🎉</p>\r\n"},
     {"Content-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
      "Content-Disposition: attachment; filename*=UTF-8''%E6%8A%A5%E5%91%8A%20%F0%9F%8E%89.pdf\r\n",
      test::Base64Lines("%PDF-1.4 report")}});

// A single-part KOI8-R subject and a UTF-8 body in base64.
const std::string kSinglePart = "From: ivan@example.ru\r\nSubject: =?koi8-r?B?8NLJ18XU?=\r\n"
                                "Content-Type: text/plain; charset=utf-8\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\n" +
                                test::Base64Lines("Müller, Straße, Привет 🎉\r\nвторая строка\r\n");

struct TMode {
    const char* what;
    bool utf8;
    // What each file holds and what each name is on disk.
    std::string multipartFolder;
    std::string polishText;
    std::string attachment;
    std::string singleFolder;
    std::string body;
};

const TMode kModes[] = {
    {"Windows-1251, as ever", false, "_OT_??  ~li@example.cn~_O_??d? ?_DATE_",
     Utf8ToCp1251("Pi?tek w ?odzi\r\n"), "__ _.pdf", "_OT_ivan@example.ru_O_Привет_DATE_",
     Utf8ToCp1251("M?ller, Stra?e, Привет ?\r\nвторая строка\r\n")},
    {"UTF-8", true, "_OT_李明  ~li@example.cn~_O_Łódź 🎉_DATE_", "Piątek w Łodzi\r\n", "报告 🎉.pdf",
     "_OT_ivan@example.ru_O_Привет_DATE_", "Müller, Straße, Привет 🎉\r\nвторая строка\r\n"},
};

class FetchUtf8Test : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(work_.Made());
        savedCwd_ = std::filesystem::current_path();
        mailDir_ = work_.Path() + "/mail";
        std::filesystem::create_directory(mailDir_);
        RegisterMessageDecoders();
        MailDir = Utf8ToCp1251(mailDir_);
    }
    void TearDown() override { std::filesystem::current_path(savedCwd_); }

    // A session of its own: RETR 1 and 2, both ticked.
    bool Fetch(bool utf8, TSeenMessages* seen = nullptr) {
        session_ = std::make_unique<TScriptedPop3Session>();
        session_->Login();
        session_->server.Expect("RETR 1").Send("+OK\r\n" + test::DotStuffed(kMultipart));
        session_->server.Expect("RETR 2").Send("+OK\r\n" + test::DotStuffed(kSinglePart));
        session_->Open();
        window_.SetRows("xx", "");
        window_.SaveUtf8 = utf8;
        TFetchCommand command(session_->pop, dialogs_, window_, 2, &report_);
        command.Seen = seen;
        return command.btnCheckedClick();
    }

    std::string File(int number, const std::string& name) const {
        return test::ReadBytes(mailDir_ + "/" + report_.Folders.at(number) + "/" + name);
    }

    TTempFolder work_;
    std::string mailDir_;
    std::filesystem::path savedCwd_;
    std::unique_ptr<TScriptedPop3Session> session_;
    TScriptedDialogs dialogs_;
    TFakeFetchWindow window_;
    TStoredNames report_;
};

TEST_F(FetchUtf8Test, TextsAndNamesInEachEncoding) {
    for (const TMode& mode : kModes) {
        SCOPED_TRACE(mode.what);
        std::filesystem::remove_all(mailDir_);
        std::filesystem::create_directory(mailDir_);
        report_ = TStoredNames();
        ASSERT_TRUE(Fetch(mode.utf8));

        EXPECT_EQ(report_.Folders.at(1), mode.multipartFolder);
        EXPECT_EQ(report_.Files.at(1), (TLines{"Text1010.txt", "Text1020.htm", mode.attachment}));
        EXPECT_EQ(File(1, "Text1010.txt"), mode.polishText);
        // HTML names its charset in its markup and stays as it came.
        EXPECT_EQ(File(1, "Text1020.htm"), "<p>Łódź 🎉</p>\r\n");
        EXPECT_EQ(File(1, mode.attachment), "%PDF-1.4 report");
        EXPECT_EQ(report_.Folders.at(2), mode.singleFolder);
        // A base64 body is read as a part of its own.
        EXPECT_EQ(report_.Files.at(2), TLines{"Text2010.txt"});
        EXPECT_EQ(File(2, "Text2010.txt"), mode.body);
        // Every name on disk is UTF-8, whichever encoding the texts have.
        for (const std::string& entry : TreeOf(mailDir_))
            EXPECT_TRUE(WellFormedUtf8(entry)) << entry;
        EXPECT_EQ(TreeOf(mailDir_).size(), 6u); // two folders, four files
    }
}

// The record names each message's folder as the file system spells it, so a
// message stored in one encoding is known in the next run in the other.
TEST_F(FetchUtf8Test, TheRecordFindsFoldersStoredInEitherEncoding) {
    TTempFolder records;
    ASSERT_TRUE(records.Made());
    const std::string path = records.Path() + "/account.txt";
    const std::vector<std::string> ids = {"id-1", "id-2"};
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "Windows-1251");
        std::filesystem::remove_all(mailDir_);
        std::filesystem::create_directory(mailDir_);
        std::filesystem::remove(path);
        {
            TSeenMessages seen(std::make_unique<TSeenRecord>(path), ids);
            ASSERT_TRUE(Fetch(utf8, &seen));
        }
        // Read again as the next run reads it: a line whose folder is not
        // there would be left out.
        const TSeenRecord later(path);
        for (int number : {1, 2}) {
            SCOPED_TRACE(number);
            const TSeenEntry* entry = later.Find(ids[static_cast<size_t>(number - 1)]);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->Folder, mailDir_ + "/" + report_.Folders.at(number));
            EXPECT_TRUE(std::filesystem::is_directory(std::string(entry->Folder)));
        }
    }
}

} // namespace
} // namespace varnok
