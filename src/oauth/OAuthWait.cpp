// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "oauth/OAuthWait.h"

#include "oauth/OAuthErrors.h"
#include "platform/IdleHook.h"

namespace varnok {

void TOAuthWait::Service() {
    if (Cancelled && Cancelled())
        throw EOAuthCancelled();
    TIdAntiFreeze* antiFreeze = TIdAntiFreeze::ForThisThread();
    if (antiFreeze == nullptr)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastProcess_ < std::chrono::milliseconds(OAuthSliceMs))
        return;
    antiFreeze->DoProcess();
    lastProcess_ = std::chrono::steady_clock::now();
    // The user may have pressed Cancel while the windows ran.
    if (Cancelled && Cancelled())
        throw EOAuthCancelled();
}

} // namespace varnok
