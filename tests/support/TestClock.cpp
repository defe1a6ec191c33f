// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "support/TestClock.h"

#include "support/LoopbackSocket.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <stdexcept>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace varnok {

namespace {

// What a scheduled send brings reaches the other end of a loopback socket in
// far less real time than this.
constexpr int kDeliveryMs = 2000;

} // namespace

TTestClock::TTestClock() : start_(std::chrono::steady_clock::now()), now_(start_) {}

int64_t TTestClock::ElapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start_).count();
}

void TTestClock::At(int64_t atMs, std::function<void()> action) {
    actions_.emplace(atMs, std::move(action));
}

void TTestClock::RunDueUpTo(int64_t ms) {
    while (!actions_.empty() && actions_.begin()->first <= ms) {
        auto due = actions_.begin();
        now_ = start_ + std::chrono::milliseconds(std::max(ElapsedMs(), due->first));
        std::function<void()> action = std::move(due->second);
        actions_.erase(due);
        action();
    }
}

void TTestClock::Advance(int64_t ms) {
    const int64_t end = ElapsedMs() + ms;
    RunDueUpTo(end);
    now_ = start_ + std::chrono::milliseconds(end);
}

int TTestClock::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
    ++waits_;
    for (;;) {
        const int ready = ::poll(fds, count, 0);
        if (ready != 0 || timeoutMs == 0)
            return ready;
        const int64_t end =
            timeoutMs < 0 ? std::numeric_limits<int64_t>::max() : ElapsedMs() + int64_t{timeoutMs};
        if (!actions_.empty() && actions_.begin()->first <= end) {
            RunDueUpTo(actions_.begin()->first);
            // The action's bytes or close are on their way: the wait sees
            // them as soon as the system delivers them.
            const int delivered = ::poll(fds, count, kDeliveryMs);
            if (delivered != 0)
                return delivered;
            continue;
        }
        if (timeoutMs < 0)
            throw std::logic_error("a wait without a time limit and nothing scheduled would never end");
        now_ = start_ + std::chrono::milliseconds(end);
        return 0;
    }
}

TLoopbackPeer::TLoopbackPeer() {
    // In the body: port_'s own initializer runs after listener_'s.
    listener_ = ListenOnLoopback(1, port_);
}

TLoopbackPeer::~TLoopbackPeer() {
    Close();
    ::close(listener_);
}

void TLoopbackPeer::Accept() {
    peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer_ < 0)
        throw std::system_error(errno, std::system_category(), "accept");
}

void TLoopbackPeer::Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(peer_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0)
            throw std::system_error(errno, std::system_category(), "send");
        sent += static_cast<size_t>(n);
    }
}

void TLoopbackPeer::Close() {
    if (peer_ >= 0)
        ::close(peer_);
    peer_ = -1;
}

} // namespace varnok
