// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The message listing as lines of text for scripts: per message its number,
// the six columns of the window and whether it was stored before ("new" or
// "stored", the window's icon), tab-separated, in UTF-8.

#include "app/listing/MessageRowSink.h"

#include <array>
#include <ostream>
#include <string>
#include <string_view>

namespace varnok {

using TListCells = std::array<std::string, MessageColumnCount>;

// A cell (UTF-8, as the listing writes it) as printed: TerminalTextFromUtf8,
// so that one message stays one line and no control character reaches the
// terminal.
std::string ListCell(std::string_view utf8);
// The line for message `number` (without its line end).
std::string ListLine(int number, const TListCells& cells, bool stored);

// A row is printed as soon as its last column is written, an incomplete one
// when the next row begins or on Flush. A cell never written prints empty.
class TListOutput : public TMessageRowSink {
  public:
    explicit TListOutput(std::ostream& out) : out_(out) {}

    // Starts afresh; a row already printed stays printed.
    void ClearMessageRows() override;
    int AppendMessageRow() override;
    // Only the newest row can be written to: the listing fills rows in turn.
    void SetMessageCell(int row, TMessageColumn column, const std::string& text) override;
    // The icon becomes the last column.
    void SetMessageImage(int row, int imageIndex) override;

    // Prints the row still pending.
    void Flush();

    int Rows() const { return rows_; }
    // Rows with every column written.
    int CompleteRows() const { return completeRows_; }

  private:
    std::ostream& out_;
    int rows_ = 0;
    int completeRows_ = 0;
    bool pending_ = false;
    TListCells cells_;
    bool stored_ = false;
    unsigned written_ = 0; // a bit per column
};

} // namespace varnok
