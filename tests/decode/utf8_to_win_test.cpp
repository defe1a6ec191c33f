// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "decode/DecodingModule.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

using namespace varnok;

TEST(Utf8ToWin, ConvertsTwoAndThreeByteSequences) {
    const struct {
        std::string utf8;
        std::string win;
    } rows[] = {
        {"", ""},
        {"plain ASCII", "plain ASCII"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"Привет", "\xCF\xF0\xE8\xE2\xE5\xF2"},
        {"Ёё", "\xA8\xB8"},
        {"€—№", "\x88\x97\xB9"},
        {"中", "?"},           // Windows-1251 lacks it
        {"\xED\xA0\x80", "?"}, // a lone surrogate half is a character without a byte
        {"\xEF\xBF\xBF", "?"},
        // Overlong forms are not refused: the bits give the character.
        {"\xC0\xAF", "/"},
        {"\xC1\x81", "A"},
        {"\xE0\x80\xAF", "/"},
        {std::string("\xC0\x80", 2), std::string(1, '\0')},
        // Only bit 0x20 tells a lead byte's length, so stray continuation
        // bytes and leads above 0xEF start sequences of their own.
        {"\x90\x81", "\xA8"}, // 0x401
        {"\xA0\x90\x81", "\xA8"},
        {"\xF0\x90\x81", "\xA8"},
        {"\xFF\xBF\xBF", "?"},
        // A four-byte sequence is a three-byte one, then its last byte leads.
        {"\xF0\x9F\x98\x80\x80", std::string("?\0", 2)},
        {"\xF0\x9F\x9A\xB2\x80\x80", "??"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.utf8));
        EXPECT_EQ(Utf8ToWin(row.utf8), row.win);
    }
}

TEST(Utf8ToWin, AnyBadSequenceEmptiesTheWholeText) {
    const std::string rows[] = {
        "\xD0",
        "a\xD0",
        "Привет\xD0",
        "\xE2\x82",
        "\xE2",
        "\xD0"
        "A",
        "\xD0\xC0",
        "\xD0\x7F",
        "\xE2\x82"
        "A",
        "\xE2"
        "A\x82",
        "\xE2\xC0\x80",
        "ok \xD0\x9F then \xD1 end",
        std::string("\xD0\0", 2),
        // Four-byte sequences: their last byte leads and needs company.
        "\xF0\x9F\x98\x80",
        "\xF0\x9F\x98\x80"
        "x",
        "\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
        "\xF0\x9F\x9A\xB2\x80",
        "\x80",
        "\xBF\x80",
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row));
        EXPECT_EQ(Utf8ToWin(row), "");
    }
}

TEST(Utf8ToWin, AgreesWithTheCodePageForEveryCharacter) {
    // Every character of the basic plane, in its shortest form, next to ASCII
    // so that a wrong length shows as well.
    for (char32_t cp = 0; cp < 0x10000; ++cp) {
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
    } rows[] = {{0, ""}, {1, "a"}, {2, ""}, {3, "a\xC6"}, {4, ""}, {5, ""}, {6, "a\xC6\x88"}, {7, win}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        EXPECT_EQ(Utf8ToWin(std::string_view(whole).substr(0, row.length)), row.expected);
    }
}
