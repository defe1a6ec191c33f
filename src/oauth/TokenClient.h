// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The client of a provider's token endpoint and device authorization
// endpoint (RFC 6749 4.1.3 and 6, RFC 7636 4.5, RFC 8628 3.1 and 3.4), over
// libcurl: one POST of an application/x-www-form-urlencoded body, the client
// id (and the client secret, if the provider has one) in the body.
//
//   TTokenClient client;
//   client.Wait.Cancelled = [&] { return dialog.CancelPressed(); };
//   TTokenReply reply = client.ExchangeCode(provider, code, redirectUri, pkce.Verifier);
//   ... later ...
//   reply = client.Refresh(provider, keptRefreshToken);   // EOAuthGrantError
//                                                         // invalid_grant: sign in again
//
// What the server controls is bounded: HTTPS with the certificate and the
// host name checked (http only to a loopback address), no redirect followed,
// at most MaxReplyBytes of reply, at most TimeLimitMs for the whole request.
// Messages name the endpoint's address, never a token, code, verifier or
// secret.

#include "oauth/OAuthWait.h"
#include "oauth/TokenReply.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace varnok {

struct TOAuthProvider;

inline constexpr size_t MaxTokenReplyBytes = 64 * 1024;
inline constexpr int TokenTimeLimitMs = 30000;

class TTokenClient {
  public:
    using TForm = std::vector<std::pair<std::string, std::string>>;

    // Certificate authorities (a PEM file) that sign the endpoint's
    // certificate; "" for the system's trust store.
    std::string CaFile;
    int TimeLimitMs = TokenTimeLimitMs;
    size_t MaxReplyBytes = MaxTokenReplyBytes;
    // Cancelling and the windows' service while a request waits.
    TOAuthWait Wait;

    // The code the loopback redirect brought, for tokens (authorization_code
    // with PKCE's verifier and the same redirect_uri).
    TTokenReply ExchangeCode(const TOAuthProvider& provider, const std::string& code,
                             const std::string& redirectUri, const std::string& verifier);
    // A new access token for a refresh token. The reply's RefreshToken, when
    // not empty, replaces the one given.
    TTokenReply Refresh(const TOAuthProvider& provider, const std::string& refreshToken);
    // Starts the device grant at the provider's device-url (EOAuthConfigError
    // when it has none).
    TDeviceAuthorization StartDeviceGrant(const TOAuthProvider& provider);
    // One poll of the device grant: tokens, or EOAuthGrantError
    // (authorization_pending, slow_down, access_denied, expired_token ...).
    // WaitForDeviceGrant polls as the provider says.
    TTokenReply PollDeviceGrant(const TOAuthProvider& provider, const std::string& deviceCode);

    struct THttpReply {
        long Status = 0;
        std::string Body;
    };
    // POSTs the form to `url` under the limits above. Raises
    // EOAuthTransportError for an address CheckEndpointUrl refuses (before
    // any connection), a redirect, a reply over MaxReplyBytes, a request
    // longer than TimeLimitMs, and any failure to connect or of TLS;
    // EOAuthCancelled when Wait says so.
    THttpReply Post(const std::string& url, const TForm& form);

  private:
    TTokenReply TokenRequest(const TOAuthProvider& provider, TForm form);
};

} // namespace varnok
