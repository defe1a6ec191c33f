// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/forms/MailboxForm.h"

#include "app/common/ErrorText.h"
#include "app/fetch/FetchSettings.h"

#include "app/forms/AnchorPanel.h"
#include "app/forms/ConnectionForm.h"
#include "app/forms/FormLook.h"
#include "app/forms/HelpWindow.h"
#include "app/forms/QtText.h"
#include "app/forms/WrapCheckBox.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace varnok {

TForm1* Form1 = nullptr;

namespace {

constexpr int listColumnDefaultWidth = 50;

// The client area's designed height: room under the list for the log beside
// the command and its three check boxes, and the status bar.
constexpr int ClientHeight = 470;

struct TColumn {
    const char* Caption;
    int Width;
};
constexpr TColumn listColumns[] = {
    {"От кого:", 130}, {"Кому:", 130}, {"Subject:", 130}, {"Дата:", 70}, {"Объем:", 60}, {"Content-Type", 0},
};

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

    viewZAgl = new QTableWidget;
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
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    ImageList1.clear();
    ImageList1.append(QIcon(QStringLiteral(":/icons/ICONAMAIL.xpm")));
    ImageList1.append(QIcon(QStringLiteral(":/icons/ICONABOX.xpm")));
    viewZAgl->setIconSize(QSize(16, 16));

    // Report style: one row per message, whole rows highlighted, several at once.
    viewZAgl->setSelectionBehavior(QAbstractItemView::SelectRows);
    viewZAgl->setSelectionMode(QAbstractItemView::ExtendedSelection);
    viewZAgl->setEditTriggers(QAbstractItemView::NoEditTriggers);
    viewZAgl->setWordWrap(false);
    viewZAgl->verticalHeader()->setVisible(false);
    viewZAgl->verticalHeader()->setDefaultSectionSize(18);

    QHeaderView* header = viewZAgl->horizontalHeader();
    header->setDefaultSectionSize(listColumnDefaultWidth);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    viewZAgl->setColumnCount(static_cast<int>(std::size(listColumns)));
    QStringList captions;
    for (const TColumn& column : listColumns)
        captions << QString::fromUtf8(column.Caption);
    viewZAgl->setHorizontalHeaderLabels(captions);
    for (int i = 0; i < viewZAgl->columnCount(); ++i)
        if (listColumns[i].Width > 0)
            viewZAgl->setColumnWidth(i, listColumns[i].Width);

    viewZAgl->setShowGrid(true);
    header->setVisible(true);
}

int TForm1::AddRow(const std::vector<std::string>& cells, int imageIndex) {
    const int row = viewZAgl->rowCount();
    viewZAgl->insertRow(row);
    for (int column = 0; column < viewZAgl->columnCount(); ++column) {
        const std::string text = column < static_cast<int>(cells.size()) ? cells[column] : std::string();
        auto* item =
            new QTableWidgetItem(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (column == 0) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        viewZAgl->setItem(row, column, item);
    }
    SetRowImage(row, imageIndex);
    return row;
}

void TForm1::SetRowImage(int row, int imageIndex) {
    if (QTableWidgetItem* item = viewZAgl->item(row, 0)) {
        item->setIcon(imageIndex >= 0 && imageIndex < ImageList1.size() ? ImageList1[imageIndex] : QIcon());
        // The icon's index, for what the menu asks of the row.
        item->setData(Qt::UserRole, imageIndex);
    }
}

bool TForm1::RowShownStored(int row) const {
    const QTableWidgetItem* item = viewZAgl->item(row, 0);
    return item != nullptr && item->data(Qt::UserRole).toInt() == ImageFetched;
}

void TForm1::SetRowTicked(int row, bool ticked) {
    if (QTableWidgetItem* item = viewZAgl->item(row, 0))
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

bool TForm1::RowChecked(int row) const {
    const QTableWidgetItem* item = viewZAgl->item(row, 0);
    return item != nullptr && item->checkState() == Qt::Checked;
}

void TForm1::ClearMessageRows() {
    viewZAgl->setRowCount(0);
}

int TForm1::AppendMessageRow() {
    return AddRow({}, -1);
}

void TForm1::SetMessageCell(int row, TMessageColumn column, const std::string& text) {
    // The list's cells are UTF-8 (every character the sender wrote).
    if (QTableWidgetItem* item = viewZAgl->item(row, static_cast<int>(column)))
        item->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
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
    return viewZAgl->rowCount();
}

bool TForm1::RowHighlighted(int row) const {
    return viewZAgl->selectionModel()->isRowSelected(row, QModelIndex());
}

int64_t TForm1::MessageSize(int row) const {
    const QTableWidgetItem* item = viewZAgl->item(row, static_cast<int>(TMessageColumn::Size));
    bool number = false;
    const qint64 size = item != nullptr ? item->text().toLongLong(&number) : -1;
    return number && size >= 0 ? size : -1;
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

void TForm1::OpenMailbox() {
    exec();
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
