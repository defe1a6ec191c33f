// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// varnok-cli fetch: the mailbox window's fetch command with the terminal as
// its windows. One line per message on standard output, tab-separated, in
// UTF-8; the texts the windows would show on standard error.

#include "cli/CliOptions.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <ostream>
#include <string>

namespace varnok {

// Exit statuses besides the usage error of the listing.
inline constexpr int ExitFetched = 0;    // every requested message stored whole and deleted
inline constexpr int ExitNotFetched = 1; // something requested was not done

// Connects, counts (STAT), reads the message ids (UIDL) when options.DataDir
// keeps a record, retrieves and stores the requested messages ("new": those
// the record lacks), records each stored whole, deletes the requested ones
// and, with options.KeepDays, those the record had as stored longer ago, and
// ends the session with QUIT. `progress` draws a live progress line on `err`
// (for a terminal); `now`, when given, is the clock the progress is measured
// on, `wallClock` the time messages are stored at and aged by.
int RunFetch(const TCliOptions& options, const std::string& password, std::ostream& out, std::ostream& err,
             bool progress, const std::function<std::chrono::steady_clock::time_point()>& now = {},
             const std::function<std::time_t()>& wallClock = {});

} // namespace varnok
