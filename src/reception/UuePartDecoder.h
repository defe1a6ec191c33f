// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Uuencoded and xxencoded blocks inside a plain body: a "begin" line with a
// three-character mode and a file name, data lines, and an "end" line. One
// factory recognises both; the decoder tells the schemes apart by the first
// data line.

#include "reception/PartDecoderRegistry.h"

namespace varnok {

class TIdMessageDecoderInfoUUE : public TIdMessageDecoderInfo {
  public:
    // A decoder for an attachment named by the rest of the line when the
    // line is "begin " (any case), a positive number in three characters and
    // a blank; none otherwise.
    std::unique_ptr<TIdMessageDecoder> DetectStart(TIdMessage& message, const std::string& line) override;
};

class TIdMessageDecoderUUE : public TIdMessageDecoder {
  public:
    using TIdMessageDecoder::TIdMessageDecoder;

    // Decodes data lines up to "end" (consumed) or the end of the message.
    // A first data line beginning with "M" is uuencode, with "h" xxencode;
    // any other raises "Unrecognized UUE encoding scheme.". Never returns a
    // next decoder.
    std::unique_ptr<TIdMessageDecoder> ReadPartBody(TStream& destination, bool& messageEnd) override;
};

} // namespace varnok
