// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "message/HeaderList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace varnok;

namespace {

using Lines = std::vector<std::string>;

// Each line becomes its own entry, so continuation lines stay separate from the header they
// continue.
TIdHeaderList MakeList(const Lines& lines) {
    TIdHeaderList list;
    for (const auto& l : lines)
        list.Add(l);
    return list;
}

// Joins words[from, to) with single blanks.
std::string Join(const Lines& words, size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to; ++i)
        s += (i > from ? " " : "") + words[i];
    return s;
}

// Twenty distinct five-letter words: "aaaaa", "bbbbb", ... "ttttt".
Lines TwentyWords() {
    Lines words;
    for (char c = 'a'; c < 'a' + 20; ++c)
        words.push_back(std::string(5, c));
    return words;
}

} // namespace

TEST(HeaderList, ValueOfUnfoldsTheFirstHeaderOfThatName) {
    struct Row {
        const char* what;
        Lines lines;
        const char* name;
        std::string expected;
    } rows[] = {
        {"continuation joined", {"To: x", " y", "Subject: s"}, "to", "x y"},
        {"absent header", {"To: x", " y", "Subject: s"}, "Cc", ""},
        {"next header ends unfolding", {"To: x", " y", "Subject: s", " t"}, "SUBJECT", "s t"},
        {"no blank after colon", {"Subject:Hello"}, "Subject", "Hello"},
        {"one blank per joint, inner blanks kept",
         {"Subject: Hello", "\t  big   world "},
         "Subject",
         "Hello big   world"},
        {"blank before colon never matches", {"Subject : x"}, "Subject", ""},
        {"first of repeated headers", {"Subject: one", "Subject: two"}, "subject", "one"},
        {"empty entry ends unfolding", {"A: 1", "", " 2"}, "a", "1"},
        {"blank continuation adds nothing", {"A: 1", " \t", " 2"}, "A", "1 2"},
        {"empty first value", {"A:", " 2", "\t3"}, "A", "2 3"},
        {"colon inside the value",
         {"Date: Mon, 5 Jan 2004 10:00:00 +0300"},
         "date",
         "Mon, 5 Jan 2004 10:00:00 +0300"},
        {"NUL bytes at the ends are trimmed",
         {std::string("A: \0x\0", 6), std::string(" \0y", 3)},
         "A",
         "x y"},
        {"NUL byte inside kept", {std::string("A: x\0y", 6)}, "A", std::string("x\0y", 3)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        TIdHeaderList list = MakeList(r.lines);
        // An absent header or a name with a blank before its colon gives an empty string.
        EXPECT_EQ(list.ValueOf(r.name), r.expected);
    }
}

TEST(HeaderList, NamesIndicesAndValuesByIndex) {
    TIdHeaderList list = MakeList({"x-Mailer:y", " cont: inued", "nocolon", "Subject: s"});
    // Names come back upper-cased by default.
    EXPECT_EQ(list.NameAt(0), "X-MAILER");
    // NameAt does not skip continuations: " cont: inued" yields " CONT", leading blank included.
    EXPECT_EQ(list.NameAt(1), " CONT");
    EXPECT_EQ(list.NameAt(2), "");
    // An index past the end gives an empty name.
    EXPECT_EQ(list.NameAt(7), "");
    EXPECT_EQ(list.IndexOfHeader("x-mailer"), 0);
    EXPECT_EQ(list.IndexOfHeader("subject"), 3);
    // The continuation's name has a leading blank, so looking up "cont" finds nothing.
    EXPECT_EQ(list.IndexOfHeader("cont"), -1);
    // Unfolding appends the whole continuation, its colon included.
    EXPECT_EQ(list.ValueAt(0), "y cont: inued");
    EXPECT_EQ(list.ValueAt(2), "ocolon"); // no name: the first character is taken for the colon
    EXPECT_EQ(list.ValueAt(-1), "");
    EXPECT_EQ(list.ValueAt(4), "");

    list.SetNamesCaseSensitive(true);
    // Case sensitivity changes only how names are returned.
    EXPECT_EQ(list.NameAt(0), "x-Mailer");
    EXPECT_EQ(list.IndexOfHeader("X-MAILER"), 0); // lookup still ignores case

    list.SetUnfoldOnRead(false);
    // Without unfolding, only the header's own line is read.
    EXPECT_EQ(list.ValueAt(0), "y");
}

TEST(HeaderList, SetValueOfReplacesAppendsAndRemoves) {
    const Lines words = TwentyWords();
    const std::string long119 = Join(words, 0, 20);
    ASSERT_EQ(long119.size(), 119u);
    // "Subject: " is 9 characters and eleven words with ten blanks make 65, so 74; a twelfth word
    // would reach 80, past 78, so the break falls after the eleventh.
    const std::string first = "Subject: " + Join(words, 0, 11);
    // The nine remaining words with eight blanks plus the leading blank make a 54-character
    // continuation.
    const std::string second = " " + Join(words, 11, 20);
    const std::string noBreak(120, 'x');

    struct Row {
        const char* what;
        Lines before;
        const char* name;
        std::string value;
        Lines after;
    } rows[] = {
        {"replace keeps place, caller's spelling, drops continuation",
         {"To: a", "Subject: old", " cont", "Cc: c"},
         "subject",
         "x",
         {"To: a", "subject: x", "Cc: c"}},
        {"append at the end", {"To: a"}, "Subject", "new", {"To: a", "Subject: new"}},
        {"empty value removes header and continuations",
         {"Subject: s", " c", "\td", "To: a"},
         "Subject",
         "",
         {"To: a"}},
        {"empty value on absent header changes nothing", {"To: a", " b"}, "Subject", "", {"To: a", " b"}},
        {"only the first of repeated headers is replaced",
         {"Subject: 1", "Subject: 2"},
         "Subject",
         "x",
         {"Subject: x", "Subject: 2"}},
        {"only the first of repeated headers is removed",
         {"Subject: 1", " 1b", "Subject: 2"},
         "Subject",
         "",
         {"Subject: 2"}},
        {"119 characters fold into 74 and a continuation",
         {"To: a", "Subject: old", " cont", "Cc: c"},
         "Subject",
         long119,
         {"To: a", first, second, "Cc: c"}},
        // The blank after the colon is the only break point: the value itself
        // is never cut.
        {"value without break point is not cut", {}, "Subject", noBreak, {"Subject:", " " + noBreak}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        TIdHeaderList list = MakeList(r.before);
        // Replacing keeps the entry's position and the caller's spelling of the name and drops its
        // continuations; an empty value removes the first header and its continuations; an absent
        // name is appended.
        list.SetValueOf(r.name, r.value);
        EXPECT_EQ(list.Lines(), r.after);
    }
    EXPECT_EQ(first.size(), 74u);
}

TEST(HeaderList, WithoutFoldOnWriteContinuationsStay) {
    TIdHeaderList list = MakeList({"Subject: old", " cont", "To: a"});
    list.SetFoldOnWrite(false);
    // Without folding, the new value stays on one line and the old continuation is not removed.
    list.SetValueOf("Subject", std::string(100, 'y') + " " + std::string(10, 'z'));
    EXPECT_EQ(list.Lines(),
              (Lines{"Subject: " + std::string(100, 'y') + " " + std::string(10, 'z'), " cont", "To: a"}));
    list.SetValueOf("Subject", "");
    // Removal takes only the header line, so " cont" is left as the first entry.
    EXPECT_EQ(list.Lines(), (Lines{" cont", "To: a"}));
}

TEST(HeaderList, RemoveContinuationLinesStopsAtTheNextHeader) {
    TIdHeaderList list = MakeList({"A: 1", " 2", "\t3", "B: 4", " 5"});
    // Only the continuations after index 0 are removed; "B: 4" stops the removal.
    list.RemoveContinuationLines(0);
    EXPECT_EQ(list.Lines(), (Lines{"A: 1", "B: 4", " 5"}));
    // Index 2 is " 5", the last entry, so nothing follows it; -1 and 9 are out of range and leave
    // the list unchanged.
    list.RemoveContinuationLines(2); // last entry: nothing after it
    list.RemoveContinuationLines(-1);
    list.RemoveContinuationLines(9);
    EXPECT_EQ(list.Lines(), (Lines{"A: 1", "B: 4", " 5"}));
}

TEST(HeaderList, WrapHeaderTextBreaksAfterTheLastBreakCharacterOutsideQuotes) {
    struct Row {
        const char* what;
        std::string line;
        int maxCol;
        std::string expected;
    } rows[] = {
        {"blanks", "aaa bbb ccc", 5, "aaa \r\n bbb \r\n ccc"},
        {"commas; last piece joined again near the end", "a,b,c", 2, "a,\r\n b,c"},
        {"quoted blank is no break point", "a \"b c\" d", 3, "a \r\n \"b c\" d"},
        {"further break characters start the next piece", "aa   bb", 3, "aa \r\n   bb"},
        {"existing break kept, none added", "ab\r\n cd", 78, "ab\r\n cd"},
        {"existing break with a TAB kept", "ab\r\n\tcd", 78, "ab\r\n\tcd"},
        // The encoded-word encoder folds with CR LF TAB: that fold resets the
        // column, so no second break follows the TAB.
        {"TAB fold counts as a break", "Subject: " + std::string(70, 'x') + "\r\n\t" + std::string(70, 'y'),
         78, "Subject: \r\n " + std::string(70, 'x') + "\r\n\t" + std::string(70, 'y')},
        {"no break point", std::string(100, 'x'), 78, std::string(100, 'x')},
        {"unbalanced quote never breaks", "a \"b c d e f g h", 3, "a \"b c d e f g h"},
        {"short line", "a b", 78, "a b"},
        {"empty line", "", 78, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The fold string "\r\n " is inserted after a TAB, blank or comma.
        EXPECT_EQ(TIdHeaderList::WrapHeaderText(r.line, "\r\n ", "\t ,", r.maxCol), r.expected);
    }
}

TEST(HeaderList, FoldTextCutsAtLineBreaksAndRightTrims) {
    TIdHeaderList list;
    list.SetFoldWidth(5);
    // FoldText wraps like WrapHeaderText, then splits at each CR LF into entries with trailing
    // blanks trimmed.
    EXPECT_EQ(list.FoldText("aaa bbb ccc").Lines(), (Lines{"aaa", " bbb", " ccc"}));
    // At width 5 the break follows the last of the three blanks, so only the folding blank starts
    // " bb"; at width 3 below it follows the first blank, giving "   bb".
    EXPECT_EQ(list.FoldText("aa   bb").Lines(), (Lines{"aa", " bb"}));
    EXPECT_EQ(list.FoldText("ab\r\n").Lines(), (Lines{"ab"})); // no empty last piece
    // Empty text still gives one empty entry.
    EXPECT_EQ(list.FoldText("").Lines(), (Lines{""}));
    // A piece of control characters alone would become an empty entry and
    // end the header block; it is left out.
    EXPECT_EQ(list.FoldText("aaaa \x01 bbbbbbbb").Lines(), (Lines{"aaaa", " bbbbbbbb"}));
    list.SetFoldWidth(3);
    EXPECT_EQ(list.FoldText("aa   bb").Lines(), (Lines{"aa", "   bb"}));
    // A TAB fold already in the text keeps its TAB, and a fold with nothing
    // after it leaves no blank-only line.
    list.SetFoldWidth(78);
    EXPECT_EQ(list.FoldText("Subject: " + std::string(70, 'x') + "\r\n\t" + std::string(70, 'y')).Lines(),
              (Lines{"Subject:", " " + std::string(70, 'x'), "\t" + std::string(70, 'y')}));
    // The middle fold has only a TAB after it and is dropped rather than left as a blank-only
    // line.
    EXPECT_EQ(list.FoldText("ab\r\n\t\r\n\tcd").Lines(), (Lines{"ab", "\tcd"}));
    EXPECT_EQ(list.FoldText("ab\r\n\t").Lines(), (Lines{"ab"}));

    // A quoted display name holding commas and blanks is carried whole.
    TIdHeaderList to;
    // Forty letters, comma, blank, forty letters and two quotes make 84 characters, past 78, yet
    // the name is not split at its comma or blank.
    std::string name = "\"" + std::string(40, 'n') + ", " + std::string(40, 'm') + "\"";
    to.SetValueOf("To", name + " <a@b.c>");
    EXPECT_EQ(to.Lines(), (Lines{"To:", " " + name, " <a@b.c>"}));
    // Reading the value back joins the three lines with single blanks, giving the value as set.
    EXPECT_EQ(to.ValueOf("to"), name + " <a@b.c>");
}

TEST(HeaderList, ToNameValueListReplacesTheFirstSeparatorOnly) {
    TIdHeaderList list = MakeList({
        "Subject: Re: news",
        "To:  two blanks ",
        "Cc:x",
        "Keywords: =?koi8-r?B?AAAA?=",
        " continued",
        "Date: Mon, 5 Jan 2004 10:00:00 +0300",
        "To: second",
    });
    TStringList dest;
    dest.Add("kept=1");
    // Entries are appended after what dest already holds.
    list.ToNameValueList(dest);
    // Only ": " counts as the separator: "Cc:x" has no blank after its colon and is copied
    // unchanged, as is the continuation " continued"; only one blank is taken, so "To:  two" keeps
    // the other.
    EXPECT_EQ(dest.Lines(), (Lines{"kept=1", "Subject=Re: news", "To= two blanks ", "Cc:x",
                                   "Keywords==?koi8-r?B?AAAA?=", " continued",
                                   "Date=Mon, 5 Jan 2004 10:00:00 +0300", "To=second"}));
    struct Row {
        const char* name;
        const char* value;
    } rows[] = {
        {"Subject", "Re: news"},
        {"to", " two blanks "},
        {"Cc", ""},
        {"Keywords", "=?koi8-r?B?AAAA?="},
        {"Date", "Mon, 5 Jan 2004 10:00:00 +0300"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Lookup ignores case and takes the first To; Cc has no '=', so its value is empty.
        EXPECT_EQ(dest.Values(r.name), r.value);
    }
}

TEST(HeaderList, AssignAndAddStringsCopyLines) {
    TIdHeaderList a = MakeList({"A: 1", " 2"});
    TIdHeaderList b;
    b.Assign(a);
    b.AddStrings(a);
    EXPECT_EQ(b.Lines(), (Lines{"A: 1", " 2", "A: 1", " 2"}));
    // ValueOf unfolds only the first "A" header, giving "1 2".
    EXPECT_EQ(b.ValueOf("A"), "1 2");
}

// Arbitrary bytes, huge values and broken quoting: no crash, the header keeps
// its place between its neighbours, values read back where folding is
// lossless, and folded entries respect the width where words are short.
TEST(HeaderList, HostileValues) {
    std::string words, commas;
    // Word lengths cycle through 1 to 9 and letters through a to z until the text reaches 100000
    // characters.
    for (int i = 0; words.size() < 100000; ++i) {
        std::string word(1 + i % 9, static_cast<char>('a' + i % 26));
        words += (i ? " " : "") + word;
        // Every third word is preceded by ", " instead of a blank, adding comma break points.
        commas += (i ? (i % 3 ? " " : ", ") : "") + word;
    }
    std::string allBytes;
    // 400 rounds of the 253 bytes other than NUL, CR and LF make 101200 bytes.
    for (int round = 0; round < 400; ++round)
        for (int b = 1; b < 256; ++b)
            if (b != '\r' && b != '\n')
                allBytes += static_cast<char>(b);
    struct Row {
        const char* what;
        std::string value;
        bool widthHolds;
        // readsBack is false only for the all-bytes row; widthHolds is true only for plain words
        // and the NUL row.
        bool readsBack;
    } rows[] = {
        {"100 KB of words", words, true, true},
        {"100 KB of words and commas", commas, false, true},
        {"100 KB without break", std::string(100000, 'q'), false, true},
        {"unbalanced quote", "x \"" + words, false, true},
        {"every byte but CR and LF", allBytes, false, false},
        {"NUL bytes", std::string("a\0b \0 c", 7), true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        TIdHeaderList list = MakeList({"To: a", "Subject: old", " old2", "Cc: c"});
        list.SetValueOf("Subject", r.value);
        ASSERT_GE(list.Count(), 3);
        ASSERT_EQ(list[0], "To: a");
        ASSERT_EQ(list.NameAt(1), "SUBJECT");
        ASSERT_EQ(list[list.Count() - 1], "Cc: c");
        // Every entry between Subject and Cc must be a continuation of Subject.
        for (int i = 2; i < list.Count() - 1; ++i) {
            ASSERT_TRUE(TIdHeaderList::IsContinuation(list[i])) << i;
            if (r.widthHolds) {
                ASSERT_LE(list[i].size(), 78u) << i;
            }
        }
        if (r.widthHolds) {
            EXPECT_LE(list[1].size(), 78u);
        }
        if (r.readsBack) {
            EXPECT_EQ(list.ValueOf("subject"), r.value);
        }
        list.SetValueOf("Subject", "");
        // Removing Subject removes all its continuations, leaving only the two neighbours.
        EXPECT_EQ(list.Lines(), (Lines{"To: a", "Cc: c"}));
    }
}
