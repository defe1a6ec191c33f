// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// varnok-cli list: the connect command of the connection dialog with the
// terminal as its windows. The rows go to standard output, the texts the
// windows would show to standard error.

#include "cli/CliOptions.h"

#include <ostream>
#include <string>

namespace varnok {

// Exit statuses.
inline constexpr int ExitListed = 0;     // every message listed, or no mail
inline constexpr int ExitIncomplete = 1; // the listing did not complete
inline constexpr int ExitUsage = 2;      // bad options, no password

// Connects with the options and the password (UTF-8, taken as typed), counts,
// lists, and closes the session. Texts the windows would show, and with
// options.Verbose the connection's status lines, go to `err` in UTF-8.
int RunList(const TCliOptions& options, const std::string& password, std::ostream& out, std::ostream& err);

} // namespace varnok
