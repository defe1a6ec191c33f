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

} // namespace varnok
