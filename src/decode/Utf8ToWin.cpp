// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "decode/DecodingModule.h"

#include "platform/Cp1251.h"

#include <array>

namespace varnok {

namespace {

// Every sequence gives a 16-bit character; one lookup turns it into its byte.
// Built from the code page's own table: each byte marks its character, all
// other characters get "?".
const std::array<char, 0x10000>& ByteTable() {
    static const std::array<char, 0x10000> table = [] {
        std::array<char, 0x10000> t;
        t.fill('?');
        for (unsigned b = 0; b < 0x100; ++b)
            t[Cp1251ToUnicode(static_cast<char>(b))] = static_cast<char>(b);
        return t;
    }();
    return table;
}

bool IsContinuation(unsigned char c) {
    return c >= 0x80 && c <= 0xBF;
}

} // namespace

// A lead byte is only told apart by bit 0x20, so stray continuation bytes and
// the lead of a four-byte sequence start sequences of their own. Overlong forms
// decode to their value.
std::string Utf8ToWin(std::string_view text) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    const auto& toByte = ByteTable();
    std::string result(size, '\0');
    char* out = result.data();
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = in[i];
        if (lead < 0x80) {
            *out++ = static_cast<char>(lead);
            ++i;
        } else if ((lead & 0x20) == 0) {
            if (size - i < 2 || !IsContinuation(in[i + 1]))
                return {};
            *out++ = toByte[((lead & 0x3Fu) << 6) | (in[i + 1] & 0x3Fu)];
            i += 2;
        } else {
            if (size - i < 3 || !IsContinuation(in[i + 1]) || !IsContinuation(in[i + 2]))
                return {};
            const char32_t cp = ((lead & 0x0Fu) << 12) | ((in[i + 1] & 0x3Fu) << 6) | (in[i + 2] & 0x3Fu);
            *out++ = toByte[cp];
            i += 3;
        }
    }
    result.resize(static_cast<size_t>(out - result.data()));
    return result;
}

} // namespace varnok
