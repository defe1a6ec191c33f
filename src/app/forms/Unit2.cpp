/*
 * Builds the connection dialog by hand at fixed pixel positions and hands its button, its close
 * query and its start-up work to TConnectionCommands and TStartUp. The commands object reads the
 * fields back through this class's TConnectionFields overrides (HostText and the rest), each of
 * which converts the control's text to Windows-1251. The host and user combo boxes are read and
 * written whole as TComboBoxContent by ReadBox and WriteBox. This lets FormCreate pass them
 * through TStartUp and put the result back. The constructor fills the boxes from the built-in
 * lists, and FormCreate then replaces them with what start-up returns and records whether the
 * program must end.
 */
#include "app/forms/Unit2.h"

#include "app/forms/FormLook.h"
#include "app/forms/QtText.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>

namespace varnok {

TForm2* Form2 = nullptr;

namespace {

// Shows each character of the password as "*".
class TStarPasswordStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // The hint's value is the character code of '*'; every other hint falls through to the
        // wrapped style.
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Duplicates stay allowed and there is no completer, so a box holds its entries exactly as the
// lists give them, and typing never fills in an entry by itself.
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

// Every entry in list order, plus the edit text, which need not match any entry.
TComboBoxContent ReadBox(const QComboBox* box) {
    TComboBoxContent content;
    for (int i = 0; i < box->count(); ++i)
        content.Items.Add(FromQString(box->itemText(i)));
    content.Text = FromQString(box->currentText());
    return content;
}

// Clearing first leaves only the content's entries in the box.
void WriteBox(QComboBox* box, const TComboBoxContent& content) {
    box->clear();
    for (const std::string& entry : content.Items.Lines())
        box->addItem(ToQString(entry));
    // Set after the items because adding to an empty editable box makes its first entry the edit
    // text; this puts content.Text back in its place.
    box->setEditText(ToQString(content.Text));
}

} // namespace

// A fixed-size dialog with only a title and a close box.
TForm2::TForm2(TUserDialogs& dialogs, const TNetworkWait& networkWait, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      dialogs_(dialogs), commands_(std::make_unique<TConnectionCommands>(
                             dialogs, static_cast<TConnectionFields&>(*this), networkWait)) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("   Подключение"));
    setFont(FormFont());
    PaintWindowBackground(this);
    // Fits the controls placed below: the button ends at 8 + 217 = 225 across and 104 + 25 = 129
    // down.
    setFixedSize(229, 133);

    // Each label is sized to its own text by adjustSize and placed by its top-left corner.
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
    // The built-in lists fill the box until FormCreate replaces them with what start-up loads.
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
    // setStyle does not take ownership, so the style is parented to edPass and deleted with it.
    auto* starStyle = new TStarPasswordStyle;
    starStyle->setParent(edPass);
    edPass->setStyle(starStyle);
    // Password echo asks the style for its mask character, which TStarPasswordStyle answers with
    // '*'.
    edPass->setEchoMode(QLineEdit::Password);
    QFont bold = edPass->font();
    bold.setBold(true);
    edPass->setFont(bold);
    PaintFieldBackground(edPass);

    Button1 = new QPushButton(QStringLiteral("Подключиться"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(8, 104, 217, 25);
    // Enter pressed in any field presses this button.
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { commands_->Button1Click(); });

    // Tab goes from top to bottom in the order the fields are laid out, ending on the button.
    setTabOrder(ComboHost, edPort);
    setTabOrder(edPort, ComboUser);
    setTabOrder(ComboUser, edPass);
    setTabOrder(edPass, Button1);
    ComboHost->setFocus();

    CenterOnScreen(this);
}

TForm2::~TForm2() {
    // The mailbox window may be gone already when the connection closes.
    commands_->SetMailboxWindow(nullptr);
}

// TStartUp works on copies of the boxes' present content, which are written back whole afterwards;
// terminateRequested_ keeps start-up's verdict for TerminateRequested.
void TForm2::FormCreate(const std::string& programDir, TStartUp::TClock clock) {
    TStartUp startUp(dialogs_, std::move(clock));
    TComboBoxContent hostBox = HostBox();
    TComboBoxContent userBox = UserBox();
    startUp.FormCreate(programDir, hostBox, userBox);
    SetHostBox(hostBox);
    SetUserBox(userBox);
    terminateRequested_ = startUp.TerminateRequested();
}

TComboBoxContent TForm2::HostBox() const {
    return ReadBox(ComboHost);
}
TComboBoxContent TForm2::UserBox() const {
    return ReadBox(ComboUser);
}
void TForm2::SetHostBox(const TComboBoxContent& content) {
    WriteBox(ComboHost, content);
}
void TForm2::SetUserBox(const TComboBoxContent& content) {
    WriteBox(ComboUser, content);
}

std::string TForm2::HostText() const {
    return FromQString(ComboHost->currentText());
}
std::string TForm2::PortText() const {
    return FromQString(edPort->text());
}
std::string TForm2::UserText() const {
    return FromQString(ComboUser->currentText());
}
std::string TForm2::PasswordText() const {
    return FromQString(edPass->text());
}

void TForm2::closeEvent(QCloseEvent* event) {
    // When the commands refuse the close, the ignored event leaves the dialog open.
    if (!commands_->FormCloseQuery()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    // Escape does not close the dialog; only its close box does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    // Every other key, including Escape with a modifier, gets the dialog's usual handling.
    QDialog::keyPressEvent(event);
}

} // namespace varnok
