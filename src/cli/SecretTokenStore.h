// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// varnok-cli's refresh tokens in the Secret Service (through libsecret), in
// items the window finds through QtKeychain too: QtKeychain's schema with
// the attributes server=varnok-oauth2 (the passwords' are server=varnok)
// and user=user@host:port, the token as plain text.

#include "app/connect/OAuthTokens.h"

namespace varnok {

// The "server" attribute of the tokens' items.
inline constexpr const char* SecretTokenService = "varnok-oauth2";

class TSecretTokenStore : public TTokenStore {
  public:
    // Raise EOAuthError with the Secret Service's own reason (and a word
    // on --token-file) when it cannot be reached.
    std::optional<std::string> Load(const std::string& account) override;
    void Save(const std::string& account, const std::string& token) override;
    void Remove(const std::string& account) override;
};

} // namespace varnok
