// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// What the files of TIdPOP3 share and nothing else uses: the lines of the
// commands that may be sent ahead (one spelling, so that the command asked
// for later is known as the one sent ahead), and byte bounds that stop at
// the largest value instead of wrapping.

#include "platform/StrUtils.h"

#include <cstdint>
#include <string>

namespace varnok::pop3 {

inline std::string TopCommand(int n) {
    return "TOP " + IntToStr(n) + " 0";
}
inline std::string ListCommand(int n) {
    return "LIST " + IntToStr(n);
}
inline std::string RetrCommand(int n) {
    return "RETR " + IntToStr(n);
}

// `a + b`, or the largest value where that would not fit.
inline uint64_t SaturatingSum(uint64_t a, uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

} // namespace varnok::pop3
