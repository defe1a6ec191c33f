// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// varnok-cli's OAuth2: `login` signs in once (in the browser, or with
// --device on another device) and keeps the refresh token; list and fetch
// with --auth oauth2 turn the kept token into an access token and log in
// with the provider's mechanism. Only login ever opens a browser: a
// scheduled fetch that needs a new sign-in exits with ExitSignInNeeded.

#include "app/connect/OAuthTokens.h"
#include "cli/CliOptions.h"
#include "oauth/OAuthProviders.h"
#include "oauth/TokenClient.h"

#include <memory>
#include <ostream>
#include <string>

namespace varnok {

// The kept sign-in is missing or the provider refused it: run login again.
inline constexpr int ExitSignInNeeded = 3;

// The provider of the options: --provider, else the one serving --host.
// EOAuthConfigError when there is none or it has no client id.
const TOAuthProvider& CliProvider(const TOAuthProviders& providers, const TCliOptions& options);

// Where the options keep refresh tokens: --token-file, else the Secret
// Service.
std::unique_ptr<TTokenStore> CliTokenStore(const TCliOptions& options);

// The account key of the options' tokens: user@host:port, the port as the
// connection will use it.
std::string CliTokenAccount(const TCliOptions& options);

// varnok-cli login: signs in and keeps the refresh token. The browser's
// address (and with --device the code) go to `err` for the user. 0 when the
// token is kept; ExitUsage for the providers' configuration; 1 otherwise.
int RunLogin(const TCliOptions& options, std::ostream& err);

// The tokens of a list or fetch run with --auth oauth2.
class TCliOAuth {
  public:
    // Loads the providers and finds the options' one (EOAuthConfigError).
    explicit TCliOAuth(const TCliOptions& options);

    // The access token for the first login (EOAuthSignInNeeded and the
    // token client's errors pass through), with options.Auth set to the
    // provider's mechanism and its RenewToken to a renewal that remembers
    // when a new sign-in is needed.
    std::string Prepare(TCliOptions& options);
    // A renewal during the run found the sign-in dead.
    bool SignInNeeded() const { return signInNeeded_; }

  private:
    TOAuthProviders providers_;
    const TOAuthProvider* provider_ = nullptr;
    std::unique_ptr<TTokenStore> store_;
    TTokenClient client_;
    std::unique_ptr<TOAuthTokens> tokens_;
    bool signInNeeded_ = false;
};

// The word after "Требуется повторный вход: ..." telling how to sign in again.
std::string LoginHint(const TCliOptions& options);

} // namespace varnok
