// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once

// The alphabets of base64 and quoted-printable and their lookup tables, in one
// place for every decoder and encoder of the program. Each user keeps its own
// rule for characters outside the alphabet; the tables only say what belongs.

#include <array>
#include <cstdint>
#include <string_view>

namespace varnok::codec {

// Marks a byte that is not a character of the alphabet in a value table.
inline constexpr int8_t kNotInAlphabet = -1;

inline constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr char kBase64Pad = '=';

inline constexpr char kQpEscape = '=';
inline constexpr std::string_view kUpperHexDigits = "0123456789ABCDEF";

constexpr std::array<int8_t, 256> MakeValueTable(std::string_view alphabet) {
    std::array<int8_t, 256> values{};
    for (auto& v : values)
        v = kNotInAlphabet;
    for (size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    return values;
}

// Index of a byte in the base64 alphabet; the pad is not in the alphabet.
inline constexpr std::array<int8_t, 256> kBase64Values = MakeValueTable(kBase64Alphabet);

// Value of a hexadecimal digit in either case.
inline constexpr std::array<int8_t, 256> kHexDigitValues = [] {
    std::array<int8_t, 256> values = MakeValueTable(kUpperHexDigits);
    for (int i = 0; i < 6; ++i)
        values[static_cast<unsigned char>('a' + i)] = static_cast<int8_t>(10 + i);
    return values;
}();

inline int8_t Base64Value(char c) {
    return kBase64Values[static_cast<unsigned char>(c)];
}

inline int8_t HexDigitValue(char c) {
    return kHexDigitValues[static_cast<unsigned char>(c)];
}

} // namespace varnok::codec
