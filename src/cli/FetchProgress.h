// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The live progress line of varnok-cli fetch on a terminal: message k of n,
// bytes received and the rate, redrawn at most ten times a second.

#include <chrono>
#include <cstdint>
#include <ostream>

namespace varnok {

class TFetchProgress {
  public:
    using Clock = std::chrono::steady_clock;

    // Draws nothing unless `enabled` (standard error is a terminal).
    TFetchProgress(std::ostream& err, bool enabled, int total);

    void StartMessage(int ordinal);
    // `bytes` received since the fetch began.
    void Received(uint64_t bytes);
    // Removes the line, so that other text starts at the left margin.
    void Clear();

  private:
    void Draw(Clock::time_point now);

    std::ostream& err_;
    const bool enabled_;
    const int total_;
    int ordinal_ = 0;
    uint64_t bytes_ = 0;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
    bool drawn_ = false;
};

} // namespace varnok
