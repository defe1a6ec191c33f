// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Where varnok-cli gets the password: never from the command line, which
// other users of the machine can read.

#include <optional>
#include <string>

namespace varnok {

// The value of VARNOK_PASSWORD when it is set (an empty value counts); else,
// when standard input is a terminal, a line typed there after `prompt` (on
// standard error) without echo; else nothing.
std::optional<std::string> ReadPassword(const std::string& prompt);

} // namespace varnok
