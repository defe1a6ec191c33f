// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "decode/DecodingModule.h"

#include "decode/CharsetToWin.h"
#include "platform/StrUtils.h"

#include <utility>

namespace varnok {

namespace {

constexpr size_t npos = std::string_view::npos;

bool IsNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// `name` in `upper` with no letter or digit right after it.
bool ContainsName(std::string_view upper, std::string_view name) {
    for (size_t at = upper.find(name); at != npos; at = upper.find(name, at + 1)) {
        const size_t end = at + name.size();
        if (end == upper.size() || !IsNameCharacter(upper[end]))
            return true;
    }
    return false;
}

// The value of the first "charset" parameter: quoted, or up to the next
// blank or ";".
std::string CharsetParameter(std::string_view upper) {
    for (size_t at = upper.find("CHARSET"); at != npos; at = upper.find("CHARSET", at + 1)) {
        size_t i = upper.find_first_not_of(" \t", at + 7);
        if (i == npos || upper[i] != '=')
            continue;
        i = upper.find_first_not_of(" \t", i + 1);
        if (i == npos)
            return {};
        if (upper[i] == '"') {
            const size_t close = upper.find('"', i + 1);
            return Trim(upper.substr(i + 1, close == npos ? npos : close - i - 1));
        }
        const size_t end = upper.find_first_of(" \t;", i);
        return std::string(upper.substr(i, end == npos ? npos : end - i));
    }
    return {};
}

} // namespace

std::string DecodeBodyText(std::string_view transferEncoding, std::string_view charset, std::string text,
                           TTextTarget target) {
    // Both encodings are tested; a value naming both gets both, in this order.
    const std::string encoding = UpperCase(transferEncoding);
    if (encoding.find("QUOTED-PRINTABLE") != npos)
        DecodeQP(text);
    if (encoding.find("BASE64") != npos)
        text = DecodeBase64(text);
    return CharsetToWin(charset, std::move(text), target);
}

std::string GetCharset(std::string_view contentType) {
    const std::string upper = UpperCase(contentType);
    if (upper.find("CHARSET") == npos)
        return {};
    for (const char* name : {"KOI8-R", "UTF-8", "WINDOWS-1251", "ISO-8859-1"})
        if (ContainsName(upper, name))
            return name;
    return CharsetParameter(upper);
}

} // namespace varnok
