// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The device authorization grant's wait (RFC 8628 3.5): while the user
// enters the code on another device, poll the token endpoint as the provider
// says.
//
//   TDeviceAuthorization device = client.StartDeviceGrant(provider);
//   show device.UserCode and device.VerificationUri
//   TTokenReply reply = WaitForDeviceGrant(client, provider, device);

#include "oauth/TokenClient.h"

namespace varnok {

class TWaitClock;

// The longest the wait goes on, whatever expires_in the provider gives.
inline constexpr int MaxDeviceWaitSeconds = 30 * 60;
// What slow_down adds to the interval (RFC 8628 3.5).
inline constexpr int DeviceSlowDownSeconds = 5;

// Polls every device.Interval seconds until the provider gives the tokens:
// authorization_pending polls again, slow_down polls again DeviceSlowDownSeconds
// later each time. Raises EOAuthGrantError for access_denied (the user said
// no), expired_token, any other OAuth2 error, and expired_token when
// device.ExpiresIn (at most MaxDeviceWaitSeconds) passes without the tokens;
// EOAuthCancelled when client.Wait says so. The waits between polls run on
// `clock` in slices of OAuthSliceMs, servicing client.Wait.
TTokenReply WaitForDeviceGrant(TTokenClient& client, const TOAuthProvider& provider,
                               const TDeviceAuthorization& device, TWaitClock& clock);
TTokenReply WaitForDeviceGrant(TTokenClient& client, const TOAuthProvider& provider,
                               const TDeviceAuthorization& device);

} // namespace varnok
