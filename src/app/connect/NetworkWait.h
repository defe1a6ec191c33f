// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// While a network call waits, the anti-freeze hook lets the user interface
// run, so the user can start another command meanwhile. Such a command must
// not touch the connection the waiting one is in the middle of using: the
// commands ask NetworkWaiting() first and are refused while it is true.

#include <functional>

namespace varnok {

class TNetworkWait {
  public:
    // The anti-freeze callback: runs the toolkit's event processing, marked
    // as happening inside a network wait.
    void ProcessEvents(const std::function<void()>& processEvents);

    // True while events are processed from inside a network wait.
    [[nodiscard]] bool NetworkWaiting() const { return depth_ > 0; }

  private:
    int depth_ = 0;
};

} // namespace varnok
