// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The fetch's progress as the mailbox window's status bar shows it: which of
// the ticked messages is coming and how much of it has arrived.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace varnok {

struct TMessageProgress {
    // The message among the ticked ones the command has reached (from 1), of
    // how many.
    int Ordinal = 0;
    int Total = 0;
    // Bytes of the message received so far, at most Size when that is known.
    uint64_t Received = 0;
    // The message's size in bytes as the listing found it; -1: unknown.
    int64_t Size = -1;
    // Bytes received since the command began, for a running total.
    uint64_t AllReceived = 0;
    // Time since the command began, for the rate.
    std::chrono::milliseconds Elapsed{0};
};

// "Письмо 3 из 10: 4,2 из 12,0 МБ" (Windows-1251); without a known size
// "Письмо 3 из 10: 4,2 МБ". A megabyte is 2^20 bytes, as in the command-line
// progress line; the size is rounded to the nearest tenth, what has arrived
// down to a tenth, so the two figures meet only when the message is whole.
std::string FetchProgressText(const TMessageProgress& progress);
// Tenths of a megabyte as "12,3".
[[nodiscard]] std::string Megabytes(uint64_t tenths);

// Follows the fetch and passes its progress on when a message starts or bytes
// arrive, at most once per ShowInterval: the status bar and the terminal's
// progress line are read by a person, and a fetch of small messages starts
// hundreds a second. Every display of the fetch is fed from here, so each
// shows the same messages and bytes at the same moments.
class TFetchStatus {
  public:
    using TClock = std::chrono::steady_clock;
    using TShow = std::function<void(const TMessageProgress&)>;
    static constexpr std::chrono::milliseconds ShowInterval{100};

    // `total`: the ticked messages when the command begins.
    TFetchStatus(
        int total, TShow show, std::function<TClock::time_point()> now = [] { return TClock::now(); });

    // The next ticked message, of `size` bytes (-1: unknown). A message ticked
    // after the command began raises the total once the ordinal passes it.
    void StartMessage(int64_t size);
    // Bytes the connection has received.
    void Received(size_t bytes);

    const TMessageProgress& Progress() const { return progress_; }

  private:
    void ShowWhenDue();

    TMessageProgress progress_;
    uint64_t messageStart_ = 0;
    TShow show_;
    std::function<TClock::time_point()> now_;
    const TClock::time_point start_;
    bool shown_ = false;
    TClock::time_point lastShown_{};
};

} // namespace varnok
