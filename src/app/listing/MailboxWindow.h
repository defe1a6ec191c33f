// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// What the connection dialog's commands do to the mailbox window.

#include "app/listing/MessageRowSink.h"

#include <string>

namespace varnok {

class TMailboxWindow {
  public:
    virtual ~TMailboxWindow() = default;

    // One more line in the status memo (Memo2).
    virtual void AddMemoLine(const std::string& line) = 0;
    // A line about the connection itself (whether it is protected), shown in
    // the memo with the connection's status lines; a front end that shows
    // those only on request does the same with this.
    virtual void AddStatusLine(const std::string& line) { AddMemoLine(line); }
    // The heading label (Label5).
    virtual void SetHeading(const std::string& caption) = 0;
    // The status bar's text (StatusBar1).
    virtual void SetStatusText(const std::string& text) = 0;
    // The message list (viewZAgl).
    virtual TMessageRowSink& MessageRows() = 0;
    // Opens the window over the connection dialog, modally; returns when it
    // has closed again.
    virtual void OpenMailbox() = 0;
};

} // namespace varnok
