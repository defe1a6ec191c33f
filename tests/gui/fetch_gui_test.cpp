// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The fetch button through the real windows, offscreen, against the private
// Dovecot: ticked rows stored with their icon changed, highlighted rows
// deleted when the close query's OK ends the session, kept pending on Cancel.

#include "app/ScriptedDialogs.h"
#include "app/common/SharedValues.h"
#include "app/forms/ConnectionForm.h"
#include "app/forms/MailboxForm.h"
#include "app/forms/QtText.h"
#include "app/forms/WrapCheckBox.h"
#include "app/seen/SeenRecord.h"
#include "gui/ListViewRows.h"
#include "gui/QtTestApp.h"
#include "gui/WindowPair.h"
#include "platform/Cp1251.h"
#include "reception/PartDecoderRegistry.h"
#include "support/DovecotSuite.h"
#include "support/TempFolder.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

// Each test gets the suite's server holding messages "one", "two" and "three", a fresh mail
// folder, and both windows wired as the program wires them.
class FetchGuiTest : public TDovecotSuite {
  protected:
    void SetUp() override {
        // The suite's SetUp runs first, because the messages below are added through server_.
        TDovecotSuite::SetUp();
        RegisterMessageDecoders();
        // The working directory is saved here and restored in TearDown, so a change made during a
        // test does not carry into the next.
        savedCwd_ = std::filesystem::current_path();
        MailDir = Utf8ToCp1251(temp_.Path());
        // As program globals, so that Form1 and Form2 reach these windows while the fetch runs.
        windows_.Open(true);
        // Added in this order, they become messages 1, 2 and 3, with rows 0, 1 and 2 in unsorted
        // order; every test's expectations rest on that numbering.
        for (const char* subject : {"one", "two", "three"})
            server_->AddMessage(std::string("From: a@example.org\r\nSubject: ") + subject + "\r\n\r\n" +
                                subject + "\r\n");
    }
    void TearDown() override {
        windows_.Close();
        std::filesystem::current_path(savedCwd_);
    }

    // Connects; when the mailbox window shows, ticks rows 1 and 3,
    // highlights rows 2 and 3 and presses the fetch button.
    void ConnectAndFetch() {
        // Returns only once the mailbox window has closed, so the checks that follow see the state
        // after the fetch and the close query.
        windows_.Connect("127.0.0.1", server_->Port(), server_->User(), server_->Password(),
                         [this] { TickHighlightAndFetch(); });
    }

    // Rows are zero-based: messages 1 and 3 are ticked to be stored, and messages 2 and 3 are
    // highlighted to be deleted.
    void TickHighlightAndFetch() {
        QTableView* list = form1_->viewZAgl;
        test::ViewTick(list, 0);
        test::ViewTick(list, 2);
        for (int row : {1, 2})
            test::ViewHighlight(list, row);
        // Without this tick, each stored folder holds only Body.txt, as in the sorted test.
        form1_->cbSaveHeaders->setChecked(true);
        form1_->btnChecked->click();
    }

    // The paths are relative to the mail folder and sorted, so the comparison does not depend on
    // the order the iterator walks in.
    TLines TreeOfFolder() const {
        TLines entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(temp_.Path()))
            entries.push_back(std::filesystem::relative(entry.path(), temp_.Path()).string());
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    // Icons are compared as their 16×16 images; ImageFetched and ImageListed index ImageList1.
    QImage RowIcon(int row) const { return test::ViewIcon(form1_->viewZAgl, row); }
    QImage ListIcon(int index) const { return form1_->ImageList1[index].pixmap(16, 16).toImage(); }

    TTempFolder temp_;
    std::filesystem::path savedCwd_;
    test::TWindowPair windows_;
    // These references are declared after windows_, so they refer into it once it is built.
    TScriptedDialogs& dialogs_ = windows_.Dialogs;
    std::unique_ptr<TForm2>& form2_ = windows_.Dialog;
    std::unique_ptr<TForm1>& form1_ = windows_.Mailbox;
};

TEST_F(FetchGuiTest, StoresTickedRowsAndDeletesHighlightedOnesWhenTheSessionCloses) {
    // One answer: OK to the close query, which ends the session.
    dialogs_.ConfirmAnswers = {true};
    ConnectAndFetch();

    EXPECT_EQ(dialogs_.Shown, TLines{"confirm: Закрыть сетевое соединение и форму?"});
    EXPECT_FALSE(form1_->isVisible());
    EXPECT_FALSE(form2_->isVisible());
    EXPECT_FALSE(form2_->IdPOP31().IsConnected());
    EXPECT_EQ(form1_->btnChecked->text().toStdString(), "ГОТОВО");
    EXPECT_EQ(RowIcon(0), ListIcon(ImageFetched));
    // A row that is only highlighted is not stored, so it keeps the listed icon.
    EXPECT_EQ(RowIcon(1), ListIcon(ImageListed));
    EXPECT_EQ(RowIcon(2), ListIcon(ImageFetched));
    EXPECT_EQ(
        TreeOfFolder(),
        (TLines{"_OT_a@example.org_O_one_DATE_", "_OT_a@example.org_O_one_DATE_/Body.txt",
                "_OT_a@example.org_O_one_DATE_/Headers.txt", "_OT_a@example.org_O_three_DATE_",
                "_OT_a@example.org_O_three_DATE_/Body.txt", "_OT_a@example.org_O_three_DATE_/Headers.txt"}));
    // The server removes messages 2 and 3 once it has taken the QUIT.
    EXPECT_TRUE(WaitFor([] { return server_->Count() == 1; }, 5000)) << server_->Count();
}

// Sorted by a heading, the rows keep their ticks and highlights, and the
// fetch stores and deletes by message number, whatever the view's order.
TEST_F(FetchGuiTest, SortedListStoresAndDeletesTheMessagesMarked) {
    dialogs_.ConfirmAnswers = {true};
    TLines subjectsShown;
    std::vector<bool> tickedShown;
    windows_.Connect("127.0.0.1", server_->Port(), server_->User(), server_->Password(), [&] {
        QTableView* list = form1_->viewZAgl;
        const auto subject = static_cast<int>(TMessageColumn::Subject);
        // The first click sorts ascending (one, three, two), so view rows 0 and 2 are "one" and
        // "two".
        test::ClickHeading(list, subject);
        // one, three, two: tick "one" and "two", highlight "three".
        test::ViewTick(list, 0);
        test::ViewTick(list, 2);
        test::ViewHighlight(list, 1);
        // The second click reverses the order to two, three, one; the ticks must follow their
        // messages to view rows 0 and 2.
        test::ClickHeading(list, subject);
        for (int row = 0; row < 3; ++row) {
            subjectsShown.push_back(test::ViewText(list, row, subject).toStdString());
            tickedShown.push_back(test::ViewTicked(list, row));
        }
        form1_->btnChecked->click();
    });
    EXPECT_EQ(subjectsShown, (TLines{"two", "three", "one"}));
    EXPECT_EQ(tickedShown, (std::vector<bool>{true, false, true}));
    // Headers.txt is absent because cbSaveHeaders is left unticked here.
    EXPECT_EQ(TreeOfFolder(),
              (TLines{"_OT_a@example.org_O_one_DATE_", "_OT_a@example.org_O_one_DATE_/Body.txt",
                      "_OT_a@example.org_O_two_DATE_", "_OT_a@example.org_O_two_DATE_/Body.txt"}));
    // Message 3 ("three") goes once the session closes.
    EXPECT_TRUE(WaitFor([] { return server_->Count() == 2; }, 5000)) << server_->Count();
}

// The window records what it stored: at the next connect those rows show
// the stored icon from the start.
TEST_F(FetchGuiTest, RowsStoredInOneSessionShowAsStoredInTheNext) {
    TTempFolder iniDir;
    // The record goes to its own folder, keyed by host, port and user through SeenRecordPath.
    form2_->Commands().SetSeenFolder(Utf8ToCp1251(iniDir.Path()));
    dialogs_.ConfirmAnswers = {true};
    windows_.Connect("127.0.0.1", server_->Port(), server_->User(), server_->Password(), [this] {
        form1_->SetRowTicked(0, true);
        form1_->SetRowTicked(2, true);
        form1_->btnChecked->click();
    });
    ASSERT_FALSE(form2_->IdPOP31().IsConnected());
    std::ifstream in(SeenRecordPath(iniDir.Path(), "127.0.0.1", server_->Port(), server_->User()));
    const std::string record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // There is one line for each stored message, messages 1 and 3.
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 2) << record;
    // Each line ends with a tab, the stored folder's full path and CRLF.
    EXPECT_NE(record.find("\t" + temp_.Path() + "/_OT_a@example.org_O_three_DATE_\r\n"), std::string::npos)
        << record;

    std::vector<bool> storedIcons;
    std::string status;
    windows_.Connect("127.0.0.1", server_->Port(), server_->User(), server_->Password(), [&] {
        for (int row = 0; row < form1_->viewZAgl->model()->rowCount(); ++row)
            storedIcons.push_back(RowIcon(row) == ListIcon(ImageFetched));
        status = Cp1251ToUtf8(FromQString(form1_->StatusBar1->currentMessage()));
        // The window closes without a fetch, so Connect returns and the record is not touched.
        form1_->reject();
    });
    // Nothing was deleted, so all three rows return; rows 0 and 2 show the stored icon from the
    // start.
    EXPECT_EQ(storedIcons, (std::vector<bool>{true, false, true}));
    // Only message 2 counts as new.
    EXPECT_EQ(status, "Новых писем: 1 из 3");
}

TEST_F(FetchGuiTest, CancelInTheCloseQueryKeepsTheSessionAndTheDeletionsPending) {
    // Cancel leaves the mailbox window closed and the dialog open with the session alive.
    dialogs_.ConfirmAnswers = {false};
    ConnectAndFetch();

    EXPECT_EQ(dialogs_.Shown, TLines{"confirm: Закрыть сетевое соединение и форму?"});
    EXPECT_FALSE(form1_->isVisible());
    EXPECT_TRUE(form2_->isVisible());
    EXPECT_TRUE(form2_->IdPOP31().IsConnected());
    // The deletions stay pending while the session is open.
    EXPECT_EQ(server_->Count(), 3);
    // Ending the session here lets the server remove messages 2 and 3.
    form2_->IdPOP31().CloseSession();
    EXPECT_TRUE(WaitFor([] { return server_->Count() == 1; }, 5000)) << server_->Count();
}

} // namespace
} // namespace varnok
