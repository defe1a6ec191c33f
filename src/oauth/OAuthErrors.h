// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The failures of the OAuth2 sign-in. Their texts are UTF-8, as the file
// names, addresses and the provider's own words in them are; the windows
// convert them as they do file errors. No text ever carries a token, a code,
// the PKCE verifier or a client secret.

#include "platform/Exceptions.h"

#include <string>
#include <utility>

namespace varnok {

class EOAuthError : public Exception {
  public:
    using Exception::Exception;
};

// The providers file: a malformed line, a missing key, a client id not
// configured.
class EOAuthConfigError : public EOAuthError {
  public:
    using EOAuthError::EOAuthError;
};

// Talking to an endpoint went wrong: refused address, connection, TLS,
// a limit reached, an answer that is not what OAuth2 answers.
class EOAuthTransportError : public EOAuthError {
  public:
    using EOAuthError::EOAuthError;
};

// The user (or the window on the user's behalf) stopped the wait.
class EOAuthCancelled : public EOAuthError {
  public:
    EOAuthCancelled() : EOAuthError("Вход отменен.") {}
};

// The provider refused: an OAuth2 error reply (RFC 6749 5.2, RFC 8628 3.5)
// or an error sent back to the loopback redirect. Code() is the "error"
// field ("invalid_grant", "access_denied", ...), Reason() its
// "error_description" made printable and short ("" when there was none).
class EOAuthGrantError : public EOAuthError {
  public:
    EOAuthGrantError(std::string code, std::string reason, const std::string& message)
        : EOAuthError(message), code_(std::move(code)), reason_(std::move(reason)) {}
    const std::string& Code() const { return code_; }
    const std::string& Reason() const { return reason_; }
    // The refresh token is dead: the user must sign in again.
    bool NeedsNewSignIn() const { return code_ == "invalid_grant"; }

  private:
    std::string code_;
    std::string reason_;
};

} // namespace varnok
