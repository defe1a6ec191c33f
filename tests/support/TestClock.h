// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Time a test sets: a connection's limits measured in milliseconds that take
// no real time, and a peer on loopback whose sends are scheduled on that
// time. Everything runs on the test's thread, so the moment a limit fires is
// exact.

#include "platform/WaitClock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace varnok {

// Time stands still until a wait lets it pass. A wait first looks at the
// descriptors as they are; when nothing is ready it jumps to the next
// scheduled action or to the end of its timeout, whichever comes first. A
// wait without a timeout and with nothing scheduled would never end: it
// raises std::logic_error instead.
class TTestClock : public TWaitClock {
  public:
    TTestClock();

    TTimePoint Now() override { return now_; }
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override;

    // Milliseconds since the clock was made.
    [[nodiscard]] int64_t ElapsedMs() const;
    // Runs `action` when the clock reaches `atMs` (from its start); actions
    // of one moment run in the order they were given.
    void At(int64_t atMs, std::function<void()> action);
    // Lets `ms` pass, as a client busy elsewhere would, running what falls due.
    void Advance(int64_t ms);
    // The waits that let time pass.
    [[nodiscard]] int Waits() const { return waits_; }

  private:
    void RunDueUpTo(int64_t ms);

    TTimePoint start_;
    TTimePoint now_;
    std::multimap<int64_t, std::function<void()>> actions_;
    int waits_ = 0;
};

// The server end of one loopback connection, driven by the test itself:
// listen, let the client connect, Accept, then Send and Close (directly or
// from actions scheduled on a TTestClock).
class TLoopbackPeer {
  public:
    TLoopbackPeer();
    ~TLoopbackPeer();
    TLoopbackPeer(const TLoopbackPeer&) = delete;
    TLoopbackPeer& operator=(const TLoopbackPeer&) = delete;

    [[nodiscard]] int Port() const { return port_; }
    // Takes the connection the client has made.
    void Accept();
    void Send(const std::string& bytes);
    void Close();

  private:
    int listener_ = -1;
    int port_ = 0;
    int peer_ = -1;
};

} // namespace varnok
