// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// DecodeBodyText for a body too large to hold whole: the same decoding,
// done piece by piece. Each step keeps back what it cannot decode yet (an
// escape, a base64 group or a UTF-8 sequence cut by the end of a piece) for
// the next piece, so the pieces may be cut anywhere.

#include <functional>
#include <string>
#include <string_view>

namespace varnok {

class TBodyTextDecoder {
  public:
    // Called with the decoded text in pieces, in order.
    using TOutput = std::function<void(std::string_view decoded)>;
    // The same arguments as DecodeBodyText's.
    TBodyTextDecoder(std::string_view transferEncoding, std::string_view charset, TOutput output);

    // The next piece of the body. Raises EConvertError where DecodeQP does.
    void Write(std::string_view piece);
    // The end of the body: what was kept back is decoded as DecodeBodyText
    // decodes the end of its text.
    void Finish();

    // True when the body turned out not to be UTF-8 although its charset
    // says so: DecodeBodyText then gives empty text, which shows only at the
    // end. A caller that must match it decodes twice: once to learn this,
    // then (when false) to use the output.
    [[nodiscard]] bool NotUtf8() const { return notUtf8_; }

  private:
    void QuotedPrintable(std::string text, bool last);
    void Base64(std::string text, bool last);
    void Charset(std::string text, bool last);

    bool qp_, base64_, koi_, utf8_;
    TOutput output_;
    std::string qpHeld_, base64Held_, utf8Held_;
    bool base64Ended_ = false;
    bool notUtf8_ = false;
};

} // namespace varnok
