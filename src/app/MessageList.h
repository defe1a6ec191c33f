#pragma once
// The mailbox window's message list: one row per message on the server with
// its decoded sender, recipient and subject, its date, size and content type.
// The listing writes its rows into a row sink, so the window's list and the
// command-line listing are filled by the same code.

#include "app/UserDialogs.h"
#include "pop3/IdPOP3.h"

#include <string>

namespace varnok {

// The list's columns in their order on the window; From is the row's caption.
enum class TMessageColumn { From, To, Subject, Date, Size, ContentType };
inline constexpr int MessageColumnCount = 6;

// Row icons, as indexes into the window's image list.
inline constexpr int ImageListed = 0;  // ICONAMAIL
inline constexpr int ImageFetched = 1; // ICONABOX

// Where the rows go. Texts are Windows-1251. A row is appended empty and
// filled cell by cell, so a listing that stops half-way leaves a partly filled
// last row.
class TMessageRowSink {
  public:
    virtual ~TMessageRowSink() = default;

    virtual void ClearMessageRows() = 0;
    // Appends a row without texts or icon; returns its index (rows count from 0).
    virtual int AppendMessageRow() = 0;
    virtual void SetMessageCell(int row, TMessageColumn column, const std::string& text) = 0;
    virtual void SetMessageImage(int row, int imageIndex) = 0;
};

class TMessageList {
  public:
    // Uses the session of `pop3`, which must be open.
    TMessageList(TIdPOP3& pop3, TUserDialogs& dialogs, TMessageRowSink& rows);

    // Appends one row per message 1..MessageCount, in that order: TOP n 0 for
    // the header block, LIST n for the size. A column that cannot be filled
    // shows its message and ends the listing with false; the rows so far stay,
    // the last one incomplete. Errors of the header retrieval (a refused TOP,
    // a lost connection, a header that the message object cannot take) pass
    // to the caller, again keeping the rows so far. True when every message
    // got a complete row.
    bool FillMessageList();

  private:
    TIdPOP3& pop3_;
    TUserDialogs& dialogs_;
    TMessageRowSink& rows_;
};

} // namespace varnok
