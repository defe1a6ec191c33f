// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "reception/TextSpool.h"

#include "platform/Exceptions.h"

#include <algorithm>

namespace varnok {

TIdTextSpool::TIdTextSpool(TStringList& lines, TIdMessageBudget& budget)
    : lines_(lines), budget_(budget),
      splitter_([this](std::string_view piece, bool lineEnd) { Piece(piece, lineEnd); }) {}

TIdTextSpool::~TIdTextSpool() = default;

void TIdTextSpool::AddLine(std::string_view line) {
    written_ += static_cast<int64_t>(line.size() + 2);
    Piece(line, true);
}

void TIdTextSpool::Write(const void* buffer, size_t count) {
    written_ += static_cast<int64_t>(count);
    splitter_.Write(std::string_view(static_cast<const char*>(buffer), count));
}

int64_t TIdTextSpool::Seek(int64_t offset, TSeekOrigin origin) {
    if (offset == 0 && origin != TSeekOrigin::Beginning)
        return written_;
    throw EInOutError("A text being received cannot be repositioned.");
}

void TIdTextSpool::Piece(std::string_view piece, bool lineEnd) {
    if (!file_ && Gather(piece, lineEnd))
        return;
    file_->Write(piece);
    if (lineEnd)
        file_->Write("\r\n", 2);
}

bool TIdTextSpool::Gather(std::string_view piece, bool lineEnd) {
    const size_t room = MaxTextInMemory - budget_.TextInMemory();
    const size_t needed = partial_.size() + piece.size();
    if (needed > partial_.capacity()) {
        // While a string grows, its old and its new buffer exist together.
        const size_t grown = std::max(needed, 2 * partial_.capacity());
        if (partial_.capacity() + grown + TextLineOverhead > room) {
            SpillToFile();
            return false;
        }
        partial_.reserve(grown);
    }
    partial_.append(piece);
    if (!lineEnd)
        return true;

    // An ordinary line gets a string of its own size, and the gathering
    // buffer serves the next line; a long one is handed over as it is.
    std::string line;
    if (partial_.size() < LongLine) {
        line.assign(partial_);
        partial_.clear();
    } else {
        line = std::move(partial_);
        partial_ = std::string();
    }
    const size_t cost = line.capacity() + TextLineOverhead;
    if (budget_.TakeText(cost)) {
        lines_.Add(std::move(line));
        taken_ += cost;
        return true;
    }
    SpillToFile();
    file_->Write(line);
    file_->Write("\r\n", 2);
    return true;
}

void TIdTextSpool::SpillToFile() {
    TTempFile temp = CreateOwnedTempFile();
    file_ = std::move(temp.Stream);
    fileOwner_ = std::move(temp.Owner);
    for (const std::string& line : lines_.Lines()) {
        file_->Write(line);
        file_->Write("\r\n", 2);
    }
    // The memory goes with the lines, not just their text.
    lines_ = TStringList();
    budget_.GiveBackText(taken_);
    taken_ = 0;
    file_->Write(partial_);
    partial_.clear();
    partial_.shrink_to_fit();
}

TOwnedFile TIdTextSpool::Finish() {
    splitter_.Finish();
    if (!file_)
        return {};
    // The destructor cannot report a failed write; text that did not reach
    // the disk must fail here.
    file_->Flush();
    file_.reset();
    return std::move(fileOwner_);
}

} // namespace varnok
