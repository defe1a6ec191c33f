// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Header values for the mailbox list: a name, a colon, the value after any
// blanks and TABs, then the continuation lines as received.

#include "app/listing/HeaderValue.h"
#include "message/HeaderList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

// Each line becomes its own entry, continuation lines included, so undoing the folding is left to
// HeaderValue; the separator is set before any entry is added, and every row of the table uses the
// default ": ".
TIdHeaderList Headers(const TLines& entries, const std::string& separator = ": ") {
    TIdHeaderList headers;
    headers.SetSeparator(separator);
    for (const std::string& entry : entries)
        headers.Add(entry);
    return headers;
}

// One row of the table: the raw lines, the name asked for and the exact value expected, with
// `what` labelling the row in a failure trace.
struct TCase {
    const char* what;
    TLines entries;
    const char* name;
    std::string value;
};

// The rows fix the rules. The first line whose name matches wins, compared without regard to case,
// and the name must end exactly at the first colon. Blanks and TABs after that colon are dropped,
// while trailing ones stay. Each following line that starts with a blank or TAB loses that leading
// run and is joined with one blank, so "Subject: a", " b  " gives "a b  ". A whitespace-only
// continuation adds nothing. The joining blank is added even to an empty first value: "Subject: ",
// " folded" gives " folded".
const TCase cases[] = {
    {"absent", {"From: a@example.com", "To: b@example.com"}, "Subject", ""},
    {"empty list", {}, "Subject", ""},
    {"name in any case", {"SUBJECT: hello"}, "Subject", "hello"},
    {"the first of two", {"Subject: one", "Subject: two"}, "subject", "one"},
    {"blanks and TABs after the colon go", {"Subject:  \t two blanks "}, "Subject", "two blanks "},
    {"no blank after the colon", {"Subject:One"}, "Subject", "One"},
    {"a TAB after the colon", {"From:\tName <a@b>"}, "From", "Name <a@b>"},
    {"an empty value", {"Subject:", "To: t"}, "Subject", ""},
    {"folded with a blank", {"Subject: first line", " second line"}, "Subject", "first line second line"},
    {"continuations with TABs and blanks",
     {"From: \"Ivan", "\t  Petrov\"", "  \t <ivan@example.com>"},
     "From",
     "\"Ivan Petrov\" <ivan@example.com>"},
    {"empty continuations add nothing", {"Subject: a", " ", "\t", " \t ", " b"}, "Subject", "a b"},
    {"trailing blanks of a continuation stay", {"Subject: a", " b  "}, "Subject", "a b  "},
    {"a continuation's \": \" and \"=\" are text",
     {"Subject: Re: a", " Re: b", "\tx=y"},
     "Subject",
     "Re: a Re: b x=y"},
    {"continuations end at the next header",
     {"Subject: a", " b", "To: t@example.com", " u@example.com"},
     "Subject",
     "a b"},
    {"the next header's own continuations",
     {"Subject: a", " b", "To: t@example.com,", " u@example.com"},
     "To",
     "t@example.com, u@example.com"},
    {"a continuation that looks like the header is no header",
     {"X-Note: a", " Subject: fake", "\tSubject: fake"},
     "Subject",
     ""},
    {"an empty first line takes its continuations", {"Subject: ", " folded"}, "Subject", " folded"},
    {"folded after a colon without blank", {"Subject:folded", " on"}, "Subject", "folded on"},
    {"an \"=\" is part of the name", {"X=Y: z", " w"}, "X", ""},
    {"a name holding \"=\" is found", {"X=Y: z", " w"}, "X=Y", "z w"},
    {"a line without colon is no header", {"Subject=raw", " more", "Subject raw"}, "Subject", ""},
    {"blanks before the colon make another name", {"Subject : z"}, "Subject", ""},
    {"a longer name is another name", {"Subjects: b", "Subj: a", "X-Subject: c"}, "Subject", ""},
    {"only the first colon ends the name", {"Subject:: x", "Sub: ject: y"}, "Subject", ": x"},
    {"a name with a colon matches nothing", {"Sub: ject: y"}, "Sub: ject", ""},
    {"an empty name", {": empty"}, "", "empty"},
};

// SCOPED_TRACE puts the row's description on any failure, and each row gets a freshly built list,
// so no row can affect the next.
TEST(HeaderValue, FirstLineAndItsContinuations) {
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HeaderValue(Headers(c.entries), c.name), c.value);
    }
}

// The expected text grows the way the value should: "0", then " 1", " 2" and so on. Each leading
// TAB is dropped and replaced by one blank.
TEST(HeaderValue, ManyContinuationsJoinInOnePass) {
    // A header folded over 100,000 lines, each piece behind a TAB.
    TLines entries = {"Subject: 0"};
    std::string expected = "0";
    for (int i = 1; i <= 100000; ++i) {
        entries.push_back("\t" + std::to_string(i));
        expected += " " + std::to_string(i);
    }
    // A header after the long fold checks that joining stops at the first line that does not start
    // with a blank or TAB.
    entries.push_back("To: t@example.com");
    EXPECT_EQ(HeaderValue(Headers(entries), "Subject"), expected);
}

} // namespace
} // namespace varnok
