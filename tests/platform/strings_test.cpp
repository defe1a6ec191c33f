// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/Cp1251.h"
#include "platform/Exceptions.h"
#include "platform/StrUtils.h"
#include "platform/StringList.h"

#include <gtest/gtest.h>

using namespace varnok;

// Leading blanks and a sign are allowed, but trailing blanks are not. Any value outside the int32
// range is invalid rather than cut.
TEST(StrToInt, PlatformRules) {
    struct Row {
        const char* text;
        bool valid;
        int32_t value;
    } rows[] = {
        {"110", true, 110},
        {"  42", true, 42},
        {"-7", true, -7},
        {"+7", true, 7},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"", false, 0},
        {"abc", false, 0},
        {"12 ", false, 0},
        {"1x", false, 0},
        {"-", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        auto v = TryStrToInt(r.text);
        ASSERT_EQ(v.has_value(), r.valid);
        if (r.valid) {
            EXPECT_EQ(*v, r.value);
        }
    }
    // StrToInt raises EConvertError on the same input for which TryStrToInt gives nothing.
    try {
        StrToInt("abc");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
    }
}

TEST(Trim, RemovesBlanksAndControls) {
    // Blanks and control bytes go from both ends, while the inner blanks stay.
    EXPECT_EQ(Trim("\t  +OK 5 100 \r\x01"), "+OK 5 100");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a \n"), "  a");
    EXPECT_EQ(Trim(" \t\r\n"), "");
}

TEST(Cp1251, RoundTripsEveryByteThroughUtf8) {
    // Each byte value from 1 to 255 must survive the round trip.
    for (int b = 1; b < 256; ++b) {
        std::string s(1, static_cast<char>(b));
        EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(s)), s) << b;
    }
    EXPECT_EQ(Cp1251ToUtf8("\xcf\xf0\xe8\xe2\xe5\xf2"), "Привет");
    EXPECT_EQ(Utf8ToCp1251("Ёж €"), "\xa8\xe6 \x88");
    // A character not in the code page, a cut-off sequence and an invalid lead byte each become
    // one '?', and the bytes after them are kept.
    EXPECT_EQ(Utf8ToCp1251("中"), "?");     // not in the code page
    EXPECT_EQ(Utf8ToCp1251("a\xd0"), "a?"); // cut-off sequence
    EXPECT_EQ(Utf8ToCp1251("\xff"
                           "b"),
              "?b"); // invalid lead byte
}

TEST(CaseFolding, CyrillicLettersCompareWithoutCase) {
    // AnsiCompareText and AnsiUpperCase fold the code page's letters, while SameText folds only
    // ASCII.
    EXPECT_EQ(AnsiCompareText("\xcf\xd0\xc8\xc2\xc5\xd2", "\xef\xf0\xe8\xe2\xe5\xf2"), 0);
    EXPECT_EQ(AnsiUpperCase("\xb8\xe0z"), "\xa8\xc0Z");
    EXPECT_TRUE(SameText("Content-Type", "CONTENT-type"));
    EXPECT_FALSE(SameText("\xe0", "\xc0")); // plain comparison folds ASCII only
}

TEST(StringList, SplitsAtEveryLineBreakAndStopsAtZero) {
    TStringList l;
    // CR, LF and CRLF each end a line, and two ends in a row give an empty line. The zero byte
    // ends the text, so "tail" is dropped. Text() puts CRLF after every line, the last included.
    l.SetText(std::string("a\r\nb\rc\n\nd\r\n\r\ne", 15) + std::string("\0tail\r\n", 7));
    ASSERT_EQ(l.Count(), 7);
    EXPECT_EQ(l.Lines(), (std::vector<std::string>{"a", "b", "c", "", "d", "", "e"}));
    EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\n\r\nd\r\n\r\ne\r\n");
    l.SetText("");
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(l.Text(), "");
}

TEST(StringList, NameValueLookupTakesFirstMatchWithoutCase) {
    TStringList l;
    // Names are matched without case, and the first match wins. The value is everything after the
    // first '=', so "To=a=b" gives "a=b". A line without '=' has no name.
    l.SetText("Subject=one\nsubject=two\nTo=a=b\nnoequals\n");
    EXPECT_EQ(l.Values("SUBJECT"), "one");
    EXPECT_EQ(l.Values("to"), "a=b");
    EXPECT_EQ(l.Values("noequals"), "");
    EXPECT_EQ(l.IndexOfName("missing"), -1);
    l.SetValue("To", "c");
    EXPECT_EQ(l[2], "To=c");
    // Setting an empty value removes the line, so the second "subject" line becomes the first
    // match.
    l.SetValue("subject", "");
    EXPECT_EQ(l.Values("subject"), "two");
}

TEST(StringList, SortedModeOrdersWithoutCaseAndKeepsDuplicates) {
    TStringList l;
    l.SetSorted(true);
    // Sorting compares without case. The two single-byte lines are ordered by their folded value,
    // not their raw bytes, and duplicate lines are kept.
    l.SetText("b-host\r\nA-host\r\nb-host\r\n\xc1\r\n\xe0\r\n");
    EXPECT_EQ(l.Lines(), (std::vector<std::string>{"A-host", "b-host", "b-host", "\xe0", "\xc1"}));
}
