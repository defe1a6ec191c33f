// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Line decoder for xxencoded data.

#include "reception/UueDecoder.h"

namespace varnok {

// Xxencode: "+", "-", 0-9, A-Z, a-z are 0 to 63.
class TIdDecoderXXE : public TIdDecoderUUEBase {
  public:
    TIdDecoderXXE();
};

} // namespace varnok
