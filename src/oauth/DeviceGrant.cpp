// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "oauth/DeviceGrant.h"

#include "oauth/OAuthErrors.h"
#include "platform/WaitClock.h"

#include <algorithm>
#include <chrono>

namespace varnok {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Waits on the clock until `until`, servicing the wait every slice.
void Sleep(TWaitClock& clock, TWaitClock::TTimePoint until, TOAuthWait& service) {
    // Service runs before the time check, so even a wait whose end has already passed gives
    // client.Wait one chance to cancel. Poll gets no descriptors here, so it serves only as a
    // pause of at most OAuthSliceMs, and a cancel is seen within one slice.
    for (;;) {
        service.Service();
        const int left = MillisecondsLeft(clock.Now(), until);
        if (left <= 0)
            return;
        clock.Poll(nullptr, 0, std::min(left, OAuthSliceMs));
    }
}

EOAuthGrantError Expired(const std::string& code) {
    return EOAuthGrantError(code, "", "Код для входа устарел, а вход не подтвержден; начните вход заново.");
}

} // namespace

TTokenReply WaitForDeviceGrant(TTokenClient& client, const TOAuthProvider& provider,
                               const TDeviceAuthorization& device, TWaitClock& clock) {
    // The provider's expires_in is capped by MaxDeviceWaitSeconds. An expires_in of 900 gives a
    // deadline 900 s from now, and 7200 gives 1800 s.
    const auto deadline = clock.Now() + seconds(std::min<long long>(device.ExpiresIn, MaxDeviceWaitSeconds));
    // An interval of 0 or less becomes 1 s, so the polls always have a pause between them.
    int interval = std::max(device.Interval, 1);
    for (;;) {
        const auto next = clock.Now() + seconds(interval);
        // The check comes before the sleep. With the deadline 3 s away and an interval of 5 s,
        // this ends now with expired_token instead of sleeping past the deadline.
        if (next > deadline)
            throw Expired("expired_token");
        Sleep(clock, next, client.Wait);
        try {
            return client.PollDeviceGrant(provider, device.DeviceCode);
        } catch (const EOAuthGrantError& e) {
            // authorization_pending falls through and polls again at the same interval. Each
            // slow_down keeps its increase for every later poll: 5 s becomes 10 s, then 15 s after
            // a second slow_down.
            if (e.Code() == "slow_down")
                interval += DeviceSlowDownSeconds;
            else if (e.Code() == "expired_token")
                throw Expired(e.Code());
            else if (e.Code() == "access_denied")
                throw EOAuthGrantError(e.Code(), e.Reason(), "Вход отклонен: доступ не разрешен.");
            else if (e.Code() != "authorization_pending")
                throw;
        }
    }
}

TTokenReply WaitForDeviceGrant(TTokenClient& client, const TOAuthProvider& provider,
                               const TDeviceAuthorization& device) {
    return WaitForDeviceGrant(client, provider, device, TWaitClock::Steady());
}

} // namespace varnok
