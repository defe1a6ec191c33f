// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "decode/DecodingModule.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace varnok;

namespace {

const std::string kPrivet = "\xCF\xF0\xE8\xE2\xE5\xF2"; // "Привет" in Windows-1251
const std::string kMir = "\xCC\xE8\xF0";                // "Мир"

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

TEST(DecodeMimeWord, HeaderValues) {
    const struct {
        std::string value;
        std::string decoded;
    } rows[] = {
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
        // A quoted display name and an address: quotes go, the address is
        // taken out of the rest and appended as the tail.
        {"\"=?koi8-r?B?8NLJ18XU?=\" <ivan@example.org>", kPrivet + "  <ivan@example.org>"},
        // Only the exact spellings of the charset names convert.
        {"=?Koi8-R?B?8NLJ18XU?=", "\xF0\xD2\xC9\xD7\xC5\xD4"},
        {"=?Utf-8?Q?=D0=9F?=", "\xD0\x9F"},
        {"=?windows-1251?Q?=CF=F0?=", "\xCF\xF0"},
        {"=?iso-8859-1?Q?caf=E9?=", "caf\xE9"},
        {"=?x-koi8-r-like?B?8NLJ18XU?=", kPrivet},
        // The encoding letter is "B" or "Q" in upper case; others leave the text.
        {"=?koi8-r?b?8NLJ18XU?=", "8NLJ18XU"},
        {"=?utf-8?X?abc?=", "abc"},
        // In Q words "_" is a blank, "=5F" an underscore; other letters and
        // the text around the words keep their underscores.
        {"=?utf-8?Q?a_b?=", "a b"},
        {"=?utf-8?Q?__a__?=", "  a  "},
        {"=?utf-8?Q?snake=5Fcase?=", "snake_case"},
        {"=?utf-8?Q?_=5F_?=", " _ "},
        {"=?koi8-r?Q?=F0=D2=C9=D7=C5=D4_=ED=C9=D2?=", kPrivet + " " + kMir},
        {"=?utf-8?q?a_b?=", "a_b"},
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
        // Malformed UTF-8 empties the word only.
        {"Re: =?utf-8?B?0J/R?= (x) <a@b>", "Re:  (x)  <a@b>"},
        {"Re: =?utf-8?Q?=F0=9F=98=80?=!", "Re: !"},
        // Nothing encoded: only the quotes go.
        {"It's", "Its"},
        {"\"Ivan Petrov\" <ivan@example.org>", "Ivan Petrov <ivan@example.org>"},
        {"plain <a@b> text", "plain <a@b> text"},
        {"", ""},
        {"'\"'", ""},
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
        {"'=?'", "=?"},
        {"=?x?Q?a?= tail =?", "a tail =?"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.value));
        EXPECT_EQ(DecodeMimeWord(row.value), row.decoded);
    }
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

TEST(DecodeMimeWord, FieldsAreCutAt255Characters) {
    const std::string word = "=?x?Q?a?=";
    const struct {
        std::string name;
        std::string value;
        std::string decoded;
    } rows[] = {
        {"prefix of 255", std::string(255, 'p') + word, std::string(255, 'p') + "a"},
        {"prefix of 256", std::string(256, 'p') + word, std::string(255, 'p') + "a"},
        {"rest of 255", word + std::string(255, 'r'), "a" + std::string(255, 'r')},
        {"rest of 256", word + std::string(256, 'r'), "a" + std::string(255, 'r')},
        {"charset of 255", "=?" + std::string(250, 'c') + "utf-8?Q?=D0=9F?=", "\xCF"},
        {"charset of 256", "=?" + std::string(251, 'c') + "utf-8?Q?=D0=9F?=", "\xD0\x9F"},
        // The encoded text itself has no limit.
        {"long word", "=?x?Q?" + Repeat("=41", 1000) + "?=", std::string(1000, 'A')},
        // The rest is cut before a later word is decoded: that word loses its
        // "?=" and comes out raw from its second character on.
        {"word cut in the rest",
         word + std::string(240, 'r') + " =?koi8-r?B?8NLJ18XU?=", "a" + std::string(240, 'r') + " NL"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DecodeMimeWord(row.value), row.decoded);
    }
}

TEST(DecodeMimeWord, DecodedRestIsCutAgain) {
    // The later word's value holds a "<", so its own tail makes its result
    // longer than the rest it came from; that result is cut to 255.
    const std::string inner = "<" + std::string(100, 'p') + " =?x?Q?b?= " + std::string(100, 'r');
    const std::string innerResult = "<" + std::string(100, 'p') + " b " + std::string(100, 'r') + " " + inner;
    ASSERT_GT(innerResult.size(), 255u);
    EXPECT_EQ(DecodeMimeWord("=?x?Q?a?=" + inner), "a" + innerResult.substr(0, 255) + " " + inner);
}

TEST(DecodeMimeWord, TenThousandWordsDecodeOnlyAsFarAsTheRestReaches) {
    const std::string word = "=?koi8-r?B?8NLJ18XU?="; // 21 characters
    // Separated by spaces: the 255-character rest holds eleven more words and
    // a cut-off twelfth, which comes out empty.
    EXPECT_EQ(DecodeMimeWord(word + Repeat(" " + word, 9999)), Repeat(kPrivet, 12));
    // Without spaces: twelve more words and "=?k".
    EXPECT_EQ(DecodeMimeWord(Repeat(word, 10000)), Repeat(kPrivet, 13));
    // With an address at the end: it is the tail, appended once.
    EXPECT_EQ(DecodeMimeWord(Repeat(word + " ", 10000) + "<a@b>"), Repeat(kPrivet, 12) + " <a@b>");
}

TEST(DecodeMimeWord, HostileValuesOnlyReadTheirFirstFields) {
    // Far beyond the first word's rest nothing is read, so a huge value gives
    // what its first thousand characters give, a result or the same failure.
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
        {"empty words", Repeat("=?x?B?"
                               "?=",
                               50000)},
        {"quotes and words", Repeat("\"=?x?Q?a?=\"", 50000)},
        {"blanks between words", Repeat("=?x?Q?a_?= \t ", 50000)},
        {"blanks before a word", "=?x?Q?a?=" + std::string(100000, ' ') + "=?x?Q?b?="},
        {"NUL bytes and words", Repeat(std::string("=?\0?Q?\0?=\0", 11), 50000)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string whole = Outcome(row.value);
        EXPECT_EQ(whole, Outcome(row.value.substr(0, 1000)));
        EXPECT_LT(whole.size(), 1000u);
    }
}
