// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Lenient quoted-printable decoder, called once per received line with the
// line's CR LF appended.

#include "reception/Decoder4to3.h"

#include <string>

namespace varnok {

class TIdDecoderQuotedPrintable : public TIdDecoder {
  public:
    // Never fails: blanks before the line break are dropped, "=" with a line
    // break is a soft break, "=" with one or two hex digits is that byte, and
    // "=" with anything else is dropped. One write per call.
    void Decode(std::string_view text, TStream& destination) override;

  private:
    // Reused from call to call.
    std::string trimmed_;
    std::string output_; // only grows; the call's bytes are at its front
};

} // namespace varnok
