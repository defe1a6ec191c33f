// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Line decoders for uuencoded data, and the base shared with xxencode: every
// data line starts with a character giving its number of bytes.

#include "reception/Decoder4to3.h"

#include <string>

namespace varnok {

class TIdDecoderUUEBase : public TIdDecoder4to3 {
  public:
    // Decodes one data line: its length character n, then the groups that
    // n bytes need. A shorter line is extended with the alphabet's value-0
    // character; characters past the needed length are ignored.
    void Decode(std::string_view text, TStream& destination) override;

  protected:
    // zeroChar is the alphabet's value-0 character; blanksAsZero makes every
    // blank of a line count as that character.
    TIdDecoderUUEBase(const TIdDecodeTable& table, char zeroChar, bool blanksAsZero);

  private:
    char zeroChar_;
    bool blanksAsZero_;
    std::string fitted_; // reused from call to call
};

// Uuencode: the grave accent is 0, codes 33 to 95 are 1 to 63. Some encoders
// write blanks for grave accents; they decode the same.
class TIdDecoderUUE : public TIdDecoderUUEBase {
  public:
    TIdDecoderUUE();
};

} // namespace varnok
