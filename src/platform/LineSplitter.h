// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// TStringList::SetText for text that comes in pieces: a text too large to
// hold whole is cut into the same lines as it streams past, and a line too
// long to hold is handed on in pieces. These are the string list's rules for
// decoded text (a lone CR ends a line too), not those of received lines,
// which TLineReader keeps.

#include <functional>
#include <string_view>

namespace varnok {

class TLineSplitter {
  public:
    // Called with the text of every line in order, in one or more pieces
    // (a view that lasts the call); `lineEnd` marks the last piece of a line,
    // which may be empty.
    using TPieceEvent = std::function<void(std::string_view piece, bool lineEnd)>;
    explicit TLineSplitter(TPieceEvent onPiece) : onPiece_(std::move(onPiece)) {}

    // The next piece of the text. A line ends at CR LF, a lone CR or a lone
    // LF, also when a CR LF falls between two pieces; a zero byte ends the
    // text, and everything after it is dropped.
    void Write(std::string_view text);
    // The end of the text: a last line without a break counts as well, a
    // break at the very end adds no empty line.
    void Finish();

  private:
    void EndText();

    TPieceEvent onPiece_;
    bool lineOpen_ = false; // the current line has text already
    bool afterCr_ = false;  // an LF first in the next piece belongs to that CR
    bool ended_ = false;
};

} // namespace varnok
