// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/Cp1251.h"

#include "platform/Utf8.h"

#include <array>
#include <cstdint>

namespace varnok {

namespace {

// Code points of bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
// 0x98 has no character and maps to the C1 control of the same value.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// Built from Cp1251ToUnicode itself, so encoding and decoding share one mapping. A zero entry
// means no byte for that code point.
struct ReverseTable {
    // Indexed by code point for U+0000..U+04FF; the few higher ones are searched.
    std::array<uint8_t, 0x500> low{};
    ReverseTable() {
        // Byte 0 maps to itself, but UnicodeToCp1251 answers code points below 0x80 before reading
        // the table, so NUL is never confused with "no byte".
        for (unsigned b = 0; b < 0x80; ++b)
            low[b] = static_cast<uint8_t>(b);
        // Each high byte whose code point is below 0x500 is stored. Example: 0xC0 gives U+0410, so
        // low[0x410] = 0xC0. Higher code points are left for the search in kHigh.
        for (unsigned b = 0x80; b < 0x100; ++b) {
            char32_t cp = Cp1251ToUnicode(static_cast<char>(b));
            if (cp < low.size())
                low[cp] = static_cast<uint8_t>(b);
        }
    }
};

// A function-local static is built on first use, and C++ makes that initialization happen once
// even across threads.
const ReverseTable& Reverse() {
    static const ReverseTable table;
    return table;
}

} // namespace

char32_t Cp1251ToUnicode(char c) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80)
        return b;
    // 0xC0..0xFF are consecutive from U+0410: 0xC1 gives U+0411.
    if (b >= 0xC0)
        return 0x0410 + (b - 0xC0);
    return kHigh[b - 0x80];
}

char UnicodeToCp1251(char32_t cp) {
    if (cp < 0x80)
        return static_cast<char>(cp);
    // A code point below 0x500 that the page lacks, such as U+0100, finds 0 and gives '?'.
    if (cp < Reverse().low.size()) {
        uint8_t b = Reverse().low[cp];
        return b ? static_cast<char>(b) : '?';
    }
    // A linear search over the 64 entries. A match at index i gives the byte 0x80 + i.
    for (unsigned i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == cp)
            return static_cast<char>(0x80 + i);
    return '?';
}

// ASCII letters and 0xC0..0xDF move up by 32 (0x41 gives 0x61). The switch pairs the remaining
// capitals with their small forms. Any other byte, small letters included, comes back unchanged.
char Cp1251LowCase(char c) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 'A' && b <= 'Z')
        return static_cast<char>(b + 32);
    if (b >= 0xC0 && b <= 0xDF)
        return static_cast<char>(b + 32);
    switch (b) {
    case 0x80:
        return static_cast<char>(0x90);
    case 0x81:
        return static_cast<char>(0x83);
    case 0x8A:
    case 0x8C:
    case 0x8D:
    case 0x8E:
    case 0x8F:
        return static_cast<char>(b + 0x10);
    case 0xA1:
        return static_cast<char>(0xA2);
    case 0xA3:
        return static_cast<char>(0xBC);
    case 0xA5:
        return static_cast<char>(0xB4);
    case 0xA8:
    case 0xAA:
    case 0xAF:
        return static_cast<char>(b + 0x10);
    case 0xB2:
        return static_cast<char>(0xB3);
    case 0xBD:
        return static_cast<char>(0xBE);
    default:
        return c;
    }
}

char Cp1251UpCase(char c) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z')
        return static_cast<char>(b - 32);
    if (b >= 0xE0)
        return static_cast<char>(b - 32);
    // Each case reverses one case of Cp1251LowCase, so Cp1251UpCase(Cp1251LowCase(c)) gives back
    // every capital that function lowers.
    switch (b) {
    case 0x90:
        return static_cast<char>(0x80);
    case 0x83:
        return static_cast<char>(0x81);
    case 0x9A:
    case 0x9C:
    case 0x9D:
    case 0x9E:
    case 0x9F:
        return static_cast<char>(b - 0x10);
    case 0xA2:
        return static_cast<char>(0xA1);
    case 0xBC:
        return static_cast<char>(0xA3);
    case 0xB4:
        return static_cast<char>(0xA5);
    case 0xB8:
    case 0xBA:
    case 0xBF:
        return static_cast<char>(b - 0x10);
    case 0xB3:
        return static_cast<char>(0xB2);
    case 0xBE:
        return static_cast<char>(0xBD);
    default:
        return c;
    }
}

// The byte is lowered within the page first, then decoded.
char32_t Cp1251ToUnicodeLower(char c) {
    return Cp1251ToUnicode(Cp1251LowCase(c));
}

// Standard UTF-8 lengths of 1 to 4 bytes. U+0410 gives 0xD0 0x90 (0xC0 | 0x10, then 0x80 | 0x10).
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Cp1251ToUtf8(std::string_view s) {
    std::string out;
    // Most bytes take one or two UTF-8 bytes. The few that decode above U+07FF take three and make
    // the string grow past the reserve.
    out.reserve(s.size() * 2);
    for (char c : s)
        AppendUtf8(out, Cp1251ToUnicode(c));
    return out;
}

std::string Utf8ToCp1251(std::string_view s) {
    std::string out;
    TUtf8ToCp1251 converter;
    converter.Convert(s, out);
    converter.Finish(out);
    return out;
}

} // namespace varnok
