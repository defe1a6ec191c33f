// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// What a token endpoint answers (RFC 6749 5.1 and 5.2) and what a device
// authorization endpoint answers (RFC 8628 3.2), read from the reply's
// status and JSON body. Pure functions: the transport is TTokenClient's.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varnok {

// Deepest nesting of arrays and objects read in a reply; OAuth2's are flat.
inline constexpr int MaxReplyJsonDepth = 16;
// Longest user code shown to the user.
inline constexpr size_t MaxUserCodeLength = 64;

struct TTokenReply {
    std::string AccessToken;
    std::string TokenType; // "Bearer" as a rule; "" when the server gave none
    // Seconds the access token lives; nullopt when the server did not say.
    std::optional<long long> ExpiresIn;
    // A new refresh token: it replaces the kept one at once (providers
    // rotate them). "" when the server sent none: the kept one stays.
    std::string RefreshToken;
    std::string Scope; // "" when the server did not say (the asked scope)
};

struct TDeviceAuthorization {
    std::string DeviceCode;
    std::string UserCode;                // printable, at most MaxUserCodeLength characters
    std::string VerificationUri;         // https (or http to loopback)
    std::string VerificationUriComplete; // "" when not given
    long long ExpiresIn = 0;             // seconds the codes live
    int Interval = 5;                    // seconds between polls
};

// `endpoint` names the address in messages. Both raise EOAuthGrantError for
// an OAuth2 error reply (a JSON object with a string "error", on a 4xx
// status), with the code and the reason made printable (PrintableServerText);
// EOAuthTransportError for any other status than 200, a body that is not a
// JSON object (or nested deeper than MaxReplyJsonDepth), a missing or empty
// needed field, a field of the wrong type, expires_in or interval that is
// not a whole number of seconds (a number or a string of digits, as some
// servers send).
TTokenReply ParseTokenReply(long status, std::string_view body, const std::string& endpoint);
TDeviceAuthorization ParseDeviceReply(long status, std::string_view body, const std::string& endpoint);

} // namespace varnok
