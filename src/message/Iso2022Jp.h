// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// ISO-2022-JP (JIS X 0208 between ESC $B and ESC (B) to Shift_JIS, and back,
// for the Japanese encoded words of header values. Half-width katakana become
// their full-width forms on the way to JIS.

#include <string>
#include <string_view>

namespace varnok {

[[nodiscard]] std::string JisToShiftJis(std::string_view bytes);
[[nodiscard]] std::string ShiftJisToJis(std::string_view bytes);

} // namespace varnok
