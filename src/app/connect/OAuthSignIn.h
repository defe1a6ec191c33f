// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The sign-in that gives an account its first tokens: in the user's browser
// (authorization code with PKCE, the redirect to a loopback port), or for a
// machine without one the device grant (a code the user enters elsewhere).
// The caller keeps the tokens: TOAuthTokens::Accept.

#include "oauth/LoopbackRedirect.h"
#include "oauth/TokenReply.h"

#include <functional>
#include <string>

namespace varnok {

struct TOAuthProvider;
class TTokenClient;
class TWaitClock;

struct TBrowserSignIn {
    // Opens the address in a browser (OpenBrowser when empty). Raising
    // EOAuthError says it could not: the sign-in goes on, the user may open
    // the address given to ShowAddress by hand.
    std::function<void(const std::string& url)> Open;
    // Told the authorization address before the browser opens, with whether
    // opening it failed (then called again with true). May be empty.
    std::function<void(const std::string& url, bool browserFailed)> ShowAddress;
    int LimitMs = SignInTimeLimitMs;
};

// Listens on the loopback redirect, opens the provider's authorization
// address, takes the code the browser brings and exchanges it (with the
// PKCE verifier) at the token endpoint. The wait is cancelled as
// client.Wait says. Raises what the redirect and the token client raise.
TTokenReply SignInWithBrowser(TTokenClient& client, const TOAuthProvider& provider,
                              const TBrowserSignIn& how);

// The device grant: `show` is given the user code and the address to enter
// it at, then the provider is polled as it says (on `clock`). EOAuthConfigError
// when the provider has no device-url.
TTokenReply SignInWithDevice(TTokenClient& client, const TOAuthProvider& provider,
                             const std::function<void(const TDeviceAuthorization&)>& show, TWaitClock& clock);
TTokenReply SignInWithDevice(TTokenClient& client, const TOAuthProvider& provider,
                             const std::function<void(const TDeviceAuthorization&)>& show);

} // namespace varnok
