// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The fetch command against a scripted POP3 server: what it stores where, how
// it names folders and files, what it deletes, and where a failure ends it.

#include "app/FetchTestSupport.h"
#include "app/ScriptedDialogs.h"
#include "app/common/SharedValues.h"
#include "app/fetch/FetchCommand.h"
#include "message/HeaderList.h"
#include "platform/DiskSpace.h"
#include "platform/StrUtils.h"
#include "reception/PartDecoderRegistry.h"
#include "support/FileSizeLimit.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedPop3Server.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;
using test::ReadBytes;

const std::string kSender = "From: Test Sender\r\nSubject: =?koi8-r?B?8NLJ18XU?=\r\n"
                            "Date: Mon, 14 Dec 2026 13:15:02 +0300\r\n";
const std::string kSenderFolder = "_OT_Test Sender_O_Привет_DATE_Mon, 14 Dec 2026 13~15~02 +0300";

std::string Plain(const std::string& headerLines, const std::string& body) {
    return headerLines + "\r\n" + body;
}

std::string RetrReplyOf(const std::string& message) {
    return "+OK\r\n" + test::DotStuffed(message);
}

std::string Jpeg(unsigned seed) {
    return "\xFF\xD8\xFF\xE0" + test::PatternBytes(300, seed);
}

// A value made only of Q encoded words in one charset, read as a mail reader
// reads it (blanks between the words go); "?" when anything else is there.
std::string ReadEncodedWords(const std::string& value, const std::string& charset) {
    std::istringstream words(value);
    const std::string start = "=?" + charset + "?Q?";
    std::string text;
    for (std::string word; words >> word;) {
        if (word.rfind(start, 0) != 0 || word.size() < start.size() + 2 ||
            word.substr(word.size() - 2) != "?=")
            return "?";
        const std::string q = word.substr(start.size(), word.size() - start.size() - 2);
        for (size_t i = 0; i < q.size(); ++i) {
            if (q[i] == '_')
                text += ' ';
            else if (q[i] == '=' && i + 2 < q.size())
                text += static_cast<char>(std::stoi(q.substr(i + 1, 2), nullptr, 16)), i += 2;
            else
                text += q[i];
        }
    }
    return text;
}

class FetchCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedCwd_ = std::filesystem::current_path();
        mailDir_ = temp_.Path() + "/mail";
        std::filesystem::create_directory(mailDir_);
        RegisterMessageDecoders();
        MailDir = Utf8ToCp1251(mailDir_);
        BodyTransferEncoding.clear();
        ScriptLogin();
    }
    // The login; after it the server refuses CAPA, so commands go one at a time.
    virtual void ScriptLogin() { session_.Login(); }
    void TearDown() override { std::filesystem::current_path(savedCwd_); }

    void Retr(int n, const std::string& message) {
        server_.Expect("RETR " + std::to_string(n)).Send(RetrReply(message));
    }
    static std::string RetrReply(const std::string& message) { return RetrReplyOf(message); }
    void Dele(int n) { server_.Reply("DELE " + std::to_string(n), "+OK"); }

    // Logs in and runs the command with as many messages as the window has rows.
    bool Run() {
        session_.Open();
        return TFetchCommand(pop_, dialogs_, window_, window_.MessageRowCount()).btnCheckedClick();
    }

    // Ends the session; the commands the server got after the login.
    TLines Finish() { return session_.FinishAfterLogin(); }

    std::string Stored(const std::string& relative) const { return ReadBytes(mailDir_ + "/" + relative); }
    TLines Tree() const { return TreeOf(mailDir_); }

    TTempFolder temp_;
    std::string mailDir_;
    std::filesystem::path savedCwd_;
    TScriptedPop3Session session_;
    TScriptedPop3Server& server_ = session_.server;
    TIdPOP3& pop_ = session_.pop;
    TScriptedDialogs dialogs_;
    TFakeFetchWindow window_;
};

TEST_F(FetchCommandTest, NothingTickedOrHighlightedStoresAndDeletesNothing) {
    window_.SetRows("..", "..");
    EXPECT_TRUE(Run());
    EXPECT_EQ(Finish(), TLines{"QUIT"});
    EXPECT_EQ(Tree(), TLines{});
    EXPECT_EQ(window_.Caption, "ГОТОВО");
    EXPECT_EQ(window_.Closed, 1);
    EXPECT_EQ(dialogs_.Shown, TLines{});
}

TEST_F(FetchCommandTest, StoresSinglePartMessageInFolderNamedAfterItsHeaders) {
    window_.SetRows(".x", "..");
    window_.SaveHeaders = true;
    Retr(2, Plain(kSender + "Content-Type: text/plain; charset=koi8-r\r\nContent-Transfer-Encoding: 8bit\r\n",
                  "\xF0\xD2\xC9\xD7\xC5\xD4\r\nline two\r\n"));
    EXPECT_TRUE(Run());
    EXPECT_EQ(Finish(), (TLines{"RETR 2", "QUIT"}));
    EXPECT_EQ(Tree(), (TLines{kSenderFolder, kSenderFolder + "/Body.txt", kSenderFolder + "/Headers.txt"}));
    EXPECT_EQ(Stored(kSenderFolder + "/Body.txt"), "\xCF\xF0\xE8\xE2\xE5\xF2\r\nline two\r\n");
    const std::string headers = Stored(kSenderFolder + "/Headers.txt");
    EXPECT_NE(headers.find("\r\nX-Library: Varnok 1.0\r\n"), std::string::npos) << headers;
    EXPECT_EQ(headers.substr(headers.size() - 4), "\r\n\r\n");
    EXPECT_EQ(window_.Images, (std::map<int, int>{{1, 1}}));
    EXPECT_EQ(BodyTransferEncoding, "8bit");
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(mailDir_) / kSenderFolder);
    EXPECT_EQ(dialogs_.Shown, TLines{});
}

// A long Cyrillic subject, from Windows-1251 and from UTF-8 mail: the header
// file's block has no empty line before its end, every continuation starts
// with a blank or TAB, and the words are labelled with the charset of the
// program's text.
TEST_F(FetchCommandTest, HeaderFileOfLongCyrillicSubjectReadsBack) {
    std::string cp1251;
    for (int i = 0; i < 300; ++i)
        cp1251 += static_cast<char>(0xC0 + i % 32);
    const std::string utf8 = Cp1251ToUtf8(cp1251);
    auto base64 = [](const std::string& bytes) {
        std::string text = test::Base64Lines(bytes);
        std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
        return text;
    };
    const std::string utf8Subject =
        "=?utf-8?B?" + base64(utf8.substr(0, 300)) + "?= =?utf-8?B?" + base64(utf8.substr(300)) + "?=";
    window_.SetRows("xx", "");
    window_.SaveHeaders = true;
    Retr(1, Plain("From: a\r\nSubject: =?windows-1251?B?" + base64(cp1251) + "?=\r\n", "x\r\n"));
    Retr(2, Plain("From: b\r\nSubject: " + utf8Subject + "\r\n", "x\r\n"));
    EXPECT_TRUE(Run());
    Finish();
    // Too long for folder names: each message is in its numbered folder.
    for (const char* folder : {"Director_10", "Director_20"}) {
        SCOPED_TRACE(folder);
        const std::string headers = Stored(std::string(folder) + "/Headers.txt");
        EXPECT_EQ(headers.find("\r\n\r\n"), headers.size() - 4);
        TIdHeaderList block;
        block.SetText(headers.substr(0, headers.size() - 4));
        for (int i = 1; i < block.Count(); ++i)
            EXPECT_TRUE(block.NameAt(i) != "" ||
                        (TIdHeaderList::IsContinuation(block[i]) && !Trim(block[i]).empty()))
                << block[i];
        const std::string subject = block.ValueOf("Subject");
        if (folder == std::string("Director_10")) {
            EXPECT_NE(subject.find("=?windows-1251?"), std::string::npos) << subject;
            EXPECT_EQ(ReadEncodedWords(subject, "windows-1251"), cp1251) << subject;
        } else {
            EXPECT_EQ(subject, utf8Subject);
        }
    }
}

TEST_F(FetchCommandTest, BodyFileByContentTypeSplitAtEveryLineBreak) {
    struct TCase {
        std::string headers;
        std::string body;
        std::string file;
        std::string content;
    };
    const TCase cases[] = {
        {"Content-Type: text/html\r\n", "<p>hi</p>\r\n", "Body.htm", "<p>hi</p>\r\n"},
        {"Content-Type: TEXT/XHTML\r\n", "x\r\n", "Body.htm", "x\r\n"},
        {"", "", "Body.txt", ""},
        {"", std::string("one\rtwo\r\nthree\r\n"), "Body.txt", "one\r\ntwo\r\nthree\r\n"},
        {"", std::string("kept\r\ncut\0after\r\nlost\r\n", 23), "Body.txt", "kept\r\ncut\r\n"},
        {"Content-Type: text/plain; charset=utf-8\r\n", "\xD0\x9F\xD1\x80\xD0\xB8\r\n", "Body.txt",
         "\xCF\xF0\xE8\r\n"},
    };
    std::string ticks;
    for (size_t i = 0; i < std::size(cases); ++i) {
        ticks += 'x';
        Retr(static_cast<int>(i) + 1,
             Plain("From: a\r\nSubject: case " + std::to_string(i) + "\r\n" + cases[i].headers,
                   cases[i].body));
    }
    window_.SetRows(ticks, "");
    EXPECT_TRUE(Run());
    Finish();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string folder = "_OT_a_O_case " + std::to_string(i) + "_DATE_";
        EXPECT_EQ(TreeOf(mailDir_ + "/" + folder), TLines{cases[i].file}) << i;
        EXPECT_EQ(Stored(folder + "/" + cases[i].file), cases[i].content) << i;
    }
}

TEST_F(FetchCommandTest, SameMessageAgainGetsCumulativeCollisionNames) {
    window_.SetRows("xxx", "");
    const std::string message = Plain(kSender, "body\r\n");
    for (int n = 1; n <= 3; ++n)
        Retr(n, message);
    EXPECT_TRUE(Run());
    Finish();
    EXPECT_EQ(Tree(),
              (TLines{kSenderFolder, kSenderFolder + "/Body.txt", kSenderFolder + "0",
                      kSenderFolder + "0/Body.txt", kSenderFolder + "01", kSenderFolder + "01/Body.txt"}));
}

TEST_F(FetchCommandTest, FolderNameWithSlashFallsBackToNumberedFolder) {
    window_.SetRows("..x", "");
    Retr(3, Plain("From: a\r\nSubject: 1/2\r\n", "x\r\n"));
    EXPECT_TRUE(Run());
    Finish();
    EXPECT_EQ(dialogs_.Shown, (TLines{"message: Не могу создать папку DirNam= _OT_a_O_1/2_DATE_",
                                      "message: Создаю рабочую папку: Director_30"}));
    EXPECT_EQ(Tree(), (TLines{"Director_30", "Director_30/Body.txt"}));
}

// A sender who names folders and files to climb out of the mail folder, and
// a folder of the same first component made beforehand, gets nothing written
// outside it.
TEST_F(FetchCommandTest, HostileNamesStayInsideTheMailFolder) {
    const std::string escape = "x/../../../escaped";
    std::filesystem::create_directory(mailDir_ + "/_OT_x");
    Retr(1, Plain("From: " + escape + "\r\nSubject: s\r\n", "x\r\n"));
    Retr(2, Plain("From: a\r\nSubject: ..\\..\\..\\escaped\r\n", "x\r\n"));
    Retr(3, MultipartMessage("From: b\r\nSubject: c\r\n", {AttachmentPart("../../escaped", "up")}));
    // Names no file can have: the message is not stored at all.
    Retr(4, MultipartMessage("From: b\r\nSubject: d\r\n",
                             {AttachmentPart("..", "dots"), AttachmentPart(".", "dot")}));
    window_.SetRows("xxxx", "");
    const TLines outsideBefore = TreeOf(temp_.Path());
    EXPECT_TRUE(Run());
    Finish();
    EXPECT_EQ(Tree(), (TLines{"Director_10", "Director_10/Body.txt", "Director_20", "Director_20/Body.txt",
                              "_OT_b_O_c_DATE_", "_OT_b_O_c_DATE_/.._.._escaped", "_OT_x"}));
    auto outsideMail = [](TLines tree) {
        std::erase_if(tree, [](const std::string& p) { return p.rfind("mail/", 0) == 0; });
        return tree;
    };
    EXPECT_EQ(outsideMail(TreeOf(temp_.Path())), outsideMail(outsideBefore));
    // Named in the work folder the message was being written to.
    for (const char* name : {"/..", "/."}) {
        EXPECT_EQ(std::count_if(dialogs_.Shown.begin(), dialogs_.Shown.end(),
                                [&](const std::string& shown) {
                                    return shown.rfind("message: НЕ записал файл " + mailDir_ + "/.varnok-",
                                                       0) == 0 &&
                                           shown.ends_with(name);
                                }),
                  1)
            << name;
    }
    EXPECT_EQ(window_.MemoLines.size(), 1u);
}

TEST_F(FetchCommandTest, MultipartStoresNonBlankTextPartsAndAttachments) {
    window_.SetRows("...x", "");
    const std::string pdf = test::RandomBytes(5000, 4);
    Retr(4, MultipartMessage("From: a\r\nSubject: parts\r\n",
                             {TextPart("text/plain", " \t\r\n\r\n"), TextPart("text/html", "<b>x</b>\r\n"),
                              AttachmentPart("report.pdf", pdf)}));
    EXPECT_TRUE(Run());
    EXPECT_EQ(Finish(), (TLines{"RETR 4", "QUIT"}));
    const std::string folder = "_OT_a_O_parts_DATE_";
    EXPECT_EQ(TreeOf(mailDir_ + "/" + folder), (TLines{"Text4020.htm", "report.pdf"}));
    EXPECT_EQ(Stored(folder + "/Text4020.htm"), "<b>x</b>\r\n");
    EXPECT_EQ(Stored(folder + "/report.pdf"), pdf);
}

TEST_F(FetchCommandTest, AttachmentsWithoutExtensionGetOneFromTheirFirstBytes) {
    window_.SetRows("x", "");
    const std::string gif = "GIF89a" + test::PatternBytes(100, 1);
    Retr(1, MultipartMessage("From: a\r\nSubject: pics\r\n",
                             {AttachmentPart("anim", gif),
                              AttachmentPart("bitmap", "BM" + test::PatternBytes(50, 2)),
                              AttachmentPart("tiny", "abc"), AttachmentPart("photo", Jpeg(1)),
                              AttachmentPart("photo", Jpeg(2)), AttachmentPart("photo", Jpeg(3)),
                              AttachmentPart("", "PK\x03\x04 zip")}));
    EXPECT_TRUE(Run());
    Finish();
    const std::string folder = "_OT_a_O_pics_DATE_";
    EXPECT_EQ(TreeOf(mailDir_ + "/" + folder), (TLines{"anim.GIF", "attachment.dat", "bitmap.BMP", "photo",
                                                       "photo.JPG", "photo0.JPG", "tiny.dat"}));
    EXPECT_EQ(Stored(folder + "/anim.GIF"), gif);
    EXPECT_EQ(Stored(folder + "/photo.JPG"), Jpeg(1));
    // The second photo could not take the name with extension: it stays.
    EXPECT_EQ(Stored(folder + "/photo"), Jpeg(2));
    EXPECT_EQ(Stored(folder + "/photo0.JPG"), Jpeg(3));
    EXPECT_EQ(dialogs_.Shown, TLines{"message: ERR= 17 - Ошибка переименования прикрепленного файла"});
}

TEST_F(FetchCommandTest, SinglePartBase64MessageIsStoredAsTextPart) {
    window_.SetRows("....x", "");
    Retr(5,
         Plain("From: a\r\nSubject: b64\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n",
               test::Base64Lines("<p>encoded</p>\r\n")));
    EXPECT_TRUE(Run());
    Finish();
    EXPECT_EQ(TreeOf(mailDir_ + "/_OT_a_O_b64_DATE_"), TLines{"Text5010.txt"});
    EXPECT_EQ(Stored("_OT_a_O_b64_DATE_/Text5010.txt"), "<p>encoded</p>\r\n");
}

// Mail as today's software writes it: every stored text and every folder
// name in the program's Windows-1251, whatever charset and spelling the
// sender used.
TEST_F(FetchCommandTest, TodaysMailIsStoredInWindows1251) {
    window_.SetRows("xxxxx", "");
    // Python's email package: lower-case encoded words, a quoted charset, an
    // emoji in an 8-bit UTF-8 body. The subject's base64 holds a "/".
    Retr(1, Plain("From: \"=?utf-8?b?0JjQstCw0L0g0J/QtdGC0YDQvtCy?=\" <ivan@example.org>\r\n"
                  "Subject: =?utf-8?b?0J/RgNC40LLQtdGC?=\r\n"
                  "Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: 8bit\r\n",
                  "Привет! 🎉 Скидки\r\n"));
    // No blank after the colon, a TAB after it, quotes in the subject.
    Retr(2, Plain("From:\tName <n@example.org>\r\nSubject:It's done\r\n", "x\r\n"));
    // Text parts in three charsets and an HTML part.
    Retr(3,
         MultipartMessage(
             "From: a\r\nSubject: parts\r\n",
             {TextPart("text/plain; charset=UTF-8", "Привет, мир 📷\r\n"),
              {"Content-Type: text/plain; charset=iso-8859-5\r\nContent-Transfer-Encoding: base64\r\n",
               test::Base64Lines("\xBF\xE0\xD8\xD2\xD5\xE2\r\n")},
              {"Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: Quoted-Printable\r\n",
               "caf=C3=A9 =E2=82=AC\r\n"},
              TextPart("text/html; charset=utf-8", "<p>Привет</p>\r\n")}));
    // A single-part base64 body is stored as a text part: it is read by the
    // message's charset, unless it is HTML.
    Retr(4, Plain("From: a\r\nSubject: b64\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n"
                  "Content-Transfer-Encoding: base64\r\n",
                  test::Base64Lines("Привет\r\n")));
    Retr(5, Plain("From: a\r\nSubject: b64 html\r\nContent-Type: text/html; charset=utf-8\r\n"
                  "Content-Transfer-Encoding: BASE64\r\n",
                  test::Base64Lines("<p>Привет</p>\r\n")));
    EXPECT_TRUE(Run());
    Finish();
    const std::string python = "_OT_Иван Петров  ~ivan@example.org~_O_Привет_DATE_";
    // Sorted by their bytes: the Cyrillic name comes last.
    EXPECT_EQ(Tree(), (TLines{"_OT_Name ~n@example.org~_O_It~s done_DATE_",
                              "_OT_Name ~n@example.org~_O_It~s done_DATE_/Body.txt", "_OT_a_O_b64 html_DATE_",
                              "_OT_a_O_b64 html_DATE_/Text5010.txt", "_OT_a_O_b64_DATE_",
                              "_OT_a_O_b64_DATE_/Text4010.txt", "_OT_a_O_parts_DATE_",
                              "_OT_a_O_parts_DATE_/Text3010.txt", "_OT_a_O_parts_DATE_/Text3020.txt",
                              "_OT_a_O_parts_DATE_/Text3030.txt", "_OT_a_O_parts_DATE_/Text3040.htm", python,
                              python + "/Body.txt"}));
    EXPECT_EQ(Stored(python + "/Body.txt"), Utf8ToCp1251("Привет! ? Скидки\r\n"));
    EXPECT_EQ(Stored("_OT_a_O_parts_DATE_/Text3010.txt"), Utf8ToCp1251("Привет, мир ?\r\n"));
    EXPECT_EQ(Stored("_OT_a_O_parts_DATE_/Text3020.txt"), Utf8ToCp1251("Привет\r\n"));
    EXPECT_EQ(Stored("_OT_a_O_parts_DATE_/Text3030.txt"), Utf8ToCp1251("caf? €\r\n"));
    EXPECT_EQ(Stored("_OT_a_O_parts_DATE_/Text3040.htm"), "<p>Привет</p>\r\n");
    EXPECT_EQ(Stored("_OT_a_O_b64_DATE_/Text4010.txt"), Utf8ToCp1251("Привет\r\n"));
    EXPECT_EQ(Stored("_OT_a_O_b64 html_DATE_/Text5010.txt"), "<p>Привет</p>\r\n");
    EXPECT_EQ(dialogs_.Shown, TLines{});
}

// What the fetch says of each highlighted row.
class TDeletionReport : public TFetchReport {
  public:
    TLines Lines;
    void Deleted(int number) override { Lines.push_back(std::to_string(number) + " deleted"); }
    void Kept(int number, const std::string& reason) override {
        Lines.push_back(std::to_string(number) + " kept: " + Cp1251ToUtf8(reason));
    }
};

// Nothing is marked for deletion before what was stored is on the disk; when
// that fails, no deletion of the session is committed.
TEST_F(FetchCommandTest, DeletionsOnlyAfterTheStoredFilesAreOnDisk) {
    struct TCase {
        const char* what;
        std::string flushFails; // the system's reason, or empty
        TLines commands;
        TLines report;
        TLines shown;
    };
    const TCase cases[] = {
        {"flushed", "", {"RETR 1", "DELE 1", "DELE 3", "QUIT"}, {"1 deleted", "3 deleted"}, {}},
        {"the disk refuses",
         "No space left on device",
         {"RETR 1", "RSET", "QUIT"},
         {"1 kept: не удалось записать файлы на диск: No space left on device",
          "3 kept: не удалось записать файлы на диск: No space left on device"},
         {"message: Письма не удалены с сервера: не удалось записать файлы на диск\nNo space left on "
          "device"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedPop3Session session;
        session.Login();
        session.server.Expect("RETR 1").Send(
            RetrReply(Plain("From: a\r\nSubject: " + std::string(c.what) + "\r\n", "x\r\n")));
        if (c.flushFails.empty()) {
            session.server.Reply("DELE 1", "+OK");
            session.server.Reply("DELE 3", "+OK");
        } else {
            session.server.Reply("RSET", "+OK");
        }
        TFakeFetchWindow window;
        window.SetRows("x..", "x.x");
        TScriptedDialogs dialogs;
        TDeletionReport report;
        session.Open();
        TFetchCommand command(session.pop, dialogs, window, 3, &report);
        TLines seenAtFlush;
        int flushes = 0;
        command.FlushStoredFiles = [&] {
            ++flushes;
            seenAtFlush = session.server.Received();
            // The message's folder is there to be flushed.
            EXPECT_TRUE(std::filesystem::exists(mailDir_ + "/_OT_a_O_" + c.what + "_DATE_/Body.txt"));
            return Utf8ToCp1251(c.flushFails);
        };
        EXPECT_TRUE(command.btnCheckedClick());
        EXPECT_EQ(session.FinishAfterLogin(), c.commands);
        EXPECT_EQ(flushes, 1);
        ASSERT_GE(seenAtFlush.size(), TScriptedPop3Session::LoginCommands);
        EXPECT_EQ(TLines(seenAtFlush.begin() + TScriptedPop3Session::LoginCommands, seenAtFlush.end()),
                  TLines{"RETR 1"});
        EXPECT_EQ(report.Lines, c.report);
        EXPECT_EQ(dialogs.Shown, c.shown);
    }
}

// A message that would not fit on the mail folder's or the temporary
// folder's disk is not asked for: the command ends saying which folder, how
// much the message needs and how much is free.
TEST_F(FetchCommandTest, MessageWithoutRoomOnTheDiskIsNotAskedFor) {
    const std::string temporary = TemporaryFolder();
    struct TCase {
        const char* what;
        std::string fullFolder; // the folder whose disk has 1.5 MB free
        bool stored;
        TLines commands;
        TLines shown;
        bool original = false; // the copy as received is kept too
    };
    const TCase cases[] = {
        {"room everywhere", "", true, {"RETR 1", "QUIT"}, {}},
        {"mail folder full",
         mailDir_,
         false,
         {"QUIT"},
         {"error: Нет места на диске для письма 1 (2,0 МБ): в папке " + mailDir_ + " свободно 1,5 МБ"}},
        {"temporary folder full",
         temporary,
         false,
         {"QUIT"},
         {"error: Нет места на диске для письма 1 (2,0 МБ): в папке " + temporary + " свободно 1,5 МБ"}},
        {"the copy as received doubles the room needed",
         temporary,
         false,
         {"QUIT"},
         {"error: Нет места на диске для письма 1 (4,0 МБ): в папке " + temporary + " свободно 3,0 МБ"},
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedPop3Session session;
        session.Login();
        if (c.stored)
            session.server.Expect("RETR 1").Send(RetrReply(Plain("From: a\r\nSubject: room\r\n", "x\r\n")));
        TFakeFetchWindow window;
        window.SetRows("x", "");
        window.Sizes = {2 << 20};
        TScriptedDialogs dialogs;
        session.Open();
        TFetchCommand command(session.pop, dialogs, window, 1);
        window.SaveOriginal = c.original;
        command.FreeBytes = [&](const std::string& folder) -> int64_t {
            return folder == c.fullFolder ? (c.original ? 3 << 20 : (3 << 20) / 2) : int64_t{1} << 40;
        };
        EXPECT_EQ(command.btnCheckedClick(), c.stored);
        EXPECT_EQ(session.FinishAfterLogin(), c.commands);
        EXPECT_EQ(dialogs.Shown, c.shown);
        std::filesystem::current_path(savedCwd_);
        std::filesystem::remove_all(mailDir_ + "/_OT_a_O_room_DATE_");
    }
}

// Nothing to delete: no flush at all.
TEST_F(FetchCommandTest, NothingHighlightedFlushesNothing) {
    window_.SetRows("x", "");
    Retr(1, Plain("From: a\r\nSubject: s\r\n", "x\r\n"));
    session_.Open();
    TFetchCommand command(pop_, dialogs_, window_, 1);
    int flushes = 0;
    command.FlushStoredFiles = [&] { return ++flushes, std::string(); };
    EXPECT_TRUE(command.btnCheckedClick());
    Finish();
    EXPECT_EQ(flushes, 0);
}

// Ticked and highlighted: deleted only once stored whole. Highlighted alone:
// deleted as asked.
TEST_F(FetchCommandTest, MessagesNotStoredWholeAreNotDeleted) {
    window_.SetRows("xx.x", "xxxx");
    server_.Reply("RETR 1", "-ERR no such message");
    Retr(2, Plain("From: a\r\nSubject: fine\r\n", "x\r\n"));
    Retr(4, MultipartMessage("From: a\r\nSubject: dots\r\n", {AttachmentPart("..", "lost")}));
    Dele(2);
    Dele(3);
    EXPECT_TRUE(Run());
    EXPECT_EQ(Finish(), (TLines{"RETR 1", "RETR 2", "RETR 4", "DELE 2", "DELE 3", "QUIT"}));
    ASSERT_EQ(dialogs_.Shown.size(), 2u);
    EXPECT_EQ(dialogs_.Shown[1],
              "message: Не удалены с сервера письма, которые не удалось сохранить целиком: 1, 4");
    EXPECT_EQ(window_.Caption, "ГОТОВО");
    EXPECT_EQ(window_.Closed, 1);
    // Only a message stored whole gets the stored icon.
    EXPECT_EQ(window_.Images, (std::map<int, int>{{1, 1}}));
    EXPECT_EQ(window_.MemoLines.size(), 1u);
}

TEST_F(FetchCommandTest, TicksAreReadWhenTheCommandReachesTheRow) {
    window_.SetRows("x..", "...");
    window_.OnImage = [this](int row) {
        if (row == 0) {
            window_.Ticked[2] = true;
            window_.Highlighted[1] = true;
        }
    };
    Retr(1, Plain("From: a\r\nSubject: one\r\n", "1\r\n"));
    Retr(3, Plain("From: a\r\nSubject: three\r\n", "3\r\n"));
    Dele(2);
    EXPECT_TRUE(Run());
    EXPECT_EQ(Finish(), (TLines{"RETR 1", "RETR 3", "DELE 2", "QUIT"}));
}

// The run's mail folder is made by the first message stored in it: a fetch
// that stores nothing leaves no empty folder behind, and deletes all the
// same what it was asked to.
TEST(MailFolderTest, MadeByTheFirstMessageStoredInIt) {
    RegisterMessageDecoders();
    const auto retr = [](int n, const std::string& message) {
        return [n, message](TScriptedPop3Server& s) {
            s.Expect("RETR " + std::to_string(n)).Send(RetrReplyOf(message));
        };
    };
    const std::string fine = Plain("From: a\r\nSubject: fine\r\n", "x\r\n");
    const std::string dots = MultipartMessage("From: a\r\nSubject: dots\r\n", {AttachmentPart("..", "lost")});
    struct {
        const char* what;
        const char* ticks;
        const char* highlights;
        std::function<void(TScriptedPop3Server&)> script;
        TLines commands;
        TLines tree;
    } cases[] = {
        {"nothing ticked, one deleted",
         "..",
         ".x",
         [](TScriptedPop3Server& s) { s.Reply("DELE 2", "+OK"); },
         {"DELE 2", "QUIT"},
         {}},
        {"the ticked message refused",
         "x.",
         "..",
         [](TScriptedPop3Server& s) { s.Reply("RETR 1", "-ERR gone"); },
         {"RETR 1", "QUIT"},
         {}},
        {"the ticked message not stored whole", "x.", "..", retr(1, dots), {"RETR 1", "QUIT"}, {}},
        {"one stored",
         ".x",
         "..",
         retr(2, fine),
         {"RETR 2", "QUIT"},
         {"_OT_a_O_fine_DATE_", "_OT_a_O_fine_DATE_/Body.txt"}},
    };
    const std::filesystem::path savedCwd = std::filesystem::current_path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTempFolder working;
        ASSERT_TRUE(working.Made());
        const std::string mailDir = working.Path() + "/mail_18.12.2026 14_05_09";
        MailDir = Utf8ToCp1251(mailDir);
        TScriptedPop3Session session;
        session.Login();
        c.script(session.server);
        session.Open();
        TScriptedDialogs dialogs;
        TFakeFetchWindow window;
        window.SetRows(c.ticks, c.highlights);

        EXPECT_TRUE(TFetchCommand(session.pop, dialogs, window, 2).btnCheckedClick());

        EXPECT_EQ(session.FinishAfterLogin(), c.commands);
        EXPECT_EQ(std::filesystem::is_directory(mailDir), !c.tree.empty());
        EXPECT_EQ(TreeOf(mailDir), c.tree);
        // The current folder is one that is there (the help is looked for in it).
        std::error_code ec;
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::current_path(ec), ec));
        std::filesystem::current_path(savedCwd);
    }
}

// A failure ends the command at once: the error box, nothing (further)
// deleted, the caption and the connection dialog as they were.
class FetchFailureTest : public FetchCommandTest {
  protected:
    void ExpectEndedWithError(const std::string& error, const TLines& commands) {
        EXPECT_FALSE(Run());
        EXPECT_EQ(Finish(), commands);
        ASSERT_FALSE(dialogs_.Shown.empty());
        EXPECT_EQ(dialogs_.Shown.back().substr(0, error.size()), error);
        EXPECT_EQ(window_.Caption, "Получить выбранные письма");
        EXPECT_EQ(window_.Closed, 0);
    }
};

TEST_F(FetchFailureTest, ConnectionLostDuringRetr) {
    window_.SetRows("xx", "xx");
    server_.Expect("RETR 1").Send("+OK\r\nFrom: a\r\n").Close();
    EXPECT_FALSE(Run());
    pop_.CloseSession();
    EXPECT_TRUE(server_.WaitDone());
    EXPECT_EQ(dialogs_.Shown, TLines{"error: Connection Closed Gracefully."});
    EXPECT_EQ(window_.Closed, 0);
    EXPECT_EQ(Tree(), TLines{});
}

TEST_F(FetchFailureTest, RefusedDele) {
    window_.SetRows("x..", ".xx");
    Retr(1, Plain("From: a\r\nSubject: s\r\n", "x\r\n"));
    server_.Reply("DELE 2", "-ERR locked");
    ExpectEndedWithError("error: locked", {"RETR 1", "DELE 2", "QUIT"});
}

TEST_F(FetchFailureTest, UndecodableSubject) {
    window_.SetRows("xx", "xx");
    Retr(1, Plain("From: a\r\nSubject: =?koi8-r?Q?=_41?=\r\n", "x\r\n"));
    ExpectEndedWithError("error: ' ' is not a valid integer value", {"RETR 1", "QUIT"});
    EXPECT_EQ(Tree(), TLines{});
}

// A fallback folder used before, or a file of its name, stays as it is: the
// message gets a collision name beside it, so that two messages never share
// a folder.
TEST_F(FetchFailureTest, FallbackFolderUsedBeforeIsLeftAlone) {
    std::ofstream(mailDir_ + "/Director_10") << "a file in the way";
    std::filesystem::create_directory(mailDir_ + "/Director_100");
    std::ofstream(mailDir_ + "/Director_100/Body.txt") << "an earlier message";
    window_.SetRows("x", "x");
    Retr(1, Plain("From: a\r\nSubject: 1/2\r\n", "x\r\n"));
    Dele(1);
    EXPECT_TRUE(Run());
    EXPECT_EQ(Finish(), (TLines{"RETR 1", "DELE 1", "QUIT"}));
    EXPECT_EQ(dialogs_.Shown, (TLines{"message: Не могу создать папку DirNam= _OT_a_O_1/2_DATE_",
                                      "message: Создаю рабочую папку: Director_1001"}));
    EXPECT_EQ(Tree(), (TLines{"Director_10", "Director_100", "Director_100/Body.txt", "Director_1001",
                              "Director_1001/Body.txt"}));
    EXPECT_EQ(Stored("Director_100/Body.txt"), "an earlier message");
}

// A new name the file system refuses (too long): with an extension the
// message says so and the command goes on; without one the type test cannot
// read the file and the command ends.
TEST_F(FetchFailureTest, AttachmentThatCannotBeWrittenUnderItsName) {
    const std::string longName(300, 'n');
    window_.SetRows("x", "x");
    Retr(1, MultipartMessage("From: a\r\nSubject: long\r\n",
                             {AttachmentPart(longName + ".txt", "kept going"),
                              AttachmentPart("ok.bin", "stored"), AttachmentPart(longName, "ends it")}));
    ExpectEndedWithError("error: Не могу открыть файл", {"RETR 1", "QUIT"});
    ASSERT_GE(dialogs_.Shown.size(), 2u);
    const std::string workFolder = "message: НЕ записал файл " + mailDir_ + "/.varnok-";
    EXPECT_EQ(dialogs_.Shown[0].rfind(workFolder, 0), 0u) << dialogs_.Shown[0];
    EXPECT_TRUE(dialogs_.Shown[0].ends_with("/" + longName + ".txt")) << dialogs_.Shown[0];
    EXPECT_EQ(dialogs_.Shown[1].rfind(workFolder, 0), 0u) << dialogs_.Shown[1];
    EXPECT_TRUE(dialogs_.Shown[1].ends_with("/" + longName)) << dialogs_.Shown[1];
    // The command ended inside the message: nothing of it is left.
    EXPECT_EQ(Tree(), TLines{});
}

// Attachments of one name get ever longer collision names; the first that
// the file system refuses (longer than its 255 bytes: "same.bin" and the
// numbers 0 to 118 make 255) ends the command.
TEST_F(FetchFailureTest, CollisionNameThatCannotBeWritten) {
    window_.SetRows("x", "x");
    const std::vector<TTestPart> parts(140, AttachmentPart("same.bin", "data"));
    Retr(1, MultipartMessage("From: a\r\nSubject: many\r\n", parts));
    ExpectEndedWithError("error: Error saving attachment.", {"RETR 1", "QUIT"});
    EXPECT_EQ(Tree(), TLines{});
}

// A message that fails while it comes (lines of its reply still due) or
// while it is stored, one command at a time: its reply has been read to its
// end when the command ends, so the next command gets its own reply.
struct TInStepCase {
    const char* name;
    std::function<void(TScriptedPop3Server&)> reply; // after "RETR 1"
    bool noTempFolder;                               // attachments' files cannot be made
    std::string error;
};

class FetchFailureInStepTest : public FetchFailureTest, public ::testing::WithParamInterface<TInStepCase> {};

TEST_P(FetchFailureInStepTest, NextCommandGetsItsOwnReply) {
    const TInStepCase& c = GetParam();
    std::optional<TScopedEnvironment> tmpDir;
    if (c.noTempFolder)
        tmpDir.emplace("TMPDIR", temp_.Path() + "/missing");
    window_.SetRows("xx", "xx");
    server_.Expect("RETR 1");
    c.reply(server_);
    server_.Reply("NOOP", "+OK in step");
    EXPECT_FALSE(Run());
    ASSERT_FALSE(dialogs_.Shown.empty());
    EXPECT_EQ(dialogs_.Shown.back().substr(0, c.error.size()), c.error);
    EXPECT_TRUE(pop_.IsConnected());
    EXPECT_EQ(pop_.SendCommand("NOOP", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk);
    EXPECT_EQ(pop_.LastReply().Text.Lines(), TLines{"in step"});
    EXPECT_EQ(Finish(), (TLines{"RETR 1", "NOOP", "QUIT"}));
}

const std::string kLongLine(20000, 'y');

INSTANTIATE_TEST_SUITE_P(
    Rows, FetchFailureInStepTest,
    ::testing::Values(
        TInStepCase{"LineTooLongInAPart",
                    [](TScriptedPop3Server& s) {
                        s.Send(RetrReplyOf(MultipartMessage(
                            "From: a\r\nSubject: s\r\n", {TextPart("text/plain", kLongLine + "\r\nrest\r\n"),
                                                          AttachmentPart("a.bin", "x")})));
                    },
                    false, "error: Строка ответа сервера длиннее 16384 байт."},
        TInStepCase{"TheRestComesLater",
                    [](TScriptedPop3Server& s) {
                        s.Send("+OK\r\nFrom: a\r\nSubject: s\r\n\r\n" + kLongLine + "\r\n")
                            .Delay(100)
                            .Send("..more\r\n.\r\n");
                    },
                    false, "error: Строка ответа сервера длиннее 16384 байт."},
        TInStepCase{"AttachmentFileThatCannotBeMade",
                    [](TScriptedPop3Server& s) {
                        s.Send(RetrReplyOf(MultipartMessage("From: a\r\nSubject: s\r\n",
                                                            {AttachmentPart("a.bin", std::string(3000, 'a')),
                                                             TextPart("text/plain", "after\r\n")})));
                    },
                    true, "error: "},
        TInStepCase{"SubjectThatCannotBeDecoded",
                    [](TScriptedPop3Server& s) {
                        s.Send(RetrReplyOf(Plain("From: a\r\nSubject: =?koi8-r?Q?=_41?=\r\n", "x\r\n")));
                    },
                    false, "error: ' ' is not a valid integer value"}),
    [](const ::testing::TestParamInfo<TInStepCase>& row) { return std::string(row.param.name); });

// The disk fills up while a text file of the message is written (after
// the message came): no folder of the message is left, nor any temporary
// file, and the error names the file in the folder it was written to.
struct TDiskFullCase {
    const char* name;
    bool saveHeaders;
    std::string message;
    std::string file; // the one that does not fit
};

class FetchDiskFullTest : public FetchFailureTest, public ::testing::WithParamInterface<TDiskFullCase> {};

TEST_P(FetchDiskFullTest, NoFileIsLeftHalfWritten) {
    const TDiskFullCase& c = GetParam();
    window_.SetRows("x", "x");
    window_.SaveHeaders = c.saveHeaders;
    Retr(1, c.message);
    // The message comes into memory; only its file does not fit.
    std::optional<TScopedFileSizeLimit> diskFull(2000);
    const bool ran = Run();
    diskFull.reset();
    EXPECT_FALSE(ran);
    ASSERT_FALSE(dialogs_.Shown.empty());
    const std::string& error = dialogs_.Shown.back();
    EXPECT_EQ(error.rfind("error: Не могу записать файл \"" + mailDir_ + "/.varnok-", 0), 0u) << error;
    EXPECT_NE(error.find("/" + c.file + "\""), std::string::npos) << error;
    // No folder is left, not even an empty one.
    EXPECT_EQ(Tree(), TLines{});
    EXPECT_EQ(Finish(), (TLines{"RETR 1", "QUIT"}));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FetchDiskFullTest,
    ::testing::Values(
        TDiskFullCase{
            "Headers", true,
            Plain("From: a\r\nSubject: s\r\n" + std::string(40, 'x') + ": " + std::string(3000, 'h') + "\r\n",
                  "x\r\n"),
            "Headers.txt"},
        TDiskFullCase{"Body", false, Plain("From: a\r\nSubject: s\r\n", std::string(3000, 'b') + "\r\n"),
                      "Body.txt"},
        TDiskFullCase{"HtmlBody", false,
                      Plain("From: a\r\nSubject: s\r\nContent-Type: text/html\r\n",
                            "<p>" + std::string(3000, 'b') + "</p>\r\n"),
                      "Body.htm"},
        TDiskFullCase{"TextPart", false,
                      MultipartMessage("From: a\r\nSubject: s\r\n",
                                       {TextPart("text/plain", std::string(3000, 't') + "\r\n")}),
                      "Text1010.txt"}),
    [](const ::testing::TestParamInfo<TDiskFullCase>& row) { return std::string(row.param.name); });

// What the command reports, one line per event.
class TRecordingReport : public TFetchReport {
  public:
    TLines Events;
    void Retrieving(int number) override { Events.push_back("retrieving " + std::to_string(number)); }
    void Stored(int number, const std::string&, const std::vector<std::string>&) override {
        Events.push_back("stored " + std::to_string(number));
    }
    void Failed(int number, const std::string& text) override {
        Events.push_back("failed " + std::to_string(number) + ": " + Cp1251ToUtf8(text));
    }
};

// The same command when the server lists PIPELINING: RETR for the next
// ticked rows goes out ahead of reading the current one.
class FetchPipeliningTest : public FetchCommandTest {
  protected:
    void ScriptLogin() override { session_.LoginPipelining(); }

    static std::string Numbered(int n) {
        return Plain("From: a\r\nSubject: m" + std::to_string(n) + "\r\n", std::to_string(n) + "\r\n");
    }
    static std::string Folder(int n) { return "_OT_a_O_m" + std::to_string(n) + "_DATE_"; }
    // Expects RETR for each number, before any reply goes out.
    void ExpectRetr(const std::vector<int>& numbers) {
        for (int n : numbers)
            server_.Expect("RETR " + std::to_string(n));
    }
    void SendRetrReplies(int first, int last) {
        for (int n = first; n <= last; ++n)
            server_.Send(RetrReply(Numbered(n)));
    }
    // NOOP answered in turn: the session is in step.
    void ExpectInStep() {
        EXPECT_EQ(pop_.SendCommand("NOOP", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk);
        EXPECT_EQ(pop_.LastReply().Text.Lines(), TLines{"in step"});
    }
};

TEST_F(FetchPipeliningTest, TickedRowsAreAskedForAheadAndStoredInTurn) {
    window_.SetRows("x.xx.", "x...x");
    ExpectRetr({1, 3, 4});
    server_.Send(RetrReply(Numbered(1)) + RetrReply(Numbered(3)) + RetrReply(Numbered(4)));
    Dele(1);
    Dele(5);
    EXPECT_TRUE(Run());
    EXPECT_EQ(Finish(), (TLines{"RETR 1", "RETR 3", "RETR 4", "DELE 1", "DELE 5", "QUIT"}));
    EXPECT_EQ(Tree(), (TLines{Folder(1), Folder(1) + "/Body.txt", Folder(3), Folder(3) + "/Body.txt",
                              Folder(4), Folder(4) + "/Body.txt"}));
    EXPECT_EQ(Stored(Folder(4) + "/Body.txt"), "4\r\n");
    EXPECT_EQ(window_.Images, (std::map<int, int>{{0, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(window_.Caption, "ГОТОВО");
    EXPECT_EQ(dialogs_.Shown, TLines{});
}

// A row whose listed size is over the client's maximum is never asked for,
// not even ahead: the memo says so, the rows around it are fetched, and it
// stays on the server though highlighted.
TEST_F(FetchPipeliningTest, RowListedOverTheMaximumIsNotAskedFor) {
    pop_.MaxMessageSize = 10 << 20;
    window_.SetRows("xxx", "xxx");
    window_.Sizes = {100, 50 << 20, 10 << 20};
    ExpectRetr({1, 3});
    server_.Send(RetrReply(Numbered(1)) + RetrReply(Numbered(3)));
    Dele(1);
    Dele(3);
    EXPECT_TRUE(Run());
    EXPECT_EQ(Finish(), (TLines{"RETR 1", "RETR 3", "DELE 1", "DELE 3", "QUIT"}));
    EXPECT_EQ(Tree(), (TLines{Folder(1), Folder(1) + "/Body.txt", Folder(3), Folder(3) + "/Body.txt"}));
    EXPECT_EQ(window_.Images, (std::map<int, int>{{0, 1}, {2, 1}}));
    EXPECT_EQ(window_.MemoLines, (TLines{"Письмо 2 пропущено: его размер 52428800 байт больше наибольшего "
                                         "(10485760), оно осталось на сервере"}));
    EXPECT_EQ(dialogs_.Shown, (TLines{"message: Не удалены с сервера письма, которые не удалось сохранить "
                                      "целиком: 2"}));
}

// 20 ticked rows: the first RETR and 16 ahead go out together; 3 more once
// half of those have been read.
TEST_F(FetchPipeliningTest, AheadAtMostTheWindowRefilledAtHalf) {
    ASSERT_EQ(TFetchCommand::FetchWindow, 16u);
    window_.SetRows(std::string(20, 'x'), "");
    std::vector<int> first(17);
    std::iota(first.begin(), first.end(), 1);
    ExpectRetr(first);
    SendRetrReplies(1, 8);
    ExpectRetr({18, 19, 20});
    SendRetrReplies(9, 20);
    EXPECT_TRUE(Run());
    TLines expected;
    for (int n = 1; n <= 20; ++n)
        expected.push_back("RETR " + std::to_string(n));
    expected.push_back("QUIT");
    EXPECT_EQ(Finish(), expected);
    EXPECT_EQ(Tree().size(), 40u);
}

// Ticks count when the command reaches a row: a row unticked meanwhile has
// its reply read and dropped.
TEST_F(FetchPipeliningTest, RowUntickedAfterItsRetrWentOut) {
    window_.SetRows("xxx", "");
    window_.OnImage = [this](int row) {
        if (row == 0)
            window_.Ticked[1] = false;
    };
    ExpectRetr({1, 2, 3});
    SendRetrReplies(1, 3);
    EXPECT_TRUE(Run());
    EXPECT_EQ(Finish(), (TLines{"RETR 1", "RETR 2", "RETR 3", "QUIT"}));
    EXPECT_EQ(window_.Images, (std::map<int, int>{{0, 1}, {2, 1}}));
    EXPECT_EQ(Tree(), (TLines{Folder(1), Folder(1) + "/Body.txt", Folder(3), Folder(3) + "/Body.txt"}));
}

// A row ticked behind rows already asked for is asked for in its turn: the
// replies before it are dropped and asked for again.
TEST_F(FetchPipeliningTest, RowTickedBehindRowsAskedFor) {
    window_.SetRows("x.x", "");
    window_.OnImage = [this](int row) {
        if (row == 0)
            window_.Ticked[1] = true;
    };
    ExpectRetr({1, 3});
    SendRetrReplies(1, 1);
    SendRetrReplies(3, 3);
    ExpectRetr({2, 3});
    SendRetrReplies(2, 3);
    EXPECT_TRUE(Run());
    EXPECT_EQ(Finish(), (TLines{"RETR 1", "RETR 3", "RETR 2", "RETR 3", "QUIT"}));
    EXPECT_EQ(window_.Images, (std::map<int, int>{{0, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(Tree(), (TLines{Folder(1), Folder(1) + "/Body.txt", Folder(2), Folder(2) + "/Body.txt",
                              Folder(3), Folder(3) + "/Body.txt"}));
}

// A failure with RETR ahead: the error box as one at a time; the replies
// still due are read and dropped, or the connection is found closed.
TEST_F(FetchPipeliningTest, AFailureInsideTheWindowLeavesTheSessionInStep) {
    window_.SetRows("xxx", "xxx");
    ExpectRetr({1, 2, 3});
    server_.Send(RetrReply(Plain("From: a\r\nSubject: =?koi8-r?Q?=_41?=\r\n", "x\r\n")));
    SendRetrReplies(2, 3);
    server_.Reply("NOOP", "+OK in step");
    EXPECT_FALSE(Run());
    EXPECT_EQ(dialogs_.Shown, TLines{"error: ' ' is not a valid integer value"});
    EXPECT_EQ(pop_.RepliesPending(), 0u);
    ExpectInStep();
    EXPECT_EQ(Finish(), (TLines{"RETR 1", "RETR 2", "RETR 3", "NOOP", "QUIT"}));
    EXPECT_EQ(Tree(), TLines{});
    EXPECT_EQ(window_.Closed, 0);
}

TEST_F(FetchPipeliningTest, AReceptionFailureSkipsTheRestOfItsMessageFirst) {
    window_.SetRows("xx", "");
    ExpectRetr({1, 2});
    server_.Send(RetrReply(Plain("From: a\r\nSubject: long\r\n", std::string(20000, 'y') + "\r\nrest\r\n")));
    SendRetrReplies(2, 2);
    server_.Reply("NOOP", "+OK in step");
    EXPECT_FALSE(Run());
    EXPECT_EQ(dialogs_.Shown, TLines{"error: Строка ответа сервера длиннее 16384 байт."});
    ExpectInStep();
    EXPECT_EQ(Finish(), (TLines{"RETR 1", "RETR 2", "NOOP", "QUIT"}));
    EXPECT_EQ(Tree(), TLines{});
}

TEST_F(FetchPipeliningTest, ARefusedRetrInsideTheWindowSkipsItsRow) {
    window_.SetRows("xxx", "");
    ExpectRetr({1, 2, 3});
    server_.Send(RetrReply(Numbered(1)) + "-ERR no such message\r\n" + RetrReply(Numbered(3)));
    EXPECT_TRUE(Run());
    EXPECT_EQ(Finish(), (TLines{"RETR 1", "RETR 2", "RETR 3", "QUIT"}));
    EXPECT_EQ(window_.Images, (std::map<int, int>{{0, 1}, {2, 1}}));
    EXPECT_EQ(dialogs_.Shown, TLines{});
}

TEST_F(FetchPipeliningTest, ConnectionLostInsideTheWindow) {
    window_.SetRows("xxx", "xxx");
    ExpectRetr({1, 2, 3});
    server_.Send(RetrReply(Numbered(1)) + "+OK\r\nFrom: a\r\n").Close();
    EXPECT_FALSE(Run());
    EXPECT_EQ(dialogs_.Shown, TLines{"error: Connection Closed Gracefully."});
    EXPECT_EQ(pop_.RepliesPending(), 0u);
    EXPECT_FALSE(pop_.IsConnected());
    EXPECT_EQ(Tree(), (TLines{Folder(1), Folder(1) + "/Body.txt"}));
    EXPECT_EQ(window_.Closed, 0);
    pop_.CloseSession();
    EXPECT_TRUE(server_.WaitDone());
}

// The connection lost in the reply of a row unticked meanwhile: the next row
// that needs the server meets it, as it would had nothing been sent ahead.
TEST_F(FetchPipeliningTest, ConnectionLostInADroppedReplyEndsTheNextRow) {
    window_.SetRows("xxx", "");
    window_.OnImage = [this](int row) {
        if (row == 0)
            window_.Ticked[1] = false;
    };
    TRecordingReport report;
    ExpectRetr({1, 2, 3});
    server_.Send(RetrReply(Numbered(1)) + "+OK\r\nFrom: a\r\n").Close();
    server_.Start();
    pop_.Host = "127.0.0.1";
    pop_.Port = server_.Port();
    pop_.Username = "u";
    pop_.Password = "p";
    pop_.ReadTimeout = 5000;
    pop_.OpenSession();
    EXPECT_FALSE(
        TFetchCommand(pop_, dialogs_, window_, window_.MessageRowCount(), &report).btnCheckedClick());
    EXPECT_EQ(dialogs_.Shown, TLines{"error: Connection Closed Gracefully."});
    EXPECT_EQ(report.Events, (TLines{"retrieving 1", "stored 1", "retrieving 3",
                                     "failed 3: Connection Closed Gracefully."}));
    pop_.CloseSession();
    EXPECT_TRUE(server_.WaitDone());
}

} // namespace
} // namespace varnok
