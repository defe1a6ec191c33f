// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "message/EmailAddress.h"

#include "platform/StrUtils.h"

#include <algorithm>
#include <stdexcept>

namespace varnok {

namespace {

// Characters allowed bare in a local part, and (with the blank) in a name.
constexpr std::string_view kAtomChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!#$%&'*+-/=?_`{}|~";
// A name made only of these characters is written bare by Text; any other byte, such as a comma or
// any byte of 0x80 and up, makes Text quote the name.
constexpr std::string_view kNameChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!#$%&'*+-/=?_`{}|~ ";

// What the single-address parser looks for next, by state.
constexpr std::string_view kInComment = "()\\";
constexpr std::string_view kInQuote = "\"\\";
constexpr std::string_view kAfterAtInAngle = ".>(";
constexpr std::string_view kAfterAt = ".( ";
constexpr std::string_view kInAddress = "\"(@>";
// There is no '.' here, so before an '@' or a '<' a dot stays in the text that the next stop
// appends.
constexpr std::string_view kOutside = "(\"< @\t";

// What the list parser looks for outside quotes and comments.
constexpr std::string_view kListDelimiters = ":;(\", \t";
// Inside a comment only nesting, escapes and the closing parenthesis matter; commas, colons and
// quotes are comment text.
constexpr std::string_view kListInComment = "(\\)";

// Every control byte counts, as well as the blank; bytes of 0x80 and up never do, so non-ASCII
// text at either end is kept.
bool IsTrimmed(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view TrimLeftView(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsTrimmed(s[i]))
        ++i;
    return s.substr(i);
}

std::string_view TrimView(std::string_view s) {
    s = TrimLeftView(s);
    size_t n = s.size();
    while (n > 0 && IsTrimmed(s[n - 1]))
        --n;
    return s.substr(0, n);
}

// Trims in place. Text is only ever appended at the end, so once the front
// is clean it stays clean and repeated calls cost no more than the appends.
void TrimInPlace(std::string& s) {
    while (!s.empty() && IsTrimmed(s.back()))
        s.pop_back();
    size_t i = 0;
    while (i < s.size() && IsTrimmed(s[i]))
        ++i;
    if (i > 0)
        s.erase(0, i);
}

std::string QuoteEscaped(std::string_view s) {
    std::string r;
    r.reserve(s.size() + 2);
    r += '"';
    for (char c : s) {
        if (c == '\\' || c == '"')
            r += '\\';
        r += c;
    }
    r += '"';
    return r;
}

// An item whose address holds an '@' always shows that '@', so only an item without one can pass
// this test.
bool IsEmptyOrBareBrackets(const TIdEMailAddressItem& item) {
    // The view must not outlive the text it looks into.
    const std::string text = item.Text();
    const std::string_view t = TrimView(text);
    return t.empty() || t == "<>";
}

} // namespace

void TIdEMailAddressItem::SetText(std::string_view text) {
    address_.clear();
    name_.clear();
    std::string_view v = TrimView(text);
    if (v.empty())
        return;
    // Without any stop character the whole trimmed value is the address, for example "postmaster"
    // or "a.b".
    size_t pos = v.find_first_of(kOutside);
    if (pos == std::string_view::npos) {
        address_ = v;
        return;
    }

    bool inAddress = false;
    bool angleSeen = false;
    bool inQuote = false;
    bool afterAt = false;
    int depth = 0;
    // Every step consumes v up to and including pos, so the walk is linear.
    while (pos != std::string_view::npos) {
        const std::string_view before = v.substr(0, pos);
        // Example "John Smith <j@x>": the two blanks put "John Smith " into the name, '<' trims
        // it, '@' appends "j@", and '>' appends "x".
        switch (v[pos]) {
        case ' ':
        case '\t':
            // After an '@' a blank ends a domain piece, which is appended trimmed. Before an '@',
            // the word goes to the name together with its blank, so the words stay apart.
            if (pos > 0) {
                if (afterAt)
                    address_.append(TrimView(before));
                else
                    name_.append(v.substr(0, pos + 1));
            }
            v.remove_prefix(pos + 1);
            break;
        case '"':
            // The closing quote drops blanks at both ends of the quoted text; once a '<' has been
            // seen, quoted text belongs to the address.
            if (inQuote) {
                (angleSeen ? address_ : name_).append(TrimView(before));
                inQuote = false;
            } else {
                // Text joined to the front of the quote goes where the quoted
                // text will go, so nothing is lost.
                (angleSeen ? address_ : name_).append(before);
                inQuote = true;
            }
            v.remove_prefix(pos + 1);
            break;
        case '(':
            ++depth;
            // Only text before the outermost comment belongs to the item;
            // text before a nested one is comment text.
            if (pos > 0 && depth == 1) {
                if (inAddress)
                    address_.append(TrimView(before));
                else
                    name_.append(before);
            }
            v.remove_prefix(pos + 1);
            break;
        case ')':
            --depth;
            v.remove_prefix(pos + 1);
            break;
        // Text before '<' completes the name, and it is trimmed here; from now on '@' and '.' are
        // read in the states for angle brackets.
        case '<':
            name_.append(before);
            TrimInPlace(name_);
            angleSeen = true;
            inAddress = true;
            v.remove_prefix(pos + 1);
            break;
        case '>':
            inAddress = false;
            afterAt = false;
            address_.append(TrimView(before));
            v.remove_prefix(pos + 1);
            break;
        case '@':
            afterAt = true;
            // An '@' after the closing '>' raises, and the name and address gathered so far are
            // left in the item.
            if (!inAddress && angleSeen)
                throw EIdEmailParseError();
            inAddress = true;
            address_.append(v.substr(0, pos + 1));
            v.remove_prefix(pos + 1);
            break;
        case '.':
            if (angleSeen) {
                address_.append(TrimView(before));
                address_ += '.';
                v = TrimLeftView(v.substr(pos + 1));
            } else {
                address_.append(v.substr(0, pos + 1));
                v.remove_prefix(pos + 1);
            }
            break;
        // A backslash is searched for only inside a quote or a comment; inside a comment the pair
        // is skipped and nothing is kept.
        case '\\':
            if (inQuote) {
                std::string& target = inAddress ? address_ : name_;
                target.append(before);
                if (pos + 1 < v.size())
                    target += v[pos + 1];
            }
            // The min stops at the end of the text when the backslash is the last character.
            v.remove_prefix(std::min(pos + 2, v.size()));
            break;
        }

        // The comment state is tested first, so a quote inside parentheses is comment text.
        std::string_view wanted = depth > 0              ? kInComment
                                  : inQuote              ? kInQuote
                                  : afterAt && angleSeen ? kAfterAtInAngle
                                  : afterAt              ? kAfterAt
                                  : inAddress            ? kInAddress
                                                         : kOutside;
        pos = v.find_first_of(wanted);
    }
    // A bare address has no '>' to close it, so the domain left after the '@' is appended here:
    // "j@x" ends as "j@x".
    if (inAddress && !angleSeen)
        address_.append(TrimView(v));
}

// The last '@' splits the address, and the domain keeps the '@'. Example: "john doe@x" gives
// <"john doe"@x>, while "j@x" with no name stays "j@x".
std::string TIdEMailAddressItem::AddressText() const {
    const size_t at = address_.rfind('@');
    if (at == std::string::npos)
        return name_.empty() ? std::string() : std::string("<>");
    const std::string_view local = std::string_view(address_).substr(0, at);
    const std::string_view domain = std::string_view(address_).substr(at);
    const size_t bad = local.find_first_not_of(kAtomChars);
    // Only the first character outside the atom set is checked: if it is a dot, the local part
    // stays bare.
    const bool quoted = bad != std::string_view::npos && local[bad] != '.';
    if (!quoted && name_.empty())
        return address_;
    std::string r = "<";
    r.reserve(address_.size() * 2 + 4);
    if (quoted) {
        r += QuoteEscaped(local);
        r += domain;
    } else {
        r += address_;
    }
    r += '>';
    return r;
}

std::string TIdEMailAddressItem::Text() const {
    // A name equal to the upper-cased address is not shown. A name such as "Smith, J" holds a
    // comma, so it gives "Smith, J" in quotes followed by <j@x>.
    if (name_.empty() || name_ == UpperCase(address_))
        return AddressText();
    if (name_.find_first_not_of(kNameChars) == std::string::npos)
        return name_ + " " + AddressText();
    return QuoteEscaped(name_) + " " + AddressText();
}

TIdEMailAddressItem& TIdEMailAddressList::Add() {
    // Items are held by unique_ptr, so the returned reference stays valid while later Adds grow
    // the vector, until that item is deleted.
    items_.push_back(std::make_unique<TIdEMailAddressItem>());
    return *items_.back();
}

void TIdEMailAddressList::Delete(int index) {
    if (index < 0 || index >= Count())
        throw std::out_of_range("TIdEMailAddressList::Delete: index out of range");
    items_.erase(items_.begin() + index);
}

void TIdEMailAddressList::Assign(const TIdEMailAddressList& source) {
    // Without this check, clearing the list would destroy the very items that are about to be
    // copied.
    if (&source == this)
        return;
    items_.clear();
    for (const auto& item : source.items_)
        Add().Assign(*item);
}

namespace {

// Adds an item for text; an item that formats as nothing is freed again.
// When parsing raises, the item stays in the list.
void AddParsed(TIdEMailAddressList& list, std::string_view text) {
    // The item is added before parsing, which is why it stays in the list when SetText raises.
    list.Add().SetText(text);
    if (IsEmptyOrBareBrackets(list[list.Count() - 1]))
        list.Delete(list.Count() - 1);
}

} // namespace

void ParseAddresses(TIdEMailAddressList& list, std::string_view value) {
    list.Clear();
    if (TrimView(value).empty())
        return;
    std::string_view v = value;
    size_t pos = v.find_first_of(kListDelimiters);
    if (pos == std::string_view::npos) {
        // A value without delimiters becomes one item directly, and it is kept even when it
        // formats as nothing.
        list.Add().SetText(TrimLeftView(value));
        return;
    }

    std::string acc;
    int depth = 0;
    bool inQuote = false;
    while (pos != std::string_view::npos) {
        const std::string_view before = v.substr(0, pos);
        // Example team: a@x, "B, C" <b@y>; — the ':' drops "team", the ',' adds " a@x", the comma
        // inside the quotes is never searched for, and the ';' adds the second address.
        switch (v[pos]) {
        case ' ':
        case '\t':
        case '"':
        case '(':
        case ')':
            // Blanks, quotes and parentheses stay in the collected text for SetText to read; here
            // they only switch the search state.
            if (v[pos] == '"')
                inQuote = !inQuote;
            else if (v[pos] == '(')
                ++depth;
            else if (v[pos] == ')')
                --depth;
            acc.append(v.substr(0, pos + 1));
            v.remove_prefix(pos + 1);
            break;
        case ',':
            acc.append(before);
            AddParsed(list, acc);
            acc.clear();
            v.remove_prefix(pos + 1);
            break;
        case ':':
            // A group name: dropped with everything collected so far.
            acc.clear();
            v.remove_prefix(pos + 1);
            break;
        case ';':
            acc.append(before);
            if (!TrimView(acc).empty()) {
                // Unlike ',', a ';' adds the item without the check for an item that formats as
                // nothing.
                list.Add().SetText(TrimLeftView(acc));
                acc.clear();
            }
            v.remove_prefix(pos + 1);
            break;
        case '\\': {
            const size_t n = std::min(pos + 2, v.size());
            acc.append(v.substr(0, n));
            v.remove_prefix(n);
            break;
        }
        }
        std::string_view wanted = depth > 0 ? kListInComment : inQuote ? kInQuote : kListDelimiters;
        pos = v.find_first_of(wanted);
    }
    // A trailing ',' or ';' with nothing after it adds no further item.
    if (TrimView(acc).empty() && TrimView(v).empty())
        return;
    acc.append(v);
    AddParsed(list, TrimLeftView(acc));
}

} // namespace varnok
