// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/forms/ConnectionForm.h"

#include "app/forms/FormLook.h"
#include "app/forms/QtText.h"
#include "app/forms/WrapCheckBox.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProxyStyle>
#include <QPushButton>

namespace varnok {

// Starts null; TForm1's handlers test it for null before each use, so they do nothing while no
// dialog is registered here.
TForm2* Form2 = nullptr;

namespace {

// Shows each character of the password as "*".
class TStarPasswordStyle : public QProxyStyle {
  public:
    // Overrides only the password-character hint; every other hint goes to the proxied style, so
    // edPass otherwise keeps the look of the style it wraps.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Builds the Host and User boxes. Duplicates are allowed so the list commands can keep repeated
// entries, and without a completer typed text is not filled in from the entries.
QComboBox* MakeListBox(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    // Entries come and go only through the lists, never by pressing Enter.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setDuplicatesEnabled(true);
    box->setCompleter(nullptr);
    PaintFieldBackground(box);
    return box;
}

// The pick is passed in rather than taken from the box, because the dialog tracks its own pick,
// which typing sets to -1 while the box's current entry stays as it was.
TComboBoxContent ReadBox(const QComboBox* box, int itemIndex) {
    TComboBoxContent content;
    // The entries as they stand, even out of order after an edit.
    for (int i = 0; i < box->count(); ++i)
        content.Items.Insert(i, FromQString(box->itemText(i)));
    content.Text = FromQString(box->currentText());
    content.ItemIndex = itemIndex;
    return content;
}

// Clears and refills the box, then selects ItemIndex (-1 selects none). The edit text is set last
// because selecting an entry in an editable box puts that entry's text in the field. For example,
// Items {a, b}, ItemIndex 1 and Text "x" leave entry b picked and "x" in the field.
void WriteBox(QComboBox* box, const TComboBoxContent& content) {
    box->clear();
    for (const std::string& entry : content.Items.Lines())
        box->addItem(ToQString(entry));
    box->setCurrentIndex(content.ItemIndex);
    box->setEditText(ToQString(content.Text));
}

// The box's popup menu: the right mouse button and the keyboard's menu key,
// on the box and on its edit field, which offers none of its own.
QMenu* AddPopupMenu(QComboBox* box, const char* name, const char* const (&captions)[3],
                    QAction* (&items)[3]) {
    auto* menu = new QMenu(box);
    menu->setObjectName(QString::fromLatin1(name));
    // The array references fix the count at three; items[i] receives the action made from
    // captions[i].
    for (int i = 0; i < 3; ++i)
        items[i] = menu->addAction(QString::fromUtf8(captions[i]));
    // With the line edit's own menu off, the right click reaches the box. Its CustomContextMenu
    // policy then emits customContextMenuRequested instead of showing a built-in menu.
    box->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in box coordinates and mapToGlobal turns it into screen coordinates for
    // popup. The menu is the box's child, so it lives exactly as long as the box.
    QObject::connect(box, &QWidget::customContextMenuRequested, menu,
                     [box, menu](const QPoint& at) { menu->popup(box->mapToGlobal(at)); });
    return menu;
}

} // namespace

// commands_ gets this dialog through its private TConnectionFields base, so the connect command
// reads Host, Port, User and Password through the HostText to PasswordText overrides below. The
// window hints leave a title bar with a close box and no minimise or maximise buttons.
TForm2::TForm2(TUserDialogs& dialogs, const TNetworkWait& networkWait, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      dialogs_(dialogs), commands_(std::make_unique<TConnectionCommands>(
                             dialogs, static_cast<TConnectionFields&>(*this), networkWait)),
      listCommands_(dialogs) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("   Подключение"));
    setFont(FormFont());
    PaintWindowBackground(this);
    // The dialog's 229 x 133 and a line for "Запомнить пароль".
    setFixedSize(229, 153);

    // Each label is moved, then sized to its text, so only its top-left corner is fixed.
    auto label = [this](const char* caption, int left, int top) {
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        l->move(left, top);
        l->adjustSize();
        return l;
    };
    Label1 = label("Host", 28, 4);
    Label2 = label("Port", 100, 28);
    Label3 = label("User", 28, 52);
    Label4 = label("Password", 4, 76);

    ComboHost = MakeListBox(this);
    ComboHost->setObjectName(QStringLiteral("ComboHost"));
    ComboHost->setGeometry(72, 0, 153, 24);
    // Holds the built-in entries until FormCreate replaces them with what start-up produces.
    SetHostBox(BuiltInHostBox());

    edPort = new QLineEdit(QStringLiteral("110"), this);
    edPort->setObjectName(QStringLiteral("edPort"));
    edPort->setGeometry(132, 24, 93, 24);
    PaintFieldBackground(edPort);

    ComboUser = MakeListBox(this);
    ComboUser->setObjectName(QStringLiteral("ComboUser"));
    ComboUser->setGeometry(72, 48, 153, 24);
    SetUserBox(BuiltInUserBox());

    edPass = new QLineEdit(this);
    edPass->setObjectName(QStringLiteral("edPass"));
    edPass->setGeometry(72, 72, 153, 24);
    // The style is parented to edPass so that it is deleted with the field; QWidget::setStyle does
    // not take ownership.
    auto* starStyle = new TStarPasswordStyle;
    starStyle->setParent(edPass);
    edPass->setStyle(starStyle);
    // Password echo shows each character through the style hint above, as '*'.
    edPass->setEchoMode(QLineEdit::Password);
    QFont bold = edPass->font();
    bold.setBold(true);
    edPass->setFont(bold);
    PaintFieldBackground(edPass);

    // Directly under the Password box, lined up with the fields; off and
    // disabled until a password store is set.
    cbRememberPassword = new TWrapCheckBox(QStringLiteral("Запомнить пароль"), this);
    cbRememberPassword->setObjectName(QStringLiteral("cbRememberPassword"));
    cbRememberPassword->setGeometry(72, 99, 153, 20);
    cbRememberPassword->setChecked(false);
    cbRememberPassword->setEnabled(false);
    // Only the user's clicks, not the keeper's ticks.
    connect(cbRememberPassword, &QCheckBox::clicked, this, &TForm2::RememberPasswordClicked);

    Button1 = new QPushButton(QStringLiteral("Подключиться"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(8, 124, 217, 25);
    // As the default button, it is pressed by Enter in the dialog's fields.
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TForm2::ConnectClicked);

    QAction* hostItems[3];
    // AddPopupMenu fills hostItems; the three actions are copied into the public members before
    // they are connected.
    menHost = AddPopupMenu(ComboHost, "menHost",
                           {"Добавить строку", "Удалить строку", "Редактировать строку"}, hostItems);
    Append_Host = hostItems[0];
    Delete_Host = hostItems[1];
    Edit_Host = hostItems[2];
    connect(Append_Host, &QAction::triggered, this, &TForm2::Append_HostClick);
    connect(Delete_Host, &QAction::triggered, this, &TForm2::Delete_HostClick);
    connect(Edit_Host, &QAction::triggered, this, &TForm2::Edit_HostClick);

    QAction* userItems[3];
    menUser =
        AddPopupMenu(ComboUser, "menUser", {"Добавить юзера", "Удалить юзера", "Править юзера"}, userItems);
    Append_User = userItems[0];
    Delete_User = userItems[1];
    Edit_User = userItems[2];
    connect(Append_User, &QAction::triggered, this, &TForm2::Append_UserClick);
    connect(Delete_User, &QAction::triggered, this, &TForm2::Delete_UserClick);
    connect(Edit_User, &QAction::triggered, this, &TForm2::Edit_UserClick);

    // An entry is picked from the drop-down list (or with the arrow keys);
    // typing makes the field's text the user's own again.
    connect(ComboHost, &QComboBox::activated, this, [this](int index) {
        // activated is emitted only on the user's picks, not when WriteBox selects an entry. The
        // pick recorded here is therefore always one the user made or one that a list command or
        // start-up set.
        hostItemIndex_ = index;
        AccountChanged();
    });
    // textEdited comes only from typing, not from setEditText, so rebuilding the box keeps the
    // pick.
    connect(ComboHost->lineEdit(), &QLineEdit::textEdited, this, [this] { hostItemIndex_ = -1; });
    connect(ComboUser, &QComboBox::activated, this, [this](int index) {
        userItemIndex_ = index;
        AccountChanged();
    });
    connect(ComboUser->lineEdit(), &QLineEdit::textEdited, this, [this] { userItemIndex_ = -1; });
    // A typed host, port or user counts once the user leaves the field (or
    // presses Enter), not at every key.
    for (QLineEdit* field : {ComboHost->lineEdit(), edPort, ComboUser->lineEdit()})
        connect(field, &QLineEdit::editingFinished, this, &TForm2::AccountChanged);
    // Typing a password is reported to the keeper; without a password store nothing happens.
    connect(edPass, &QLineEdit::textEdited, this, [this] {
        if (passwordKeeper_)
            passwordKeeper_->PasswordTyped();
    });

    // Tab runs through the fields top to bottom, then the check box, then the connect button.
    setTabOrder(ComboHost, edPort);
    setTabOrder(edPort, ComboUser);
    setTabOrder(ComboUser, edPass);
    setTabOrder(edPass, cbRememberPassword);
    setTabOrder(cbRememberPassword, Button1);
    ComboHost->setFocus();

    // Runs after setFixedSize, so the size used for centring is the final one.
    CenterOnScreen(this);
}

TForm2::~TForm2() {
    // The controls outlive this part of the dialog (the base class deletes
    // them), and one going away may still signal, a line edit losing its
    // focus for one: nothing of theirs may reach the dialog's handlers now.
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
    // The mailbox window may be gone already when the connection closes.
    commands_->SetMailboxWindow(nullptr);
}

// The commands get mailbox_ rather than the window itself, so BeginListing and OpenMailbox keep
// the login first. A null window is passed on as null, so the commands see no window at all.
void TForm2::SetMailboxWindow(TMailboxWindow* mailbox) {
    mailbox_.Window = mailbox;
    commands_->SetMailboxWindow(mailbox != nullptr ? &mailbox_ : nullptr);
}

// The login is kept and the busy state cleared before the real window starts listing. When
// OpenMailbox follows after a call that kept the login, loginRemembered_ makes its RememberLogin
// return at once.
void TForm2::TMailboxBeforeOpening::BeginListing() {
    form_.RememberLogin(TConnectOutcome::Counted);
    form_.ShowBusy(false);
    Window->BeginListing();
}

void TForm2::TMailboxBeforeOpening::OpenMailbox() {
    form_.RememberLogin(TConnectOutcome::Counted);
    form_.ShowBusy(false);
    Window->OpenMailbox();
}

// The old keeper is reset before the store is replaced, so the keeper built on the old store is
// gone before that store is destroyed. The box is unticked and is enabled only when a keeper
// exists and reports Available. AccountChanged then loads whatever is kept for the account shown.
void TForm2::SetPasswordStore(std::unique_ptr<TPasswordStore> store) {
    passwordKeeper_.reset();
    passwordStore_ = std::move(store);
    if (passwordStore_)
        passwordKeeper_ = std::make_unique<TPasswordKeeper>(*passwordStore_, dialogs_);
    cbRememberPassword->setChecked(false);
    cbRememberPassword->setEnabled(passwordKeeper_ && passwordKeeper_->Available());
    cbRememberPassword->setToolTip(passwordKeeper_ ? ToQString(passwordKeeper_->Hint()) : QString());
    AccountChanged();
}

// Reads the boxes' live texts, unlike RememberLogin, which uses what the connect command read. The
// result is empty when AccountOf finds no account in the three texts.
std::optional<TPasswordAccount> TForm2::ShownAccount() const {
    return AccountOf(FromQString(ComboHost->currentText()), FromQString(edPort->text()),
                     FromQString(ComboUser->currentText()));
}

// Copies the password text and the tick into fields, lets the step change them, then writes both
// back. Does nothing without a keeper. The tooltip is read again because the step may change the
// keeper's hint.
void TForm2::RunPasswordStep(const std::function<void(TPasswordKeeper&, TPasswordFields&)>& step) {
    if (!passwordKeeper_)
        return;
    TPasswordFields fields{FromQString(edPass->text()), cbRememberPassword->isChecked()};
    step(*passwordKeeper_, fields);
    const QString password = ToQString(fields.Password);
    // Unchanged, the box keeps its cursor and its undo.
    if (password != edPass->text())
        edPass->setText(password);
    cbRememberPassword->setChecked(fields.Remember);
    cbRememberPassword->setToolTip(ToQString(passwordKeeper_->Hint()));
}

// Lets the keeper fill the Password box and the tick for the account the texts now name.
void TForm2::AccountChanged() {
    const std::optional<TPasswordAccount> account = ShownAccount();
    RunPasswordStep([&account](TPasswordKeeper& keeper, TPasswordFields& fields) {
        keeper.AccountChosen(account, fields);
    });
}

void TForm2::RememberPasswordClicked() {
    const std::optional<TPasswordAccount> account = ShownAccount();
    RunPasswordStep([&account](TPasswordKeeper& keeper, TPasswordFields& fields) {
        keeper.RememberToggled(account, fields);
    });
}

// Clearing loginRemembered_ lets this press keep its password once. If the mailbox window opened
// during Button1Click, TMailboxBeforeOpening has already kept the login, and the RememberLogin
// call below returns at once.
void TForm2::ConnectClicked() {
    loginRemembered_ = false;
    ShowBusy(true);
    const TConnectResult result = commands_->Button1Click();
    ShowBusy(false);
    RememberLogin(result.Outcome);
}

// While busy, the button is disabled, so it cannot be pressed again until ShowBusy(false).
void TForm2::ShowBusy(bool busy) {
    Button1->setEnabled(!busy);
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

// Uses the read* texts that the connect command took through the overrides, not the boxes' current
// contents, which may have changed since. The flag is set before AccountOf, so a press whose texts
// name no account still makes later calls of the same press return.
void TForm2::RememberLogin(TConnectOutcome outcome) {
    if (loginRemembered_ || !LoggedIn(outcome))
        return;
    loginRemembered_ = true;
    const std::optional<TPasswordAccount> account = AccountOf(readHost_, readPort_, readUser_);
    if (!account)
        return;
    RunPasswordStep([&](TPasswordKeeper& keeper, TPasswordFields& fields) {
        keeper.ConnectEnded(outcome, *account, readPassword_, fields);
    });
}

// Start-up edits copies of the boxes' current contents (the built-in entries at first), and the
// boxes then show its result. AccountChanged loads the password for the account now shown.
void TForm2::FormCreate(const std::string& programDir, TStartUp::TClock clock) {
    TStartUp startUp(dialogs_, std::move(clock));
    TComboBoxContent hostBox = HostBox();
    TComboBoxContent userBox = UserBox();
    startUp.FormCreate(programDir, hostBox, userBox);
    SetHostBox(hostBox);
    SetUserBox(userBox);
    terminateRequested_ = startUp.TerminateRequested();
    AccountChanged();
}

// Each box's content travels with its own pick index, never with the other box's.
TComboBoxContent TForm2::HostBox() const {
    return ReadBox(ComboHost, hostItemIndex_);
}
TComboBoxContent TForm2::UserBox() const {
    return ReadBox(ComboUser, userItemIndex_);
}
// The pick is stored directly because WriteBox selecting the entry does not emit activated.
void TForm2::SetHostBox(const TComboBoxContent& content) {
    hostItemIndex_ = content.ItemIndex;
    WriteBox(ComboHost, content);
}
void TForm2::SetUserBox(const TComboBoxContent& content) {
    userItemIndex_ = content.ItemIndex;
    WriteBox(ComboUser, content);
}

// A read-edit-write round trip: the command edits a copy, its ItemIndex becomes the dialog's pick,
// and the box is rebuilt. AccountChanged runs because the shown host or user may now name another
// account.
void TForm2::RunListCommand(QComboBox* box, int& itemIndex,
                            void (TListCommands::*command)(TComboBoxContent&)) {
    TComboBoxContent content = ReadBox(box, itemIndex);
    (listCommands_.*command)(content);
    itemIndex = content.ItemIndex;
    WriteBox(box, content);
    AccountChanged();
}

// Each of the six menu handlers passes its own box, that box's pick and the matching TListCommands
// member.
void TForm2::Append_HostClick() {
    RunListCommand(ComboHost, hostItemIndex_, &TListCommands::Append_HostClick);
}
void TForm2::Delete_HostClick() {
    RunListCommand(ComboHost, hostItemIndex_, &TListCommands::Delete_HostClick);
}
void TForm2::Edit_HostClick() {
    RunListCommand(ComboHost, hostItemIndex_, &TListCommands::Edit_HostClick);
}
void TForm2::Append_UserClick() {
    RunListCommand(ComboUser, userItemIndex_, &TListCommands::Append_UserClick);
}
void TForm2::Delete_UserClick() {
    RunListCommand(ComboUser, userItemIndex_, &TListCommands::Delete_UserClick);
}
void TForm2::Edit_UserClick() {
    RunListCommand(ComboUser, userItemIndex_, &TListCommands::Edit_UserClick);
}

// Each TConnectionFields override records the text it returns in its mutable read* member, so
// RememberLogin keeps exactly what the connect command used.
std::string TForm2::HostText() const {
    readHost_ = FromQString(ComboHost->currentText());
    return readHost_;
}
std::string TForm2::PortText() const {
    readPort_ = FromQString(edPort->text());
    return readPort_;
}
std::string TForm2::UserText() const {
    readUser_ = FromQString(ComboUser->currentText());
    return readUser_;
}
std::string TForm2::PasswordText() const {
    readPassword_ = FromQString(edPass->text());
    return readPassword_;
}

// FormCloseQuery decides the close; when it refuses, the ignored event leaves the dialog open.
void TForm2::closeEvent(QCloseEvent* event) {
    if (!commands_->FormCloseQuery()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Only a bare Escape is swallowed; Escape with modifiers and all other keys go to QDialog.
void TForm2::keyPressEvent(QKeyEvent* event) {
    // Escape does not close the dialog; only its close box does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace varnok
