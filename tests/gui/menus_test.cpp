// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The windows' menus offscreen: the Host and User boxes' popup menus, the
// mailbox window's main menu against a scripted server, F1, and the help
// window showing the shipped help file.

#include "app/ScriptedDialogs.h"
#include "app/common/SharedValues.h"
#include "app/forms/AnchorPanel.h"
#include "app/forms/ConnectionForm.h"
#include "app/forms/HelpWindow.h"
#include "app/forms/MailboxForm.h"
#include "gui/QtTestApp.h"
#include "gui/WindowPair.h"
#include "platform/Cp1251.h"
#include "support/ScriptedPop3Server.h"
#include "support/TempFolder.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextBlock>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

// The help file kept with the sources, three directories above this test file under src/app; SetUp
// copies it into each test's program folder, so the tests read the real help text.
const fs::path shippedHelp =
    fs::path(__FILE__).parent_path().parent_path().parent_path() / "src/app/Varnok.hlp";

// Sends the press and its release straight to the widget, without the window system, so the keys
// reach it whether or not the window is on screen; text is what the key types and stays empty for
// arrows and F1.
void PressKey(QWidget* target, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// The actions' texts in menu order, so a whole menu compares as one QStringList.
QStringList Captions(const QList<QAction*>& actions) {
    QStringList captions;
    for (const QAction* action : actions)
        captions << action->text();
    return captions;
}

// The box's entries in list order, for checking the list after an edit or a deletion.
QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Binary mode keeps the CRLF line ends the program writes, so the comparisons see them; a missing
// file reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether the heading that carries the anchor lies within the browser's view.
bool TopicVisible(const QTextBrowser* browser, const QString& anchor) {
    const QTextDocument* document = browser->document();
    // Every fragment of every block is searched, and the first one whose format names the anchor
    // decides.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorNames().contains(anchor)) {
                const QRectF place = document->documentLayout()->blockBoundingRect(block);
                // The block's top in document coordinates minus the scroll offset gives its place
                // in the viewport: a heading at 900 with the bar at 880 sits at 20, which is in
                // view if the viewport is taller than 20.
                const int top = static_cast<int>(place.top()) - browser->verticalScrollBar()->value();
                return top >= 0 && top < browser->viewport()->height();
            }
    // An anchor that the document lacks counts as not shown.
    return false;
}

// Each test gets a fresh temporary program folder holding the help file, the globals HelpFile,
// ProgramDir and IniDir pointed at it, and both windows opened.
class MenusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Some tests change the current directory so that the relative help path resolves
        // elsewhere; TearDown puts the saved one back.
        savedCwd_ = fs::current_path();
        HelpFile = "./VARNOK.HLP";
        programDir_ = folder_.Path() + "/prog";
        fs::create_directories(programDir_ + "/Ini_Dir");
        fs::copy_file(shippedHelp, programDir_ + "/Varnok.hlp");
        // ProgramDir holds Windows-1251 text, so the UTF-8 path is converted first.
        ProgramDir = Utf8ToCp1251(programDir_);
        IniDir = ProgramDir + "/Ini_Dir";
        windows_.Open(true);
    }
    void TearDown() override {
        windows_.Close();
        fs::current_path(savedCwd_);
        // HelpFile is a global, and the Help item rewrites it, so it is reset here for the next
        // test.
        HelpFile = "./VARNOK.HLP";
    }

    // A session with a server that takes QUIT after the count.
    void Connect() {
        // The script runs in this order: greeting, login as me/secret, the STAT reply, then QUIT
        // is expected; the server starts only after all of it is set.
        server_.SendLine("+OK ready").Login("me", "secret");
        server_.Reply("STAT", "+OK 1 10").Expect("QUIT");
        server_.Start();
        form2_->ComboHost->setEditText("127.0.0.1");
        form2_->edPort->setText(QString::number(server_.Port()));
        form2_->ComboUser->setEditText("me");
        form2_->edPass->setText("secret");
        // A failing ASSERT here returns from Connect only, and the calling test goes on with no
        // session.
        ASSERT_EQ(form2_->Commands().ConnectAndCount().Outcome, TConnectOutcome::Counted);
        // Cleared so that the tests see only the lines that the menu command writes.
        form1_->Memo2->clear();
    }

    // Null until the mailbox window first creates its help window.
    THelpWindow* Help() const { return form1_->HelpWindow; }
    bool Showing(const char* topic) const {
        return Help() != nullptr && Help()->isVisible() &&
               TopicVisible(Help()->Browser, QString::fromLatin1(topic));
    }

    TTempFolder folder_;
    fs::path savedCwd_;
    std::string programDir_;
    TScriptedPop3Server server_;
    test::TWindowPair windows_;
    // These references alias members of windows_, which is declared before them and so is built
    // first.
    TScriptedDialogs& dialogs_ = windows_.Dialogs;
    std::unique_ptr<TForm2>& form2_ = windows_.Dialog;
    std::unique_ptr<TForm1>& form1_ = windows_.Mailbox;
};

TEST_F(MenusTest, BoxesOpenTheirMenusByMouseAndByKeyboard) {
    EXPECT_EQ(Captions(form2_->menHost->actions()),
              (QStringList{"Добавить строку", "Удалить строку", "Редактировать строку"}));
    EXPECT_EQ(Captions(form2_->menUser->actions()),
              (QStringList{"Добавить юзера", "Удалить юзера", "Править юзера"}));
    // The dialog is shown and made active first, so that its popup menus can appear.
    ASSERT_TRUE(ShowActive(form2_.get()));

    struct {
        QComboBox* box;
        QMenu* menu;
    } boxes[] = {{form2_->ComboHost, form2_->menHost}, {form2_->ComboUser, form2_->menUser}};
    for (const auto& b : boxes) {
        for (auto reason : {QContextMenuEvent::Mouse, QContextMenuEvent::Keyboard}) {
            SCOPED_TRACE(b.menu->objectName().toStdString() +
                         (reason == QContextMenuEvent::Mouse ? " mouse" : " key"));
            // The event reaches the box's edit field first, as a click on it does.
            QContextMenuEvent event(reason, QPoint(5, 5), b.box->lineEdit()->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(b.box->lineEdit(), &event);
            // The popup is waited for instead of being checked at once.
            EXPECT_TRUE(WaitFor([&b] { return b.menu->isVisible(); }));
            // Hidden again so that the next event has to open it anew.
            b.menu->hide();
        }
    }
}

TEST_F(MenusTest, PickedEntryIsEditedInPlaceAndTypingDropsThePick) {
    TComboBoxContent hosts;
    // The entries are added out of order; the list after the edit (A, z, c) shows the box sorted
    // them, with the edited entry left in b-host's place.
    for (const char* host : {"c-host", "A-host", "b-host"})
        hosts.Items.Add(host);
    hosts.Text = "A-host";
    form2_->SetHostBox(hosts);
    ASSERT_TRUE(ShowActive(form2_.get()));
    QLineEdit* field = form2_->ComboHost->lineEdit();
    field->setFocus();

    // The second entry, picked with the arrow keys.
    PressKey(field, Qt::Key_Down);
    // Two presses land on b-host, as the prompt's default text shows.
    PressKey(field, Qt::Key_Down);
    // The scripted answer to the input box that the edit command opens.
    dialogs_.InputAnswers = {std::string("z-host")};
    form2_->Edit_Host->trigger();

    EXPECT_EQ(dialogs_.Shown, TLines{"input: ~~~ *** ~~~|Исправьте адрес сервера|b-host"});
    EXPECT_EQ(Items(form2_->ComboHost), (QStringList{"A-host", "z-host", "c-host"}));
    EXPECT_EQ(form2_->ComboHost->currentText(), "z-host");
    // The edited list is written to Hosts.txt at once, one host per CRLF line.
    EXPECT_EQ(ReadFile(programDir_ + "/Ini_Dir/Hosts.txt"), "A-host\r\nz-host\r\nc-host\r\n");

    // The command's own text is no pick; nor is a picked entry typed over.
    form2_->Delete_Host->trigger();
    PressKey(field, Qt::Key_Down);
    PressKey(field, Qt::Key_X, QStringLiteral("x"));
    form2_->Delete_Host->trigger();
    EXPECT_EQ(dialogs_.Shown, (TLines{"input: ~~~ *** ~~~|Исправьте адрес сервера|b-host",
                                      "message: Нужно выбрать !", "message: Нужно выбрать !"}));
    // Neither refused Delete removed anything.
    EXPECT_EQ(form2_->ComboHost->count(), 3);

    // A pick from the list is deleted, and the user list has its own file.
    PressKey(field, Qt::Key_Down);
    form2_->Delete_Host->trigger();
    // A nullopt answer keeps the prompt's default, which then becomes the user list's only entry
    // and the box's current text.
    dialogs_.InputAnswers = {std::nullopt};
    form2_->Append_User->trigger();
    EXPECT_EQ(dialogs_.Shown.back(), "input: ~~~ *** ~~~|Введите адрес юзера |myuser@example.com");
    EXPECT_EQ(form2_->ComboHost->count(), 2);
    EXPECT_EQ(ReadFile(programDir_ + "/Ini_Dir/Logins.txt"), "myuser@example.com\r\n");
    EXPECT_EQ(form2_->ComboUser->currentText(), "myuser@example.com");
}

TEST_F(MenusTest, MainMenuHoldsItsCommandsAboveTheClientArea) {
    const QList<QAction*> items = form1_->MainMenu1->actions();
    EXPECT_EQ(Captions(items),
              (QStringList{"Настройка", "Отсоединиться от сервера", "Выход", "Помощь", "Отметить новые"}));
    EXPECT_EQ(items, (QList<QAction*>{form1_->N1, form1_->N2, form1_->N3, form1_->N4, form1_->N5}));
    for (const QAction* item : items)
        EXPECT_EQ(item->menu(), nullptr) << item->text().toStdString();

    form1_->show();
    ASSERT_TRUE(
        WaitFor([this] { return form1_->MainMenu1->isVisible() && form1_->ClientArea->isVisible(); }));
    // The menu bar covers nothing of the client area, which takes the rest
    // of the window.
    EXPECT_GT(form1_->MainMenu1->height(), 0);
    // QRect::bottom() is the last row inside the rectangle, so a client area starting at it or
    // above would overlap the menu bar.
    EXPECT_GT(form1_->ClientArea->y(), form1_->MainMenu1->geometry().bottom());
    // The client area reaches the window's last row.
    EXPECT_EQ(form1_->ClientArea->geometry().bottom(), form1_->rect().bottom());
}

TEST_F(MenusTest, SettingsResetsTheCaptionAndBringsTheDialogBack) {
    // The caption is passed in Windows-1251; N1 puts the button's default text back and shows the
    // dialog again without any message box.
    form1_->SetFetchCaption(Utf8ToCp1251("ГОТОВО"));
    form1_->show();

    form1_->N1->trigger();

    EXPECT_EQ(form1_->btnChecked->text(), "Получить выбранные письма");
    EXPECT_TRUE(form2_->isVisible());
    EXPECT_EQ(dialogs_.Shown, TLines{});
}

TEST_F(MenusTest, DisconnectKeepsTheWindowAndSaysSo) {
    Connect();
    form1_->show();

    form1_->N2->trigger();

    EXPECT_FALSE(form2_->IdPOP31().IsConnected());
    EXPECT_TRUE(form1_->isVisible());
    // The two memo lines come from this command alone, since Connect cleared the memo.
    EXPECT_EQ(form1_->Memo2->toPlainText(), "Закрываю соединение\nСоединение закрыто");
    EXPECT_EQ(form1_->StatusBar1->currentMessage(), "Отключился");
    EXPECT_EQ(dialogs_.Shown, TLines{});
    // The server's script must have run to its end, with QUIT as the last command received.
    ASSERT_TRUE(server_.WaitDone());
    EXPECT_EQ(server_.Received().back(), "QUIT");
}

TEST_F(MenusTest, ExitClosesTheSessionAndBothWindowsWithoutAsking) {
    Connect();
    form2_->show();
    form1_->show();
    int dialogFinished = 0;
    // Counts the dialog's finished signal, which must fire exactly once.
    QObject::connect(form2_.get(), &QDialog::finished, [&dialogFinished] { ++dialogFinished; });

    form1_->N3->trigger();

    EXPECT_FALSE(form2_->IdPOP31().IsConnected());
    EXPECT_FALSE(form1_->isVisible());
    EXPECT_FALSE(form2_->isVisible());
    // The dialog's closing is what ends the application's event loop.
    EXPECT_EQ(dialogFinished, 1);
    EXPECT_EQ(dialogs_.Shown, TLines{});
    ASSERT_TRUE(server_.WaitDone());
    EXPECT_EQ(server_.Received().back(), "QUIT");
}

TEST_F(MenusTest, F1InTheMailboxWindowShowsItsTopicAndNothingInTheDialog) {
    // HelpFile is still the relative ./VARNOK.HLP here, so the program folder becomes the current
    // directory for it to resolve; the source expected below is the copied Varnok.hlp.
    fs::current_path(programDir_);
    ASSERT_TRUE(ShowActive(form2_.get()));
    // F1 in the dialog creates no help window at all.
    PressKey(form2_->edPort, Qt::Key_F1);
    EXPECT_EQ(Help(), nullptr);

    ASSERT_TRUE(ShowActive(form1_.get()));
    form1_->viewZAgl->setFocus();
    PressKey(form1_->viewZAgl, Qt::Key_F1);

    ASSERT_NE(Help(), nullptr);
    // F1 in the mailbox window opens at the context-1 heading, not at the introduction.
    EXPECT_TRUE(WaitFor([this] { return Showing("context-1"); }));
    EXPECT_FALSE(Showing("Vvedenie"));
    EXPECT_FALSE(Help()->ProblemLabel->isVisible());
    // The browser shows the file through a local-file URL with the topic as its fragment.
    QUrl shown = QUrl::fromLocalFile(QString::fromStdString(programDir_ + "/Varnok.hlp"));
    shown.setFragment(QStringLiteral("context-1"));
    EXPECT_EQ(Help()->Browser->source(), shown);
    // The help window stays usable over the modal mailbox window.
    EXPECT_EQ(Help()->parentWidget(), form1_.get());
}

TEST_F(MenusTest, HelpShowsTheIntroductionAndFollowsLinksBackAndForward) {
    form1_->show();

    form1_->N4->trigger();

    EXPECT_EQ(HelpFile, ProgramDir + "/Varnok.hlp");
    ASSERT_NE(Help(), nullptr);
    EXPECT_TRUE(WaitFor([this] { return Showing("Vvedenie"); }));
    EXPECT_FALSE(Showing("context-1"));
    // Nothing is in the history yet, so Back starts disabled.
    EXPECT_FALSE(Help()->BackButton->isEnabled());

    Help()->FollowLink(QUrl("#Spiski"));
    EXPECT_TRUE(WaitFor([this] { return Showing("Spiski") && !Showing("Vvedenie"); }));
    // Nothing outside the file is followed.
    Help()->FollowLink(QUrl("https://example.com/"));
    // The foreign link leaves the browser on the same topic.
    EXPECT_EQ(Help()->Browser->source().fragment(), "Spiski");

    ASSERT_TRUE(Help()->BackButton->isEnabled());
    Help()->BackButton->click();
    EXPECT_TRUE(WaitFor([this] { return Showing("Vvedenie"); }));
    ASSERT_TRUE(Help()->ForwardButton->isEnabled());
    Help()->ForwardButton->click();
    EXPECT_TRUE(WaitFor([this] { return Showing("Spiski"); }));
    // Contents returns to the introduction, just as the Help item does.
    Help()->ContentsButton->click();
    EXPECT_TRUE(WaitFor([this] { return Showing("Vvedenie"); }));
    EXPECT_EQ(dialogs_.Shown, TLines{});
}

TEST_F(MenusTest, MissingHelpFileIsSaidInTheHelpWindowAndTheProgramGoesOn) {
    const std::string elsewhere = folder_.Path() + "/elsewhere";
    fs::create_directory(elsewhere);
    // From this folder the relative help path names no file.
    fs::current_path(elsewhere);
    ASSERT_TRUE(ShowActive(form1_.get()));

    PressKey(form1_->viewZAgl, Qt::Key_F1);

    ASSERT_NE(Help(), nullptr);
    EXPECT_TRUE(Help()->isVisible());
    EXPECT_TRUE(Help()->ProblemLabel->isVisible());
    const QString problem = Help()->ProblemLabel->text();
    EXPECT_TRUE(problem.startsWith("Не могу открыть файл справки.")) << problem.toStdString();
    // The message names the path resolved against the current directory.
    EXPECT_TRUE(problem.contains(QString::fromStdString(elsewhere + "/VARNOK.HLP"))) << problem.toStdString();
    EXPECT_TRUE(Help()->Browser->document()->isEmpty());
    EXPECT_EQ(dialogs_.Shown, TLines{});

    // "Помощь" takes the file beside the program; F1 does so from then on.
    form1_->N4->trigger();
    EXPECT_TRUE(WaitFor([this] { return Showing("Vvedenie"); }));
    EXPECT_FALSE(Help()->ProblemLabel->isVisible());
    ASSERT_TRUE(ShowActive(form1_.get()));
    PressKey(form1_->viewZAgl, Qt::Key_F1);
    EXPECT_TRUE(WaitFor([this] { return Showing("context-1"); }));
}

} // namespace
} // namespace varnok
