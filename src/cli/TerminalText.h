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

// UTF-8 text made fit for a terminal the same way, every other character
// kept: C0, DEL and C1 controls are blanked, and so are the characters that
// would reorder or break the line the terminal shows (the bidirectional
// embeddings, overrides and isolates, the line and paragraph separators).
// Bytes that are no UTF-8 become "?".
[[nodiscard]] std::string TerminalTextFromUtf8(std::string_view utf8);

} // namespace varnok
