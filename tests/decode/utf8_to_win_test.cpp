// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "decode/DecodingModule.h"
#include "platform/Cp1251.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

using namespace varnok;
using namespace std::string_literals;

namespace {

struct TRow {
    std::string utf8;
    std::string win;
};

// Well-formed sequences of one to four bytes: one character each.
const TRow kWellFormed[] = {
    {"", ""},
    {"plain ASCII", "plain ASCII"},
    {"a\0b"s, "a\0b"s},
    {"Привет", "\xCF\xF0\xE8\xE2\xE5\xF2"},
    {"Ёё", "\xA8\xB8"},
    {"€—№", "\x88\x97\xB9"},
    {"\xC2\x80", "?"},         // U+0080, the first two-byte character
    {"\xDF\xBF", "?"},         // U+07FF, the last
    {"\xE0\xA0\x80", "?"},     // U+0800
    {"\xED\x9F\xBF", "?"},     // U+D7FF, just below the surrogates
    {"\xEE\x80\x80", "?"},     // U+E000, just above them
    {"\xEF\xBF\xBF", "?"},     // U+FFFF
    {"\xF0\x90\x80\x80", "?"}, // U+10000
    {"\xF4\x8F\xBF\xBF", "?"}, // U+10FFFF, the last character
    {"中", "?"},
    // An emoji is one character Windows-1251 lacks.
    {"Привет! 🎉 Скидки", "\xCF\xF0\xE8\xE2\xE5\xF2! ? \xD1\xEA\xE8\xE4\xEA\xE8"},
    {"Sender Name 👻", "Sender Name ?"},
    {"📷📷", "??"},
};

// Ill-formed sequences: one "?" for each maximal subpart, the text around
// them kept. The counts are those of Python's and ICU's decoders.
const TRow kIllFormed[] = {
    {"\x80", "?"}, // a stray continuation byte
    {"a\xBF"
     "b",
     "a?b"},
    {"\x80\x80\x80", "???"}, // each stray byte is one
    {"\xD0", "?"},           // cut by the end
    {"Привет\xD0", "\xCF\xF0\xE8\xE2\xE5\xF2?"},
    {"\xE2\x82", "?"},     // a cut three-byte sequence is one
    {"\xF0\x9F\x98", "?"}, // a cut four-byte sequence is one
    {"\xF0\x9F\x98"
     "x",
     "?x"},
    {"\xD0"
     "A",
     "?A"}, // cut by a character that is no continuation
    {"\xE2"
     "A\x82",
     "?A?"},
    {"\xC0\xAF", "??"}, // overlong forms: C0 and C1 never lead
    {"\xC1\x81", "??"},
    {"\xE0\x80\xAF", "???"},      // E0 needs A0..BF next
    {"\xF0\x80\x80\xAF", "????"}, // F0 needs 90..BF next
    {"\xC0\x80"s, "??"},
    {"\xED\xA0\x80", "???"}, // a surrogate
    {"\xED\xBF\xBF", "???"},
    {"\xF4\x90\x80\x80", "????"}, // above U+10FFFF
    {"\xF5\x80\x80\x80", "????"}, // F5..FF never lead
    {"\xFF", "?"},
    {"\xFE\xFF", "??"},
    {"\xF0\x9F\x98\x80\x80", "??"}, // a whole emoji, then a stray byte
    {"ok \xD0\x9F then \xD1 end", "ok \xCF then ? end"},
    {"\xE2\xC0\x80", "???"},
    {"\xD0\0"s, "?\0"s},
};

std::string InPieces(const std::string& text, const std::vector<size_t>& cuts) {
    TUtf8ToCp1251 converter;
    std::string out;
    size_t from = 0;
    for (size_t cut : cuts) {
        converter.Convert(std::string_view(text).substr(from, cut - from), out);
        from = cut;
    }
    converter.Convert(std::string_view(text).substr(from), out);
    converter.Finish(out);
    return out;
}

} // namespace

TEST(Utf8ToWin, WellFormedSequences) {
    for (const TRow& row : kWellFormed) {
        SCOPED_TRACE(testing::PrintToString(row.utf8));
        EXPECT_EQ(Utf8ToWin(row.utf8), row.win);
    }
}

TEST(Utf8ToWin, IllFormedSequencesBecomeOneQuestionMarkPerMaximalSubpart) {
    for (const TRow& row : kIllFormed) {
        SCOPED_TRACE(testing::PrintToString(row.utf8));
        EXPECT_EQ(Utf8ToWin(row.utf8), row.win);
        // The platform's conversion of window texts follows the same rules.
        EXPECT_EQ(Utf8ToCp1251(row.utf8), row.win);
        EXPECT_FALSE(Utf8ToWin(row.utf8).empty());
    }
}

TEST(Utf8ToWin, PiecesCutAnywhereConvertAsTheWholeText) {
    std::vector<TRow> rows(std::begin(kWellFormed), std::end(kWellFormed));
    rows.insert(rows.end(), std::begin(kIllFormed), std::end(kIllFormed));
    for (const TRow& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.utf8));
        std::vector<size_t> everyByte;
        for (size_t i = 1; i < row.utf8.size(); ++i) {
            everyByte.push_back(i);
            EXPECT_EQ(InPieces(row.utf8, {i}), row.win) << "cut at " << i;
        }
        EXPECT_EQ(InPieces(row.utf8, everyByte), row.win);
    }
}

TEST(Utf8ToWin, AgreesWithTheCodePageForEveryCharacter) {
    // Every character, in its shortest form, next to ASCII so that a wrong
    // length shows as well.
    for (char32_t cp = 0; cp <= 0x10FFFF; cp += cp < 0x10000 ? 1 : 0x3FF) {
        if (cp >= 0xD800 && cp < 0xE000)
            continue;
        std::string utf8 = "<";
        AppendUtf8(utf8, cp);
        utf8 += '>';
        const std::string expected = std::string("<") + UnicodeToCp1251(cp) + ">";
        ASSERT_EQ(Utf8ToWin(utf8), expected) << "U+" << std::hex << static_cast<uint32_t>(cp);
    }
}

TEST(Utf8ToWin, NeverReadsPastTheEndOfItsText) {
    // Views that stop inside a sequence of a longer buffer: the bytes beyond
    // would complete the sequence, but only the view counts.
    const std::string whole = "aЖ€b";
    const std::string win = "a\xC6\x88"
                            "b";
    const struct {
        size_t length;
        std::string expected;
    } rows[] = {{0, ""},       {1, "a"},      {2, "a?"},        {3, "a\xC6"},
                {4, "a\xC6?"}, {5, "a\xC6?"}, {6, "a\xC6\x88"}, {7, win}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        EXPECT_EQ(Utf8ToWin(std::string_view(whole).substr(0, row.length)), row.expected);
    }
}
