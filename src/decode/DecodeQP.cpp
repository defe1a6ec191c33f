// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "decode/DecodingModule.h"

#include "decode/CodecTables.h"

#include "platform/Exceptions.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace varnok {

namespace {

constexpr uint8_t kNoDigit = 0xFF;

// The display decoder reads escapes more leniently than the hexadecimal table
// of the stream decoder: digits give their value; any character above 0x40
// gives its code minus 55, so "A".."F" are 10..15 and other letters (lower
// case too) enter the byte formula with larger values, the result taken
// modulo 256. The largest value
// is 200, so 0xFF is free to mark the rest.
constexpr std::array<uint8_t, 256> MakeDigitValues() {
    std::array<uint8_t, 256> values{};
    for (unsigned c = 0; c < 256; ++c)
        values[c] = c >= '0' && c <= '9' ? static_cast<uint8_t>(c - '0')
                    : c > 0x40           ? static_cast<uint8_t>(c - 55)
                                         : kNoDigit;
    return values;
}

constexpr std::array<uint8_t, 256> kDigitValues = MakeDigitValues();

} // namespace

// One pass with a read and a write position over the same buffer: every step
// writes no more than it reads, so the write position never overtakes. The
// result equals removing each soft break and replacing each escape in place,
// an inserted byte never being examined again.
void DecodeQP(std::string& text) {
    char* const data = text.data();
    const size_t size = text.size();
    const void* first = std::memchr(data, codec::kQpEscape, size);
    if (first == nullptr)
        return;
    auto read = static_cast<size_t>(static_cast<const char*>(first) - data);
    size_t write = read;
    while (read < size) {
        const char c = data[read];
        if (c != codec::kQpEscape) {
            data[write++] = c;
            ++read;
            continue;
        }
        if (size - read < 3) {
            // A cut-off escape at the very end stays as it is.
            while (read < size)
                data[write++] = data[read++];
            break;
        }
        const auto x = static_cast<unsigned char>(data[read + 1]);
        const auto y = static_cast<unsigned char>(data[read + 2]);
        read += 3;
        if (x == '\r' && y == '\n')
            continue;
        const uint8_t high = kDigitValues[x], low = kDigitValues[y];
        if (high == kNoDigit || low == kNoDigit) {
            // Leave the decoded part followed by the undecoded rest.
            text.erase(write, read - 3 - write);
            throw EConvertError::InvalidInteger(std::string(1, static_cast<char>(high == kNoDigit ? x : y)));
        }
        data[write++] = static_cast<char>((16u * high + low) & 0xFFu);
    }
    text.resize(write);
}

} // namespace varnok
