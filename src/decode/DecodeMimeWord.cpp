// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "decode/DecodingModule.h"

#include <algorithm>

namespace varnok {

namespace {

// The prefix, the charset name and the rest live in short-string fields.
constexpr size_t kFieldLimit = 255;

std::string_view Cut(std::string_view s) {
    return s.substr(0, kFieldLimit);
}

bool Contains(std::string_view s, std::string_view what) {
    return s.find(what) != std::string_view::npos;
}

// Removes the first "<...>" (a mailbox address) from the rest; it comes back
// as the tail.
void RemoveFirstAddress(std::string& rest) {
    const size_t lt = rest.find('<');
    if (lt == std::string::npos)
        return;
    const size_t gt = rest.find('>');
    if (gt == std::string::npos || gt < lt)
        return;
    rest.erase(lt, gt - lt + 1);
}

} // namespace

std::string DecodeMimeWord(std::string_view rawValue) {
    std::string value(rawValue);
    std::erase_if(value, [](char c) { return c == '\'' || c == '"'; });

    const size_t start = value.find("=?");
    if (start == std::string::npos)
        return value;

    const std::string_view whole = value;
    const size_t lt = whole.find('<');
    const std::string_view tail = lt == std::string_view::npos ? std::string_view() : whole.substr(lt);

    const std::string_view prefix = Cut(whole.substr(0, start));
    std::string_view left = whole.substr(start + 2);

    std::string_view charset;
    if (const size_t q = left.find('?'); q != std::string_view::npos) {
        charset = Cut(left.substr(0, q));
        left.remove_prefix(q + 1);
    }

    // Nothing left to read as the encoding letter: "=?" (and perhaps a
    // charset name) ends the value, so no word starts there.
    if (left.empty())
        return value;
    const char letter = left.front();
    left.remove_prefix(std::min<size_t>(2, left.size()));

    const size_t close = left.find("?=");
    std::string rest(close != std::string_view::npos ? Cut(left.substr(close + 2))
                                                     : Cut(left.substr(std::min<size_t>(1, left.size()))));
    RemoveFirstAddress(rest);

    std::string decoded(close != std::string_view::npos ? left.substr(0, close) : std::string_view());

    // Further words are decoded, each with its own charset, by the recursive
    // call; the rest is short, so the depth stays small. Blanks between two
    // encoded words only separate them and go; blanks before ordinary text
    // belong to the text and stay.
    if (Contains(rest, "=?")) {
        const size_t text = rest.find_first_not_of(" \t");
        if (text != std::string::npos && rest.compare(text, 2, "=?") == 0)
            rest.erase(0, text);
        rest = DecodeMimeWord(rest);
        if (rest.size() > kFieldLimit)
            rest.resize(kFieldLimit);
    }

    if (letter == 'B') {
        decoded = DecodeBase64(decoded);
    } else if (letter == 'Q') {
        // In a Q word "_" stands for a blank; an underscore of the text is
        // written "=5F" and comes back from the escape.
        std::replace(decoded.begin(), decoded.end(), '_', ' ');
        DecodeQP(decoded);
    }

    if (Contains(charset, "koi8-r") || Contains(charset, "KOI8-R"))
        KoiToWin(decoded);
    if (Contains(charset, "utf-8") || Contains(charset, "UTF-8"))
        decoded = Utf8ToWin(decoded);

    std::string result;
    result.reserve(prefix.size() + decoded.size() + rest.size() + 1 + tail.size());
    result.append(prefix).append(decoded).append(rest);
    if (!tail.empty())
        result.append(1, ' ').append(tail);
    return result;
}

} // namespace varnok
