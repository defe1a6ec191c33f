// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "decode/DecodingModule.h"
#include "platform/Cp1251.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <utility>

using namespace varnok;

namespace {

const std::string kPrivet = "\xCF\xF0\xE8\xE2\xE5\xF2"; // "Привет" in Windows-1251
const std::string kMir = "\xCC\xE8\xF0";                // "Мир"

std::string Win(const char* utf8) {
    return Utf8ToCp1251(utf8);
}

std::string Repeat(std::string_view s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i)
        out.append(s);
    return out;
}

// The decoded value, or the failure's text.
std::string Outcome(std::string_view value) {
    try {
        return "decoded: " + DecodeMimeWord(value);
    } catch (const EConvertError& e) {
        return "failed: " + e.Message();
    }
}

} // namespace

namespace {

// A row of a table read into both targets: the Windows-1251 result, and the
// UTF-8 one where Windows-1251 lacks a character (else the same text).
struct TBothRow {
    TBothRow(std::string value_, std::string decoded_, std::string utf8_ = {})
        : value(std::move(value_)), decoded(std::move(decoded_)), utf8(std::move(utf8_)) {}
    std::string value;
    std::string decoded;
    std::string utf8;
};

void ExpectBothTargets(const TBothRow& row) {
    SCOPED_TRACE(testing::PrintToString(row.value));
    EXPECT_EQ(DecodeMimeWord(row.value), row.decoded);
    const std::string utf8 = DecodeMimeWord(row.value, TTextTarget::Utf8);
    EXPECT_EQ(utf8, row.utf8.empty() ? Cp1251ToUtf8(row.decoded) : row.utf8);
    // Character for character the same wherever Windows-1251 holds it.
    EXPECT_EQ(Utf8ToCp1251(utf8), row.decoded);
}

} // namespace

TEST(DecodeMimeWord, HeaderValuesInBothTargets) {
    const TBothRow rows[] = {
        {"Re: =?koi8-r?Q?=F0=D2=C9=D7=C5=D4?=", "Re: " + kPrivet},
        {"Re: =?koi8-r?B?8NLJ18XU?=", "Re: " + kPrivet},
        {"=?KOI8-R?B?8NLJ18XU?=", kPrivet},
        {"=?utf-8?B?0J/RgNC40LLQtdGC?=", kPrivet},
        {"=?UTF-8?Q?=D0=9F?=", "\xCF"},
        // Blanks and TABs between two encoded words go; before ordinary text
        // they stay, also when an encoded word follows that text.
        {"=?koi8-r?B?8NLJ18XU?= =?koi8-r?B?7cnS?=", kPrivet + kMir},
        {"=?utf-8?Q?a?=  =?utf-8?Q?b?=", "ab"},
        {"=?utf-8?Q?a?=\t=?utf-8?Q?b?=", "ab"},
        {"=?utf-8?Q?a?= \t \t=?utf-8?Q?b?= =?utf-8?Q?c?=", "abc"},
        {"=?utf-8?Q?a?= and =?utf-8?Q?b?=", "a and b"},
        {"=?utf-8?Q?a?=\t and\t =?utf-8?Q?b?=", "a\t and\t b"},
        {"=?utf-8?Q?a?=  x =?utf-8?Q?b?=  y", "a  x b  y"},
        {"=?koi8-r?B?8NLJ18XU?= =?utf-8?Q?=D0=9F?= x", kPrivet + "\xCF x"},
        {"=?utf-8?Q?a?=  ", "a  "},
        {"=?utf-8?Q?a?= = ?b =?utf-8?Q?c?=", "a = ?b c"},
        // Words folded onto lines of their own and joined again with a blank.
        {"=?koi8-r?B?8NLJ18XU?= =?koi8-r?B?LCDNydI=?=", kPrivet + ", \xEC\xE8\xF0"},
        // An address is taken out of the rest and appended as the tail;
        // quotes are text.
        {"\"=?koi8-r?B?8NLJ18XU?=\" <ivan@example.org>", "\"" + kPrivet + "\"  <ivan@example.org>"},
        // Charset names in any case; every charset is read.
        {"=?Koi8-R?B?8NLJ18XU?=", kPrivet},
        {"=?Utf-8?Q?=D0=9F?=", "\xCF"},
        {"=?windows-1251?Q?=CF=F0?=", "\xCF\xF0"},
        {"=?iso-8859-1?Q?caf=E9?=", "caf?", "café"},
        {"=?ISO-8859-5?B?v+DY0tXi?=", kPrivet},
        {"=?utf-8*ru?B?0J/RgNC40LLQtdGC?=", kPrivet},
        {"=?x-koi8-r-like?B?8NLJ18XU?=", "\xF0\xD2\xC9\xD7\xC5\xD4"},
        // The encoding letter is "B" or "Q" in either case; others leave the text.
        {"=?koi8-r?b?8NLJ18XU?=", kPrivet},
        {"=?utf-8?b?0J/RgNC40LLQtdGC?=", kPrivet},
        {"=?UTF-8?q?=D0=9F_x?=", "\xCF x"},
        {"=?utf-8?X?abc?=", "abc"},
        // In Q words "_" is a blank, "=5F" an underscore; other letters and
        // the text around the words keep their underscores.
        {"=?utf-8?Q?a_b?=", "a b"},
        {"=?utf-8?Q?__a__?=", "  a  "},
        {"=?utf-8?Q?snake=5Fcase?=", "snake_case"},
        {"=?utf-8?Q?_=5F_?=", " _ "},
        {"=?koi8-r?Q?=F0=D2=C9=D7=C5=D4_=ED=C9=D2?=", kPrivet + " " + kMir},
        {"=?utf-8?q?a_b?=", "a b"},
        {"=?utf-8?X?a_b?=", "a_b"},
        {"my_file =?utf-8?Q?a_b?= your_file", "my_file a b your_file"},
        {"=?utf-8?Q?a?= =?utf-8?Q?b_c?=_d", "ab c_d"},
        {"=?utf-8?Q?100=?=", "100="},
        {"=?utf-8?B?"
         "?=",
         ""},
        {"=?utf-8?B?\"0J/RgNC40LLQtdGC\"?=", kPrivet},
        {"=?utf-8?Q?a=00b?=", std::string("a\0b", 3)},
        {std::string("x\0=?utf-8?Q?a?=", 15), std::string("x\0a", 3)},
        // Emoji are one "?" each; malformed UTF-8 is "?" and the rest stays.
        {"=?utf-8?b?0KTQvtGC0L4g0YEg0LLRi9GF0L7QtNC90YvRhSDwn5O3?=", Win("Фото с выходных ?"),
         "Фото с выходных 📷"},
        {"=?UTF-8?B?U2VuZGVyIE5hbWUg8J+Ruw==?= <s@example.org>", "Sender Name ?  <s@example.org>",
         "Sender Name 👻  <s@example.org>"},
        {"Re: =?utf-8?B?0J/R?= (x) <a@b>", "Re: \xCF? (x)  <a@b>"},
        {"Re: =?utf-8?Q?=F0=9F=98=80?=!", "Re: ?!", "Re: 😀!"},
        // Text outside the words is Windows-1251 to both targets.
        {"\xC8\xE2\xE0\xED =?utf-8?Q?=C5=81=C3=B3d=C5=BA?=", Win("Иван ??d?"), "Иван Łódź"},
        // Nothing encoded: returned as it is, quotes and all.
        {"It's done", "It's done"},
        {"You've been invited to \"test1234\"", "You've been invited to \"test1234\""},
        {"\"Ivan Petrov\" <ivan@example.org>", "\"Ivan Petrov\" <ivan@example.org>"},
        {"plain <a@b> text", "plain <a@b> text"},
        {"", ""},
        {"'\"'", "'\"'"},
        {"=?utf-8?Q?It's_done?=", "It's done"},
        // The address removal in the rest needs a ">" after the first "<".
        {"=?x?Q?a?= b> c <d", "a b> c <d <d"},
        {"=?x?Q?a?= <broken", "a <broken <broken"},
        // The tail starts at the first "<" of the whole value, raw.
        {"Ivan <=?x?Q?a?=> x", "Ivan <a> x <=?x?Q?a?=> x"},
        // Cut-off words: no "?=" left, the rest is what is left from its
        // second character on, and the encoded text is empty.
        {"Re: =?koi8-r?B?8NLJ18X", "Re: NLJ18X"},
        {"=?utf-8?Q?abc?", "bc?"},
        {"a=?koi8-r?B", "a"},
        {"a=?koi8-r?B?", "a"},
        {"=?abc", ""},
        {"=?x?Q?a?= =?koi8-r?B?8NLJ", "aNLJ"},
        // Nothing left for the encoding letter: the value stays as it is.
        {"=?", "=?"},
        {"Price =?", "Price =?"},
        {"x =?utf-8?", "x =?utf-8?"},
        {"'=?'", "'"},
        {"=?x?Q?a?= tail =?", "a tail =?"},
    };
    for (const auto& row : rows)
        ExpectBothTargets(row);
}

TEST(DecodeMimeWord, QuotedPrintableFailurePassesThrough) {
    try {
        (void)DecodeMimeWord("Re: =?utf-8?Q?a = b?=");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "' ' is not a valid integer value");
    }
    // A later word fails through the recursive call as well.
    EXPECT_THROW((void)DecodeMimeWord("=?x?Q?ok?= =?x?Q?a= b?="), EConvertError);
    // Underscores are blanks before the escapes are read, so "=_" is an "="
    // followed by a blank.
    EXPECT_EQ(Outcome("=?x?Q?=_41?="), "failed: ' ' is not a valid integer value");
}

TEST(DecodeMimeWord, AdjacentWordsOfOneCharsetAndEncodingAreReadAsOne) {
    const TBothRow rows[] = {
        // A character split across two words comes out whole.
        {"=?UTF-8?B?0J/R?= =?UTF-8?B?gNC40LLQtdGC?=", kPrivet},
        {"=?utf-8?Q?=D0?=\t=?UTF-8?q?=9F?=", "\xCF"},
        {"=?utf-8?Q?=D0?==?utf-8?Q?=9F?=", "\xCF"},
        {"=?utf-8?B?8J+O?= =?utf-8?B?iQ==?= x", "? x", "🎉 x"},
        {"=?utf-16be?B?BB8E?= =?utf-16be?B?QA==?=", "\xCF\xF0"},
        // Not joined: other text between, another charset or encoding.
        {"=?utf-8?Q?=D0?= x =?utf-8?Q?=9F?=", "? x ?"},
        {"=?utf-8?Q?=D0?= =?koi8-r?Q?=9F?=", "?\xA1"},
        {"=?utf-8?B?0A==?= =?utf-8?Q?=9F?=", "??"},
    };
    for (const auto& row : rows)
        ExpectBothTargets(row);
}

TEST(DecodeMimeWord, LongValuesDecodeWhole) {
    // A long subject comes in many words: every one of them is decoded, and
    // text of any length before and after them stays.
    const std::string word = "=?koi8-r?B?8NLJ18XU?=";
    EXPECT_EQ(DecodeMimeWord(word + Repeat(" " + word, 9999)), Repeat(kPrivet, 10000));
    EXPECT_EQ(DecodeMimeWord(Repeat(word, 10000)), Repeat(kPrivet, 10000));
    EXPECT_EQ(DecodeMimeWord(std::string(1000, 'p') + word + std::string(1000, 'r')),
              std::string(1000, 'p') + kPrivet + std::string(1000, 'r'));
    EXPECT_EQ(DecodeMimeWord("=?x?Q?" + Repeat("=41", 1000) + "?="), std::string(1000, 'A'));
    // A subject as long mail software folds it: six UTF-8 words.
    const std::string subject =
        Repeat("=?UTF-8?B?0J/RgNC40LLQtdGCINC/0YDQuNCy0LXRgiDQv9GA0LjQstC10YIg?= ", 6);
    EXPECT_EQ(DecodeMimeWord(subject), Repeat(kPrivet + " " + Win("привет привет "), 6) + " ");
}

TEST(DecodeMimeWord, RestWithAnAddressIsCutAt255Characters) {
    // An address after a word moves to the end; a rest that carries one is
    // cut first, so that every later word moving its own stays in
    // proportion to the value.
    const std::string word = "=?x?Q?a?=";
    EXPECT_EQ(DecodeMimeWord(word + std::string(300, 'r') + "<a@b>"), "a" + std::string(255, 'r') + " <a@b>");
    const std::string koi = "=?koi8-r?B?8NLJ18XU?=";
    EXPECT_EQ(DecodeMimeWord(Repeat(koi + " ", 10000) + "<a@b>"), Repeat(kPrivet, 12) + " <a@b>");
}

TEST(DecodeMimeWord, HostileValuesDecodeInProportionToTheirSize) {
    // Each takes one pass over the value, and what comes out is no more than
    // the value and one copy of it as a tail.
    const struct {
        const char* name;
        std::string value;
    } rows[] = {
        {"=? repeated", Repeat("=?", 100000)},
        {"?= repeated", Repeat("?=", 100000)},
        {"=?? repeated", Repeat("=?"
                                "?",
                                100000)},
        {"open words", Repeat("=?utf-8?Q?", 50000)},
        {"words never closed", Repeat("=?a?Qb", 50000)},
        {"empty words", Repeat("=?x?B?"
                               "?=",
                               50000)},
        {"quotes and words", Repeat("\"=?x?Q?a?=\"", 50000)},
        {"blanks between words", Repeat("=?x?Q?a_?= \t ", 50000)},
        {"blanks before a word", "=?x?Q?a?=" + std::string(100000, ' ') + "=?x?Q?b?="},
        {"NUL bytes and words", Repeat(std::string("=?\0?Q?\0?=\0", 11), 50000)},
        {"addresses between words", Repeat("=?x?Q?a?= <b@c> ", 50000)},
        {"an address at the start", "<a@b> " + Repeat("=?x?Q?a?= ", 50000)},
        {"brackets between words", Repeat("=?x?Q?a?=<>", 50000)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string result = Outcome(row.value);
        EXPECT_LT(result.size(), 2 * row.value.size() + 16384);
    }
}
