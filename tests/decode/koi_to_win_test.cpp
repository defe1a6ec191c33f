// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "decode/DecodingModule.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

using namespace varnok;

namespace {

// "C4 A6 DA" -> the three bytes.
std::string Bytes(const char* hex) {
    // Reads each blank-separated token as hexadecimal and appends it as one byte; reading ends at
    // the string's end or at the first token that is not hex, so "C4 A6 DA" gives three bytes.
    std::istringstream in(hex);
    std::string out;
    unsigned b;
    while (in >> std::hex >> b)
        out.push_back(static_cast<char>(b));
    return out;
}

// Gives count consecutive byte values starting at first, so (0x80, 16) is 0x80 through 0x8F; every
// caller here keeps first + count at most 0x100, so no value wraps.
std::string AllBytesFrom(unsigned first, unsigned count) {
    std::string s;
    for (unsigned b = first; b < first + count; ++b)
        s.push_back(static_cast<char>(b));
    return s;
}

} // namespace

TEST(KoiToWin, GraphicsRowsGiveTheFixedBytes) {
    // KOI8-R 0x80..0xBF: box drawing and signs pass through code page 866.
    const struct {
        unsigned first;
        const char* win;
    } rows[] = {
        {0x80, "C4 A6 DA AC C0 D9 C3 B4 C2 C1 86 DF DC DB DD DE"},
        {0x90, "B0 B1 B2 AF FE F9 FB A2 BA AA A0 BF B0 A4 B7 A1"},
        {0xA0, "CD BA D5 B8 D6 C9 B8 B7 BB D4 D3 C8 BE BD BC C6"},
        {0xB0, "C7 CC B5 A8 B6 B9 D1 D2 CB CF D0 CA 87 D7 CE B9"},
    };
    for (const auto& row : rows) {
        // The label plus two hex digits fits well within 32 bytes, and snprintf would cut a longer
        // one rather than overrun.
        char trace[32];
        std::snprintf(trace, sizeof trace, "KOI8-R row %02X", row.first);
        SCOPED_TRACE(trace);
        std::string text = AllBytesFrom(row.first, 16);
        // The whole 16-byte row is compared afterwards, so the in-place conversion must keep
        // exactly one output byte per input byte.
        KoiToWin(text);
        EXPECT_EQ(text, Bytes(row.win));
    }
}

TEST(KoiToWin, LettersGiveTheirWindows1251Counterparts) {
    // KOI8-R 0xC0..0xFF in order, written as the letters themselves.
    std::string text = AllBytesFrom(0xC0, 64);
    KoiToWin(text);
    // The letters follow KOI8-R code order, not the alphabet, so each of the 64 converted bytes is
    // checked against its own code position.
    EXPECT_EQ(text, Utf8ToCp1251("юабцдефгхийклмнопярстужвьызшэщчъЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧЪ"));

    std::string word = "\xF0\xD2\xC9\xD7\xC5\xD4";
    KoiToWin(word);
    EXPECT_EQ(word, "\xCF\xF0\xE8\xE2\xE5\xF2");
}

TEST(KoiToWin, LowHalfAndLengthUnchanged) {
    std::string low = AllBytesFrom(0x00, 128);
    std::string text = low;
    KoiToWin(text);
    EXPECT_EQ(text, low);

    std::string mixed = std::string("a\0\xE1\x7F\xFF", 5);
    KoiToWin(mixed);
    // 0xE1 is KOI8-R "А" and 0xFF is "Ъ", giving Windows-1251 0xC0 and 0xDA as in the letter
    // table; the embedded NUL, "a" and 0x7F stay as they are.
    EXPECT_EQ(mixed, std::string("a\0\xC0\x7F\xDA", 5));

    std::string empty;
    KoiToWin(empty);
    EXPECT_TRUE(empty.empty());
}
