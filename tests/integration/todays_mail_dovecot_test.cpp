// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Mail as today's software writes it, through the real server and the built
// varnok-cli: listed as a mail reader reads it, stored in the program's
// Windows-1251 (or, with --utf8, in UTF-8 as Python's email package reads
// it), and none of it stopping the fetch of the messages after it.

#include "app/FetchTestSupport.h"
#include "integration/CliRun.h"
#include "platform/Cp1251.h"
#include "reception/ReceptionTestSupport.h"
#include "support/DovecotSuite.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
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
    // The list shows every character the sender wrote.
    EXPECT_EQ(subjects, (TLines{"Sender Name 👻  <s@example.org> | Привет", "a@example.org | iso",
                                "b@example.org | Фото с выходных 📷", "c@example.org | open",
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

// The text of a message's first text/plain part (or its only part) as
// Python's email package decodes it, with LF line ends; nullopt when Python
// cannot be run.
std::optional<std::string> PythonText(const std::string& folder, const std::string& message) {
    const std::string path = folder + "/python-message.eml";
    std::ofstream(path, std::ios::binary) << message;
    const std::string script =
        "import email, email.policy, sys\n"
        "m = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)\n"
        "part = next(p for p in m.walk() if p.get_content_type() == 'text/plain')\n"
        "sys.stdout.buffer.write(part.get_content().replace('\\r\\n', '\\n').encode('utf-8'))\n";
    const std::string scriptPath = folder + "/text.py";
    std::ofstream(scriptPath, std::ios::binary) << script;
    FILE* pipe = popen(("python3 '" + scriptPath + "' '" + path + "'").c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    return pclose(pipe) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

// A text with LF line ends and without the line end after its last line:
// Python leaves a part's last line without the line end before the boundary (RFC 2046
// counts it with the boundary), the store keeps every line whole.
std::string TextLines(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// --utf8: each stored text is what Python's email package reads from the
// message, every character kept, and every name on disk is UTF-8 with the
// sender's characters.
TEST_F(TodaysMailTest, StoredInUtf8AsPythonReadsIt) {
    const TLines messages = {
        "From: =?utf-8?b?U2VuZGVyIE5hbWUg8J+Ruw==?= <s@example.org>\r\n"
        "Subject: =?utf-8?b?0J/RgNC40LLQtdGC?=\r\n"
        "Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
        "Привет! 🎉 Скидки\r\n",
        "From: a@example.org\r\nSubject: =?iso-8859-1?Q?M=FCller?=\r\n"
        "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "M=FCller, Stra=DFe, caf=E9\r\n",
        "From: =?ISO-8859-2?Q?=A3ukasz?= <l@example.pl>\r\nSubject: =?ISO-8859-2?Q?=A3=F3d=BC?=\r\n"
        "Content-Type: text/plain; charset=iso-8859-2\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
            test::Base64Lines("Pi\xB1tek w \xA3odzi\r\n"),
        "From: =?UTF-8?B?5p2O5piO?= <li@example.cn>\r\nSubject: =?gb18030?B?1tDOxA==?=\r\n"
        "Content-Type: text/plain; charset=gb18030\r\n\r\n\xC4\xE3\xBA\xC3\r\n",
        MultipartMessage(
            "From: b@example.org\r\nSubject: =?UTF-8?B?0J7RgtGH0ZHRgiDwn5OK?=\r\n",
            {TextPart("text/plain; charset=utf-8", "Отчёт 📊 готов\r\n"),
             {"Content-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
              "Content-Disposition: attachment; filename*=UTF-8''%E6%8A%A5%E5%91%8A%20%F0%9F%8E%89.pdf\r\n",
              test::Base64Lines("%PDF-1.4 report")}}),
    };
    for (const std::string& message : messages)
        server_->AddMessage(message);

    const TRun run = RunCli(Args("fetch", {"--utf8", "all"}), server_->Password());
    EXPECT_EQ(run.status, 0) << run.err;
    const TLines folders = {"_OT_Sender Name 👻  ~s@example.org~_O_Привет_DATE_",
                            "_OT_a@example.org_O_Müller_DATE_", "_OT_Łukasz  ~l@example.pl~_O_Łódź_DATE_",
                            "_OT_李明  ~li@example.cn~_O_中文_DATE_", "_OT_b@example.org_O_Отчёт 📊_DATE_"};
    // A quoted-printable or base64 body is read as a part of its own.
    const TLines texts = {"Body.txt", "Text2010.txt", "Text3010.txt", "Body.txt", "Text5010.txt"};
    EXPECT_EQ(
        Lines(run.out),
        (TLines{"1\tstored\t" + folders[0] + "\t" + texts[0], "2\tstored\t" + folders[1] + "\t" + texts[1],
                "3\tstored\t" + folders[2] + "\t" + texts[2], "4\tstored\t" + folders[3] + "\t" + texts[3],
                "5\tstored\t" + folders[4] + "\t" + texts[4] + "\t报告 🎉.pdf"}));
    for (size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(folders[i]);
        const std::optional<std::string> python = PythonText(temp_.Path(), messages[i]);
        ASSERT_TRUE(python.has_value()) << "python3 could not read the message";
        EXPECT_EQ(TextLines(Stored(folders[i] + "/" + texts[i])), TextLines(*python));
    }
    EXPECT_EQ(Stored(folders[4] + "/报告 🎉.pdf"), "%PDF-1.4 report");
}

} // namespace
} // namespace varnok
