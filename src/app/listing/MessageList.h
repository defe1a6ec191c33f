// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The mailbox window's message list: one row per message on the server with
// its decoded sender, recipient and subject, its date, size and content type.
// The listing writes its rows into a row sink, so the window's list and the
// command-line listing are filled by the same code.

#include "app/common/UserDialogs.h"
#include "app/listing/MessageRowSink.h"
#include "app/seen/SeenMessages.h"
#include "pop3/Pop3Client.h"

#include <string>

namespace varnok {

class TMessageList {
  public:
    // Uses the session of `pop3`, which must be open. With `seen`, a row of
    // a message stored before gets the stored icon instead of the listed one.
    TMessageList(TIdPOP3& pop3, TUserDialogs& dialogs, TMessageRowSink& rows,
                 const TSeenMessages* seen = nullptr);

    // Appends one row per message 1..count (the number of messages at the
    // last successful count), in that order: TOP n 0 for the header block,
    // LIST n for the size. A column that cannot be filled
    // shows its message and ends the listing with false; the rows so far stay,
    // the last one incomplete. Errors of the header retrieval (a refused TOP,
    // a lost connection, a header that the message object cannot take) pass
    // to the caller, again keeping the rows so far. True when every message
    // got a complete row. A listing the rows' window cancels stops before
    // the next message, quietly, with false. When the session pipelines, the commands of the
    // next messages go out ahead, at most ListingWindow at a time, and the
    // replies are read in turn; however the listing ends early, the replies
    // still due are read and dropped (or the connection closed), so the
    // session is in step for the next command.
    bool FillMessageList(int count);
    // Sends the first window of TOP and LIST ahead (when the session
    // pipelines) before the caller reads a reply still due, such as UIDL's:
    // the server goes on to the headers without waiting for the next write.
    void SendFirstWindow(int count) { SendAhead(next_, count); }
    // The stored icon from now on follows `seen`.
    void SetSeen(const TSeenMessages* seen) { seen_ = seen; }

    // Commands (TOP and LIST, two per message) on their way at most.
    static constexpr size_t ListingWindow = TIdPOP3::MaxCommandsAhead;

  private:
    bool FillRows(int count);
    // Sends TOP and LIST ahead from message `next` on while the window has room.
    void SendAhead(int& next, int count);

    TIdPOP3& pop3_;
    TUserDialogs& dialogs_;
    TMessageRowSink& rows_;
    const TSeenMessages* seen_;
    // The first message whose TOP and LIST have not been sent ahead.
    int next_ = 1;
};

} // namespace varnok
