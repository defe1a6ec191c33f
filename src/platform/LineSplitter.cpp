// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/LineSplitter.h"

#include <cstring>

namespace varnok {

// After the text has ended, every later piece is dropped. An empty piece changes nothing, not even
// a pending CR.
void TLineSplitter::Write(std::string_view text) {
    if (ended_ || text.empty())
        return;
    bool zero = false;
    // Only the bytes before the first zero byte count, and the text is ended once they have been
    // handed on.
    if (const void* at = std::memchr(text.data(), '\0', text.size())) {
        text = text.substr(0, static_cast<size_t>(static_cast<const char*>(at) - text.data()));
        zero = true;
    }
    // The last piece ended in CR, so an LF at the start of this one completes that CR LF and is
    // skipped.
    if (afterCr_ && !text.empty()) {
        afterCr_ = false;
        if (text.front() == '\n')
            text.remove_prefix(1);
    }
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            onPiece_(text, false);
            lineOpen_ = true;
            break;
        }
        onPiece_(text.substr(0, end), true);
        lineOpen_ = false;
        const bool cr = text[end] == '\r';
        text.remove_prefix(end + 1);
        // A CR as the last byte leaves the LF question to the next piece: "a\r" and then "\nb"
        // give the line "a" and then "b" as an open line.
        if (cr) {
            if (text.empty())
                afterCr_ = true;
            else if (text.front() == '\n')
                text.remove_prefix(1);
        }
    }
    if (zero)
        EndText();
}

void TLineSplitter::Finish() {
    if (!ended_)
        EndText();
}

void TLineSplitter::EndText() {
    ended_ = true;
    afterCr_ = false;
    if (lineOpen_) {
        lineOpen_ = false;
        onPiece_({}, true);
    }
}

} // namespace varnok
