// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "decode/DecodingModule.h"

#include "decode/NextOf.h"
#include "platform/StrUtils.h"

#include <vector>

namespace varnok {

namespace {

constexpr size_t npos = std::string_view::npos;

// The addresses of a value: the text between the commas that stand outside
// quoted strings, comments, angle brackets and encoded words. An encoded word
// is what DecodeMimeWord takes for one ("=?", a charset up to the next "?",
// the letter and its "?", the text up to "?="), so that no word it would
// decode whole is cut in two.
std::vector<std::string_view> SplitAddresses(std::string_view value) {
    std::vector<std::string_view> parts;
    TNextOf nextMark(value, "?"), nextClose(value, "?=");
    size_t start = 0;
    size_t comments = 0; // nesting depth
    bool quoted = false, angle = false;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (comments > 0) {
            if (c == '\\')
                ++i;
            else if (c == '(')
                ++comments;
            else if (c == ')')
                --comments;
        } else if (angle) {
            angle = c != '>';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            comments = 1;
        } else if (c == '<') {
            angle = true;
        } else if (c == ',') {
            parts.push_back(value.substr(start, i - start));
            start = i + 1;
        } else if (c == '=' && i + 1 < value.size() && value[i + 1] == '?') {
            const size_t mark = nextMark.From(i + 2);
            if (mark == npos || mark + 1 >= value.size())
                continue;
            const size_t close = nextClose.From(mark + 3);
            if (close != npos)
                i = close + 1;
        }
    }
    parts.push_back(value.substr(start));
    return parts;
}

std::string DecodeOneAddress(std::string_view value, TTextTarget target) {
    return DecodeMimeWord(DropDisplayNameQuotes(value), target);
}

} // namespace

std::string DecodeAddressList(std::string_view value, TTextTarget target) {
    std::vector<std::string> addresses;
    for (std::string_view part : SplitAddresses(value)) {
        std::string address = Trim(part);
        if (!address.empty())
            addresses.push_back(std::move(address));
    }
    // One address (perhaps with a stray comma) reads as it always has, its
    // blanks and all.
    if (addresses.size() <= 1)
        return DecodeOneAddress(value, target);
    std::string out;
    for (const std::string& address : addresses) {
        if (!out.empty())
            out.append(", ");
        out.append(DecodeOneAddress(address, target));
    }
    return out;
}

} // namespace varnok
