// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The idle hook that keeps the windows responsive while the connection waits:
// every network wait on the main thread calls DoProcess between its slices
// (250 ms for reads, 125 ms for a connect). A stream of data that never makes
// a read wait ends no slice, so a connection's receive callback
// (TIdTCPClient::OnReceived; the application's POP3 client sets it) calls
// DataArrived, which services the windows once DataIdleTimeOut has passed
// since they last were. The GUI installs a callback that processes its
// pending events; the core never sees the toolkit.

#include <chrono>
#include <functional>

namespace varnok {

class TIdAntiFreeze {
  public:
    using TClock = std::chrono::steady_clock;

    // Becomes the live instance; only one may exist at a time (a second one
    // raises std::logic_error).
    explicit TIdAntiFreeze(std::function<void()> processEvents);
    ~TIdAntiFreeze();
    TIdAntiFreeze(const TIdAntiFreeze&) = delete;
    TIdAntiFreeze& operator=(const TIdAntiFreeze&) = delete;

    bool Active = true;
    // Length of one read wait slice in milliseconds.
    int IdleTimeOut = 250;
    // Milliseconds after which a receive services the windows. Half of the
    // 100 ms they may go without service while data keeps arriving: the
    // other half is for the receive that notices it and the lines it brings.
    int DataIdleTimeOut = 50;
    // The clock DataIdleTimeOut is measured on; tests put their own in.
    std::function<TClock::time_point()> Now = [] { return TClock::now(); };

    // The live instance, or nullptr.
    static TIdAntiFreeze* Instance();
    // The instance a wait on this thread should service: the live one when it
    // is active and the caller is the main thread, otherwise nullptr.
    static TIdAntiFreeze* ForThisThread();
    static bool InMainThread();

    // Lets the user interface process its pending events (when Active).
    void DoProcess();
    // A read has received data: DoProcess when the windows have gone
    // DataIdleTimeOut or longer without it. One clock read per call, so it
    // belongs after a receive, not after every line.
    void DataArrived();

  private:
    std::function<void()> processEvents_;
    // When DoProcess last ended; the epoch before the first.
    TClock::time_point lastProcess_{};
};

} // namespace varnok
