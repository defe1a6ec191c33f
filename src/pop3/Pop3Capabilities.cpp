// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "pop3/Pop3Capabilities.h"

#include "platform/StrUtils.h"
#include "reception/DotStuffing.h"
#include "reception/ResponseLines.h"

#include <utility>

namespace varnok {

TPop3Capabilities::TPop3Capabilities(std::vector<std::string> lines) : lines_(std::move(lines)) {}

TPop3Capabilities TPop3Capabilities::ReadList(TIdMessageClient& connection) {
    TIdBoundedReads bounded(connection, MaxListBytes);
    std::vector<std::string> lines;
    ReadResponseLines(connection.LineInput(), ".", [&lines](const std::string& line) {
        // Lines past MaxLines are still read up to the ".", so the next reply starts in step, but
        // they are not kept.
        if (lines.size() < MaxLines)
            lines.emplace_back(StrictUnstuffed(line));
    });
    return TPop3Capabilities(std::move(lines));
}

bool TPop3Capabilities::Has(std::string_view tag) const {
    for (const std::string& line : lines_) {
        const std::string text = Trim(line);
        // Only the first word is compared: "SASL PLAIN" matches "SASL", and a line without a space
        // is compared whole, so "STL" does not match "STLS".
        if (SameText(std::string_view(text).substr(0, text.find(' ')), tag))
            return true;
    }
    return false;
}

} // namespace varnok
