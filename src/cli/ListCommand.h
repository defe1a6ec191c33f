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

class TConnectionCommands;

// Makes the commands remember what was fetched in options.DataDir (when
// given). False, with the reason on `err`, when its path cannot be one of
// the program's (Windows-1251) paths.
bool UseDataDir(const TCliOptions& options, TConnectionCommands& commands, std::ostream& err);

// Connects with the options and the password (UTF-8, taken as typed), counts,
// lists (the last column says whether the record of options.DataDir has the
// message), and closes the session. Texts the windows would show, and with
// options.Verbose the connection's status lines, go to `err` in UTF-8.
int RunList(const TCliOptions& options, const std::string& password, std::ostream& out, std::ostream& err);

} // namespace varnok
