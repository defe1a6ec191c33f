// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Mail as today's software writes it, through the real server and the built
// varnok-cli: listed as a mail reader reads it, stored in the program's
// Windows-1251, and none of it stopping the fetch of the messages after it.

#include "app/FetchTestSupport.h"
#include "integration/CliRun.h"
#include "platform/Cp1251.h"
#include "reception/ReceptionTestSupport.h"
#include "support/DovecotSuite.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace varnok {
namespace {

using namespace cli_test;

// Base64 lines of 75 characters: a line's last characters belong to the
// next line's first group.
std::string OddBase64Lines(const std::string& bytes) {
    std::string stream = test::Base64Lines(bytes);
    std::erase_if(stream, [](char c) { return c == '\r' || c == '\n'; });
    std::string lines;
    for (size_t i = 0; i < stream.size(); i += 75)
        lines += stream.substr(i, 75) + "\r\n";
    return lines;
}

class TodaysMailTest : public TDovecotSuite {
  protected:
    TLines Args(const std::string& command, const TLines& more) const {
        TLines args = {command,  "--host",       "127.0.0.1", "--port", std::to_string(server_->Port()),
                       "--user", server_->User()};
        if (command == "fetch") {
            args.push_back("--mail-dir");
            args.push_back(mailDir_);
        }
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    std::string Stored(const std::string& relative) const {
        return test::ReadBytes(mailDir_ + "/" + relative);
    }

    TTempFolder temp_;
    std::string mailDir_ = temp_.Path() + "/box";
};

TEST_F(TodaysMailTest, ListedAsWrittenAndStoredInWindows1251) {
    const std::string pdf = test::RandomBytes(5000, 7);
    // 1: Python's email package: lower-case encoded words, the subject's
    // base64 holding "/", an emoji in the 8-bit UTF-8 body.
    server_->AddMessage(
        "From: =?utf-8?b?U2VuZGVyIE5hbWUg8J+Ruw==?= <s@example.org>\r\n"
        "Subject: =?utf-8?b?0J/RgNC40LLQtdGC?=\r\n"
        "Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
        "Привет! 🎉 Скидки\r\n");
    // 2: an ISO-8859-5 body.
    server_->AddMessage("From: a@example.org\r\nSubject:iso\r\n"
                        "Content-Type: text/plain; charset=ISO-8859-5\r\n\r\n"
                        "\xBF\xE0\xD8\xD2\xD5\xE2\r\n");
    // 3: a UTF-8 multipart message; its base64 attachment in lines of 75.
    server_->AddMessage(MultipartMessage(
        "From: b@example.org\r\nSubject: =?UTF-8?B?0KTQvtGC0L4g0YEg0LLRi9GF0L7QtNC90YvRhSDwn5O3?=\r\n",
        {TextPart("text/plain; charset=utf-8", "Привет, мир\r\n"),
         {"Content-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
          "Content-Disposition: attachment; filename=\"report.pdf\"\r\n",
          OddBase64Lines(pdf)}}));
    // 4: a multipart message whose last boundary opens a part that never comes.
    server_->AddMessage("From: c@example.org\r\nSubject: open\r\nMIME-Version: 1.0\r\n"
                        "Content-Type: multipart/mixed; boundary=\"b-2\"\r\n\r\n"
                        "--b-2\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nНачало\r\n--b-2\r\n");
    // 5: after them, an ordinary message.
    server_->AddMessage("From: d@example.org\r\nSubject: It's done\r\n\r\nlast\r\n");

    const TRun list = RunCli(Args("list", {}), server_->Password());
    ASSERT_EQ(list.status, 0) << list.err;
    std::vector<std::string> subjects;
    for (const std::string& line : Lines(list.out)) {
        const TLines cells = Cells(line);
        ASSERT_EQ(cells.size(), 8u) << line;
        EXPECT_EQ(cells[7], "new") << line;
        subjects.push_back(cells[1] + " | " + cells[3]);
    }
    EXPECT_EQ(subjects, (TLines{"Sender Name ?  <s@example.org> | Привет", "a@example.org | iso",
                                "b@example.org | Фото с выходных ?", "c@example.org | open",
                                "d@example.org | It's done"}));

    const TRun run = RunCli(Args("fetch", {"--delete", "all", "all"}), server_->Password());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string first = "_OT_Sender Name ?  ~s@example.org~_O_Привет_DATE_";
    const std::string third = "_OT_b@example.org_O_Фото с выходных ?_DATE_";
    EXPECT_EQ(Lines(run.out), (TLines{"1\tstored\t" + first + "\tBody.txt",
                                      "2\tstored\t_OT_a@example.org_O_iso_DATE_\tBody.txt",
                                      "3\tstored\t" + third + "\tText3010.txt\treport.pdf",
                                      "4\tstored\t_OT_c@example.org_O_open_DATE_\tText4010.txt",
                                      "5\tstored\t_OT_d@example.org_O_It~s done_DATE_\tBody.txt",
                                      "1\tdeleted", "2\tdeleted", "3\tdeleted", "4\tdeleted", "5\tdeleted"}));
    EXPECT_EQ(Stored(first + "/Body.txt"), Utf8ToCp1251("Привет! ? Скидки\r\n"));
    EXPECT_EQ(Stored("_OT_a@example.org_O_iso_DATE_/Body.txt"), Utf8ToCp1251("Привет\r\n"));
    EXPECT_EQ(Stored(third + "/Text3010.txt"), Utf8ToCp1251("Привет, мир\r\n"));
    EXPECT_EQ(Stored(third + "/report.pdf"), pdf);
    EXPECT_EQ(Stored("_OT_c@example.org_O_open_DATE_/Text4010.txt"), Utf8ToCp1251("Начало\r\n"));
    EXPECT_EQ(Stored("_OT_d@example.org_O_It~s done_DATE_/Body.txt"), "last\r\n");
    EXPECT_EQ(server_->Count(), 0);
}

// "Договор.pdf" as each mail program writes an attachment's name; every one
// is stored under that name, its bytes as they were sent.
TEST_F(TodaysMailTest, CyrillicAttachmentNamesStoredByName) {
    const std::string utf8Word = "=?UTF-8?B?0JTQvtCz0L7QstC+0YAucGRm?=";
    const std::string koiWord = "=?koi8-r?B?5M/Hz9fP0i5wZGY=?=";
    const std::string escaped = "%D0%94%D0%BE%D0%B3%D0%BE%D0%B2%D0%BE%D1%80.pdf";
    struct TSender {
        const char* mailer;
        std::string partHeaders;
    };
    const TSender senders[] = {
        {"gmail", "Content-Type: application/pdf; name=\"" + utf8Word +
                      "\"\r\nContent-Disposition: attachment; filename=\"" + utf8Word +
                      "\"\r\nX-Attachment-Id: f_lx1\r\nContent-ID: <f_lx1>\r\n"},
        {"outlook",
         "Content-Type: application/pdf; name=\"=?utf-8?B?0JTQvtCz?=\r\n =?utf-8?B?0L7QstC+0YAucGRm?=\"\r\n"
         "Content-Description: " +
             utf8Word + "\r\nContent-Disposition: attachment;\r\n\tfilename=\"" + utf8Word +
             "\"; size=5000;\r\n\tcreation-date=\"Mon, 14 Dec 2026 09:00:00 GMT\"\r\n"},
        {"thunderbird",
         "Content-Type: application/pdf; name=\"" + utf8Word +
             "\"\r\nContent-Disposition: attachment;\r\n filename*0*=UTF-8''%D0%94%D0%BE%D0%B3;\r\n"
             " filename*1*=%D0%BE%D0%B2%D0%BE%D1%80.pdf\r\n"},
        {"applemail", "Content-Disposition: attachment;\r\n\tfilename*=utf-8''" + escaped +
                          "\r\nContent-Type: application/pdf;\r\n\tx-unix-mode=0644;\r\n\tname=\"" +
                          utf8Word + "\"\r\n"},
        {"python", "Content-Type: application/pdf\r\nMIME-Version: 1.0\r\n"
                   "Content-Disposition: attachment; filename*=utf-8''" +
                       escaped + "\r\n"},
        {"thebat", "Content-Type: application/pdf; name=\"" + koiWord +
                       "\"\r\nContent-Disposition: attachment; filename=\"" + koiWord + "\"\r\n"},
    };
    TLines expected;
    std::vector<std::pair<std::string, std::string>> stored; // folder, attachment
    int n = 0;
    for (const TSender& sender : senders) {
        const std::string pdf = "%PDF-1.4\n" + test::RandomBytes(5000, 10 + n);
        server_->AddMessage(MultipartMessage(
            std::string("From: ") + sender.mailer + "@example.org\r\nSubject: " + sender.mailer + "\r\n",
            {TextPart("text/plain; charset=utf-8", "См. вложение\r\n"),
             {sender.partHeaders + "Content-Transfer-Encoding: base64\r\n", OddBase64Lines(pdf)}}));
        ++n;
        const std::string folder =
            std::string("_OT_") + sender.mailer + "@example.org_O_" + sender.mailer + "_DATE_";
        expected.push_back(std::to_string(n) + "\tstored\t" + folder + "\tText" + std::to_string(n) +
                           "010.txt\tДоговор.pdf");
        stored.emplace_back(folder, pdf);
    }

    const TRun run = RunCli(Args("fetch", {"all"}), server_->Password());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out), expected);
    for (const auto& [folder, pdf] : stored) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(Stored(folder + "/Договор.pdf"), pdf);
    }
}

} // namespace
} // namespace varnok
