// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/menu/MenuCommands.h"

#include "app/common/ErrorText.h"
#include "app/common/HelpFile.h"
#include "app/common/SharedValues.h"
#include "app/lists/StartUp.h"
#include "platform/Cp1251.h"

#include <exception>

namespace varnok {

TMenuCommands::TMenuCommands(TMenuWindow& window, THelpViewer& viewer, const TNetworkWait& networkWait)
    : window_(window), viewer_(viewer), networkWait_(networkWait) {}

// Either pointer may be null. Without a connection, Disconnect succeeds at once and the session
// commands do only their window part. Without dialogs, an error from closing is not shown.
void TMenuCommands::SetConnection(TConnectionCommands* connection, TUserDialogs* dialogs) {
    connection_ = connection;
    dialogs_ = dialogs;
}

void TMenuCommands::N1Click() {
    window_.SetFetchCaption(Utf8ToCp1251("Получить выбранные письма"));
    window_.ShowConnectionDialog();
}

void TMenuCommands::N2Click() {
    (void)Disconnect();
}

void TMenuCommands::N3Click() {
    // Ending now would pull the connection from under the waiting command.
    if (networkWait_.NetworkWaiting())
        return;
    // This also stops when the close was refused because a network command is waiting, and then no
    // box is shown.
    if (!Disconnect())
        return;
    window_.EndApplication();
}

bool TMenuCommands::Disconnect() {
    if (connection_ == nullptr)
        return true;
    // While a command waits for the network, the close is refused without a message, and the
    // caller goes no further.
    if (networkWait_.NetworkWaiting())
        return false;
    try {
        connection_->btnDisconnectClick();
    } catch (const std::exception& e) {
        // The connection is closed all the same.
        if (dialogs_ != nullptr)
            dialogs_->ShowError(ErrorBoxText(e));
        return false;
    }
    return true;
}

// The program's help file is written to both the shared HelpFile and the window's own helpFile_,
// so F1 opens it afterwards too.
void TMenuCommands::N4Click() {
    const std::string programHelp = ProgramHelpFile(ProgramDir);
    varnok::HelpFile = programHelp;
    helpFile_ = programHelp;
    viewer_.ShowHelp(ResolveHelpFile(HelpFileInUse()), IntroductionTopic);
}

// Each row is set, not only ticked. For three rows where only row 1 shows the stored icon, rows 0
// and 2 are ticked and row 1 is unticked.
void TMenuCommands::N5Click() {
    for (int row = 0; row < window_.MessageRowCount(); ++row)
        window_.SetRowTicked(row, !window_.RowShownStored(row));
}

void TMenuCommands::ShowContextHelp() {
    viewer_.ShowHelp(ResolveHelpFile(HelpFileInUse()), ContextTopic(helpContext_));
}

// The result refers to one of two longer-lived strings. An empty helpFile_ means the shared file
// is used.
const std::string& TMenuCommands::HelpFileInUse() const {
    return helpFile_.empty() ? varnok::HelpFile : helpFile_;
}

} // namespace varnok
