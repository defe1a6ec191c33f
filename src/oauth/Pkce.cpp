// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "oauth/Pkce.h"

#include "oauth/OAuthProviders.h"
#include "oauth/OAuthText.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace varnok {

std::string Base64UrlEncode(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // This reserves the exact unpadded length: each 3 bytes give 4 characters, and a remainder of
    // 1 or 2 bytes gives 2 or 3.
    out.reserve((bytes.size() * 4 + 2) / 3);
    size_t i = 0;
    const auto byte = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
    // Each full group of three bytes is packed into 24 bits and read out as four 6-bit indexes,
    // from the highest bits down.
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    // One leftover byte gives 2 characters and two give 3, with no "=" padding. So 32 bytes give
    // 10×4+3 = 43 characters, and 16 bytes give 5×4+2 = 22.
    if (bytes.size() - i == 1) {
        const unsigned v = byte(i) << 16;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
    } else if (bytes.size() - i == 2) {
        const unsigned v = byte(i) << 16 | byte(i + 1) << 8;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
    }
    return out;
}

std::string RandomBytes(size_t count) {
    std::string bytes(count, '\0');
    // A count of zero returns an empty string without asking OpenSSL. Otherwise a failure of
    // RAND_bytes throws instead of returning the zero-filled string.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("Генератор случайных чисел OpenSSL не дал случайных байт.");
    return bytes;
}

std::string PkceChallenge(std::string_view verifier) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The hash covers the verifier's characters, not the random bytes behind them. The 32-byte
    // SHA-256 digest encodes to 43 characters.
    if (EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("OpenSSL не вычислил SHA-256.");
    return Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

TPkce TPkce::Make() {
    TPkce pkce;
    pkce.Verifier = Base64UrlEncode(RandomBytes(PkceVerifierBytes));
    // The challenge is made from the finished verifier, so this line must follow the one above.
    pkce.Challenge = PkceChallenge(pkce.Verifier);
    pkce.State = Base64UrlEncode(RandomBytes(16));
    return pkce;
}

std::string AuthorizationUrl(const TOAuthProvider& provider, std::string_view redirectUri,
                             const TPkce& pkce) {
    const std::string& base = provider.AuthUrl;
    // An auth-url that already has a query gets the new fields after "&" instead of a second "?".
    const char joint = base.find('?') == std::string::npos ? '?' : '&';
    return base + joint +
           FormEncode({{"response_type", "code"},
                       {"client_id", provider.ClientId},
                       {"redirect_uri", std::string(redirectUri)},
                       {"scope", provider.Scope},
                       {"state", pkce.State},
                       {"code_challenge", pkce.Challenge},
                       {"code_challenge_method", "S256"}});
}

} // namespace varnok
