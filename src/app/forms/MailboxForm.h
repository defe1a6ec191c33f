// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The mailbox window Form1: the message list, the status memo, the fetch
// button. Created hidden at start-up; shown modally from the connection dialog.

#include "app/connect/NetworkWait.h"
#include "app/fetch/FetchCommand.h"
#include "app/forms/MessageTableView.h"
#include "app/listing/MailboxWindow.h"
#include "app/menu/MenuCommands.h"
#include "platform/IdleHook.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTimer;
class QVBoxLayout;

namespace varnok {

class TAnchorPanel;
class THelpWindow;
class TMessageTableModel;
class TWrapCheckBox;

class TForm1 : public QDialog,
               public TMailboxWindow,
               public TMessageRowSink,
               public TFetchWindow,
               public TMenuWindow,
               public THelpViewer {
    Q_OBJECT

  public:
    // Runs FormCreate. Installs the anti-freeze, which processes the
    // toolkit's events while a network call waits.
    explicit TForm1(TNetworkWait& networkWait, QWidget* parent = nullptr);
    ~TForm1() override;

    // The list's icons, columns, grid lines and header.
    void FormCreate();
    // The remembered choices (FetchSettings.h) and the window's place and
    // column widths (WindowLayout.h) from the settings folder (Windows-1251);
    // the check boxes that hold one keep it there when changed, the layout
    // is kept whenever the window closes. Without it, nothing is remembered.
    void LoadSettings(const std::string& iniDir);

    // List rows, in the listing's order whatever order the view shows them
    // in: the cells in column order (UTF-8); the first carries the row's
    // check box (unticked) and its icon from ImageList1.
    int AddRow(const std::vector<std::string>& cells, int imageIndex);
    void SetRowImage(int row, int imageIndex);
    bool RowChecked(int row) const;
    // The menu's view of the rows: the stored icon, the tick.
    bool RowShownStored(int row) const override;
    void SetRowTicked(int row, bool ticked) override;

    void AddMemoLine(const std::string& line) override;
    void SetHeading(const std::string& caption) override;
    // The status bar's text, also the fetch's progress while it runs.
    void SetStatusText(const std::string& text) override;
    std::string StatusText() const override;
    TMessageRowSink& MessageRows() override { return *this; }
    // Shown, modally, as soon as the count is known; the rows join the view
    // a batch at each turn of the event loop.
    void BeginListing() override;
    void ListingFailed() override;
    void OpenMailbox() override;
    // Whatever closes the window (the close box, Escape, a command) ends
    // here: its layout is kept, and a listing still running stops.
    void done(int result) override;
    // The window is open for a listing that has not ended yet.
    [[nodiscard]] bool Listing() const { return listing_; }

    // The listing's rows in viewZAgl; a new row has its check box but no
    // texts and no icon yet.
    void ClearMessageRows() override;
    int AppendMessageRow() override;
    void SetMessageCell(int row, TMessageColumn column, const std::string& text) override;
    void SetMessageImage(int row, int imageIndex) override;
    [[nodiscard]] bool ListingCancelled() const override { return closedWhileListing_; }

    // The fetch button: stores the ticked messages, deletes the highlighted
    // ones, and closes the window however the command ends. Refused while a
    // network call waits. Runs on the connection dialog's session.
    void btnCheckedClick();
    // The list as the fetch command reads it: ticks, highlights (selected
    // rows), the two check boxes, the button's caption.
    int MessageRowCount() const override;
    bool RowTicked(int row) const override { return RowChecked(row); }
    bool RowHighlighted(int row) const override;
    bool SaveHeadersTicked() const override;
    bool SaveOriginalTicked() const override;
    bool SaveUtf8Ticked() const override;
    // The row's "Объем:" cell as a number; -1 when it holds none.
    int64_t MessageSize(int row) const override;
    void SetFetchCaption(const std::string& caption) override;
    // Closes Form2, whose close query asks about the session.
    void CloseConnectionDialog() override;
    void AddFetchLine(const std::string& line) override { AddMemoLine(line); }

    // The main menu's commands; the session ones act on Form2's connection.
    void N1Click();
    void N2Click();
    void N3Click();
    void N4Click();
    void N5Click();
    // F1 in any control of the window.
    void FormHelp();
    TMenuCommands& MenuCommands();
    // This window closed (its session stays open) and Form2 brought to the
    // front, where it takes input again.
    void ShowConnectionDialog() override;
    // Closes this window and Form2; the application's event loop ends.
    void EndApplication() override;
    // The help window, made on first use.
    void ShowHelp(const std::string& path, const std::string& topic) override;

    // Menu bar above the client area.
    QVBoxLayout* FrameLayout;
    QMenuBar* MainMenu1;
    QAction* N1;
    QAction* N2;
    QAction* N3;
    QAction* N4;
    // "Отметить новые".
    QAction* N5;
    // Everything below the menu: 651 x 433 at design size.
    TAnchorPanel* ClientArea;
    QLabel* Label5;
    TMessageTableView* viewZAgl;
    // The rows viewZAgl shows.
    TMessageTableModel* MessageModel;
    QPlainTextEdit* Memo2;
    QPushButton* btnChecked;
    TWrapCheckBox* cbSaveHeaders;
    TWrapCheckBox* cbSaveOriginal;
    TWrapCheckBox* cbSaveUtf8;
    QStatusBar* StatusBar1;
    // Row icons by index: 0 a listed message, 1 a fetched one.
    QList<QIcon> ImageList1;
    std::unique_ptr<TIdAntiFreeze> IdAntiFreeze1;
    // Null until help is first asked for.
    THelpWindow* HelpWindow = nullptr;

  protected:
    // Escape goes the way of the close box.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Keeps the remembered choices in the settings folder, if there is one.
    void SaveSettings();
    void SaveLayout();
    void RestoreLayout();
    // The listing is over (done, failed or cancelled): the rows all in view,
    // in the order the user chose, the cursor back.
    void EndListing();
    // The session's window stays above the connection dialog: a window
    // manager that keeps new windows from taking the focus may otherwise map
    // it behind the dialog, which the modal window then blocks.
    void KeepAboveConnectionDialog();

    TNetworkWait& networkWait_;
    std::string settingsDir_;
    TMenuCommands menuCommands_;
    // Brings the rows appended since its last turn into view.
    QTimer* showRowsTimer_;
    bool listing_ = false;
    bool closedWhileListing_ = false;
};

// The application-wide reference to the mailbox window.
extern TForm1* Form1;

} // namespace varnok
