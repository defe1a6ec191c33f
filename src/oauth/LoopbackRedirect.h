// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The end of the sign-in in the browser (RFC 8252 7.3): a listener on
// 127.0.0.1 on a port the system picks, to which the provider redirects the
// browser with the authorization code.
//
//   TLoopbackRedirect redirect;                      // listening from here on
//   OpenBrowser(AuthorizationUrl(provider, redirect.RedirectUri(), pkce));
//   std::string code = redirect.WaitForCode(pkce.State);
//
// Exactly one request counts: a GET of "/" whose query carries the sign-in's
// state and a code (or the provider's error). The browser gets a short page
// in Russian and the connection closes. Any other request (another path or
// state, another method, a request too large or too slow) gets 400 and is
// otherwise ignored, up to MaxStrayRedirectRequests of them: other programs
// of this machine can reach the port, and browsers ask for /favicon.ico.

#include "oauth/OAuthWait.h"

#include <cstddef>
#include <string>

namespace varnok {

class TWaitClock;

inline constexpr int SignInTimeLimitMs = 5 * 60 * 1000;
inline constexpr size_t MaxRedirectRequestBytes = 8 * 1024;
// How long one connection may take to send its request.
inline constexpr int RedirectRequestReadMs = 10000;
inline constexpr int MaxStrayRedirectRequests = 32;
// Connections open at once (a browser opens a few speculatively).
inline constexpr size_t MaxRedirectConnections = 8;

class TLoopbackRedirect {
  public:
    // Listens at once (EOAuthTransportError when it cannot). `clock` gives
    // the time limits and the waits; tests may put their own.
    TLoopbackRedirect();
    explicit TLoopbackRedirect(TWaitClock& clock);
    ~TLoopbackRedirect();
    TLoopbackRedirect(const TLoopbackRedirect&) = delete;
    TLoopbackRedirect& operator=(const TLoopbackRedirect&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>/", the redirect_uri of the sign-in.
    std::string RedirectUri() const;

    // Cancelling and the windows' service while the user signs in.
    TOAuthWait Wait;

    // Serves requests until the one carrying `state`: returns its code.
    // Raises EOAuthGrantError when that request carries an error instead
    // (access_denied when the user refused, with the provider's
    // error_description), EOAuthTransportError when limitMs pass or more than
    // MaxStrayRedirectRequests other requests come, EOAuthCancelled when Wait
    // says so. Stops listening when it returns or raises.
    std::string WaitForCode(const std::string& state, int limitMs = SignInTimeLimitMs);

    // Requests answered 400 so far.
    int StrayRequests() const { return stray_; }

  private:
    struct TConnection;
    void Close();

    TWaitClock& clock_;
    int listener_ = -1;
    int port_ = 0;
    int stray_ = 0;
};

} // namespace varnok
