// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "cli/ListOutput.h"

#include "cli/TerminalText.h"

namespace varnok {

namespace {
// One bit per column, all set when every column is written: with six columns this is 63.
constexpr unsigned allColumns = (1u << MessageColumnCount) - 1;
}

std::string ListCell(std::string_view utf8) {
    return TerminalTextFromUtf8(utf8);
}

std::string ListLine(int number, const TListCells& cells, bool stored) {
    std::string line = std::to_string(number);
    for (const std::string& cell : cells) {
        line += '\t';
        line += ListCell(cell);
    }
    line += stored ? "\tstored" : "\tnew";
    return line;
}

void TListOutput::ClearMessageRows() {
    pending_ = false;
    rows_ = 0;
    completeRows_ = 0;
}

// The pending row is printed before the next begins; the returned index is zero-based, while rows_
// becomes the new row's one-based number.
int TListOutput::AppendMessageRow() {
    Flush();
    cells_ = TListCells();
    stored_ = false;
    written_ = 0;
    pending_ = true;
    return rows_++;
}

void TListOutput::SetMessageCell(int row, TMessageColumn column, const std::string& text) {
    // Writes to an older row, or to a row already printed, are dropped.
    if (!pending_ || row != rows_ - 1)
        return;
    const auto index = static_cast<size_t>(column);
    cells_[index] = text;
    const unsigned before = written_;
    written_ |= 1u << index;
    // Only the write that first fills the last bit counts the row complete and prints it, so
    // rewriting a cell never counts or prints it twice.
    if (written_ == allColumns && before != allColumns) {
        ++completeRows_;
        Flush();
    }
}

void TListOutput::SetMessageImage(int row, int imageIndex) {
    if (pending_ && row == rows_ - 1)
        stored_ = imageIndex == ImageFetched;
}

void TListOutput::Flush() {
    if (!pending_)
        return;
    // rows_ is the number of the pending row here, since AppendMessageRow returned rows_ - 1 as
    // its index.
    out_ << ListLine(rows_, cells_, stored_) << '\n';
    pending_ = false;
}

} // namespace varnok
