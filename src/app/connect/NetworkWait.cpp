// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/connect/NetworkWait.h"

namespace varnok {

void TNetworkWait::ProcessEvents(const std::function<void()>& processEvents) {
    // Restores the mark when an event handler throws through the wait.
    struct TDepth {
        int& depth;
        explicit TDepth(int& d) : depth(d) { ++depth; }
        ~TDepth() { --depth; }
    } mark(depth_);
    if (processEvents)
        processEvents();
}

} // namespace varnok
