// Both windows offscreen: controls, captions, sizes, colours, tab order and
// the list's columns, and the start-up through the real dialog.

#include "app/ScriptedDialogs.h"
#include "app/SharedValues.h"
#include "app/TempFolder.h"
#include "app/forms/AnchorPanel.h"
#include "app/forms/Unit1.h"
#include "app/forms/Unit2.h"
#include "app/forms/WrapCheckBox.h"
#include "gui/QtTestApp.h"
#include "support/ScopedEnvironment.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>

#include <clocale>
#include <filesystem>
#include <fstream>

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

class FormsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form2_ = std::make_unique<TForm2>(dialogs_, wait_);
        form1_ = std::make_unique<TForm1>(wait_);
        form2_->SetMailboxWindow(form1_.get());
    }
    void TearDown() override {
        form2_.reset();
        form1_.reset();
    }

    TScriptedDialogs dialogs_;
    TNetworkWait wait_;
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TForm1> form1_;
};

TEST_F(FormsTest, ConnectionDialogControls) {
    TForm2& f = *form2_;
    EXPECT_EQ(f.windowTitle(), "   Подключение");
    EXPECT_EQ(f.size(), QSize(229, 133));
    EXPECT_EQ(f.minimumSize(), f.maximumSize()); // not resizable
    EXPECT_TRUE(f.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(f.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(f.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(f.palette().color(QPalette::Window), lightGreen);
    EXPECT_EQ(f.font().pixelSize(), 13);

    struct {
        QWidget* control;
        QRect geometry;
    } placed[] = {
        {f.ComboHost, QRect(72, 0, 153, 24)},  {f.edPort, QRect(132, 24, 93, 24)},
        {f.ComboUser, QRect(72, 48, 153, 24)}, {f.edPass, QRect(72, 72, 153, 24)},
        {f.Button1, QRect(8, 104, 217, 25)},
    };
    for (const auto& p : placed) {
        SCOPED_TRACE(p.control->objectName().toStdString());
        EXPECT_EQ(p.control->geometry(), p.geometry);
        if (p.control != f.Button1) {
            EXPECT_EQ(p.control->palette().color(QPalette::Base), lightGreen);
        }
    }
    struct {
        QLabel* label;
        const char* text;
        QPoint at;
    } labels[] = {{f.Label1, "Host", {28, 4}},
                  {f.Label2, "Port", {100, 28}},
                  {f.Label3, "User", {28, 52}},
                  {f.Label4, "Password", {4, 76}}};
    for (const auto& l : labels) {
        SCOPED_TRACE(l.text);
        EXPECT_EQ(l.label->text(), l.text);
        EXPECT_EQ(l.label->pos(), l.at);
    }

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
    EXPECT_EQ(f.grab().size(), QSize(229, 133));
}

TEST_F(FormsTest, ConnectionDialogTabOrder) {
    TForm2& f = *form2_;
    std::vector<QWidget*> order = {f.ComboHost, f.edPort, f.ComboUser, f.edPass, f.Button1};
    std::vector<QWidget*> expected = order;
    expected.push_back(f.ComboHost);
    EXPECT_EQ(TabWalk(&f, order, 5), expected);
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
    ASSERT_EQ(dialogs_.Shown.size(), 4u);
    EXPECT_EQ(dialogs_.Shown[2], "message: создаю hosts.txt");
    EXPECT_EQ(Items(form2_->ComboHost), (QStringList{"127.0.0.1", "localhost", "pop.yandex.ru"}));
    EXPECT_EQ(form2_->ComboHost->currentText(), "localhost");
    EXPECT_EQ(form2_->ComboUser->currentText(), "myuser");
}

TEST_F(FormsTest, MailboxWindowControls) {
    TForm1& f = *form1_;
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.windowTitle(), "Varnok.  Справка - F1 или Меню\\Помощь");
    EXPECT_EQ(f.ClientArea->size(), QSize(651, 433));
    EXPECT_EQ(f.palette().color(QPalette::Window), lightGreen);
    EXPECT_EQ(f.font().pixelSize(), 13);

    EXPECT_EQ(f.Label5->text(), "Список собщений.");
    EXPECT_EQ(f.Label5->geometry(), QRect(8, 0, 154, 20));
    EXPECT_EQ(f.Label5->font().pixelSize(), 16);
    EXPECT_TRUE(f.Label5->font().bold());
    EXPECT_EQ(f.Label5->palette().color(QPalette::WindowText), QColor(0, 0, 128));

    EXPECT_EQ(f.viewZAgl->geometry(), QRect(4, 20, 646, 289));
    EXPECT_EQ(f.viewZAgl->palette().color(QPalette::Base), lightGreen);
    EXPECT_EQ(f.Memo2->geometry(), QRect(4, 312, 429, 93));
    EXPECT_EQ(f.Memo2->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(f.btnChecked->geometry(), QRect(440, 313, 209, 25));
    EXPECT_EQ(f.btnChecked->text(), "Получить выбранные письма");
    EXPECT_EQ(f.cbSaveHeaders->geometry(), QRect(440, 365, 201, 41));
    EXPECT_EQ(f.cbSaveHeaders->text(), "Сохранять заголовки сообщений");
    EXPECT_FALSE(f.cbSaveHeaders->isChecked());
    EXPECT_EQ(f.StatusBar1->geometry(), QRect(0, 414, 651, 19));
    EXPECT_EQ(f.ClientArea->grab().size(), QSize(651, 433));
}

TEST_F(FormsTest, MessageListColumnsAndIcons) {
    QTableWidget* list = form1_->viewZAgl;
    const std::pair<const char*, int> columns[] = {{"От кого:", 130}, {"Кому:", 130}, {"Subject:", 130},
                                                   {"Дата:", 70},     {"Объем:", 60}, {"Content-Type", 50}};
    ASSERT_EQ(list->columnCount(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list->horizontalHeaderItem(i)->text(), columns[i].first);
        EXPECT_EQ(list->columnWidth(i), columns[i].second);
    }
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
    const int second = form1_->AddRow({Utf8ToCp1251("Вася")}, 1);
    EXPECT_EQ(list->item(first, 0)->flags() & Qt::ItemIsUserCheckable, Qt::ItemIsUserCheckable);
    EXPECT_FALSE(form1_->RowChecked(first));
    list->item(first, 0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(form1_->RowChecked(first));
    EXPECT_EQ(list->item(second, 0)->text(), "Вася");
    EXPECT_EQ(list->item(first, 5)->text(), "text/plain");
    EXPECT_EQ(list->item(first, 0)->icon().pixmap(16, 16).toImage(), mail);
    EXPECT_EQ(list->item(second, 0)->icon().pixmap(16, 16).toImage(), box);
    list->selectRow(first);
    list->selectionModel()->select(list->model()->index(second, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 2);
}

TEST_F(FormsTest, MailboxWindowTabOrder) {
    TForm1& f = *form1_;
    std::vector<QWidget*> order = {f.Memo2, f.viewZAgl, f.btnChecked, f.cbSaveHeaders};
    std::vector<QWidget*> expected = order;
    expected.push_back(f.Memo2);
    EXPECT_EQ(TabWalk(&f, order, 4), expected);
}

TEST_F(FormsTest, MailboxWindowFollowsItsEdgesWhenResized) {
    TForm1& f = *form1_;
    f.show();
    // The menu bar keeps its height; the client area takes the growth.
    f.resize(f.width() + 100, f.height() + 100);
    ASSERT_TRUE(WaitFor([&f] { return f.ClientArea->size() == QSize(751, 533); }));
    EXPECT_EQ(f.viewZAgl->geometry(), QRect(4, 20, 746, 389));
    EXPECT_EQ(f.Memo2->geometry(), QRect(4, 412, 529, 93));
    EXPECT_EQ(f.btnChecked->geometry(), QRect(540, 413, 209, 25));
    EXPECT_EQ(f.cbSaveHeaders->geometry(), QRect(540, 465, 201, 41));
    EXPECT_EQ(f.StatusBar1->geometry(), QRect(0, 514, 751, 19));
    EXPECT_EQ(f.Label5->geometry(), QRect(8, 0, 154, 20));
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
