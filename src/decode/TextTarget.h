// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// What decoded text ends in.

namespace varnok {

// The program's own Windows-1251, where a character the code page lacks
// becomes "?"; or UTF-8, which keeps every character.
enum class TTextTarget { Cp1251, Utf8 };

} // namespace varnok
