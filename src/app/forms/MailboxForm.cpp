// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/forms/MailboxForm.h"

#include "app/common/ErrorText.h"
#include "app/fetch/FetchSettings.h"
#include "app/listing/WindowLayout.h"

#include "app/forms/AnchorPanel.h"
#include "app/forms/ConnectionForm.h"
#include "app/forms/FormLook.h"
#include "app/forms/HelpWindow.h"
#include "app/forms/MessageTableModel.h"
#include "app/forms/MessageTableView.h"
#include "app/forms/QtText.h"
#include "app/forms/WrapCheckBox.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace varnok {

TForm1* Form1 = nullptr;

namespace {

// How long a network wait goes at most before the windows are serviced.
constexpr int WindowServiceSliceMs = 50;

// The client area's designed height: room under the list for the log beside
// the command and its three check boxes, and the status bar.
constexpr int ClientHeight = 470;

// The columns' widths at first: wide enough for their headings, an address
// and a date with its hour; Subject takes what the window has beyond them
// (about 100 pixels at the designed size). Whatever is cut shows whole in
// its tooltip, and the widths the user gives are remembered.
constexpr int listColumnWidths[MessageColumnCount] = {110, 110, 0, 150, 55, 100};
constexpr int subjectColumn = static_cast<int>(TMessageColumn::Subject);

// A heading grows with its caption, in the font this system has, as an
// auto-sized caption does; it never shrinks below its designed width.
void GrowToCaption(QLabel* label) {
    label->resize(std::max(label->sizeHint().width(), label->width()), label->height());
}

} // namespace

TForm1::TForm1(TNetworkWait& networkWait, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      networkWait_(networkWait), menuCommands_(*this, *this, networkWait) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Varnok.  Справка - F1 или Меню\\Помощь"));
    setFont(FormFont());
    PaintWindowBackground(this);
    setModal(true);

    FrameLayout = new QVBoxLayout(this);
    FrameLayout->setContentsMargins(0, 0, 0, 0);
    FrameLayout->setSpacing(0);

    // Four commands, all on the bar itself.
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // In the window, above the client area, even where a desktop has a
    // menu bar of its own.
    MainMenu1->setNativeMenuBar(false);
    N1 = MainMenu1->addAction(QStringLiteral("Настройка"), this, &TForm1::N1Click);
    N2 = MainMenu1->addAction(QStringLiteral("Отсоединиться от сервера"), this, &TForm1::N2Click);
    N3 = MainMenu1->addAction(QStringLiteral("Выход"), this, &TForm1::N3Click);
    N4 = MainMenu1->addAction(QStringLiteral("Помощь"), this, &TForm1::N4Click);
    N5 = MainMenu1->addAction(QStringLiteral("Отметить новые"), this, &TForm1::N5Click);
    N1->setObjectName(QStringLiteral("N1"));
    N2->setObjectName(QStringLiteral("N2"));
    N3->setObjectName(QStringLiteral("N3"));
    N4->setObjectName(QStringLiteral("N4"));
    N5->setObjectName(QStringLiteral("N5"));
    FrameLayout->setMenuBar(MainMenu1);

    ClientArea = new TAnchorPanel(QSize(651, ClientHeight), this);
    FrameLayout->addWidget(ClientArea);

    Label5 = new QLabel(QStringLiteral("Список собщений."));
    Label5->setObjectName(QStringLiteral("Label5"));
    QFont headingFont = font();
    headingFont.setPixelSize(16);
    headingFont.setBold(true);
    Label5->setFont(headingFont);
    QPalette headingPalette = Label5->palette();
    headingPalette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    Label5->setPalette(headingPalette);
    // Not anchored through the panel: it grows with its caption.
    Label5->setParent(ClientArea);
    Label5->setGeometry(8, 0, 154, 20);
    GrowToCaption(Label5);

    viewZAgl = new TMessageTableView;
    MessageModel = new TMessageTableModel(viewZAgl);
    viewZAgl->setModel(MessageModel);
    showRowsTimer_ = new QTimer(this);
    showRowsTimer_->setSingleShot(true);
    showRowsTimer_->setInterval(0);
    connect(showRowsTimer_, &QTimer::timeout, MessageModel, &TMessageTableModel::ShowAppended);
    viewZAgl->setObjectName(QStringLiteral("viewZAgl"));
    PaintFieldBackground(viewZAgl);
    ClientArea->Place(viewZAgl, QRect(4, 20, 646, 289),
                      Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);

    Memo2 = new QPlainTextEdit;
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo2->setReadOnly(true);
    ClientArea->Place(Memo2, QRect(4, 312, 429, 130), Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);

    btnChecked = new QPushButton(QStringLiteral("Получить выбранные письма"));
    btnChecked->setObjectName(QStringLiteral("btnChecked"));
    btnChecked->setAutoDefault(false);
    connect(btnChecked, &QPushButton::clicked, this, &TForm1::btnCheckedClick);
    ClientArea->Place(btnChecked, QRect(440, 313, 209, 25), Qt::RightEdge | Qt::BottomEdge);

    cbSaveHeaders = new TWrapCheckBox(QStringLiteral("Сохранять заголовки сообщений"));
    cbSaveHeaders->setObjectName(QStringLiteral("cbSaveHeaders"));
    cbSaveHeaders->setChecked(false);
    ClientArea->Place(cbSaveHeaders, QRect(440, 340, 201, 36), Qt::RightEdge | Qt::BottomEdge);

    // Directly under it, in the same style: message.eml, the message as the
    // server sent it.
    cbSaveOriginal = new TWrapCheckBox(QStringLiteral("Сохранять исходное письмо"));
    cbSaveOriginal->setObjectName(QStringLiteral("cbSaveOriginal"));
    cbSaveOriginal->setChecked(false);
    ClientArea->Place(cbSaveOriginal, QRect(440, 377, 201, 36), Qt::RightEdge | Qt::BottomEdge);

    // And under both: Body.txt, Text<n>.txt and the names on disk in UTF-8,
    // remembered from run to run.
    cbSaveUtf8 = new TWrapCheckBox(QStringLiteral("Сохранять тексты в UTF-8"));
    cbSaveUtf8->setObjectName(QStringLiteral("cbSaveUtf8"));
    cbSaveUtf8->setChecked(false);
    ClientArea->Place(cbSaveUtf8, QRect(440, 414, 201, 36), Qt::RightEdge | Qt::BottomEdge);
    connect(cbSaveUtf8, &QCheckBox::toggled, this, &TForm1::SaveSettings);

    StatusBar1 = new QStatusBar;
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    ClientArea->Place(StatusBar1, QRect(0, ClientHeight - 19, 651, 19),
                      Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);

    setTabOrder(Memo2, viewZAgl);
    setTabOrder(viewZAgl, btnChecked);
    setTabOrder(btnChecked, cbSaveHeaders);
    setTabOrder(cbSaveHeaders, cbSaveOriginal);
    setTabOrder(cbSaveOriginal, cbSaveUtf8);

    // The client area below the menu bar is 651 x ClientHeight.
    resize(651, ClientHeight + MainMenu1->sizeHint().height());
    CenterOnScreen(this);

    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    helpKey->setContext(Qt::WindowShortcut);
    connect(helpKey, &QShortcut::activated, this, &TForm1::FormHelp);

    FormCreate();

    IdAntiFreeze1 = std::make_unique<TIdAntiFreeze>(
        [&networkWait] { networkWait.ProcessEvents([] { QCoreApplication::processEvents(); }); });
    // A server that thinks for a second (a STAT over a mailbox of 100,000
    // messages) must not leave the windows without an answer for more than
    // the 100 ms a user takes as instant: the waits are serviced in slices of
    // half that (the connect's steps follow), and a stream of replies every
    // 30 ms, which leaves room for the rows they bring to be shown.
    IdAntiFreeze1->IdleTimeOut = WindowServiceSliceMs;
    IdAntiFreeze1->DataIdleTimeOut = WindowServiceSliceMs * 3 / 5;
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    ImageList1.clear();
    ImageList1.append(QIcon(QStringLiteral(":/icons/ICONAMAIL.xpm")));
    ImageList1.append(QIcon(QStringLiteral(":/icons/ICONABOX.xpm")));
    MessageModel->SetIcons(ImageList1);
    viewZAgl->setIconSize(QSize(16, 16));

    // Report style: one row per message, whole rows highlighted, several at once.
    viewZAgl->setSelectionBehavior(QAbstractItemView::SelectRows);
    viewZAgl->setSelectionMode(QAbstractItemView::ExtendedSelection);
    viewZAgl->setEditTriggers(QAbstractItemView::NoEditTriggers);
    viewZAgl->setWordWrap(false);
    viewZAgl->verticalHeader()->setVisible(false);
    // Every row one line high, without asking each row for its height.
    viewZAgl->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    viewZAgl->verticalHeader()->setDefaultSectionSize(18);

    // Columns the user resizes; Subject takes the rest of the width, so the
    // list fills the window at any size.
    QHeaderView* header = viewZAgl->horizontalHeader();
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(subjectColumn, QHeaderView::Stretch);
    for (int i = 0; i < MessageColumnCount; ++i)
        if (listColumnWidths[i] > 0)
            viewZAgl->setColumnWidth(i, listColumnWidths[i]);

    // A heading's click sorts by it, a second the other way, a third back
    // to the server's order.
    header->setSortIndicatorClearable(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    viewZAgl->setSortingEnabled(true);

    viewZAgl->setShowGrid(true);
    header->setVisible(true);
}

int TForm1::AddRow(const std::vector<std::string>& cells, int imageIndex) {
    const int row = MessageModel->Append();
    for (int column = 0; column < MessageColumnCount && column < static_cast<int>(cells.size()); ++column)
        MessageModel->SetCell(row, static_cast<TMessageColumn>(column), cells[static_cast<size_t>(column)]);
    MessageModel->SetImage(row, imageIndex);
    // While a listing runs, rows join the view a batch at a time.
    if (listing_) {
        if (!showRowsTimer_->isActive())
            showRowsTimer_->start();
    } else {
        MessageModel->ShowAppended();
    }
    return row;
}

void TForm1::SetRowImage(int row, int imageIndex) {
    MessageModel->SetImage(row, imageIndex);
}

bool TForm1::RowShownStored(int row) const {
    return MessageModel->Image(row) == ImageFetched;
}

void TForm1::SetRowTicked(int row, bool ticked) {
    MessageModel->SetTicked(row, ticked);
}

bool TForm1::RowChecked(int row) const {
    return MessageModel->Ticked(row);
}

void TForm1::ClearMessageRows() {
    showRowsTimer_->stop();
    MessageModel->Clear();
}

int TForm1::AppendMessageRow() {
    return AddRow({}, -1);
}

void TForm1::SetMessageCell(int row, TMessageColumn column, const std::string& text) {
    MessageModel->SetCell(row, column, text);
}

void TForm1::SetMessageImage(int row, int imageIndex) {
    SetRowImage(row, imageIndex);
}

void TForm1::AddMemoLine(const std::string& line) {
    Memo2->appendPlainText(ToQString(line));
}

void TForm1::SetHeading(const std::string& caption) {
    Label5->setText(ToQString(caption));
    GrowToCaption(Label5);
}

void TForm1::SetStatusText(const std::string& text) {
    StatusBar1->showMessage(ToQString(text));
}

std::string TForm1::StatusText() const {
    return FromQString(StatusBar1->currentMessage());
}

void TForm1::btnCheckedClick() {
    if (networkWait_.NetworkWaiting())
        return;
    if (Form2 != nullptr) {
        TFetchCommand fetch(Form2->IdPOP31(), Form2->Dialogs(), *this, Form2->Commands().MessageCount());
        fetch.Seen = Form2->Commands().Seen();
        fetch.btnCheckedClick();
    }
    // The button's result: the window closes whether the command ended
    // normally or not.
    accept();
}

int TForm1::MessageRowCount() const {
    return MessageModel->MessageRows();
}

bool TForm1::RowHighlighted(int row) const {
    const int viewRow = MessageModel->ViewRowOf(row);
    return viewRow >= 0 && viewZAgl->selectionModel()->isRowSelected(viewRow, QModelIndex());
}

int64_t TForm1::MessageSize(int row) const {
    return MessageModel->Size(row);
}

bool TForm1::SaveHeadersTicked() const {
    return cbSaveHeaders->isChecked();
}

bool TForm1::SaveOriginalTicked() const {
    return cbSaveOriginal->isChecked();
}

bool TForm1::SaveUtf8Ticked() const {
    return cbSaveUtf8->isChecked();
}

void TForm1::LoadSettings(const std::string& iniDir) {
    settingsDir_.clear();
    cbSaveUtf8->setChecked(LoadFetchSettings(iniDir).TextsInUtf8);
    settingsDir_ = iniDir;
    RestoreLayout();
}

void TForm1::RestoreLayout() {
    const TWindowLayout layout = LoadWindowLayout(settingsDir_);
    if (layout.Place) {
        const TWindowPlace& p = *layout.Place;
        const QRect frame(p.Left, p.Top, p.Width, p.Height);
        // Only where a screen still shows it (a monitor may have gone since).
        if (QGuiApplication::screenAt(frame.center()) != nullptr)
            setGeometry(frame);
    }
    if (layout.Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    if (layout.ColumnWidths)
        for (int i = 0; i < MessageColumnCount; ++i)
            if (i != subjectColumn && (*layout.ColumnWidths)[static_cast<size_t>(i)] > 0)
                viewZAgl->setColumnWidth(i, (*layout.ColumnWidths)[static_cast<size_t>(i)]);
}

void TForm1::SaveLayout() {
    if (settingsDir_.empty())
        return;
    TWindowLayout layout;
    const QRect frame = isMaximized() ? normalGeometry() : geometry();
    if (frame.isValid())
        layout.Place = TWindowPlace{frame.x(), frame.y(), frame.width(), frame.height()};
    layout.Maximized = isMaximized();
    std::array<int, MessageColumnCount> widths{};
    for (int i = 0; i < MessageColumnCount; ++i)
        widths[static_cast<size_t>(i)] = viewZAgl->columnWidth(i);
    layout.ColumnWidths = widths;
    try {
        SaveWindowLayout(settingsDir_, layout);
    } catch (const std::exception& e) {
        AddMemoLine(Utf8ToCp1251("Размеры окна не сохранены: ") + ErrorBoxText(e));
    }
}

void TForm1::SaveSettings() {
    if (settingsDir_.empty())
        return;
    TFetchSettings settings;
    settings.TextsInUtf8 = cbSaveUtf8->isChecked();
    try {
        SaveFetchSettings(settingsDir_, settings);
    } catch (const std::exception& e) {
        // The box stays as ticked for this run; the log says why it will
        // not be remembered.
        AddMemoLine(Utf8ToCp1251("Настройка не сохранена: ") + ErrorBoxText(e));
    }
}

void TForm1::SetFetchCaption(const std::string& caption) {
    btnChecked->setText(ToQString(caption));
}

void TForm1::CloseConnectionDialog() {
    if (Form2 != nullptr)
        Form2->close();
}

void TForm1::KeepAboveConnectionDialog() {
    if (Form2 == nullptr)
        return;
    // Both native windows exist before the tie is made.
    winId();
    Form2->winId();
    windowHandle()->setTransientParent(Form2->windowHandle());
}

void TForm1::BeginListing() {
    listing_ = true;
    closedWhileListing_ = false;
    // Busy, but the list can be scrolled and ticked while the rows come.
    setCursor(Qt::BusyCursor);
    KeepAboveConnectionDialog();
    show();
    raise();
    activateWindow();
}

void TForm1::EndListing() {
    listing_ = false;
    showRowsTimer_->stop();
    MessageModel->ShowAppended();
    // Rows that came while the list was sorted went to its end.
    MessageModel->SortAgain();
    unsetCursor();
}

void TForm1::ListingFailed() {
    EndListing();
    if (isVisible())
        done(QDialog::Rejected);
    closedWhileListing_ = false;
}

void TForm1::OpenMailbox() {
    const bool wasListing = listing_;
    EndListing();
    if (closedWhileListing_) {
        closedWhileListing_ = false;
        return;
    }
    if (!wasListing)
        KeepAboveConnectionDialog();
    exec();
}

void TForm1::done(int result) {
    if (listing_)
        closedWhileListing_ = true;
    if (isVisible())
        SaveLayout();
    QDialog::done(result);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

TMenuCommands& TForm1::MenuCommands() {
    if (Form2 != nullptr)
        menuCommands_.SetConnection(&Form2->Commands(), &Form2->Dialogs());
    else
        menuCommands_.SetConnection(nullptr, nullptr);
    return menuCommands_;
}

void TForm1::N1Click() {
    MenuCommands().N1Click();
}

void TForm1::N2Click() {
    MenuCommands().N2Click();
}

void TForm1::N3Click() {
    MenuCommands().N3Click();
}

void TForm1::N4Click() {
    MenuCommands().N4Click();
}

void TForm1::N5Click() {
    MenuCommands().N5Click();
}

void TForm1::FormHelp() {
    MenuCommands().ShowContextHelp();
}

void TForm1::ShowConnectionDialog() {
    if (Form2 == nullptr)
        return;
    // The dialog takes input only once this modal window is closed; the
    // session stays open, and the next connect replaces it.
    if (isVisible())
        done(QDialog::Rejected);
    Form2->show();
    Form2->raise();
    Form2->activateWindow();
}

void TForm1::EndApplication() {
    done(QDialog::Rejected);
    // The session is closed by now, so the dialog's close query lets it go,
    // and the dialog's closing ends the event loop.
    if (Form2 != nullptr)
        Form2->close();
}

void TForm1::ShowHelp(const std::string& path, const std::string& topic) {
    if (HelpWindow == nullptr)
        HelpWindow = new THelpWindow(this);
    HelpWindow->ShowTopic(path, topic);
}

} // namespace varnok
