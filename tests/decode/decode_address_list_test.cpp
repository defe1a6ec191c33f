// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// From and To values of several addresses as the mailbox list shows them:
// each address once, its display name decoded, in the order of the header.

#include "decode/DecodingModule.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <string>

using namespace varnok;

namespace {

TEST(DecodeAddressList, EachAddressOnceInOrder) {
    struct TCase {
        const char* what;
        const char* value;
        const char* shown; // UTF-8
    };
    const TCase cases[] = {
        {"real mail: a plain address, then an encoded ISO-8859-1 name",
         "Jessica Schmidt <jessica.schmidt@uni.de>, =?iso-8859-1?Q?Rabea_Bart=F6lke?= "
         "<Rabea.Bartoelke@uni.de>",
         "Jessica Schmidt <jessica.schmidt@uni.de>, Rabea Bart?lke  <Rabea.Bartoelke@uni.de>"},
        {"two bare addresses", "a@example.org, b@example.org", "a@example.org, b@example.org"},
        {"three: encoded names in two charsets and a quoted one",
         "=?utf-8?B?0JjQstCw0L0=?= <ivan@example.ru>, =?koi8-r?B?8NLJ18XU?= <p@example.ru>,\r\n"
         "\t\"Anna\" <anna@example.ru>",
         "Иван  <ivan@example.ru>, Привет  <p@example.ru>, Anna <anna@example.ru>"},
        {"a quoted name with a comma", "\"Doe, John\" <j@example.org>, =?utf-8?Q?=D0=98?= <i@example.org>",
         "Doe, John <j@example.org>, И  <i@example.org>"},
        {"a comment with a comma", "j@example.org (Doe, John), k@example.org",
         "j@example.org (Doe, John), k@example.org"},
        {"an address with a comma in its angle brackets",
         "=?utf-8?Q?=D0=98?= <\"a,b\"@example.org>, c@example.org",
         "И  <\"a,b\"@example.org>, c@example.org"},
        {"no blank after the comma", "=?utf-8?B?0JjQstCw0L0=?= <ivan@example.ru>,b@example.org",
         "Иван  <ivan@example.ru>, b@example.org"},
        {"a group", "Team: =?utf-8?B?0JjQstCw0L0=?= <ivan@example.ru>, b@example.org;",
         "Team: Иван  <ivan@example.ru>, b@example.org;"},
        {"empty places between commas go", "a@example.org, , b@example.org", "a@example.org, b@example.org"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Cp1251ToUtf8(DecodeAddressList(c.value)), c.shown);
    }
}

// A value of one address reads exactly as it always has: the list, the
// folder names made from it and the stored record all rely on it.
TEST(DecodeAddressList, OneAddressAsBefore) {
    const char* const values[] = {
        "\"=?koi8-r?B?8NLJ18XU?=\" <p@example.ru>",
        "  Ivan Petrov <ivan@example.com>  ",
        "\"Ivan \\\"IP\\\" Petrov\" <ivan@example.com>",
        "=?utf-8?Q?Doe,_John?= <j@example.org>", // a comma inside an encoded word
        "=?utf-8?B?0JjQstCw0L0=?= Petrov <ivan@example.ru> (work, home)",
        "a@example.org,",
        "undisclosed-recipients:;",
        "=?utf-8?Q?broken",
        "\"unclosed, quote <a@example.org>, b@example.org",
        "",
    };
    for (const char* value : values) {
        SCOPED_TRACE(value);
        EXPECT_EQ(DecodeAddressList(value), DecodeMimeWord(DropDisplayNameQuotes(value)));
    }
    EXPECT_EQ(Cp1251ToUtf8(DecodeAddressList("=?utf-8?Q?Doe,_John?= <j@example.org>")),
              "Doe, John  <j@example.org>");
}

TEST(DecodeAddressList, BrokenQuotedPrintableFails) {
    EXPECT_ANY_THROW((void)DecodeAddressList("a@example.org, =?utf-8?Q?=,,?= <b@example.org>"));
}

} // namespace
