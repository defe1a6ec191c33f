// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Base64 (RFC 2045) line decoder.

#include "reception/Decoder4to3.h"

namespace varnok {

class TIdDecoderMIME : public TIdDecoder4to3 {
  public:
    TIdDecoderMIME();
};

} // namespace varnok
