// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "cli/TerminalText.h"

#include "platform/Cp1251.h"
#include "platform/Utf8.h"

namespace varnok {

// Blanking happens on the Windows-1251 bytes before conversion: each byte is one character, so a
// space replaces one control exactly. ESC (0x1B) becomes a space.
std::string TerminalText(std::string_view cp1251) {
    std::string text(cp1251);
    for (char& c : text) {
        const char32_t character = Cp1251ToUnicode(c);
        if (character < 0x20 || (character >= 0x7F && character <= 0x9F))
            c = ' ';
    }
    return Cp1251ToUtf8(text);
}

namespace {

// C0 below 0x20, DEL and C1, the embeddings and overrides U+202A–202E, the isolates U+2066–2069,
// the line and paragraph separators, and the LRM and RLM marks.
bool ActsOnTheTerminal(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029 || c == 0x200E || c == 0x200F;
}

} // namespace

std::string TerminalTextFromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        // Each malformed sequence becomes one "?". The loop ends only because ReadUtf8Sequence
        // gives every sequence a Length of at least one.
        const TUtf8Sequence s = ReadUtf8Sequence(utf8);
        if (s.Kind != TUtf8Sequence::TKind::Character)
            out += '?';
        else if (ActsOnTheTerminal(s.CodePoint))
            out += ' ';
        else
            out.append(utf8.substr(0, s.Length));
        utf8.remove_prefix(s.Length);
    }
    return out;
}

} // namespace varnok
