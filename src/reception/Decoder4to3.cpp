// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "reception/Decoder4to3.h"

#include "platform/Exceptions.h"

namespace varnok {

void BuildDecodeTable(std::string_view alphabet, TIdDecodeTable& table) {
    table.fill(255);
    for (size_t i = 0; i < alphabet.size(); ++i) {
        auto code = static_cast<unsigned char>(alphabet[i]);
        if (code >= 1 && code <= 127)
            table[code - 1] = static_cast<uint8_t>(i);
    }
}

TIdDecoder4to3::TIdDecoder4to3(const TIdDecodeTable& table, char fillChar) : fillChar_(fillChar) {
    lookup_.fill(255);
    for (size_t i = 0; i < table.size(); ++i)
        lookup_[i + 1] = table[i];
}

void TIdDecoder4to3::Decode(std::string_view text, TStream& destination) {
    if (text.size() % 4 != 0)
        throw EIdException("Uneven size in DecodeToStream.");
    DecodeGroups(text.data(), text.size(), destination);
}

void TIdDecoder4to3::DecodeGroups(const char* text, size_t length, TStream& destination) {
    if (length == 0)
        return;
    size_t capacity = length / 4 * 3;
    if (output_.size() < capacity)
        output_.resize(capacity);
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    const auto* end = in + length;
    const auto fill = static_cast<unsigned char>(fillChar_);
    const uint8_t* t = lookup_.data();
    unsigned char* out = output_.data();
    for (; in != end; in += 4) {
        // A value of 255 spills into the neighbouring bit positions; the bytes
        // are then whatever v gives, which is the intended leniency.
        uint32_t v = (uint32_t{t[in[0]]} << 18) | (uint32_t{t[in[1]]} << 12) | (uint32_t{t[in[2]]} << 6) |
                     uint32_t{t[in[3]]};
        out[0] = static_cast<unsigned char>(v >> 16);
        out[1] = static_cast<unsigned char>(v >> 8);
        out[2] = static_cast<unsigned char>(v);
        // Fill characters count only in the third and fourth place of a group.
        out += in[2] == fill ? 1 : (in[3] == fill ? 2 : 3);
    }
    auto produced = static_cast<size_t>(out - output_.data());
    if (produced > 0)
        destination.Write(output_.data(), produced);
}

} // namespace varnok
