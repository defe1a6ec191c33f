// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "reception/UueDecoder.h"

#include <algorithm>

namespace varnok {

namespace {

const TIdDecodeTable& UueDecodeTable() {
    // Built once, on first use; each character's place is its value: the grave accent is 0, codes
    // 33 to 95 are 1 to 63.
    static const TIdDecodeTable table = [] {
        std::string alphabet = "`";
        for (char c = 33; c <= 95; ++c)
            alphabet += c;
        TIdDecodeTable t;
        BuildDecodeTable(alphabet, t);
        return t;
    }();
    return table;
}

} // namespace

TIdDecoderUUEBase::TIdDecoderUUEBase(const TIdDecodeTable& table, char zeroChar, bool blanksAsZero)
    : TIdDecoder4to3(table, '~'), zeroChar_(zeroChar), blanksAsZero_(blanksAsZero) {}

void TIdDecoderUUEBase::Decode(std::string_view text, TStream& destination) {
    if (text.empty())
        return;
    // The mapping applies to the length character too, so with blanksAsZero a blank there counts
    // as the value-0 character.
    auto mapped = [this](char c) { return blanksAsZero_ && c == ' ' ? zeroChar_ : c; };
    const size_t n = DecodeValue(mapped(text[0]));
    // Whole groups for n bytes: n = 45 gives 60 characters, n = 4 gives 8, and n = 0 gives none.
    const size_t length = n / 3 * 4 + (n % 3 != 0 ? 4 : 0);
    const std::string_view rest = text.substr(1);
    const size_t taken = std::min(rest.size(), length);

    fitted_.resize(length);
    for (size_t i = 0; i < taken; ++i)
        fitted_[i] = mapped(rest[i]);
    // Places past the line's own characters take zeroChar_, which decodes as 0.
    std::fill(fitted_.begin() + static_cast<std::ptrdiff_t>(taken), fitted_.end(), zeroChar_);
    // Fill characters make the last group yield exactly the missing one or two bytes.
    if (n % 3 == 1) {
        // For n = 4, places 6 and 7 of the 8 become fill characters.
        fitted_[length - 2] = FillChar();
        fitted_[length - 1] = FillChar();
    } else if (n % 3 == 2) {
        fitted_[length - 1] = FillChar();
    }
    DecodeGroups(fitted_.data(), length, destination);
}

TIdDecoderUUE::TIdDecoderUUE() : TIdDecoderUUEBase(UueDecodeTable(), '`', true) {}

} // namespace varnok
