// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The mailbox window's main menu: back to the connection dialog, close the
// session, leave the application, help, tick the new messages; and the F1 key.

#include "app/common/UserDialogs.h"
#include "app/connect/ConnectionCommands.h"
#include "app/connect/NetworkWait.h"

#include <string>

namespace varnok {

// The mailbox window as its menu sees it.
class TMenuWindow {
  public:
    virtual ~TMenuWindow() = default;
    virtual void SetFetchCaption(const std::string& caption) = 0;
    // Shows the connection dialog and brings it to the front; it takes input
    // again once the (modal) mailbox window has closed.
    virtual void ShowConnectionDialog() = 0;
    // Closes both windows and ends the application.
    virtual void EndApplication() = 0;
    // The message list: its rows, whether a row shows the stored icon, and
    // its tick.
    [[nodiscard]] virtual int MessageRowCount() const = 0;
    [[nodiscard]] virtual bool RowShownStored(int row) const = 0;
    virtual void SetRowTicked(int row, bool ticked) = 0;
};

// The help viewer: shows the topic (an anchor) of a help file, given as the
// file system spells its path; it reports a file it cannot show itself.
class THelpViewer {
  public:
    virtual ~THelpViewer() = default;
    virtual void ShowHelp(const std::string& path, const std::string& topic) = 0;
};

class TMenuCommands {
  public:
    TMenuCommands(TMenuWindow& window, THelpViewer& viewer, const TNetworkWait& networkWait);

    // The session belongs to the connection dialog, whose dialogs show an
    // error in closing it. Without it the session commands only do the rest.
    void SetConnection(TConnectionCommands* connection, TUserDialogs* dialogs);

    // "Настройка": the fetch button's caption back, the connection dialog to the front.
    void N1Click();
    // "Отсоединиться от сервера": QUIT, so the marked deletions take effect;
    // the window stays as it is.
    void N2Click();
    // "Выход": QUIT when connected, then the application ends without asking.
    // When the session cannot be closed cleanly the error box says why and the
    // application goes on.
    void N3Click();
    // "Помощь": both help files become the program's (beside it, or in the
    // installation's data folder); its introduction is shown.
    void N4Click();
    // "Отметить новые": ticks exactly the rows that do not show the stored
    // icon, the messages not stored before (as listed, or stored since).
    void N5Click();
    // F1 anywhere in the window: the topic of the window's help context.
    void ShowContextHelp();

    // The window's own help file (Windows-1251); empty: the application's
    // (the shared HelpFile) is used.
    const std::string& HelpFile() const { return helpFile_; }
    int HelpContext() const { return helpContext_; }

  private:
    // Closes the session through the connection dialog; false when that
    // failed (the error box has said why) or was refused.
    bool Disconnect();
    const std::string& HelpFileInUse() const;

    TMenuWindow& window_;
    THelpViewer& viewer_;
    const TNetworkWait& networkWait_;
    TConnectionCommands* connection_ = nullptr;
    TUserDialogs* dialogs_ = nullptr;
    std::string helpFile_;
    int helpContext_ = 1;
};

} // namespace varnok
