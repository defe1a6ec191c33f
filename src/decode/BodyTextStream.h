// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// DecodeBodyText for a body too large to hold whole: the same decoding,
// done piece by piece. Each step keeps back what it cannot decode yet (an
// escape, a base64 group or a character cut by the end of a piece) for
// the next piece, so the pieces may be cut anywhere.

#include "decode/CharsetToWin.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace varnok {

class TBodyTextDecoder {
  public:
    // Called with the decoded text in pieces, in order.
    using TOutput = std::function<void(std::string_view decoded)>;
    // The same arguments as DecodeBodyText's.
    TBodyTextDecoder(std::string_view transferEncoding, std::string_view charset, TTextTarget target,
                     TOutput output);
    TBodyTextDecoder(std::string_view transferEncoding, std::string_view charset, TOutput output)
        : TBodyTextDecoder(transferEncoding, charset, TTextTarget::Cp1251, std::move(output)) {}

    // The next piece of the body. Raises EConvertError where DecodeQP does.
    void Write(std::string_view piece);
    // The end of the body: what was kept back is decoded as DecodeBodyText
    // decodes the end of its text.
    void Finish();

    // True when some piece may still raise (quoted-printable escapes): a
    // caller that must not leave half a file decodes once to learn whether it
    // does.
    [[nodiscard]] bool MayFail() const { return qp_; }

  private:
    void QuotedPrintable(std::string text, bool last);
    void Base64(std::string text, bool last);
    void Charset(const std::string& text, bool last);

    bool qp_, base64_;
    TCharsetToWin charset_;
    TOutput output_;
    std::string qpHeld_, base64Held_;
    std::string converted_; // reused from piece to piece
    bool base64Ended_ = false;
};

} // namespace varnok
