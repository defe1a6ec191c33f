// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The connection dialog's fields, its boxes and the mailbox window for one
// run of varnok-cli: the fields come from the options, what a box would show
// goes to standard error, the rows to standard output.

#include "app/common/UserDialogs.h"
#include "app/connect/ConnectionCommands.h"
#include "app/listing/MailboxWindow.h"
#include "cli/CliOptions.h"
#include "cli/ListOutput.h"

#include <functional>
#include <ostream>
#include <string>

namespace varnok {

// A Windows-1251 text on one stream line per line of it, after
// "varnok-cli: ", each line as TerminalText shows it.
void WriteTerminalMessage(std::ostream& err, const std::string& cp1251);

class TTerminalWindows : public TConnectionFields, public TUserDialogs, public TMailboxWindow {
  public:
    TTerminalWindows(const TCliOptions& options, const std::string& password, std::ostream& out,
                     std::ostream& err);

    // Runs before any text is written to standard error (a progress line
    // clears itself there).
    std::function<void()> BeforeMessage;

    std::string HostText() const override { return host_; }
    std::string PortText() const override { return port_; }
    std::string UserText() const override { return user_; }
    std::string PasswordText() const override { return password_; }

    void ShowMessage(const std::string& text) override { Write(text); }
    // Nobody answers at a terminal run by a script: every question is
    // printed and answered with Cancel.
    bool Confirm(const std::string& text) override;
    void ShowError(const std::string& text) override { Write(text); }
    std::string InputBox(const std::string&, const std::string&, const std::string& defaultText) override {
        return defaultText;
    }

    // Status lines reach the memo only with --verbose (the caller decides);
    // any other memo line is news for the user.
    void AddMemoLine(const std::string& line) override { Write(line); }
    // Whether the connection is protected: a status line, shown with --verbose.
    void AddStatusLine(const std::string& line) override;
    void SetHeading(const std::string& caption) override;
    void SetStatusText(const std::string& text) override;
    TMessageRowSink& MessageRows() override { return rows_; }
    void OpenMailbox() override;

    void FlushRows() { rows_.Flush(); }

  private:
    void Write(const std::string& text);

    std::string host_, port_, user_, password_;
    bool verbose_;
    std::ostream& err_;
    TListOutput rows_;
};

} // namespace varnok
