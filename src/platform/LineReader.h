// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The line rules of every line input: the connection's receive buffer and the
// stream sources of reception both hand their bytes to this reader as they
// come and take whole lines out of it, so the two read the same lines.
//
// A line ends at its LF; one CR right before the LF goes with it, any other
// CR is part of the line. A line with more than the limit of bytes before its
// LF (that CR counted) raises EIdReadLnMaxLineLengthExceeded, as soon as more
// than the limit is held without an LF, so an endless line is not buffered;
// its bytes are dropped up to its LF and reading goes on with the next line.
// Bytes after the last LF wait for more: a last line without LF never comes
// out.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace varnok {

class TLineReader {
  public:
    // The line limit of the connection and of everything read with its rules.
    static constexpr int DefaultMaxLineLength = 16384;

    // `maxLineLength`: the longest line accepted, counted as above; 0 or
    // less accepts any length.
    explicit TLineReader(int maxLineLength = DefaultMaxLineLength) { SetMaxLineLength(maxLineLength); }

    void SetMaxLineLength(int maxLineLength);

    // Room for up to `count` more bytes after the unread ones; the caller
    // writes into it and tells with Commit how many bytes it wrote. The room
    // is not cleared first: only committed bytes are ever read.
    [[nodiscard]] char* Space(size_t count);
    void Commit(size_t count) { end_ += count; }
    // Space, copy and Commit in one.
    void Append(std::string_view bytes);

    // Replaces `line` with the next complete line and returns true; false
    // when the bytes at hand hold no complete line. An over-long line raises
    // EIdReadLnMaxLineLengthExceeded. `line` keeps its text unless a line
    // comes, and its storage serves line after line.
    [[nodiscard]] bool Next(std::string& line);

    // Bytes have come that no line has taken yet (an over-long line's
    // dropped bytes not counted).
    [[nodiscard]] bool HasUnread() const { return pos_ < end_; }
    // Bytes taken out so far, as they came: every line with its line end,
    // and the bytes of over-long lines dropped. It only grows.
    [[nodiscard]] uint64_t Consumed() const { return consumed_; }
    // Forgets every byte held and any over-long line being dropped.
    void Clear();

  private:
    // Where the next LF at or after `from` is; end_ when there is none.
    [[nodiscard]] size_t FindLineEnd(size_t from) const;

    size_t maxLength_ = 0;
    // Bytes not yet taken are buffer_[pos_, end_); those before scanned_ are
    // known to hold no LF, so bytes that wait for more are searched once.
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0;
    size_t end_ = 0;
    size_t pos_ = 0;
    size_t scanned_ = 0;
    // After an over-long line: bytes up to its LF are dropped before the
    // next line.
    bool dropping_ = false;
    uint64_t consumed_ = 0;
};

} // namespace varnok
