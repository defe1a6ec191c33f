// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/LineReader.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace varnok {

void TLineReader::SetMaxLineLength(int maxLineLength) {
    maxLength_ = maxLineLength > 0 ? static_cast<size_t>(maxLineLength) : SIZE_MAX;
}

char* TLineReader::Space(size_t count) {
    // Only the unread tail is kept. Callers ask for room when no complete
    // line is left, so it is shorter than a line.
    if (pos_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
        end_ -= pos_;
        scanned_ -= pos_;
        pos_ = 0;
    }
    if (capacity_ - end_ < count) {
        const size_t capacity = std::max(end_ + count, 2 * capacity_);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (end_ > 0)
            std::memcpy(grown.get(), buffer_.get(), end_);
        buffer_ = std::move(grown);
        capacity_ = capacity;
    }
    return buffer_.get() + end_;
}

void TLineReader::Append(std::string_view bytes) {
    if (bytes.empty())
        return;
    std::memcpy(Space(bytes.size()), bytes.data(), bytes.size());
    Commit(bytes.size());
}

size_t TLineReader::FindLineEnd(size_t from) const {
    if (from >= end_)
        return end_;
    const void* lf = std::memchr(buffer_.get() + from, '\n', end_ - from);
    return lf == nullptr ? end_ : static_cast<size_t>(static_cast<const char*>(lf) - buffer_.get());
}

bool TLineReader::Next(std::string& line) {
    if (dropping_) {
        const size_t lf = FindLineEnd(pos_);
        dropping_ = lf == end_;
        const size_t next = dropping_ ? end_ : lf + 1;
        consumed_ += next - pos_;
        pos_ = next;
        scanned_ = pos_;
        if (dropping_)
            return false;
    }
    const size_t lf = FindLineEnd(std::max(pos_, scanned_));
    if (lf != end_) {
        const size_t start = pos_;
        const size_t length = lf - start; // a CR before the LF counts
        pos_ = lf + 1;
        consumed_ += pos_ - start;
        scanned_ = pos_;
        if (length > maxLength_)
            throw EIdReadLnMaxLineLengthExceeded(maxLength_);
        const size_t textLength = (length > 0 && buffer_[lf - 1] == '\r') ? length - 1 : length;
        line.assign(buffer_.get() + start, textLength);
        return true;
    }
    scanned_ = end_;
    if (end_ - pos_ > maxLength_) {
        // The line is too long already, wherever it ends: give up on it now
        // rather than hold bytes without limit until its LF comes.
        consumed_ += end_ - pos_;
        pos_ = end_;
        scanned_ = end_;
        dropping_ = true;
        throw EIdReadLnMaxLineLengthExceeded(maxLength_);
    }
    return false;
}

void TLineReader::Clear() {
    end_ = 0;
    pos_ = 0;
    scanned_ = 0;
    dropping_ = false;
}

} // namespace varnok
