// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The connect button through the real windows, offscreen: the mailbox window
// listed from a scripted server and shown modally, or not shown after an error.

#include "app/ScriptedDialogs.h"
#include "app/forms/ConnectionForm.h"
#include "app/forms/MailboxForm.h"
#include "app/forms/QtText.h"
#include "app/seen/SeenRecord.h"
#include "gui/ListViewRows.h"
#include "gui/QtTestApp.h"
#include "gui/WindowPair.h"
#include "platform/Cp1251.h"
#include "support/ScriptedPop3Server.h"
#include "support/TempFolder.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

// Opens the windows and scripts the greeting and the login of me/pw; each test then adds its own
// commands before Connect starts the server.
class MessageListGuiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        windows_.Open(false);
        server_.SendLine("+OK ready").Login("me", "pw");
    }
    void TearDown() override {
        // The session is closed before the wait, so the server's script can finish; any command
        // that differed from the script then fails the test.
        form2_->IdPOP31().CloseSession();
        EXPECT_TRUE(server_.WaitDone());
        EXPECT_EQ(server_.Mismatches(), TLines{});
        windows_.Close();
    }

    // Scripts one message: TOP n 0 is expected and answered with the header lines and the closing
    // dot line, then LIST n gets its size. With n 2 and size 202 the reply is "+OK 2 202".
    void Message(int n, const std::string& headerLines, int size) {
        const std::string number = std::to_string(n);
        server_.Expect("TOP " + number + " 0").Send("+OK\r\n" + headerLines + ".\r\n");
        server_.Reply("LIST " + number, "+OK " + number + " " + std::to_string(size));
    }

    // Presses the connect button with the typed fields. While the mailbox
    // window is shown, records its rows and closes it.
    void Connect() {
        // Started only here, after every test has added its script.
        server_.Start();
        // The callback runs while the mailbox window shows; reject closes it so that the connect
        // call returns.
        windows_.Connect("127.0.0.1", server_.Port(), "me", "pw", [this] {
            shownModal_ = form1_->isModal();
            rowsWhenShown_ = test::ViewTexts(form1_->viewZAgl);
            form1_->reject();
        });
    }

    TScriptedPop3Server server_;
    test::TWindowPair windows_;
    TScriptedDialogs& dialogs_ = windows_.Dialogs;
    std::unique_ptr<TForm2>& form2_ = windows_.Dialog;
    std::unique_ptr<TForm1>& form1_ = windows_.Mailbox;
    // Stays empty when the mailbox window never showed.
    std::optional<bool> shownModal_;
    TLines rowsWhenShown_;
};

// The cells show every character the sender wrote: emoji, Latin, Polish,
// Chinese and Cyrillic, in whatever charset each came.
TEST_F(MessageListGuiTest, CellsShowEveryCharacter) {
    // STAT reports three messages, so three TOP/LIST pairs follow.
    server_.Reply("STAT", "+OK 3 300");
    Message(1,
            "From: =?utf-8?b?U2VuZGVyIE5hbWUg8J+Ruw==?= <s@example.org>\r\n"
            "Subject: =?UTF-8?Q?Caf=C3=A9_=F0=9F=8E=89?=\r\n",
            11);
    Message(
        2,
        "From: =?ISO-8859-2?Q?=A3ukasz?= <l@example.pl>\r\nTo: =?iso-8859-1?Q?M=FCller?= <m@example.de>\r\n"
        "Subject: =?ISO-8859-2?Q?=A3=F3d=BC?=\r\n",
        22);
    // The subject mixes an encoded word with raw 8-bit bytes after it.
    Message(3,
            "From: =?gb18030?B?wO7D9w==?= <li@example.cn>\r\nSubject: =?koi8-r?B?8NLJ18XU?= \xCC\xE8\xF0\r\n",
            33);

    Connect();

    ASSERT_TRUE(shownModal_.has_value()) << "the mailbox window was not shown";
    // The columns are From, To, Subject, Date, size and Content-Type, joined by " | "; empty cells
    // stay empty.
    EXPECT_EQ(rowsWhenShown_, (TLines{"Sender Name 👻  <s@example.org> |  | Café 🎉 |  | 11 | ",
                                      "Łukasz  <l@example.pl> | Müller  <m@example.de> | Łódź |  | 22 | ",
                                      "李明  <li@example.cn> |  | Привет Мир |  | 33 | "}));
}

TEST_F(MessageListGuiTest, ConnectFillsTheListAndShowsTheWindowModally) {
    server_.Reply("STAT", "+OK 3 300");
    Message(1, "From: =?koi8-r?B?8NLJ18XU?= <a@example.com>\r\nTo: b@example.com\r\nSubject: one\r\n", 101);
    Message(2, "to: c@example.com\r\nSubject: =?UTF-8?B?0KLQtdC80LAg0L/QuNGB0YzQvNCw?=\r\n", 202);
    Message(3, "Date: Tue, 1 Aug 2023 10:00:00 +0300\r\nContent-Type: text/plain; charset=utf-8\r\n", 303);
    // A stale row of an earlier press goes first.
    form1_->AppendMessageRow();

    Connect();

    EXPECT_EQ(dialogs_.Shown, TLines{});
    ASSERT_TRUE(shownModal_.has_value()) << "the mailbox window was not shown";
    EXPECT_TRUE(*shownModal_);
    const TLines expected = {
        "Привет  <a@example.com> | b@example.com | one |  | 101 | ",
        " | c@example.com | Тема письма |  | 202 | ",
        " |  |  | Tue, 1 Aug 2023 10:00:00 +0300 | 303 | text/plain; charset=utf-8",
    };
    EXPECT_EQ(rowsWhenShown_, expected);
    // The rows stay after the window has closed.
    EXPECT_EQ(test::ViewTexts(form1_->viewZAgl), expected);

    QTableView* list = form1_->viewZAgl;
    ASSERT_EQ(list->model()->columnCount(), 6);
    const char* captions[] = {"От кого:", "Кому:", "Subject:", "Дата:", "Объем:", "Content-Type"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(list->model()->headerData(c, Qt::Horizontal).toString().toStdString(), captions[c]);
    // Image 0 is the plain mail icon, and every row carries it, with no row ticked.
    const QImage mail = form1_->ImageList1[0].pixmap(16, 16).toImage();
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(test::ViewIcon(list, r), mail);
        EXPECT_FALSE(test::ViewTicked(list, r));
        EXPECT_FALSE(form1_->RowChecked(r));
    }
}

TEST_F(MessageListGuiTest, RowsStoredBeforeShowTheStoredIconAndMarkNewTicksTheOthers) {
    // The record has messages 1 and 3 of this server and user, and an id the
    // server no longer has, which leaves it.
    TTempFolder iniDir;
    server_.Reply("STAT", "+OK 3 300");
    // UIDL maps messages 1, 2 and 3 to the ids a1, b2 and c3.
    server_.Expect("UIDL").Send("+OK\r\n1 a1\r\n2 b2\r\n3 c3\r\n.\r\n");
    for (int n = 1; n <= 3; ++n)
        Message(n, "Subject: s" + std::to_string(n) + "\r\n", 100 * n);
    server_.Start();
    const std::string record = SeenRecordPath(iniDir.Path(), "127.0.0.1", server_.Port(), "me");
    std::filesystem::create_directories(iniDir.Path() + "/Seen");
    std::ofstream(record) << "a1\t2026-12-01T10:00:00Z\t/mail/one\r\n"
                          << "gone\t2026-12-01T10:00:00Z\t/mail/gone\r\n"
                          << "c3\t2026-12-02T10:00:00Z\t/mail/three\r\n";
    // The record is looked up under this folder's Seen subfolder.
    form2_->Commands().SetSeenFolder(iniDir.Path());
    std::vector<bool> storedIcons;
    std::string status;
    std::vector<bool> tickedAfterMarkNew;
    windows_.Connect("127.0.0.1", server_.Port(), "me", "pw", [&] {
        const QImage box = form1_->ImageList1[ImageFetched].pixmap(16, 16).toImage();
        for (int r = 0; r < form1_->viewZAgl->model()->rowCount(); ++r)
            storedIcons.push_back(test::ViewIcon(form1_->viewZAgl, r) == box);
        status = Cp1251ToUtf8(FromQString(form1_->StatusBar1->currentMessage()));
        // Row 0 is ticked by hand before Mark new, which sets each tick anew: only b2, which the
        // record lacks, ends up ticked.
        form1_->SetRowTicked(0, true);
        form1_->N5->trigger();
        for (int r = 0; r < form1_->viewZAgl->model()->rowCount(); ++r)
            tickedAfterMarkNew.push_back(form1_->RowChecked(r));
        form1_->reject();
    });

    EXPECT_EQ(dialogs_.Shown, TLines{});
    // Rows 1 and 3 have their ids in the record, so they get the stored icon.
    EXPECT_EQ(storedIcons, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(status, "Новых писем: 1 из 3");
    EXPECT_EQ(tickedAfterMarkNew, (std::vector<bool>{false, true, false}));
    form2_->IdPOP31().CloseSession();
    std::ifstream in(record);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Read after the session closes; by then the gone line, whose id the server no longer lists,
    // has been dropped.
    EXPECT_EQ(kept, "a1\t2026-12-01T10:00:00Z\t/mail/one\r\nc3\t2026-12-02T10:00:00Z\t/mail/three\r\n");
}

TEST_F(MessageListGuiTest, ErrorWhileListingShowsTheErrorBoxAndNoWindow) {
    server_.Reply("STAT", "+OK 3 300");
    Message(1, "Subject: kept\r\n", 10);
    // TOP 2 fails, which ends the listing after the first message.
    server_.Reply("TOP 2 0", "-ERR message 2 is gone");

    Connect();

    // The box shows the server's text after -ERR, with its CRLF kept.
    EXPECT_EQ(dialogs_.Shown, TLines{"error: message 2 is gone\r\n"});
    EXPECT_FALSE(shownModal_.has_value()) << "the mailbox window was shown";
    EXPECT_FALSE(form1_->isVisible());
    // The row listed before the error stays.
    EXPECT_EQ(test::ViewTexts(form1_->viewZAgl), TLines{" |  | kept |  | 10 | "});
    // The error ends the listing but not the session.
    EXPECT_TRUE(form2_->IdPOP31().IsConnected());
}

} // namespace
} // namespace varnok
