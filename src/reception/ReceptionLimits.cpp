// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "reception/ReceptionLimits.h"

#include "platform/Cp1251.h"

namespace varnok {

// Lines are counted before bytes, so the line past MaxHeaderLines raises with its bytes uncounted.
void TIdMessageBudget::CountHeaderLine(std::string_view line) {
    if (++headerLines_ > MaxHeaderLines)
        throw EIdMessageLimitExceeded(
            Utf8ToCp1251("Заголовок письма длиннее " + std::to_string(MaxHeaderLines) + " строк."));
    headerBytes_ += line.size();
    if (headerBytes_ > MaxHeaderBytes)
        throw EIdMessageLimitExceeded(
            Utf8ToCp1251("Заголовок письма больше " + std::to_string(MaxHeaderBytes >> 20) + " МБ."));
    // A line led by a blank or tab adds to its field; any other line, an empty one too, restarts
    // it: 10 bytes then 5 folded make 15.
    const bool continuation = !line.empty() && (line.front() == ' ' || line.front() == '\t');
    fieldBytes_ = continuation ? fieldBytes_ + line.size() : line.size();
    if (fieldBytes_ > MaxHeaderFieldBytes)
        throw EIdMessageLimitExceeded(
            Utf8ToCp1251("Поле заголовка больше " + std::to_string(MaxHeaderFieldBytes >> 20) + " МБ."));
}

bool TIdMessageBudget::TakeText(size_t bytes) {
    // Compared with the room left, so nothing overflows; TakeText keeps textBytes_ within
    // MaxTextInMemory, so the subtraction never wraps.
    if (bytes > MaxTextInMemory - textBytes_)
        return false;
    textBytes_ += bytes;
    return true;
}

} // namespace varnok
