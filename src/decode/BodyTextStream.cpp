// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "decode/BodyTextStream.h"

#include "decode/DecodingModule.h"
#include "platform/StrUtils.h"

namespace varnok {

namespace {

bool ContainsNoCase(std::string_view s, std::string_view upperWhat) {
    return UpperCase(s).find(upperWhat) != std::string::npos;
}

// The characters DecodeBase64 takes into a group (every other one it skips).
bool InBase64Group(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

} // namespace

TBodyTextDecoder::TBodyTextDecoder(std::string_view transferEncoding, std::string_view charset,
                                   TTextTarget target, TOutput output)
    // The tests DecodeBodyText makes, in its order.
    : qp_(ContainsNoCase(transferEncoding, "QUOTED-PRINTABLE")),
      base64_(ContainsNoCase(transferEncoding, "BASE64")), charset_(charset, target),
      output_(std::move(output)) {}

void TBodyTextDecoder::Write(std::string_view piece) {
    QuotedPrintable(std::string(piece), false);
}

void TBodyTextDecoder::Finish() {
    QuotedPrintable({}, true);
}

void TBodyTextDecoder::QuotedPrintable(std::string text, bool last) {
    if (!qp_)
        return Base64(std::move(text), last);
    text.insert(0, qpHeld_);
    qpHeld_.clear();
    if (!last) {
        // An escape takes "=" and the two characters after it; one cut off
        // by the end of the piece waits for the next.
        size_t i = 0;
        while (i < text.size()) {
            if (text[i] != '=') {
                ++i;
            } else if (text.size() - i < 3) {
                qpHeld_.assign(text, i, std::string::npos);
                text.resize(i);
                break;
            } else {
                i += 3;
            }
        }
    }
    DecodeQP(text);
    Base64(std::move(text), last);
}

void TBodyTextDecoder::Base64(std::string text, bool last) {
    if (!base64_)
        return Charset(text, last);
    // After the end nothing more is decoded, but the steps after this one
    // still learn where the body ends.
    if (base64Ended_)
        return Charset({}, last);
    text.insert(0, base64Held_);
    base64Held_.clear();
    // Groups of four are decoded alone; a pad in a group's third or fourth
    // place ends the decoding after that group.
    size_t groupEnd = 0;
    int inGroup = 0;
    bool padded = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!InBase64Group(text[i]))
            continue;
        padded |= inGroup >= 2 && text[i] == '=';
        if (++inGroup < 4)
            continue;
        groupEnd = i + 1;
        inGroup = 0;
        if (padded) {
            base64Ended_ = true;
            break;
        }
    }
    if (!last && !base64Ended_) {
        base64Held_.assign(text, groupEnd, std::string::npos);
        text.resize(groupEnd);
    }
    Charset(DecodeBase64(text), last);
}

void TBodyTextDecoder::Charset(const std::string& text, bool last) {
    converted_.clear();
    charset_.Convert(text, converted_);
    if (last)
        charset_.Finish(converted_);
    if (!converted_.empty())
        output_(converted_);
}

} // namespace varnok
