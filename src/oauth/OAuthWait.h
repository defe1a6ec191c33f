// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// What every wait of the sign-in does between its slices: ask whether the
// user has cancelled, and keep the windows serviced (TIdAntiFreeze) while the
// browser, the token endpoint or the device grant takes its time.

#include <chrono>
#include <functional>

namespace varnok {

// Slice of the sign-in's waits, and the longest the windows go unserviced.
inline constexpr int OAuthSliceMs = 50;

class TOAuthWait {
  public:
    // True once the user wants the wait to end: the wait then raises
    // EOAuthCancelled. Empty: the wait cannot be cancelled.
    std::function<bool()> Cancelled;

    // Raises EOAuthCancelled when Cancelled says so; otherwise lets the
    // windows process their events if OAuthSliceMs have passed since this
    // wait last did (the anti-freeze hook of the main thread, if any).
    void Service();

  private:
    std::chrono::steady_clock::time_point lastProcess_{};
};

} // namespace varnok
