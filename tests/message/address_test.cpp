// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "message/EmailAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace varnok;
using namespace std::string_literals;

namespace {

// Address and name side by side, so a parse result can be compared and printed as one value.
struct TParsed {
    std::string address;
    std::string name;
};

// Copies each item's Address and Name in list order, letting a whole list be compared in one
// EXPECT_EQ.
std::vector<TParsed> Items(const TIdEMailAddressList& list) {
    std::vector<TParsed> r;
    for (int i = 0; i < list.Count(); ++i)
        r.push_back({list[i].Address(), list[i].Name()});
    return r;
}

// Lives in the anonymous namespace with PrintTo, where gtest finds both by argument-dependent
// lookup.
bool operator==(const TParsed& a, const TParsed& b) {
    return a.address == b.address && a.name == b.name;
}

// Printed as {"address", "name"} in failure messages.
void PrintTo(const TParsed& p, std::ostream* os) {
    *os << "{\"" << p.address << "\", \"" << p.name << "\"}";
}

} // namespace

TEST(EMailAddressItem, WritingTextSplitsNameAndAddress) {
    // Rows show that whitespace runs inside a name collapse to one space, spaces inside angle
    // brackets are dropped, and escaped quotes and backslashes in a quoted name are unescaped.
    struct Row {
        const char* text;
        const char* address;
        const char* name;
    } rows[] = {
        {"", "", ""},
        {" \t\r\n ", "", ""},
        {"john", "john", ""},
        {"  john@example.com  ", "john@example.com", ""},
        {"John Smith <john@example.com>", "john@example.com", "John Smith"},
        {"  Ivan   Petrov   <ivan@mail.ru>  ", "ivan@mail.ru", "Ivan Petrov"},
        {"\"Smith, John\" <john@example.com>", "john@example.com", "Smith, John"},
        {"\"say \\\"hi\\\"\" <a@b.c>", "a@b.c", "say \"hi\""},
        {"\"a\\\\b\" <a@b.c>", "a@b.c", "a\\b"},
        {"<john@example.com>", "john@example.com", ""},
        {"<john@sub. example.com>", "john@sub.example.com", ""},
        // comments never become the name or part of the address
        {"john@example.com (John Smith)", "john@example.com", ""},
        {"John (the boss) <j@x.com>", "j@x.com", "John"},
        {"Joe(c)<j@x.com>", "j@x.com", "Joe"},
        {"<a(b(c)d)@x.com>", "a@x.com", ""},
        {"\"John (not a comment)\" <j@x.com>", "j@x.com", "John (not a comment)"},
        // a quote opened in the middle of a word keeps the word's front
        {"ab\"cd\" <x@y.z>", "x@y.z", "abcd"},
        // unbalanced quotes and comments end the parse without inventing text
        {"\"unterminated <a@b.c>", "", ""},
        {"(open <a@b.c>", "", ""},
        {"<a@b.c", "a@b.", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        TIdEMailAddressItem item;
        // The stale values show that SetText replaces both fields, even for rows that parse to
        // nothing.
        item.SetName("stale");
        item.SetAddress("stale@x");
        item.SetText(r.text);
        EXPECT_EQ(item.Address(), r.address);
        EXPECT_EQ(item.Name(), r.name);
    }
}

TEST(EMailAddressItem, SecondBareAddressAfterAngleAddressRaises) {
    TIdEMailAddressItem item;
    try {
        // After a complete angle address, the "@" of a second bare address raises "@ Outside
        // address".
        item.SetText("John <j@x.com> k@y.com");
        FAIL() << "no exception";
    } catch (const EIdEmailParseError& e) {
        EXPECT_EQ(e.Message(), "@ Outside address");
    }
    // what was parsed before the "@" stays
    EXPECT_EQ(item.Address(), "j@x.com");
    EXPECT_EQ(item.Name(), "John");
    // A trailing "@d" after a closed angle address also raises; here only the base exception type
    // is checked.
    EXPECT_THROW(item.SetText("<a@b.c>@d"), EIdException);
}

// Rows show that an address without "@" formats as nothing, or as "<>" with a name; that a name
// holding a comma, period, quote or high byte is quoted with escapes; and that the local part is
// taken up to the last "@".
TEST(EMailAddressItem, FormatsAddressTextAndText) {
    struct Row {
        const char* address;
        const char* name;
        const char* addressText;
        const char* text;
    } rows[] = {
        {"", "", "", ""},
        {"", "John", "<>", "John <>"},
        {"john", "", "", ""},
        {"john", "John", "<>", "John <>"},
        {"a@b.c", "", "a@b.c", "a@b.c"},
        {"a@b.c", "John Smith", "<a@b.c>", "John Smith <a@b.c>"},
        {"a@b.c", "Smith, John", "<a@b.c>", "\"Smith, John\" <a@b.c>"},
        {"a@b.c", "J. Smith", "<a@b.c>", "\"J. Smith\" <a@b.c>"},
        {"a@b.c", "say \"hi\" \\o/", "<a@b.c>", "\"say \\\"hi\\\" \\\\o/\" <a@b.c>"},
        {"a@b.c", "\xC8\xE2\xE0\xED", "<a@b.c>", "\"\xC8\xE2\xE0\xED\" <a@b.c>"},
        // a name that is the address in capitals is not repeated
        {"a@b.c", "A@B.C", "<a@b.c>", "<a@b.c>"},
        {"first.last@x.org", "", "first.last@x.org", "first.last@x.org"},
        // local parts outside the atom set are quoted, always in brackets
        {"john doe@x.org", "", "<\"john doe\"@x.org>", "<\"john doe\"@x.org>"},
        {"a\"b\\c@x.org", "", "<\"a\\\"b\\\\c\"@x.org>", "<\"a\\\"b\\\\c\"@x.org>"},
        {"x@y@z.org", "Box", "<\"x@y\"@z.org>", "Box <\"x@y\"@z.org>"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.address) + " / " + r.name);
        TIdEMailAddressItem item;
        // Each row sets the address before the name on a fresh item.
        item.SetAddress(r.address);
        item.SetName(r.name);
        EXPECT_EQ(item.AddressText(), r.addressText);
        EXPECT_EQ(item.Text(), r.text);
    }
}

// Text written by one item must read back through SetText to the same pair, including names that
// needed quoting and escaping.
TEST(EMailAddressItem, FormattedTextParsesBackToTheSameItem) {
    const TParsed rows[] = {
        {"a@b.c", ""},
        {"a@b.c", "John Smith"},
        {"a@b.c", "Smith, John"},
        {"a@b.c", "say \"hi\""},
        {"first.last@mail.example.org", "Ivan Petrov"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.address + " / " + r.name);
        TIdEMailAddressItem item;
        item.SetAddress(r.address);
        item.SetName(r.name);
        TIdEMailAddressItem back;
        back.SetText(item.Text());
        EXPECT_EQ((TParsed{back.Address(), back.Name()}), r);
    }
}

// Rows show that empty entries between commas vanish, group names are dropped while their members
// stay, and a comment's comma never splits.
TEST(EMailAddressList, ParseAddresses) {
    struct Row {
        const char* value;
        std::vector<TParsed> items;
    } rows[] = {
        {"", {}},
        {"   ", {}},
        {"john", {{"john", ""}}},
        {"a@b.c", {{"a@b.c", ""}}},
        {"a@b.c, d@e.f", {{"a@b.c", ""}, {"d@e.f", ""}}},
        {"a@b.c,,  ,d@e.f,", {{"a@b.c", ""}, {"d@e.f", ""}}},
        {"John Smith <j@x.com>", {{"j@x.com", "John Smith"}}},
        // quoted commas and commented commas never split
        {"\"Smith, John\" <j@x.com>, \"Doe, Jane\" <jane@x.com>",
         {{"j@x.com", "Smith, John"}, {"jane@x.com", "Doe, Jane"}}},
        {"a@b.c (Smith, John), d@e.f", {{"a@b.c", ""}, {"d@e.f", ""}}},
        {"\"a\\\"b, c\" <x@y.z>", {{"x@y.z", "a\"b, c"}}},
        // groups: the group name is dropped, the members stay
        {"Friends: ;", {}},
        {"undisclosed-recipients:;", {}},
        {"Friends: a@b.c, d@e.f;", {{"a@b.c", ""}, {"d@e.f", ""}}},
        {"Team: John <j@x.com>; boss@x.com", {{"j@x.com", "John"}, {"boss@x.com", ""}}},
        // an item that formats as nothing is dropped from a list
        {"john, a@b.c", {{"a@b.c", ""}}},
        {"<>, a@b.c", {{"a@b.c", ""}}},
        // a name equal to its capital address without "@" formats as "<>"
        {"JOHN <JOHN>, a@b.c", {{"a@b.c", ""}}},
        {"a@b.c, JOHN <JOHN>", {{"a@b.c", ""}}},
        {"John <JOHN>", {{"JOHN", "John"}}},
        // the emptiness test of an item once read freed text
        {",@>", {{"@>", ""}}},
        {" @>", {{"@>", ""}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        TIdEMailAddressList list;
        // The stale item shows that ParseAddresses replaces what the list held rather than
        // appending to it.
        list.Add().SetAddress("stale@x");
        ParseAddresses(list, r.value);
        EXPECT_EQ(Items(list), r.items);
    }
}

TEST(EMailAddressList, ParseErrorKeepsTheFailingItemAndLeavesTheRest) {
    TIdEMailAddressList list;
    EXPECT_THROW(ParseAddresses(list, "a@b.c, John <j@x.com> k@y.com, d@e.f"), EIdEmailParseError);
    EXPECT_EQ(Items(list), (std::vector<TParsed>{{"a@b.c", ""}, {"j@x.com", "John"}}));
}

TEST(EMailAddressList, OwnsItsItems) {
    TIdEMailAddressList list;
    // The reference taken here must survive the 100 further Adds below.
    TIdEMailAddressItem& first = list.Add();
    first.SetText("a@b.c");
    list.Add().SetText("Bob <bob@b.c>");
    list.Add().SetText("carol@b.c");
    // references stay valid while the list grows
    for (int i = 0; i < 100; ++i)
        list.Add();
    EXPECT_EQ(first.Address(), "a@b.c");

    // Removing Bob shifts carol to index 1, and Count drops from 103 to 102.
    list.Delete(1);
    EXPECT_EQ(list.Count(), 102);
    EXPECT_EQ(list[1].Address(), "carol@b.c");
    // Index 102 equals Count, one past the last item, so Delete raises std::out_of_range.
    EXPECT_THROW(list.Delete(102), std::out_of_range);

    TIdEMailAddressList copy;
    // The copy is independent: renaming list[0] afterwards leaves copy[0] unchanged.
    copy.Assign(list);
    ASSERT_EQ(copy.Count(), list.Count());
    list[0].SetName("changed");
    EXPECT_EQ(copy[0].Name(), "");
    EXPECT_EQ(copy[0].Address(), "a@b.c");

    TIdEMailAddressItem single;
    // The single item takes the current name, so its Text shows "changed".
    single.Assign(list[0]);
    EXPECT_EQ(single.Text(), "changed <a@b.c>");

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// Arbitrary bytes must neither crash nor hang the parsers, and parsing can
// only select text, never grow it.
TEST(EMailAddressList, HostileValues) {
    const std::string big(100 * 1024, 'a');
    std::string commas;
    for (int i = 0; i < 20000; ++i)
        commas += "a@b.c,";
    const std::string rows[] = {
        "\"",
        "\\",
        "\"\\",
        "(((",
        ")))",
        "<<<>>>",
        "=?",
        "a\\",
        "\"abc\\",
        "(a\\",
        "a\0b@c\0d, \0<e@f>\0"s,
        "@@@@,,,;;;:::",
        "<@>(@)\"@\"",
        "\"" + big,
        "(" + big,
        "<" + big,
        big + "@" + big,
        std::string(50000, '(') + std::string(50000, ')'),
        std::string(100000, '"'),
        std::string(100000, '\\'),
        commas,
    };
    // Both parsers run on every value with parse errors swallowed; the total of addresses and
    // names may not exceed the input's length, since parsing can only select characters.
    for (const auto& value : rows) {
        SCOPED_TRACE(value.substr(0, 40));
        TIdEMailAddressList list;
        try {
            ParseAddresses(list, value);
        } catch (const EIdEmailParseError&) {
        }
        size_t total = 0;
        for (int i = 0; i < list.Count(); ++i)
            total += list[i].Address().size() + list[i].Name().size();
        EXPECT_LE(total, value.size());

        TIdEMailAddressItem item;
        try {
            item.SetText(value);
        } catch (const EIdEmailParseError&) {
        }
        EXPECT_LE(item.Address().size() + item.Name().size(), value.size());
    }

    // The trailing comma adds no empty item, so exactly 20000 items result, and without an error.
    TIdEMailAddressList list;
    ParseAddresses(list, commas);
    EXPECT_EQ(list.Count(), 20000);
}
