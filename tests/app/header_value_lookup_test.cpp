// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// HeaderValue tells most entries apart without searching them; over every
// pair of entries built from tricky pieces it must still give what the
// "Name=value" copy of the list gives for the name.

#include "app/HeaderValue.h"
#include "message/HeaderList.h"
#include "platform/StringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnok {
namespace {

const std::vector<std::string> kEntries = {
    "Subject: s",   "subject:x",    "SUBJECT: : y", "Subject : z",  "Subj: a",     "Subjects: b",
    "X-Subject: c", ": empty",      "no colon",     "Subject=raw",  "Sub=ject: e", "Subject=: f",
    "Subject:= g",  "Subject",      "=Subject: h",  "Subject==: i", "subject=",    "Subject: ",
    "Subject:",     "Sub: ject: j", "Subject:=: k",
};
const std::vector<std::string> kNames = {"Subject",  "subject",  "Subj",     "Subjects", "",
                                         "Sub=ject", "Subject:", "Subject=", " Subject", "Sub"};

TEST(HeaderValueLookup, GivesWhatTheNameValueCopyGives) {
    for (const char* separator : {": ", ":", "=", ":=", ": =", ""}) {
        for (const std::string& first : kEntries) {
            for (const std::string& second : kEntries) {
                TIdHeaderList headers;
                headers.SetSeparator(separator);
                headers.Add(first);
                headers.Add(second);
                TStringList nameValues;
                headers.ToNameValueList(nameValues);
                for (const std::string& name : kNames)
                    ASSERT_EQ(HeaderValue(headers, name), nameValues.Values(name))
                        << "separator \"" << separator << "\", entries \"" << first << "\", \"" << second
                        << "\", name \"" << name << "\"";
            }
        }
    }
}

} // namespace
} // namespace varnok
