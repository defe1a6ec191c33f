// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "reception/Base64Decoder.h"

#include "decode/CodecTables.h"

namespace varnok {

namespace {

const TIdDecodeTable& MimeDecodeTable() {
    static const TIdDecodeTable table = [] {
        TIdDecodeTable t;
        BuildDecodeTable(codec::kBase64Alphabet, t);
        return t;
    }();
    return table;
}

} // namespace

TIdDecoderMIME::TIdDecoderMIME() : TIdDecoder4to3(MimeDecodeTable(), codec::kBase64Pad) {}

void TIdDecoderMIME::DecodeLine(std::string_view line, TStream& destination) {
    std::string_view text = line;
    if (!carried_.empty()) {
        joined_.assign(carried_).append(line);
        text = joined_;
    }
    if (text.size() % 4 != 0) {
        // A blank or TAB at the end of an uneven line is transport noise
        // (padding added or kept by some mail system), not content: counted
        // as a character it would shift every group after it.
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
    }
    const size_t whole = text.size() - text.size() % 4;
    DecodeGroups(text.data(), whole, destination);
    // text points into the line or into joined_, never into carried_.
    carried_.assign(text.substr(whole));
}

} // namespace varnok
