// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/StrUtils.h"

#include "platform/Cp1251.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <cstddef>

namespace varnok {

namespace {
// Every byte up to 32 counts as blank, control characters included. Bytes from 128 up, Cyrillic
// letters in Windows-1251 among them, are kept.
bool IsTrimmed(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}
char LowCaseChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}
} // namespace

std::string Trim(std::string_view s) {
    return TrimRight(TrimLeft(s));
}

std::string TrimLeft(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsTrimmed(s[i]))
        ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && IsTrimmed(s[n - 1]))
        --n;
    return std::string(s.substr(0, n));
}

char UpCaseChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

std::string UpperCase(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), UpCaseChar);
    return r;
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), LowCaseChar);
    return r;
}

int CompareText(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Folded bytes compare unsigned, so bytes from 128 up sort after every ASCII byte. "abc"
        // against "ABD" gives -1 at the third byte.
        auto ca = static_cast<unsigned char>(LowCaseChar(a[i]));
        auto cb = static_cast<unsigned char>(LowCaseChar(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // With equal heads the shorter text comes first: "ab" against "abc" gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The size check first skips the scan for texts of different lengths.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}

int AnsiCompareText(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The values returned by Cp1251ToUnicodeLower are compared, not the bytes, so the order is
        // theirs rather than the Windows-1251 byte order.
        char32_t ca = Cp1251ToUnicodeLower(a[i]);
        char32_t cb = Cp1251ToUnicodeLower(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string AnsiUpperCase(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), Cp1251UpCase);
    return r;
}

std::string AnsiLowerCase(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), Cp1251LowCase);
    return r;
}

bool StartsText(std::string_view prefix, std::string_view s) {
    // Only the head as long as the prefix is compared, so an empty prefix matches every text.
    return s.size() >= prefix.size() && CompareText(s.substr(0, prefix.size()), prefix) == 0;
}

std::optional<int32_t> TryStrToInt(std::string_view s) {
    size_t i = 0;
    // Only spaces are skipped. A tab, or any blank after the digits, makes the text invalid.
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // Empty text, blanks alone or a sign alone hold no digits and give nullopt.
    if (i == s.size())
        return std::nullopt;
    int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        value = value * 10 + (s[i] - '0');
        // The limit one above INT32_MAX lets "-2147483648" through, and it stops a long run of
        // digits before int64_t could overflow.
        if (value > int64_t{INT32_MAX} + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // "2147483648" passes the loop but is rejected here, since it has no minus sign to bring it
    // into range.
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

int32_t StrToInt(std::string_view s) {
    if (auto v = TryStrToInt(s))
        return *v;
    throw EConvertError::InvalidInteger(std::string(s));
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
    return TryStrToInt(s).value_or(def);
}

std::string IntToStr(int64_t v) {
    return std::to_string(v);
}

} // namespace varnok
