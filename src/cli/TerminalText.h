// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Text on its way to a terminal. Much of it quotes the server or a message,
// and a control character in it would act on the terminal (move the cursor,
// clear the screen, set the window's title) instead of being shown.

#include <string>
#include <string_view>

namespace varnok {

// Windows-1251 text as UTF-8 with every control character blanked: C0 (tab
// and line ends included), DEL and C1 (of which Windows-1251 has only 0x98,
// the byte without a character).
[[nodiscard]] std::string TerminalText(std::string_view cp1251);

} // namespace varnok
