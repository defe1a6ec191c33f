// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Both windows offscreen: controls, captions, colours, a layout the user can
// read and use (nothing outside the window, covered or cut off, anchored
// controls following a resize), tab order and the list's columns, and the
// start-up through the real dialog.

#include "app/FakePasswordStore.h"
#include "app/ScriptedDialogs.h"
#include "app/common/SharedValues.h"
#include "app/forms/AnchorPanel.h"
#include "app/forms/ConnectionForm.h"
#include "app/forms/MailboxForm.h"
#include "app/forms/WrapCheckBox.h"
#include "gui/ListViewRows.h"
#include "gui/QtTestApp.h"
#include "gui/WindowPair.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace varnok {
namespace {

const QColor lightGreen(192, 220, 192);

QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// The named control that holds the keyboard focus (a combo box's inner edit
// counts as the combo box).
QWidget* FocusedAmong(const std::vector<QWidget*>& controls) {
    for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget())
        for (QWidget* control : controls)
            if (w == control)
                return control;
    return nullptr;
}

// Presses Tab count times from `first` and returns the controls focused.
std::vector<QWidget*> TabWalk(QWidget* window, const std::vector<QWidget*>& controls, int count) {
    std::vector<QWidget*> walk;
    if (!ShowActive(window)) {
        ADD_FAILURE() << "window did not become active";
        return walk;
    }
    controls.front()->setFocus(Qt::TabFocusReason);
    walk.push_back(FocusedAmong(controls));
    for (int i = 0; i < count; ++i) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &tab);
        walk.push_back(FocusedAmong(controls));
    }
    return walk;
}

void PressKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

std::string NameOf(const QWidget* control) {
    return control->objectName().toStdString();
}

// The control's rectangle in the coordinates of `window`.
QRect InWindow(const QWidget* control, const QWidget* window) {
    return {control->mapTo(window, QPoint(0, 0)), control->size()};
}

// What the user must see of a window: every control shown, whole inside the
// window, none covering another.
void ExpectLaidOut(const QWidget* window, const std::vector<QWidget*>& controls) {
    for (size_t i = 0; i < controls.size(); ++i) {
        const QWidget* control = controls[i];
        SCOPED_TRACE(NameOf(control));
        EXPECT_TRUE(control->isVisibleTo(window));
        EXPECT_FALSE(control->size().isEmpty());
        const QRect place = InWindow(control, window);
        EXPECT_TRUE(window->rect().contains(place)) << "outside the window";
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(place.intersects(InWindow(controls[j], window))) << "covers " << NameOf(controls[j]);
    }
}

// The whole caption shows: wide and high enough for its text (a check box
// for the text wrapped within the room beside its box).
void ExpectCaptionFits(const QWidget* control, const QString& text) {
    SCOPED_TRACE(NameOf(control));
    const QFontMetrics metrics = control->fontMetrics();
    if (const auto* box = qobject_cast<const QCheckBox*>(control)) {
        const int room = box->width() - box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) -
                         box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        const QRect wrapped = metrics.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, text);
        EXPECT_LE(wrapped.width(), room);
        EXPECT_LE(wrapped.height(), box->height());
        return;
    }
    const QRect room = control->contentsRect();
    EXPECT_LE(metrics.horizontalAdvance(text), room.width());
    EXPECT_LE(metrics.height(), room.height());
}

// The label sits on its field's line, before it.
void ExpectLabels(const QLabel* label, const QWidget* field, const QWidget* window) {
    SCOPED_TRACE(NameOf(label));
    const QRect l = InWindow(label, window);
    const QRect f = InWindow(field, window);
    EXPECT_LE(l.right(), f.left());
    EXPECT_GE(l.center().y(), f.top());
    EXPECT_LE(l.center().y(), f.bottom());
}

// Which edges of the client area a control keeps its distance to.
struct TAnchoring {
    QWidget* control;
    Qt::Edges edges;
};

// A control's distances to the four edges of its parent.
QMargins EdgeDistances(const QWidget* control) {
    const QRect r = control->geometry();
    const QSize area = control->parentWidget()->size();
    return {r.left(), r.top(), area.width() - r.right(), area.height() - r.bottom()};
}

class FormsTest : public ::testing::Test {
  protected:
    void SetUp() override { windows_.Open(false); }
    void TearDown() override { windows_.Close(); }

    test::TWindowPair windows_;
    TScriptedDialogs& dialogs_ = windows_.Dialogs;
    std::unique_ptr<TForm2>& form2_ = windows_.Dialog;
    std::unique_ptr<TForm1>& form1_ = windows_.Mailbox;
};

TEST_F(FormsTest, ConnectionDialogControls) {
    TForm2& f = *form2_;
    EXPECT_EQ(f.windowTitle(), "   Подключение");
    EXPECT_EQ(f.minimumSize(), f.maximumSize()); // not resizable
    EXPECT_TRUE(f.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(f.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(f.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(f.palette().color(QPalette::Window), lightGreen);
    EXPECT_EQ(f.font().pixelSize(), 13);

    for (QWidget* field : {static_cast<QWidget*>(f.ComboHost), static_cast<QWidget*>(f.edPort),
                           static_cast<QWidget*>(f.ComboUser), static_cast<QWidget*>(f.edPass)}) {
        SCOPED_TRACE(NameOf(field));
        EXPECT_EQ(field->palette().color(QPalette::Base), lightGreen);
    }
    const struct {
        QLabel* label;
        const char* text;
        QWidget* field;
    } labels[] = {{f.Label1, "Host", f.ComboHost},
                  {f.Label2, "Port", f.edPort},
                  {f.Label3, "User", f.ComboUser},
                  {f.Label4, "Password", f.edPass}};
    std::vector<QWidget*> controls;
    for (const auto& l : labels) {
        EXPECT_EQ(l.label->text(), l.text);
        ExpectLabels(l.label, l.field, &f);
        ExpectCaptionFits(l.label, l.label->text());
        controls.insert(controls.end(), {l.label, l.field});
    }
    controls.push_back(f.cbRememberPassword);
    controls.push_back(f.Button1);
    ExpectLaidOut(&f, controls);
    ExpectCaptionFits(f.Button1, f.Button1->text());
    ExpectCaptionFits(f.cbRememberPassword, f.cbRememberPassword->text());
    // The fields line up one under the other, "Запомнить пароль" directly
    // under the password and lined up with it, the button below them all.
    EXPECT_LT(f.ComboHost->geometry().bottom(), f.edPort->geometry().top());
    EXPECT_LT(f.edPort->geometry().bottom(), f.ComboUser->geometry().top());
    EXPECT_LT(f.ComboUser->geometry().bottom(), f.edPass->geometry().top());
    EXPECT_LT(f.edPass->geometry().bottom(), f.cbRememberPassword->geometry().top());
    EXPECT_LE(f.cbRememberPassword->geometry().top() - f.edPass->geometry().bottom(), 4);
    EXPECT_EQ(f.cbRememberPassword->geometry().left(), f.edPass->geometry().left());
    EXPECT_LT(f.cbRememberPassword->geometry().bottom(), f.Button1->geometry().top());

    EXPECT_TRUE(f.ComboHost->isEditable());
    EXPECT_EQ(Items(f.ComboHost), (QStringList{"127.0.0.1", "localhost", "pop.yandex.ru"}));
    EXPECT_EQ(f.ComboHost->currentText(), "localhost");
    EXPECT_EQ(f.edPort->text(), "110");
    EXPECT_TRUE(f.ComboUser->isEditable());
    EXPECT_EQ(f.ComboUser->count(), 0);
    EXPECT_EQ(f.ComboUser->currentText(), "myuser");
    EXPECT_EQ(f.edPass->text(), "");
    EXPECT_EQ(f.edPass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f.edPass->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, f.edPass), '*');
    EXPECT_TRUE(f.edPass->font().bold());
    EXPECT_EQ(f.Button1->text(), "Подключиться");
    EXPECT_TRUE(f.Button1->isDefault());
    // The mailbox window's kind of check box; off and disabled while no
    // password store is set.
    EXPECT_EQ(f.cbRememberPassword->text(), "Запомнить пароль");
    EXPECT_EQ(f.cbRememberPassword->font(), form1_->cbSaveHeaders->font());
    EXPECT_FALSE(f.cbRememberPassword->isChecked());
    EXPECT_FALSE(f.cbRememberPassword->isEnabled());
    EXPECT_EQ(f.grab().size(), f.size());
}

TEST_F(FormsTest, ConnectionDialogTabOrder) {
    TForm2& f = *form2_;
    // Disabled, the check box is no stop: with a store it can be used.
    f.SetPasswordStore(std::make_unique<TFakePasswordStore>());
    std::vector<QWidget*> order = {f.ComboHost,          f.edPort, f.ComboUser, f.edPass,
                                   f.cbRememberPassword, f.Button1};
    std::vector<QWidget*> expected = order;
    expected.push_back(f.ComboHost);
    EXPECT_EQ(TabWalk(&f, order, 6), expected);
}

TEST_F(FormsTest, EnterInTheDialogPressesConnectAndEscapeDoesNotClose) {
    TForm2& f = *form2_;
    ASSERT_TRUE(ShowActive(&f));
    // A port that is no number: the press shows its error and touches no network.
    f.edPort->setText("abc");
    for (QWidget* field : {static_cast<QWidget*>(f.ComboHost->lineEdit()), static_cast<QWidget*>(f.edPort),
                           static_cast<QWidget*>(f.edPass)}) {
        SCOPED_TRACE(field->objectName().toStdString());
        dialogs_.Shown.clear();
        field->setFocus();
        PressKey(field, Qt::Key_Return);
        EXPECT_EQ(dialogs_.Shown, std::vector<std::string>{"error: 'abc' is not a valid integer value"});
    }
    // Enter never adds the typed text to the list.
    EXPECT_EQ(f.ComboHost->count(), 3);

    PressKey(f.edPort, Qt::Key_Escape);
    EXPECT_TRUE(f.isVisible());
}

TEST_F(FormsTest, ClosingTheDialogWithoutSessionClosesAtOnce) {
    ASSERT_TRUE(ShowActive(form2_.get()));
    EXPECT_TRUE(form2_->close());
    EXPECT_FALSE(form2_->isVisible());
    EXPECT_TRUE(dialogs_.Shown.empty());
}

TEST_F(FormsTest, StartUpFillsTheBoxesOfTheDialog) {
    std::setlocale(LC_TIME, "C");
    TTempFolder folder;
    const std::string iniDir = folder.Path() + "/Ini_Dir";
    ASSERT_TRUE(std::filesystem::create_directory(iniDir));
    std::ofstream(iniDir + "/Hosts.txt", std::ios::binary) << "b-host\r\nA-host\r\n";
    std::ofstream(iniDir + "/Logins.txt", std::ios::binary) << Utf8ToCp1251("Юля\r\nanna\r\n");

    form2_->FormCreate(folder.Path(), [] { return std::time_t(1800000000); });

    EXPECT_TRUE(dialogs_.Shown.empty());
    EXPECT_FALSE(form2_->TerminateRequested());
    EXPECT_EQ(Items(form2_->ComboHost), (QStringList{"A-host", "b-host"}));
    EXPECT_EQ(form2_->ComboHost->currentText(), "A-host");
    EXPECT_EQ(Items(form2_->ComboUser), (QStringList{"anna", "Юля"}));
    EXPECT_EQ(form2_->ComboUser->currentText(), "anna");
}

TEST_F(FormsTest, StartUpThatCannotMakeTheFoldersKeepsTheBuiltInBoxes) {
    TTempFolder folder;
    std::ofstream(folder.Path() + "/file") << "x";
    // Neither beside the program nor in the user's data folder.
    TScopedEnvironment dataHome("XDG_DATA_HOME", folder.Path() + "/file/data");

    form2_->FormCreate(folder.Path() + "/file/prog");

    EXPECT_TRUE(form2_->TerminateRequested());
    // The settings folder, the list file; the mail folder waits for a message.
    ASSERT_EQ(dialogs_.Shown.size(), 3u);
    EXPECT_EQ(dialogs_.Shown[1], "message: создаю hosts.txt");
    EXPECT_EQ(Items(form2_->ComboHost), (QStringList{"127.0.0.1", "localhost", "pop.yandex.ru"}));
    EXPECT_EQ(form2_->ComboHost->currentText(), "localhost");
    EXPECT_EQ(form2_->ComboUser->currentText(), "myuser");
}

TEST_F(FormsTest, MailboxWindowControls) {
    TForm1& f = *form1_;
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.windowTitle(), "Varnok.  Справка - F1 или Меню\\Помощь");
    EXPECT_EQ(f.palette().color(QPalette::Window), lightGreen);
    EXPECT_EQ(f.font().pixelSize(), 13);

    EXPECT_EQ(f.Label5->text(), "Список собщений.");
    EXPECT_EQ(f.Label5->font().pixelSize(), 16);
    EXPECT_TRUE(f.Label5->font().bold());
    EXPECT_EQ(f.Label5->palette().color(QPalette::WindowText), QColor(0, 0, 128));

    EXPECT_EQ(f.viewZAgl->palette().color(QPalette::Base), lightGreen);
    EXPECT_EQ(f.Memo2->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(f.btnChecked->text(), "Получить выбранные письма");
    EXPECT_EQ(f.cbSaveHeaders->text(), "Сохранять заголовки сообщений");
    EXPECT_FALSE(f.cbSaveHeaders->isChecked());
    EXPECT_EQ(f.cbSaveOriginal->text(), "Сохранять исходное письмо");
    EXPECT_FALSE(f.cbSaveOriginal->isChecked());
    EXPECT_EQ(f.cbSaveOriginal->font(), f.cbSaveHeaders->font());
    EXPECT_EQ(f.cbSaveUtf8->text(), "Сохранять тексты в UTF-8");
    EXPECT_FALSE(f.cbSaveUtf8->isChecked());
    EXPECT_EQ(f.cbSaveUtf8->font(), f.cbSaveHeaders->font());
    // Each box is what the fetch reads, and only its own.
    f.cbSaveOriginal->setChecked(true);
    EXPECT_TRUE(f.SaveOriginalTicked());
    EXPECT_FALSE(f.SaveHeadersTicked());
    EXPECT_FALSE(f.SaveUtf8Ticked());
    f.cbSaveOriginal->setChecked(false);
    f.cbSaveHeaders->setChecked(true);
    EXPECT_FALSE(f.SaveOriginalTicked());
    EXPECT_TRUE(f.SaveHeadersTicked());
    f.cbSaveHeaders->setChecked(false);
    f.cbSaveUtf8->setChecked(true);
    EXPECT_TRUE(f.SaveUtf8Ticked());
    EXPECT_FALSE(f.SaveHeadersTicked() || f.SaveOriginalTicked());
    f.cbSaveUtf8->setChecked(false);

    ExpectLaidOut(f.ClientArea, {f.Label5, f.viewZAgl, f.Memo2, f.btnChecked, f.cbSaveHeaders,
                                 f.cbSaveOriginal, f.cbSaveUtf8, f.StatusBar1});
    ExpectCaptionFits(f.Label5, f.Label5->text());
    ExpectCaptionFits(f.btnChecked, f.btnChecked->text());
    ExpectCaptionFits(f.cbSaveHeaders, f.cbSaveHeaders->text());
    ExpectCaptionFits(f.cbSaveOriginal, f.cbSaveOriginal->text());
    ExpectCaptionFits(f.cbSaveUtf8, f.cbSaveUtf8->text());
    // The heading over the list, the log under it with the command beside,
    // the status bar along the whole bottom edge.
    const QRect list = f.viewZAgl->geometry();
    EXPECT_LE(f.Label5->geometry().bottom(), list.top());
    EXPECT_LT(list.bottom(), f.Memo2->geometry().top());
    EXPECT_LT(f.Memo2->geometry().right(), f.btnChecked->geometry().left());
    EXPECT_LT(f.btnChecked->geometry().bottom(), f.cbSaveHeaders->geometry().top());
    // The second check box directly under the first, lined up with it.
    EXPECT_LT(f.cbSaveHeaders->geometry().bottom(), f.cbSaveOriginal->geometry().top());
    EXPECT_EQ(f.cbSaveOriginal->geometry().left(), f.cbSaveHeaders->geometry().left());
    EXPECT_EQ(f.cbSaveOriginal->width(), f.cbSaveHeaders->width());
    // The third under both.
    EXPECT_LT(f.cbSaveOriginal->geometry().bottom(), f.cbSaveUtf8->geometry().top());
    EXPECT_EQ(f.cbSaveUtf8->geometry().left(), f.cbSaveHeaders->geometry().left());
    EXPECT_EQ(f.cbSaveUtf8->width(), f.cbSaveHeaders->width());
    EXPECT_LT(f.cbSaveUtf8->geometry().bottom(), f.StatusBar1->geometry().top());
    EXPECT_EQ(f.StatusBar1->geometry().bottom(), f.ClientArea->rect().bottom());
    EXPECT_EQ(f.StatusBar1->width(), f.ClientArea->width());
    EXPECT_EQ(f.ClientArea->grab().size(), f.ClientArea->size());
}

TEST_F(FormsTest, MessageListColumnsAndIcons) {
    QTableView* list = form1_->viewZAgl;
    const char* const columns[] = {"От кого:", "Кому:", "Subject:", "Дата:", "Объем:", "Content-Type"};
    ASSERT_EQ(list->model()->columnCount(), 6);
    int widths = 0;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list->model()->headerData(i, Qt::Horizontal).toString(), columns[i]);
        EXPECT_GT(list->columnWidth(i), 0);
        widths += list->columnWidth(i);
    }
    // Every column is in view without scrolling sideways.
    form1_->show();
    ASSERT_TRUE(WaitFor([list] { return list->isVisible(); }));
    EXPECT_LE(widths, list->viewport()->width());
    EXPECT_TRUE(list->showGrid());
    EXPECT_FALSE(list->horizontalHeader()->isHidden());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);

    ASSERT_EQ(form1_->ImageList1.size(), 2);
    QImage mail = form1_->ImageList1[0].pixmap(16, 16).toImage();
    QImage box = form1_->ImageList1[1].pixmap(16, 16).toImage();
    EXPECT_EQ(mail.size(), QSize(16, 16));
    EXPECT_EQ(box.size(), QSize(16, 16));
    EXPECT_NE(mail, box);

    // Every row has a check box (unticked) and its icon; several rows can be
    // highlighted at once.
    const int first = form1_->AddRow({"from", "to", "subject", "date", "123", "text/plain"}, 0);
    const int second = form1_->AddRow({"Вася 🎉"}, 1);
    EXPECT_EQ(test::ViewCell(list, first, 0).flags() & Qt::ItemIsUserCheckable, Qt::ItemIsUserCheckable);
    EXPECT_FALSE(form1_->RowChecked(first));
    test::ViewTick(list, first);
    EXPECT_TRUE(form1_->RowChecked(first));
    EXPECT_EQ(test::ViewText(list, second, 0), "Вася 🎉");
    EXPECT_EQ(test::ViewText(list, first, 5), "text/plain");
    EXPECT_EQ(test::ViewIcon(list, first), mail);
    EXPECT_EQ(test::ViewIcon(list, second), box);
    list->selectRow(first);
    list->selectionModel()->select(list->model()->index(second, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 2);
}

TEST_F(FormsTest, MailboxWindowTabOrder) {
    TForm1& f = *form1_;
    std::vector<QWidget*> order = {f.Memo2,         f.viewZAgl,       f.btnChecked,
                                   f.cbSaveHeaders, f.cbSaveOriginal, f.cbSaveUtf8};
    std::vector<QWidget*> expected = order;
    expected.push_back(f.Memo2);
    EXPECT_EQ(TabWalk(&f, order, 6), expected);
}

TEST_F(FormsTest, MailboxWindowFollowsItsEdgesWhenResized) {
    TForm1& f = *form1_;
    f.show();
    const QSize area = f.ClientArea->size();
    // The list grows both ways; the log and the status bar follow the bottom
    // and grow in width; the command and its check box follow the bottom
    // right corner; the heading stays at the top left.
    const TAnchoring anchoring[] = {
        {f.Label5, Qt::LeftEdge | Qt::TopEdge},
        {f.viewZAgl, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge},
        {f.Memo2, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge},
        {f.btnChecked, Qt::RightEdge | Qt::BottomEdge},
        {f.cbSaveHeaders, Qt::RightEdge | Qt::BottomEdge},
        {f.cbSaveOriginal, Qt::RightEdge | Qt::BottomEdge},
        {f.cbSaveUtf8, Qt::RightEdge | Qt::BottomEdge},
        {f.StatusBar1, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge},
    };
    std::vector<QMargins> before;
    std::vector<QSize> sizes;
    for (const TAnchoring& a : anchoring) {
        before.push_back(EdgeDistances(a.control));
        sizes.push_back(a.control->size());
    }

    // The menu bar keeps its height; the client area takes the growth.
    f.resize(f.width() + 100, f.height() + 60);
    ASSERT_TRUE(WaitFor([&] { return f.ClientArea->size() == area + QSize(100, 60); }));
    for (size_t i = 0; i < std::size(anchoring); ++i) {
        const TAnchoring& a = anchoring[i];
        SCOPED_TRACE(NameOf(a.control));
        const QMargins after = EdgeDistances(a.control);
        const struct {
            Qt::Edge edge;
            int before, after;
        } edges[] = {{Qt::LeftEdge, before[i].left(), after.left()},
                     {Qt::TopEdge, before[i].top(), after.top()},
                     {Qt::RightEdge, before[i].right(), after.right()},
                     {Qt::BottomEdge, before[i].bottom(), after.bottom()}};
        for (const auto& e : edges) {
            if (a.edges.testFlag(e.edge)) {
                EXPECT_EQ(e.after, e.before) << "edge " << e.edge;
            }
        }
        // An axis anchored at one end only keeps the control's size.
        if (!(a.edges.testFlag(Qt::LeftEdge) && a.edges.testFlag(Qt::RightEdge))) {
            EXPECT_EQ(a.control->width(), sizes[i].width());
        }
        if (!(a.edges.testFlag(Qt::TopEdge) && a.edges.testFlag(Qt::BottomEdge))) {
            EXPECT_EQ(a.control->height(), sizes[i].height());
        }
    }
    ExpectLaidOut(f.ClientArea, {f.Label5, f.viewZAgl, f.Memo2, f.btnChecked, f.cbSaveHeaders,
                                 f.cbSaveOriginal, f.cbSaveUtf8, f.StatusBar1});
}

// "Сохранять тексты в UTF-8" is remembered in the settings folder: a window
// of the next run starts with it as it was left.
TEST_F(FormsTest, TheUtf8ChoiceSurvivesARestart) {
    TTempFolder folder;
    ASSERT_TRUE(folder.Made());
    const std::string iniDir = Utf8ToCp1251(folder.Path());
    form1_->LoadSettings(iniDir);
    EXPECT_FALSE(form1_->cbSaveUtf8->isChecked()) << "off until the user ticks it";
    form1_->cbSaveUtf8->setChecked(true);
    std::ifstream file(folder.Path() + "/Settings.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "utf8 = yes\r\n");

    // The next runs' windows.
    for (const bool ticked : {true, false}) {
        windows_.Close();
        windows_.Open(false);
        EXPECT_FALSE(form1_->cbSaveUtf8->isChecked());
        form1_->LoadSettings(iniDir);
        EXPECT_EQ(form1_->cbSaveUtf8->isChecked(), ticked);
        EXPECT_EQ(form1_->SaveUtf8Ticked(), ticked);
        form1_->cbSaveUtf8->setChecked(!ticked);
    }
    // A folder it cannot write to: the box keeps the tick for this run, and
    // the log says it is not remembered.
    form1_->LoadSettings(iniDir + "/missing/folder");
    form1_->cbSaveUtf8->setChecked(true);
    EXPECT_TRUE(form1_->SaveUtf8Ticked());
    EXPECT_NE(form1_->Memo2->toPlainText().indexOf(QStringLiteral("Настройка не сохранена")), -1);
}

TEST_F(FormsTest, MailboxWindowTakesTheConnectionDialogsLines) {
    TForm1& f = *form1_;
    f.AddMemoLine("A connection is being opened");
    f.AddMemoLine(Utf8ToCp1251("Число писем неизвестно"));
    f.SetHeading(Utf8ToCp1251("Подключился, в ящике 21 сообщений"));
    f.SetStatusText(Utf8ToCp1251("Отключился"));

    EXPECT_EQ(f.Memo2->toPlainText(), "A connection is being opened\nЧисло писем неизвестно");
    EXPECT_EQ(f.Label5->text(), "Подключился, в ящике 21 сообщений");
    // The heading grows with its text rather than cutting it off.
    EXPECT_GE(f.Label5->width(), f.Label5->sizeHint().width());
    EXPECT_EQ(f.StatusBar1->currentMessage(), "Отключился");
}

TEST_F(FormsTest, FetchButtonClosesTheModalWindowWithOk) {
    int result = -1;
    QTimer::singleShot(0, form1_.get(), [this] { form1_->btnChecked->click(); });
    result = form1_->exec();
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(form1_->isVisible());
}

} // namespace
} // namespace varnok
