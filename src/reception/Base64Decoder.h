// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Base64 (RFC 2045) line decoder.

#include "reception/Decoder4to3.h"

#include <string>
#include <string_view>

namespace varnok {

class TIdDecoderMIME : public TIdDecoder4to3 {
  public:
    TIdDecoderMIME();

    // Decodes one line of a base64 stream that runs on across lines, as the
    // content of a MIME part does: encoders may cut their lines anywhere, so
    // a line need not hold whole groups. The characters past the line's last
    // whole group are carried to the front of the next line. Lines that are
    // whole decode group by group as Decode does; all bytes of one call go
    // to destination in a single write. Decode itself keeps treating each
    // text as complete and never sees or changes what is carried.
    void DecodeLine(std::string_view line, TStream& destination);
    // What the last line left for the next one: at most three characters.
    std::string_view Carried() const { return carried_; }
    // Ends the stream: the carried characters make no whole group and so no
    // byte, and are dropped. The next line starts a new stream.
    void EndStream() { carried_.clear(); }

  private:
    std::string carried_;
    std::string joined_; // the carried characters and a line, reused
};

} // namespace varnok
