// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// 8-bit text helpers with the platform rules the program was written against:
// trimming removes every character up to and including the blank, comparisons
// without regard to case fold ASCII letters (Ansi* variants fold Cyrillic too).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnok {

std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

char UpCaseChar(char c);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
// <0, 0, >0 like strcmp, ignoring ASCII case.
int CompareText(std::string_view a, std::string_view b);
// Case-insensitive for Windows-1251 letters as well (used to sort list boxes).
int AnsiCompareText(std::string_view a, std::string_view b);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
bool StartsText(std::string_view prefix, std::string_view s);

// Decimal integer in the 32-bit signed range: leading blanks and one sign
// allowed, nothing after the digits. Empty optional when the text is not one.
std::optional<int32_t> TryStrToInt(std::string_view s);
// As TryStrToInt, raising EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(std::string_view s);
int32_t StrToIntDef(std::string_view s, int32_t def);
std::string IntToStr(int64_t v);

} // namespace varnok
