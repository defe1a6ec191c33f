// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The tokens of an OAuth2 login: the refresh token kept in a store (the
// Secret Service, or a file the user names), the access token in memory
// with its expiry, renewed before it runs out and once more when the mail
// server refuses it.
//
//   TOAuthTokens tokens(provider, store, TokenAccountKey(user, host, port), client);
//   pop3.Password = tokens.AccessToken();          // EOAuthSignInNeeded: sign in again
//   ... the server answers -ERR to the token ...
//   pop3.Password = tokens.RenewRefused();         // one more try, then give up
//
// Neither the tokens nor anything derived from them reach a message.

#include "oauth/OAuthErrors.h"
#include "oauth/TokenReply.h"

#include <chrono>
#include <optional>
#include <string>

namespace varnok {

struct TOAuthProvider;
class TTokenClient;
class TWaitClock;

// The access token is renewed this long before the expiry the provider gave.
inline constexpr int AccessTokenMarginSeconds = 60;
// Longest refresh token a store keeps (Microsoft's run to about 1,500
// characters; anything near this is no token).
inline constexpr size_t MaxRefreshTokenLength = 16 * 1024;

// Where the refresh tokens are kept, one per account key.
class TTokenStore {
  public:
    virtual ~TTokenStore() = default;
    // The kept token, or nullopt when there is none.
    virtual std::optional<std::string> Load(const std::string& account) = 0;
    // Keeps `token` for `account`, replacing the one there.
    virtual void Save(const std::string& account, const std::string& token) = 0;
    // Forgets the account's token; none kept is no error.
    virtual void Remove(const std::string& account) = 0;
};

// "user@host:port", the key of an account's refresh token, as the window
// keys its passwords.
std::string TokenAccountKey(const std::string& user, const std::string& host, int port);

// No refresh token can give an access token: none is kept (NoTokenKept), or
// the provider refused the kept one and it has been removed. The text is
// "Требуется повторный вход: <the provider's reason>" for a refusal.
class EOAuthSignInNeeded : public EOAuthError {
  public:
    EOAuthSignInNeeded(const std::string& message, bool noTokenKept)
        : EOAuthError(message), noTokenKept_(noTokenKept) {}
    bool NoTokenKept() const { return noTokenKept_; }

  private:
    bool noTokenKept_;
};

class TOAuthTokens {
  public:
    // The objects given must outlive this one. `clock` measures the access
    // token's life (tests put their own).
    TOAuthTokens(const TOAuthProvider& provider, TTokenStore& store, std::string account,
                 TTokenClient& client);
    TOAuthTokens(const TOAuthProvider& provider, TTokenStore& store, std::string account,
                 TTokenClient& client, TWaitClock& clock);

    // The access token to log in with: the one in memory while more than
    // AccessTokenMarginSeconds of it are left, else a new one from the kept
    // refresh token (one request to the token endpoint). Raises
    // EOAuthSignInNeeded (no token kept, or the provider refused it: the kept
    // token is then removed), and the token client's other errors.
    std::string AccessToken();
    // The mail server refused the access token: a new one whatever its
    // expiry. The caller tries it once; a second refusal stands.
    std::string RenewRefused();
    // A sign-in's tokens: the refresh token is kept at once and the access
    // token used from now on. EOAuthError when the reply has no refresh
    // token (the provider was not asked for offline access).
    void Accept(const TTokenReply& reply);

    // Whether the store has a refresh token for the account.
    bool HasKeptToken();
    // Requests made to the token endpoint by this object.
    int Renewals() const { return renewals_; }
    const std::string& Account() const { return account_; }

  private:
    std::string Renew();
    void Take(const TTokenReply& reply);

    const TOAuthProvider& provider_;
    TTokenStore& store_;
    std::string account_;
    TTokenClient& client_;
    TWaitClock& clock_;
    std::string access_;
    // nullopt: the provider gave no expiry; the token is used until the mail
    // server refuses it.
    std::optional<std::chrono::steady_clock::time_point> renewAt_;
    int renewals_ = 0;
};

} // namespace varnok
