// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// How much of one message reception takes in, whatever the server sends: a
// header block or part header that never ends, a field folded for ever, a
// text part of gigabytes, parts without number, nesting without end. Past a
// header limit the message fails with EIdMessageLimitExceeded (and the rest
// of the server's response is read and dropped, so the session stays in
// step, as long as the rest ends within MaxDroppedAfterHeaderLimit); text
// past the memory limit is kept in a temporary file; parts past their limits
// stay in the text of the last part.

#include "platform/Exceptions.h"

#include <cstddef>
#include <string_view>

namespace varnok {

// The header block and the headers of all parts of one message together.
inline constexpr int MaxHeaderLines = 100000;
inline constexpr size_t MaxHeaderBytes = 16u * 1024 * 1024;
// One header field with its continuation lines, as unfolding joins them.
inline constexpr size_t MaxHeaderFieldBytes = 1024u * 1024;
// Past a header limit the rest of the response is read and dropped so that
// the next reply is the next command's, but no more than the header block
// itself may take, and within one read time limit: a response that goes on
// beyond that would hold the client for ever, so the connection is closed
// instead.
inline constexpr size_t MaxDroppedAfterHeaderLimit = MaxHeaderBytes;
// Parts of one message; the last one takes the rest of the message as text.
inline constexpr int MaxMessageParts = 10000;
// Multiparts inside one another; a deeper one keeps its parts as its text.
inline constexpr int MaxMultipartDepth = 100;
// Text lines (Body and text parts) one message keeps in memory, each line
// counted with the memory its string takes and TextLineOverhead for its
// place in the list (the allocator's share and the list's room to grow); the
// rest of the text goes to temporary files.
inline constexpr size_t MaxTextInMemory = 64u * 1024 * 1024;
inline constexpr size_t TextLineOverhead = 80;

class EIdMessageLimitExceeded : public EIdException {
  public:
    using EIdException::EIdException;
};

// What one message has taken so far. The message client starts one per
// message and lends it to the part decoders.
class TIdMessageBudget {
  public:
    // A new message.
    void Reset() { *this = TIdMessageBudget(); }

    // Counts one header line as received (of the header block or of a part
    // header; an empty line too, as it cost a read). Raises
    // EIdMessageLimitExceeded past MaxHeaderLines or MaxHeaderBytes, or when
    // the field the line belongs to passes MaxHeaderFieldBytes.
    void CountHeaderLine(std::string_view line);
    // The next line begins a header block of its own (a part's).
    void BeginHeaderBlock() { fieldBytes_ = 0; }

    // Takes `bytes` of text into memory if they fit below MaxTextInMemory;
    // false (and nothing taken) when they do not.
    [[nodiscard]] bool TakeText(size_t bytes);
    void GiveBackText(size_t bytes) { textBytes_ -= bytes <= textBytes_ ? bytes : textBytes_; }
    size_t TextInMemory() const { return textBytes_; }

  private:
    int headerLines_ = 0;
    size_t headerBytes_ = 0;
    size_t fieldBytes_ = 0;
    size_t textBytes_ = 0;
};

} // namespace varnok
