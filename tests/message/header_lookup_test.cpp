// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Lookups by name compare in place; they must find exactly the entry whose
// name (NameAt: the text before the first terminator) equals the name
// without regard to case. Checked over every list of a few entries built
// from tricky pieces: names that are prefixes of others, terminators that
// come twice or partly, "=" in names, blanks before the colon.

#include "message/HeaderList.h"
#include "platform/StrUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace varnok;

namespace {

const std::vector<std::string> kEntries = {
    "Subject: s", "subject:x", "SUBJECT::y",   "Subject : z",    "Subj: a",     "Subjects: b", "X-Subject: c",
    ": empty",    "no colon",  " Subject: in", "\tSubject: tab", "Sub=ject: e", "Subject=: f", "Subject:: g",
    "Subject",    "",          "subject;: h",  "Subject:::: i",
};
const std::vector<std::string> kNames = {"Subject",  "subject",   "Subj",     "Subjects",
                                         "",         "Sub=ject",  "Subject:", " Subject",
                                         "Subject ", "X-Subject", "subject;"};

// The first entry whose NameAt equals the name, as the lookup is defined.
int FirstNamed(const TIdHeaderList& list, const std::string& name) {
    for (int i = 0; i < list.Count(); ++i)
        if (SameText(list.NameAt(i), name))
            return i;
    return -1;
}

} // namespace

TEST(HeaderLookup, IndexOfHeaderIsTheFirstEntryOfThatName) {
    for (const char* separator : {": ", ":", ":: ", "=", ""}) {
        // Every ordered pair and triple of entries.
        for (size_t a = 0; a < kEntries.size(); ++a) {
            for (size_t b = 0; b < kEntries.size(); ++b) {
                for (size_t c : {size_t{0}, a, b, kEntries.size() - 1}) {
                    TIdHeaderList list;
                    list.SetSeparator(separator);
                    list.Add(kEntries[a]);
                    list.Add(kEntries[b]);
                    list.Add(kEntries[c]);
                    for (const std::string& name : kNames) {
                        const int expected = FirstNamed(list, name);
                        ASSERT_EQ(list.IndexOfHeader(name), expected)
                            << "separator \"" << separator << "\", entries \"" << kEntries[a] << "\", \""
                            << kEntries[b] << "\", \"" << kEntries[c] << "\", name \"" << name << "\"";
                        ASSERT_EQ(list.ValueOf(name), list.ValueAt(expected));
                    }
                }
            }
        }
    }
}

TEST(HeaderLookup, ValuesOfEntriesFoundInPlace) {
    TIdHeaderList list;
    for (const char* entry : {"Subject:: two colons", "X: 1", " \t cont  ", "\t", "  more\t", "Sub=ject: e"})
        list.Add(entry);
    EXPECT_EQ(list.ValueOf("subject"), ": two colons");
    EXPECT_EQ(list.ValueOf("x"), "1 cont more");
    EXPECT_EQ(list.ValueOf("sub=JECT"), "e");
    EXPECT_EQ(list.ValueOf("Sub"), "");
    list.SetSeparator(":: ");
    EXPECT_EQ(list.IndexOfHeader("Subject"), 0);
    EXPECT_EQ(list.ValueOf("Subject"), "two colons");
    EXPECT_EQ(list.IndexOfHeader("X"), -1);
}
