// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "reception/XxeDecoder.h"

namespace varnok {

namespace {

// Built once, on the first call, from the alphabet below: each character's position in the string
// is its value, so '+' is 0 and 'z' is 63.
const TIdDecodeTable& XxeDecodeTable() {
    static const TIdDecodeTable table = [] {
        TIdDecodeTable t;
        BuildDecodeTable("+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", t);
        return t;
    }();
    return table;
}

} // namespace

// Every xxencode decoder shares that one table.
TIdDecoderXXE::TIdDecoderXXE() : TIdDecoderUUEBase(XxeDecodeTable(), '+', false) {}

} // namespace varnok
