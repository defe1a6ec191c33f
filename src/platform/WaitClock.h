// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The time a connection's limits are measured on and the wait that lets it
// pass: the steady clock and poll(2) in the program. A test puts in a clock of
// its own whose waits take no real time, so a limit of a minute is tried in
// microseconds and fires at a moment the test can name.

#include <chrono>
#include <poll.h>

namespace varnok {

class TWaitClock {
  public:
    using TTimePoint = std::chrono::steady_clock::time_point;

    virtual ~TWaitClock() = default;
    virtual TTimePoint Now() = 0;
    // As poll(2): waits up to timeoutMs (-1: without limit) for the
    // descriptors' events.
    virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;

    // The program's clock, shared by every connection.
    static TWaitClock& Steady();
};

// Milliseconds from `now` to `deadline`, rounded down; 0 once it has come.
int MillisecondsLeft(TWaitClock::TTimePoint now, TWaitClock::TTimePoint deadline);

} // namespace varnok
