// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Content-transfer decoders that turn a piece of received text into bytes,
// and the table-driven decoder that turns four characters into three bytes,
// shared by base64, uuencode and xxencode.

#include "platform/Streams.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace varnok {

// One entry per character code 1..127 (entry i is code i + 1): the
// character's position in a 64-character alphabet, or 255.
using TIdDecodeTable = std::array<uint8_t, 127>;

void BuildDecodeTable(std::string_view alphabet, TIdDecodeTable& table);

class TIdDecoder {
  public:
    virtual ~TIdDecoder() = default;
    // Decodes text and writes the bytes to destination.
    virtual void Decode(std::string_view text, TStream& destination) = 0;
};

class TIdDecoder4to3 : public TIdDecoder {
  public:
    // Text whose length is not a multiple of 4 raises EIdException
    // "Uneven size in DecodeToStream." before anything is written. All bytes
    // of one call go to destination in a single write.
    void Decode(std::string_view text, TStream& destination) override;

    char FillChar() const { return fillChar_; }
    void SetFillChar(char fillChar) { fillChar_ = fillChar; }

    // This instance's copy of its alphabet's table.
    std::span<const uint8_t, 127> DecodeTable() const {
        return std::span<const uint8_t, 127>(lookup_.data() + 1, 127);
    }
    // Codes 0 and 128..255 have no entry and count as outside the alphabet.
    uint8_t DecodeValue(char c) const { return lookup_[static_cast<unsigned char>(c)]; }

  protected:
    TIdDecoder4to3(const TIdDecodeTable& table, char fillChar);
    // Decodes length / 4 groups (length a multiple of 4) and writes them once.
    void DecodeGroups(const char* text, size_t length, TStream& destination);

  private:
    // Indexed by the full byte value, so the hot loop needs no range check.
    std::array<uint8_t, 256> lookup_;
    char fillChar_;
    std::vector<unsigned char> output_; // reused from call to call
};

} // namespace varnok
