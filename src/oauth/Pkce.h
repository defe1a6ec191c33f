// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Proof Key for Code Exchange (RFC 7636, S256) and the address that starts a
// sign-in in the browser (RFC 6749 4.1.1).
//
//   TPkce pkce = TPkce::Make();
//   std::string url = AuthorizationUrl(provider, redirect.RedirectUri(), pkce);
//   ... browser, redirect.Wait(pkce.State) gives the code ...
//   client.ExchangeCode(provider, code, redirect.RedirectUri(), pkce.Verifier);
//
// The verifier and the state are secrets of one sign-in: kept in memory,
// never written to a log or a message.

#include <cstddef>
#include <string>
#include <string_view>

namespace varnok {

struct TOAuthProvider;

// Random bytes behind a verifier: 32 give the 43 characters RFC 7636 asks
// for at least (256 bits).
inline constexpr size_t PkceVerifierBytes = 32;

// base64url without padding (RFC 4648 5), as PKCE and the state use it.
std::string Base64UrlEncode(std::string_view bytes);
// `count` bytes from OpenSSL's generator; std::runtime_error if it fails.
std::string RandomBytes(size_t count);
// BASE64URL(SHA-256(verifier)): the S256 challenge.
std::string PkceChallenge(std::string_view verifier);

struct TPkce {
    std::string Verifier;  // 43 characters of [A-Za-z0-9-_]
    std::string Challenge; // PkceChallenge(Verifier)
    std::string State;     // 22 characters, 128 random bits: ties the redirect to this sign-in

    // Fresh values from the random generator.
    static TPkce Make();
};

// The provider's auth-url with response_type=code, client_id, redirect_uri,
// scope, state, code_challenge and code_challenge_method=S256 appended to
// its query (after "&" when it has one), each value percent-encoded.
std::string AuthorizationUrl(const TOAuthProvider& provider, std::string_view redirectUri, const TPkce& pkce);

} // namespace varnok
