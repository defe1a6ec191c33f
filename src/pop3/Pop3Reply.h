// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A POP3 status line as a reply record (RFC 1939): "+OK" or "-ERR" and the
// text after it. The lines of a multi-line reply that follow a positive
// status line are read by ResponseLines.h.

#include "platform/StringList.h"

#include <string>

namespace varnok {

struct TIdRFCReply {
    std::string TextCode;
    int NumericCode = 0;
    TStringList Text;
};

// The record of a status line as read (trimmed): its first four columns
// (trimmed; a "-" in the fourth ends the code) are the status word, the rest
// of the line its one line of text. The numeric code is the word's value
// when it is a number, else 0.
[[nodiscard]] TIdRFCReply ParseStatusLine(const std::string& line);

} // namespace varnok
