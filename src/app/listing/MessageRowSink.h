// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Where the message listing puts its rows: the mailbox window's list, or the
// command-line listing's output.

#include <string>

namespace varnok {

// The list's columns in their order on the window; From is the row's caption.
enum class TMessageColumn { From, To, Subject, Date, Size, ContentType };
inline constexpr int MessageColumnCount = 6;

// Row icons, as indexes into the window's image list.
inline constexpr int ImageListed = 0;  // ICONAMAIL
inline constexpr int ImageFetched = 1; // ICONABOX

// Texts are UTF-8, so that a cell shows every character the sender wrote
// (the program's other texts are Windows-1251). A row is appended empty and
// filled cell by cell, so a listing that stops half-way leaves a partly
// filled last row.
class TMessageRowSink {
  public:
    virtual ~TMessageRowSink() = default;

    virtual void ClearMessageRows() = 0;
    // Appends a row without texts or icon; returns its index (rows count from 0).
    virtual int AppendMessageRow() = 0;
    virtual void SetMessageCell(int row, TMessageColumn column, const std::string& text) = 0;
    virtual void SetMessageImage(int row, int imageIndex) = 0;
    // The user has closed the list while it was being filled: the listing
    // stops before its next message.
    [[nodiscard]] virtual bool ListingCancelled() const { return false; }
};

} // namespace varnok
