// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The lines of a POP3 multi-line response (RFC 1939) up to the line that ends
// it: the one reader of them for every reply that has lines (TOP, RETR, LIST,
// CAPA), for the rest of a response a failure broke off and for a reply
// dropped unread. The end is "." on the wire; a part decoder's reading may
// end at another delimiter. How a leading dot comes off is each reader's
// own business (DotStuffing.h).

#include "reception/LineSource.h"

#include <functional>
#include <string>
#include <string_view>

namespace varnok {

// Hands every line before `end` to `onLine` as received, and reads `end`
// itself. An over-long line raises as the source does.
void ReadResponseLines(TIdLineSource& source, std::string_view end,
                       const std::function<void(std::string& line)>& onLine);

// Reads and drops the lines up to and including `end`; an over-long line is
// dropped as well, and the lines after it follow.
void DropResponseLines(TIdLineSource& source, std::string_view end);

} // namespace varnok
