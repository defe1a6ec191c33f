// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "decode/DecodingModule.h"

#include "platform/Cp1251.h"

namespace varnok {

std::string Utf8ToWin(std::string_view text) {
    return Utf8ToCp1251(text);
}

} // namespace varnok
