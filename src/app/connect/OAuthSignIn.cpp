// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/connect/OAuthSignIn.h"

#include "oauth/Browser.h"
#include "oauth/DeviceGrant.h"
#include "oauth/OAuthErrors.h"
#include "oauth/OAuthProviders.h"
#include "oauth/Pkce.h"
#include "oauth/TokenClient.h"
#include "platform/WaitClock.h"

namespace varnok {

TTokenReply SignInWithBrowser(TTokenClient& client, const TOAuthProvider& provider,
                              const TBrowserSignIn& how) {
    // A fresh PKCE pair is made for each sign-in. Its State is checked when the code arrives, and
    // its Verifier goes with the code exchange.
    const TPkce pkce = TPkce::Make();
    TLoopbackRedirect redirect;
    // The redirect wait shares the client's cancel flag, so cancelling the client also stops
    // waiting for the browser.
    redirect.Wait.Cancelled = client.Wait.Cancelled;
    const std::string url = AuthorizationUrl(provider, redirect.RedirectUri(), pkce);
    // The address is shown before the browser opens, so the user has it even if no browser
    // appears.
    if (how.ShowAddress)
        how.ShowAddress(url, false);
    try {
        if (how.Open)
            how.Open(url);
        else
            OpenBrowser(url);
    } catch (const EOAuthError&) {
        // Without ShowAddress the user could never reach the address, so a browser failure ends
        // the sign-in.
        if (!how.ShowAddress)
            throw;
        how.ShowAddress(url, true);
    }
    const std::string code = redirect.WaitForCode(pkce.State, how.LimitMs);
    // The exchange repeats the same redirect URI that went into the authorization address.
    return client.ExchangeCode(provider, code, redirect.RedirectUri(), pkce.Verifier);
}

TTokenReply SignInWithDevice(TTokenClient& client, const TOAuthProvider& provider,
                             const std::function<void(const TDeviceAuthorization&)>& show,
                             TWaitClock& clock) {
    const TDeviceAuthorization device = client.StartDeviceGrant(provider);
    if (show)
        show(device);
    // `show` runs before polling starts, so the user code is visible while the provider is polled.
    return WaitForDeviceGrant(client, provider, device, clock);
}

TTokenReply SignInWithDevice(TTokenClient& client, const TOAuthProvider& provider,
                             const std::function<void(const TDeviceAuthorization&)>& show) {
    // The overload without a clock polls on the steady clock.
    return SignInWithDevice(client, provider, show, TWaitClock::Steady());
}

} // namespace varnok
