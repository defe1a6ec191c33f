// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The text of a failure as the standard error box shows it (Windows-1251).

#include <exception>
#include <string>

namespace varnok {

// The exception's whole message, NUL bytes included. File errors carry their
// path as the file system spells it (UTF-8) and are converted, as are the
// OAuth2 sign-in's (UTF-8 throughout).
[[nodiscard]] std::string ErrorBoxText(const std::exception& e);

} // namespace varnok
