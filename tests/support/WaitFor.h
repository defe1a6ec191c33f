// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Waits for something another thread or process does: the condition is
// polled briefly until it holds or the time is up, so a test waits no longer
// than the event takes and fails (instead of hanging) when it never comes.
//
//   EXPECT_TRUE(WaitUntil([&] { return server.Count() == 0; }));

#include <chrono>
#include <thread>

namespace varnok {

// The condition's last value: true as soon as it holds, false when `limit`
// passed first.
template <class TCondition>
bool WaitUntil(TCondition&& condition, std::chrono::milliseconds limit = std::chrono::seconds(10),
               std::chrono::milliseconds poll = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(poll);
    }
    return true;
}

} // namespace varnok
