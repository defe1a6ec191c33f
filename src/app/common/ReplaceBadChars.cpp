// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/common/ReplaceBadChars.h"

namespace varnok {

std::string ReplaceBadChars(std::string_view text, char replacement) {
    static constexpr std::string_view bad = "\"*,/:<>?\\|";
    std::string out(text);
    for (char& c : out)
        if (bad.find(c) != std::string_view::npos)
            c = replacement;
    return out;
}

} // namespace varnok
