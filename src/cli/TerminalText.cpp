// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "cli/TerminalText.h"

#include "platform/Cp1251.h"

namespace varnok {

std::string TerminalText(std::string_view cp1251) {
    std::string text(cp1251);
    for (char& c : text) {
        const char32_t character = Cp1251ToUnicode(c);
        if (character < 0x20 || (character >= 0x7F && character <= 0x9F))
            c = ' ';
    }
    return Cp1251ToUtf8(text);
}

} // namespace varnok
