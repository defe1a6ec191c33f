// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Windows-1251, the program's own 8-bit text code page, to and from Unicode.
// Window texts and terminal output cross this boundary; everything else stays
// in Windows-1251 bytes.

#include <string>
#include <string_view>

namespace varnok {

char32_t Cp1251ToUnicode(char c);
// The Windows-1251 byte for a code point, or '?' when the page lacks it.
char UnicodeToCp1251(char32_t cp);
char32_t Cp1251ToUnicodeLower(char c);
char Cp1251UpCase(char c);
char Cp1251LowCase(char c);

// Whole texts. Utf8ToCp1251 reads UTF-8 by the rules of platform/Utf8.h.
std::string Cp1251ToUtf8(std::string_view s);
std::string Utf8ToCp1251(std::string_view s);
// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t cp);

} // namespace varnok
