// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "pop3/Pop3Reply.h"

#include "platform/StrUtils.h"

#include <string_view>
#include <utility>

namespace varnok {

TIdRFCReply ParseStatusLine(const std::string& line) {
    TIdRFCReply reply;
    std::string code = Trim(std::string_view(line).substr(0, 4));
    if (code.size() == 4 && code[3] == '-')
        code.pop_back();
    reply.NumericCode = TryStrToInt(code).value_or(0);
    reply.TextCode = std::move(code);
    reply.Text.Add(line.size() > 4 ? line.substr(4) : std::string());
    return reply;
}

} // namespace varnok
