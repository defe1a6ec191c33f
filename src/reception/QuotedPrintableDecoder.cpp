// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "reception/QuotedPrintableDecoder.h"

#include "decode/CodecTables.h"

#include <array>
#include <cstring>

namespace varnok {

namespace {

bool IsLineBreakChar(char c) {
    return c == '\r' || c == '\n';
}

int HexValue(char c) {
    return codec::HexDigitValue(c);
}

} // namespace

void TIdDecoderQuotedPrintable::Decode(std::string_view text, TStream& destination) {
    // Trailing blanks go; the CRs and LFs among them come back, in order.
    size_t body = text.size();
    while (body > 0 && (text[body - 1] == ' ' || text[body - 1] == '\t' || IsLineBreakChar(text[body - 1])))
        --body;
    const std::string_view tail = text.substr(body);

    // Unless the tail holds blanks, the trimmed text is the text itself.
    std::string_view rest = text;
    if (tail.find_first_of(" \t") != std::string_view::npos) {
        trimmed_.assign(text.substr(0, body));
        for (char c : tail)
            if (IsLineBreakChar(c))
                trimmed_ += c;
        rest = trimmed_;
    }

    // Every step consumes at least as many characters as it produces, so the
    // output fits in the input's length.
    if (output_.size() < rest.size())
        output_.resize(rest.size());
    char* out = output_.data();
    const char* p = rest.data();
    const char* end = p + rest.size();
    auto skipLineBreaks = [&] {
        for (int i = 0; i < 2 && p != end && IsLineBreakChar(*p); ++i)
            ++p;
    };
    while (p != end) {
        const char* eq =
            static_cast<const char*>(std::memchr(p, codec::kQpEscape, static_cast<size_t>(end - p)));
        const char* stop = eq != nullptr ? eq : end;
        std::memcpy(out, p, static_cast<size_t>(stop - p));
        out += stop - p;
        if (eq == nullptr || eq + 1 == end)
            break;
        p = eq + 1;
        int value = 0;
        int digits = 0;
        for (int v; digits < 2 && p != end && (v = HexValue(*p)) >= 0; ++digits, ++p)
            value = value * 16 + v;
        if (digits == 0) {
            // Soft line break, or "=" before some other character: the "=" goes.
            skipLineBreaks();
        } else if (value == ' ' && p != end && IsLineBreakChar(*p)) {
            // An encoded blank before the break survives the trailing-blank rule.
            *out++ = ' ';
            *out++ = '\r';
            *out++ = '\n';
            skipLineBreaks();
        } else {
            *out++ = static_cast<char>(value);
        }
    }
    const auto produced = static_cast<size_t>(out - output_.data());
    if (produced > 0)
        destination.Write(output_.data(), produced);
}

} // namespace varnok
