// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/WaitClock.h"

#include <algorithm>
#include <cstdint>

namespace varnok {

namespace {

// Passes both calls straight to the steady clock and poll(2), so every wait takes real time.
class TSteadyWaitClock final : public TWaitClock {
  public:
    TTimePoint Now() override { return std::chrono::steady_clock::now(); }
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override { return ::poll(fds, count, timeoutMs); }
};

} // namespace

TWaitClock& TWaitClock::Steady() {
    static TSteadyWaitClock clock;
    return clock;
}

int MillisecondsLeft(TWaitClock::TTimePoint now, TWaitClock::TTimePoint deadline) {
    if (deadline <= now)
        return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    // Capped so the cast to int cannot overflow: a deadline a month ahead, about 2.6 billion ms,
    // gives INT32_MAX, nearly 25 days.
    return static_cast<int>(std::min<long long>(left, INT32_MAX));
}

} // namespace varnok
