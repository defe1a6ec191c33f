// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "cli/ListCommand.h"

#include "app/common/ErrorText.h"
#include "app/common/UserDialogs.h"
#include "app/connect/ConnectionCommands.h"
#include "app/connect/NetworkWait.h"
#include "app/listing/MailboxWindow.h"
#include "cli/ListOutput.h"
#include "cli/TerminalWindows.h"
#include "platform/Cp1251.h"

#include <exception>

namespace varnok {

bool UseDataDir(const TCliOptions& options, TConnectionCommands& commands, std::ostream& err) {
    if (options.DataDir.empty())
        return true;
    const std::string dir = Utf8ToCp1251(options.DataDir);
    if (Cp1251ToUtf8(dir) != options.DataDir) {
        err << "varnok-cli: путь к папке данных содержит символы вне кодировки Windows-1251: "
            << options.DataDir << '\n';
        return false;
    }
    commands.SetSeenFolder(dir);
    return true;
}

int RunList(const TCliOptions& options, const std::string& password, std::ostream& out, std::ostream& err) {
    TTerminalWindows windows(options, password, out, err);
    TNetworkWait networkWait;
    TConnectionCommands commands(windows, windows, networkWait);
    if (!UseDataDir(options, commands, err))
        return ExitUsage;
    commands.SetMailboxWindow(&windows);
    ApplyTimeLimits(options, commands.IdPOP31());
    commands.SetTlsSettings(CliTlsSettings(options));
    commands.SetLoginSettings(CliLoginSettings(options));
    commands.IdPOP31().OnStatus = [&](TIdStatus status, const std::string&) {
        if (options.Verbose)
            commands.IdPOP31Status(status);
    };

    const TConnectOutcome outcome = commands.Button1Click().Outcome;
    // Rows listed before an error stay, as in the window.
    windows.FlushRows();
    out.flush();
    // An empty mailbox is listed whole.
    const bool succeeded = outcome == TConnectOutcome::Listed || outcome == TConnectOutcome::Empty;

    // The session ends with the run (the window's dialog would ask first). A
    // failed QUIT is reported but takes nothing from a complete listing.
    try {
        if (commands.IdPOP31().IsConnected())
            commands.btnDisconnectClick();
    } catch (const std::exception& e) {
        windows.ShowError(ErrorBoxText(e));
    }
    return succeeded ? ExitListed : ExitIncomplete;
}

} // namespace varnok
