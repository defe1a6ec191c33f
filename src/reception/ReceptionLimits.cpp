// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "reception/ReceptionLimits.h"

namespace varnok {

void TIdMessageBudget::CountHeaderLine(std::string_view line) {
    if (++headerLines_ > MaxHeaderLines)
        throw EIdMessageLimitExceeded("Message headers exceed " + std::to_string(MaxHeaderLines) + " lines.");
    headerBytes_ += line.size();
    if (headerBytes_ > MaxHeaderBytes)
        throw EIdMessageLimitExceeded("Message headers exceed " + std::to_string(MaxHeaderBytes >> 20) +
                                      " MB.");
    const bool continuation = !line.empty() && (line.front() == ' ' || line.front() == '\t');
    fieldBytes_ = continuation ? fieldBytes_ + line.size() : line.size();
    if (fieldBytes_ > MaxHeaderFieldBytes)
        throw EIdMessageLimitExceeded("A header field exceeds " + std::to_string(MaxHeaderFieldBytes >> 20) +
                                      " MB.");
}

bool TIdMessageBudget::TakeText(size_t bytes) {
    if (bytes > MaxTextInMemory - textBytes_)
        return false;
    textBytes_ += bytes;
    return true;
}

} // namespace varnok
