// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/Utf8.h"

#include "platform/Cp1251.h"

#include <algorithm>
#include <array>

namespace varnok {

namespace {

// The byte of every character of the basic plane, "?" where the code page has
// none; one lookup per character. Characters beyond the plane are all "?".
const std::array<char, 0x10000>& BasicPlaneBytes() {
    static const std::array<char, 0x10000> table = [] {
        std::array<char, 0x10000> t;
        t.fill('?');
        for (unsigned b = 0; b < 0x100; ++b)
            t[Cp1251ToUnicode(static_cast<char>(b))] = static_cast<char>(b);
        return t;
    }();
    return table;
}

char ToCp1251(const std::array<char, 0x10000>& bytes, char32_t cp) {
    return cp < 0x10000 ? bytes[cp] : '?';
}

// The well-formed sequences (Unicode's table of them): the lead byte fixes the
// number of continuation bytes and the range of the first of them, which
// excludes overlong forms, surrogates and values above U+10FFFF; the others
// are 0x80..0xBF.
struct TLead {
    unsigned char Continuations;
    unsigned char FirstLow;
    unsigned char FirstHigh;
};

constexpr TLead LeadOf(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return {1, 0x80, 0xBF};
    if (lead == 0xE0)
        return {2, 0xA0, 0xBF};
    if (lead == 0xED)
        return {2, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF)
        return {2, 0x80, 0xBF};
    if (lead == 0xF0)
        return {3, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {3, 0x80, 0xBF};
    if (lead == 0xF4)
        return {3, 0x80, 0x8F};
    return {0, 0, 0}; // 0x80..0xC1 and 0xF5..0xFF never lead
}

} // namespace

char Cp1251ByteOf(char32_t cp) {
    return ToCp1251(BasicPlaneBytes(), cp);
}

TUtf8Sequence ReadUtf8Sequence(std::string_view bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char lead = in[0];
    if (lead < 0x80)
        return {TUtf8Sequence::TKind::Character, 1, lead};
    const TLead rule = LeadOf(lead);
    if (rule.Continuations == 0)
        return {TUtf8Sequence::TKind::IllFormed, 1, 0};
    char32_t cp = lead & (0x3Fu >> rule.Continuations);
    for (size_t i = 1; i <= rule.Continuations; ++i) {
        if (i >= bytes.size())
            return {TUtf8Sequence::TKind::Cut, i, 0};
        const unsigned char c = in[i];
        const unsigned char low = i == 1 ? rule.FirstLow : 0x80;
        const unsigned char high = i == 1 ? rule.FirstHigh : 0xBF;
        if (c < low || c > high)
            return {TUtf8Sequence::TKind::IllFormed, i, 0};
        cp = (cp << 6) | (c & 0x3Fu);
    }
    return {TUtf8Sequence::TKind::Character, size_t{rule.Continuations} + 1u, cp};
}

void TUtf8Pieces::Finish(std::string& out) {
    if (heldCount_ > 0)
        out += '?';
    heldCount_ = 0;
}

void TUtf8Pieces::Hold(std::string_view cut) {
    std::copy(cut.begin(), cut.end(), held_);
    heldCount_ = cut.size();
}

void TUtf8ToCp1251::Convert(std::string_view piece, std::string& out) {
    const auto& bytes = BasicPlaneBytes();
    std::string again;
    piece = CompleteHeld(piece, again, [&](const TUtf8Sequence& s, std::string_view) {
        out += s.Kind == TUtf8Sequence::TKind::Character ? ToCp1251(bytes, s.CodePoint) : '?';
    });
    const auto* in = reinterpret_cast<const unsigned char*>(piece.data());
    const size_t size = piece.size();
    const size_t start = out.size();
    out.resize(start + size); // never more characters than bytes
    char* o = out.data() + start;
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = in[i];
        if (lead < 0x80) {
            *o++ = static_cast<char>(lead);
            ++i;
            continue;
        }
        // Well-formed two- and three-byte sequences, nearly all of Cyrillic
        // text, are read here; everything else by the table of sequences.
        if (lead >= 0xC2 && lead <= 0xDF && i + 1 < size && (in[i + 1] & 0xC0) == 0x80) {
            *o++ = bytes[((lead & 0x1Fu) << 6) | (in[i + 1] & 0x3Fu)];
            i += 2;
            continue;
        }
        if ((lead & 0xF0) == 0xE0 && i + 2 < size && (in[i + 1] & 0xC0) == 0x80 &&
            (in[i + 2] & 0xC0) == 0x80) {
            const char32_t cp = ((lead & 0x0Fu) << 12) | ((in[i + 1] & 0x3Fu) << 6) | (in[i + 2] & 0x3Fu);
            // Not overlong, not a surrogate.
            if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
                *o++ = bytes[cp];
                i += 3;
                continue;
            }
        }
        const TUtf8Sequence s = ReadUtf8Sequence(piece.substr(i));
        if (s.Kind == TUtf8Sequence::TKind::Cut) {
            Hold(piece.substr(i));
            break;
        }
        *o++ = s.Kind == TUtf8Sequence::TKind::Character ? ToCp1251(bytes, s.CodePoint) : '?';
        i += s.Length;
    }
    out.resize(static_cast<size_t>(o - out.data()));
}

void TUtf8Checked::Convert(std::string_view piece, std::string& out) {
    std::string again;
    piece = CompleteHeld(piece, again, [&out](const TUtf8Sequence& s, std::string_view bytes) {
        if (s.Kind == TUtf8Sequence::TKind::Character)
            out.append(bytes);
        else
            out += '?';
    });
    const size_t size = piece.size();
    size_t i = 0;
    while (i < size) {
        // Runs of well-formed text go out in one append.
        size_t run = i;
        while (run < size) {
            if (static_cast<unsigned char>(piece[run]) < 0x80) {
                ++run;
                continue;
            }
            const TUtf8Sequence s = ReadUtf8Sequence(piece.substr(run));
            if (s.Kind != TUtf8Sequence::TKind::Character)
                break;
            run += s.Length;
        }
        out.append(piece.substr(i, run - i));
        i = run;
        if (i == size)
            break;
        const TUtf8Sequence s = ReadUtf8Sequence(piece.substr(i));
        if (s.Kind == TUtf8Sequence::TKind::Cut) {
            Hold(piece.substr(i));
            return;
        }
        out += '?';
        i += s.Length;
    }
}

std::string CheckedUtf8(std::string_view text) {
    TUtf8Checked checked;
    std::string out;
    out.reserve(text.size());
    checked.Convert(text, out);
    checked.Finish(out);
    return out;
}

} // namespace varnok
