// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The mailbox window as a user meets it: opening over the connection dialog
// as the rows come, going back to the dialog, Escape, the list's columns,
// sorting, keys and tooltips, and its place and widths from run to run.

#include "app/ScriptedDialogs.h"
#include "app/forms/ConnectionForm.h"
#include "app/forms/MailboxForm.h"
#include "app/forms/MessageTableModel.h"
#include "app/listing/WindowLayout.h"
#include "gui/ListViewRows.h"
#include "gui/QtTestApp.h"
#include "gui/WindowPair.h"
#include "platform/Cp1251.h"
#include "support/ScriptedPop3Server.h"
#include "support/TempFolder.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

// Counts the close events a window gets: the close box's way of closing.
class TCloseCounter : public QObject {
  public:
    int Count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close)
            ++Count;
        return false;
    }
};

class MailboxWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { windows_.Open(true); }
    void TearDown() override {
        form2_->IdPOP31().CloseSession();
        if (started_) {
            EXPECT_TRUE(server_.WaitDone());
            EXPECT_EQ(server_.Mismatches(), TLines{});
        }
        windows_.Close();
    }

    void Message(int n, int size, int delayMs = 0) {
        const std::string number = std::to_string(n);
        server_.Expect("TOP " + number + " 0");
        if (delayMs > 0)
            server_.Delay(delayMs);
        server_.Send("+OK\r\nSubject: s" + number + "\r\n.\r\n");
        server_.Reply("LIST " + number, "+OK " + number + " " + std::to_string(size));
    }

    void Connect(std::function<void()> whenShown) {
        server_.Start();
        started_ = true;
        windows_.Connect("127.0.0.1", server_.Port(), "me", "pw", std::move(whenShown));
    }

    TScriptedPop3Server server_;
    bool started_ = false;
    test::TWindowPair windows_;
    TScriptedDialogs& dialogs_ = windows_.Dialogs;
    std::unique_ptr<TForm2>& form2_ = windows_.Dialog;
    std::unique_ptr<TForm1>& form1_ = windows_.Mailbox;
};

// "Настройка" gives the dialog its input back: the modal window closes (the
// session stays), and the dialog comes to the front. The window itself is
// tied to the dialog, so a window manager keeps it above the dialog it
// blocks instead of mapping it behind.
TEST_F(MailboxWindowTest, SettingsCommandGivesTheDialogItsInputBack) {
    server_.SendLine("+OK ready").Login("me", "pw").Reply("STAT", "+OK 1 10");
    Message(1, 10);
    std::optional<bool> tiedToTheDialog;
    std::optional<bool> stillModal;
    Connect([&] {
        tiedToTheDialog = form1_->windowHandle() != nullptr &&
                          form1_->windowHandle()->transientParent() == form2_->windowHandle();
        form1_->N1->trigger();
        stillModal = QApplication::activeModalWidget() == form1_.get();
        if (form1_->isVisible())
            form1_->reject();
    });
    ASSERT_TRUE(stillModal.has_value()) << "the mailbox window was not shown";
    EXPECT_TRUE(*tiedToTheDialog);
    EXPECT_FALSE(*stillModal);
    EXPECT_FALSE(form1_->isVisible());
    EXPECT_TRUE(form2_->isVisible());
    EXPECT_TRUE(ShowActive(form2_.get()));
    EXPECT_TRUE(form2_->IdPOP31().IsConnected());
}

// Escape closes the window the way its close box does, through the close
// event; the session stays open, as it does after the close box.
TEST_F(MailboxWindowTest, EscapeTakesTheCloseBoxsWay) {
    server_.SendLine("+OK ready").Login("me", "pw").Reply("STAT", "+OK 1 10");
    Message(1, 10);
    TCloseCounter closes;
    std::optional<bool> closed;
    Connect([&] {
        form1_->installEventFilter(&closes);
        form1_->viewZAgl->setFocus();
        test::PressKey(form1_->viewZAgl, Qt::Key_Escape);
        closed = !form1_->isVisible();
        if (form1_->isVisible())
            form1_->reject();
    });
    ASSERT_TRUE(closed.has_value());
    EXPECT_TRUE(*closed);
    EXPECT_EQ(closes.Count, 1);
    EXPECT_TRUE(form2_->IdPOP31().IsConnected());
}

// From the press until the window opens the dialog is busy: its button off,
// the wait cursor over it; both back once the window is there.
TEST_F(MailboxWindowTest, DialogShowsItsWorkUntilTheWindowOpens) {
    server_.Delay(300).SendLine("+OK ready").Login("me", "pw").Reply("STAT", "+OK 1 10");
    Message(1, 10);
    struct TSample {
        bool ButtonEnabled;
        bool WaitCursor;
    };
    std::vector<TSample> beforeWindow;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (!form1_->isVisible())
            beforeWindow.push_back(
                {form2_->Button1->isEnabled(), form2_->cursor().shape() == Qt::WaitCursor});
    });
    sampler.start(5);
    std::optional<bool> enabledWhenShown;
    Connect([&] {
        sampler.stop();
        enabledWhenShown = form2_->Button1->isEnabled() && form2_->cursor().shape() == Qt::ArrowCursor;
        form1_->reject();
    });
    ASSERT_FALSE(beforeWindow.empty());
    for (const TSample& sample : beforeWindow) {
        EXPECT_FALSE(sample.ButtonEnabled);
        EXPECT_TRUE(sample.WaitCursor);
    }
    ASSERT_TRUE(enabledWhenShown.has_value());
    EXPECT_TRUE(*enabledWhenShown);
    EXPECT_TRUE(form2_->Button1->isEnabled());
}

// The window opens as soon as the count is known and shows the rows listed
// so far while the server is slow with the next one.
TEST_F(MailboxWindowTest, WindowShowsTheRowsAsTheyCome) {
    server_.SendLine("+OK ready").Login("me", "pw").Reply("STAT", "+OK 3 30");
    Message(1, 10);
    Message(2, 20);
    Message(3, 30, 400);
    int mostRowsWhileListing = -1;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (form1_->isVisible() && form1_->Listing())
            mostRowsWhileListing = std::max(mostRowsWhileListing, form1_->viewZAgl->model()->rowCount());
    });
    sampler.start(5);
    int rowsWhenDone = -1;
    Connect([&] {
        rowsWhenDone = form1_->viewZAgl->model()->rowCount();
        form1_->reject();
    });
    EXPECT_EQ(mostRowsWhileListing, 2);
    EXPECT_EQ(rowsWhenDone, 3);
}

// Closing the window while the rows come stops the listing: no command for
// the next message goes out, the press returns, the session stays.
TEST_F(MailboxWindowTest, ClosingTheWindowWhileListingStopsTheListing) {
    server_.SendLine("+OK ready").Login("me", "pw").Reply("STAT", "+OK 3 30");
    Message(1, 10);
    Message(2, 20, 400);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (form1_->isVisible() && form1_->Listing() && form1_->viewZAgl->model()->rowCount() == 1)
            form1_->close();
    });
    closer.start(5);
    bool shownWhole = false;
    Connect([&] {
        shownWhole = true;
        form1_->reject();
    });
    EXPECT_FALSE(shownWhole);
    EXPECT_FALSE(form1_->isVisible());
    EXPECT_EQ(form1_->MessageRowCount(), 2);
    EXPECT_EQ(dialogs_.Shown, TLines{});
    EXPECT_TRUE(form2_->IdPOP31().IsConnected());
}

class MailboxListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        windows_.Open(true);
        list_ = form1_->viewZAgl;
    }

    // Message rows 0.. from (subject, date, size), all listed.
    void AddRows(const std::vector<std::array<std::string, 3>>& rows) {
        for (const auto& r : rows)
            form1_->AddRow({"a@example.org", "b@example.org", r[0], r[1], r[2], "text/plain"}, ImageListed);
    }

    // The view's column, top to bottom.
    TLines Column(TMessageColumn column) const {
        TLines texts;
        for (int r = 0; r < list_->model()->rowCount(); ++r)
            texts.push_back(test::ViewText(list_, r, static_cast<int>(column)).toStdString());
        return texts;
    }

    test::TWindowPair windows_;
    std::unique_ptr<TForm1>& form1_ = windows_.Mailbox;
    QTableView* list_ = nullptr;
};

TEST_F(MailboxListTest, HeadingsSortByTimeAndNumberAndRowsKeepTheirMarks) {
    AddRows({{"Б", "Mon, 2 Jan 2023 10:00:00 +0000", "900"},
             {"а", "Mon, 2 Jan 2023 12:30:00 +0300", "10000"},
             {"В", "Sun, 1 Jan 2023 23:00:00 -0200", "5"},
             {"г", "not a date", ""}});
    form1_->SetRowTicked(1, true);
    form1_->SetRowImage(2, ImageFetched);
    ASSERT_TRUE(ShowActive(form1_.get()));
    test::ViewHighlight(list_, 3);

    const auto date = static_cast<int>(TMessageColumn::Date);
    test::ClickHeading(list_, date);
    // In UTC: 10:00, 09:30 and 01:00 on 2 January; the unreadable one first.
    EXPECT_EQ(Column(TMessageColumn::Subject), (TLines{"г", "В", "а", "Б"}));
    test::ClickHeading(list_, date);
    EXPECT_EQ(Column(TMessageColumn::Subject), (TLines{"Б", "а", "В", "г"}));
    test::ClickHeading(list_, static_cast<int>(TMessageColumn::Size));
    EXPECT_EQ(Column(TMessageColumn::Size), (TLines{"", "5", "900", "10000"}));
    test::ClickHeading(list_, static_cast<int>(TMessageColumn::Subject));
    EXPECT_EQ(Column(TMessageColumn::Subject), (TLines{"а", "Б", "В", "г"}));

    // The tick, the highlight and the stored icon went with their rows ...
    const QImage box = form1_->ImageList1[ImageFetched].pixmap(16, 16).toImage();
    std::vector<bool> ticked, highlighted, stored;
    for (int r = 0; r < 4; ++r) {
        ticked.push_back(test::ViewTicked(list_, r));
        highlighted.push_back(list_->selectionModel()->isRowSelected(r, QModelIndex()));
        stored.push_back(test::ViewIcon(list_, r) == box);
    }
    EXPECT_EQ(ticked, (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(highlighted, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(stored, (std::vector<bool>{false, false, true, false}));
    // ... and the fetch still finds them by message.
    EXPECT_TRUE(form1_->RowTicked(1));
    EXPECT_TRUE(form1_->RowHighlighted(3));
    EXPECT_FALSE(form1_->RowHighlighted(0));
    EXPECT_EQ(form1_->MessageSize(1), 10000);

    // A third click gives the server's order back.
    test::ClickHeading(list_, static_cast<int>(TMessageColumn::Subject));
    test::ClickHeading(list_, static_cast<int>(TMessageColumn::Subject));
    EXPECT_EQ(Column(TMessageColumn::Subject), (TLines{"Б", "а", "В", "г"}));
}

TEST_F(MailboxListTest, HomeAndEndGoToTheFirstAndLastRow) {
    for (int i = 0; i < 40; ++i)
        AddRows({{"s" + std::to_string(i), "", "1"}});
    ASSERT_TRUE(ShowActive(form1_.get()));
    list_->setFocus();
    list_->setCurrentIndex(test::ViewCell(list_, 5, 2));
    struct TKey {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        int Row;
    };
    const TKey keys[] = {{Qt::Key_End, Qt::NoModifier, 39},
                         {Qt::Key_Home, Qt::NoModifier, 0},
                         {Qt::Key_End, Qt::ControlModifier, 39},
                         {Qt::Key_Home, Qt::ControlModifier, 0}};
    for (const TKey& key : keys) {
        SCOPED_TRACE(key.Key);
        test::PressKey(list_, key.Key, key.Modifiers);
        EXPECT_EQ(list_->currentIndex().row(), key.Row);
        EXPECT_EQ(list_->currentIndex().column(), 2);
    }
}

// Subject takes the width the window gains; a text cut short shows whole in
// a tooltip, one that fits has none.
TEST_F(MailboxListTest, SubjectTakesTheRestAndCutTextsHaveTooltips) {
    AddRows({{"short", "Mon, 2 Jan 2023 10:00:00 +0000", "1"},
             {std::string(300, 'x'), "Mon, 2 Jan 2023 10:00:00 +0000", "1"}});
    ASSERT_TRUE(ShowActive(form1_.get()));
    const auto widths = [this] {
        std::vector<int> w;
        for (int c = 0; c < MessageColumnCount; ++c)
            w.push_back(list_->columnWidth(c));
        return w;
    };
    const std::vector<int> before = widths();
    int total = 0;
    for (int w : before)
        total += w;
    EXPECT_EQ(total, list_->viewport()->width());

    form1_->resize(form1_->width() + 300, form1_->height());
    ASSERT_TRUE(WaitFor([&] { return widths() != before; }));
    std::vector<int> after = widths();
    const auto subject = static_cast<size_t>(TMessageColumn::Subject);
    EXPECT_EQ(after[subject], before[subject] + 300);
    after[subject] = before[subject];
    EXPECT_EQ(after, before);

    EXPECT_FALSE(form1_->viewZAgl->CellElided(test::ViewCell(list_, 0, 2)));
    EXPECT_TRUE(form1_->viewZAgl->CellElided(test::ViewCell(list_, 1, 2)));
    EXPECT_FALSE(form1_->viewZAgl->CellElided(test::ViewCell(list_, 0, 4)));
    EXPECT_EQ(test::ViewCell(list_, 1, 2).data(Qt::ToolTipRole).toString().size(), 300);
}

// The window's place and size and the columns' widths come back at the
// next run from Ini_Dir.
TEST_F(MailboxListTest, PlaceAndColumnWidthsSurviveARestart) {
    TTempFolder iniDir;
    form1_->LoadSettings(Utf8ToCp1251(iniDir.Path()));
    ASSERT_TRUE(ShowActive(form1_.get()));
    const QRect place(40, 30, 760, 520);
    form1_->setGeometry(place);
    list_->setColumnWidth(0, 210);
    list_->setColumnWidth(3, 90);
    ASSERT_TRUE(WaitFor([&] { return form1_->geometry() == place; }));
    form1_->close();

    windows_.Close();
    windows_.Open(true);
    EXPECT_NE(form1_->geometry(), place);
    form1_->LoadSettings(Utf8ToCp1251(iniDir.Path()));
    EXPECT_EQ(form1_->geometry(), place);
    EXPECT_EQ(form1_->viewZAgl->columnWidth(0), 210);
    EXPECT_EQ(form1_->viewZAgl->columnWidth(3), 90);
    EXPECT_EQ(LoadWindowLayout(Utf8ToCp1251(iniDir.Path())).Place, (TWindowPlace{40, 30, 760, 520}));
}

} // namespace
} // namespace varnok
