// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// --password-command: the password or access token as a command prints it,
// so that it can come from a password store or a token tool rather than from
// the environment, where every program the user starts can read it.

#include <cstddef>
#include <string>

namespace varnok {

// Output beyond this is no password: the command is refused rather than
// read on without end.
inline constexpr size_t MaxPasswordCommandOutput = 64 * 1024;

// Runs `command` as `/bin/sh -c command`, sharing standard input and standard
// error with this program (a password store may ask there); no other
// descriptor of the program reaches it. Returns the first line of its
// standard output without the line end: the line ends at LF, CR LF or a lone
// CR, so the result never holds one. Raises std::runtime_error, with the
// command and the reason in Russian, when the shell cannot be started, the
// command exits with a status other than 0 or is killed by a signal, prints
// nothing, prints an empty first line, or prints more than
// MaxPasswordCommandOutput bytes in all.
std::string RunPasswordCommand(const std::string& command);

} // namespace varnok
