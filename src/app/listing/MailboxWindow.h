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
    // The rows are about to come: a window that shows them as they come
    // opens here, over the connection dialog, modally.
    virtual void BeginListing() {}
    // The listing ended in an error: the window opened for it closes again.
    virtual void ListingFailed() {}
    // The listing is done: opens the window over the connection dialog,
    // modally, if it is not open yet; returns when it has closed again (at
    // once when the user closed it while the rows came).
    virtual void OpenMailbox() = 0;
};

} // namespace varnok
