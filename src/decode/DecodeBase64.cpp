// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "decode/DecodingModule.h"

#include "decode/CodecTables.h"

#include <array>
#include <cstdint>

namespace varnok {

namespace {

constexpr int8_t kSkip = -2;
constexpr int8_t kPad = -1;

// The display decoder skips whatever is not in the alphabet and treats the
// pad as a value of its own.
constexpr std::array<int8_t, 256> MakeValues() {
    std::array<int8_t, 256> values = codec::kBase64Values;
    for (auto& v : values)
        if (v == codec::kNotInAlphabet)
            v = kSkip;
    values[static_cast<unsigned char>(codec::kBase64Pad)] = kPad;
    return values;
}

constexpr std::array<int8_t, 256> kValues = MakeValues();

} // namespace

std::string DecodeBase64(std::string_view text) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    std::string result(size / 4 * 3, '\0');
    char* out = result.data();
    // Values travel as 32-bit two's complement with logical shifts, so a pad
    // (-1) in the first or second place of a group enters the formulas.
    uint32_t group[4];
    int count = 0;
    size_t i = 0;
    while (i < size) {
        if (count == 0 && i + 4 <= size) {
            // Common case: four alphabet characters in a row.
            const int8_t a = kValues[in[i]], b = kValues[in[i + 1]], c = kValues[in[i + 2]],
                         d = kValues[in[i + 3]];
            if ((a | b | c | d) >= 0) {
                const uint32_t w = static_cast<uint8_t>(a), x = static_cast<uint8_t>(b),
                               y = static_cast<uint8_t>(c), z = static_cast<uint8_t>(d);
                out[0] = static_cast<char>((w << 2) | (x >> 4));
                out[1] = static_cast<char>((x << 4) | (y >> 2));
                out[2] = static_cast<char>((y << 6) | z);
                out += 3;
                i += 4;
                continue;
            }
        }
        const int8_t v = kValues[in[i++]];
        if (v == kSkip)
            continue;
        group[count++] = static_cast<uint32_t>(static_cast<int32_t>(v));
        if (count < 4)
            continue;
        count = 0;
        const uint32_t w = group[0], x = group[1], y = group[2], z = group[3];
        *out++ = static_cast<char>((w << 2) | (x >> 4));
        if (y == static_cast<uint32_t>(kPad))
            break;
        *out++ = static_cast<char>((x << 4) | (y >> 2));
        if (z == static_cast<uint32_t>(kPad))
            break;
        *out++ = static_cast<char>((y << 6) | z);
    }
    result.resize(static_cast<size_t>(out - result.data()));
    return result;
}

} // namespace varnok
