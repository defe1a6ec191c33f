// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// PKCE (RFC 7636's own example), the authorization address, and the
// percent-encoding, decoding and server-text filter they and the redirect use.

#include "oauth/OAuthProviders.h"
#include "oauth/OAuthText.h"
#include "oauth/Pkce.h"

#include <gtest/gtest.h>

#include <set>

namespace varnok {
namespace {

// The verifier is the base64url form of the RFC's octets, and the S256 challenge is the base64url
// form of the SHA-256 of the verifier, with no padding in either.
TEST(PkceTest, ChallengeOfTheRfcExample) {
    // RFC 7636, Appendix B.
    const unsigned char octets[] = {116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                    125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                    191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
    const std::string verifier =
        Base64UrlEncode(std::string(reinterpret_cast<const char*>(octets), sizeof octets));
    EXPECT_EQ(verifier, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    EXPECT_EQ(PkceChallenge(verifier), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(PkceTest, Base64UrlOfEachTailLength) {
    const struct {
        std::string bytes, text;
    } cases[] = {{"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8"}};
    for (const auto& c : cases)
        EXPECT_EQ(Base64UrlEncode(c.bytes), c.text) << c.text;
}

TEST(PkceTest, FreshValuesHaveTheirLengthsAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const TPkce pkce = TPkce::Make();
        // 43 characters is the unpadded base64url length of 32 bytes.
        EXPECT_EQ(pkce.Verifier.size(), 43u);
        EXPECT_EQ(pkce.Verifier.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        EXPECT_EQ(pkce.Challenge, PkceChallenge(pkce.Verifier));
        // 22 characters is the unpadded base64url length of 16 bytes.
        EXPECT_EQ(pkce.State.size(), 22u);
        seen.insert(pkce.Verifier);
        seen.insert(pkce.State);
    }
    // 40 distinct values out of 20 verifiers and 20 states: no value repeats within a kind or
    // across kinds.
    EXPECT_EQ(seen.size(), 40u);
}

TEST(PkceTest, AuthorizationUrlEncodesEveryValue) {
    TOAuthProvider provider;
    provider.AuthUrl = "https://id.example/auth";
    provider.ClientId = "app id+1";
    provider.Scope = "https://mail.example/ offline_access";
    TPkce pkce;
    pkce.State = "st-_~.";
    pkce.Challenge = "ch";
    // Blanks become %20 rather than "+", and ":" "/" "+" are escaped. The state's "-_~." are
    // unreserved, so they stay as they are. The parameter order is fixed, so the whole address can
    // be compared.
    const std::string expected = "https://id.example/auth?response_type=code&client_id=app%20id%2B1"
                                 "&redirect_uri=http%3A%2F%2F127.0.0.1%3A4711%2F"
                                 "&scope=https%3A%2F%2Fmail.example%2F%20offline_access"
                                 "&state=st-_~.&code_challenge=ch&code_challenge_method=S256";
    EXPECT_EQ(AuthorizationUrl(provider, "http://127.0.0.1:4711/", pkce), expected);
    // When AuthUrl already has a query, the parameters follow it after "&" instead of a second
    // "?".
    provider.AuthUrl = "https://id.example/auth?hl=ru";
    EXPECT_EQ(AuthorizationUrl(provider, "http://127.0.0.1:4711/", pkce).substr(0, 45),
              "https://id.example/auth?hl=ru&response_type=c");
}

TEST(OAuthTextTest, PercentEncodingAndDecoding) {
    const struct {
        std::string plain, encoded;
    } cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b&c=d+e/f?g#h%", "a%20b%26c%3Dd%2Be%2Ff%3Fg%23h%25"},
        {"\xd0\x92\xd1\x85\xd0\xbe\xd0\xb4", "%D0%92%D1%85%D0%BE%D0%B4"},
        {std::string("\0\n", 2), "%00%0A"},
    };
    // Each case goes both ways: encoding escapes every byte outside the unreserved set as
    // upper-case hex, including NUL and newline, and decoding restores the bytes.
    for (const auto& c : cases) {
        EXPECT_EQ(PercentEncode(c.plain), c.encoded);
        EXPECT_EQ(PercentDecode(c.encoded), c.plain) << c.encoded;
    }
    // What a browser or provider may send besides.
    EXPECT_EQ(PercentDecode("a+b%2bc%2Bd"), "a b+c+d");
    // A "%" that is not followed by two hex digits is kept as it is, so the decoded text is never
    // shorter than intended.
    EXPECT_EQ(PercentDecode("100%"), "100%");
    EXPECT_EQ(PercentDecode("%4"), "%4");
    EXPECT_EQ(PercentDecode("%zz%41"), "%zzA");
    // FormEncode keeps the pairs in the given order, joins them with "&" and escapes values the
    // same way, so "1//a b" becomes "1%2F%2Fa%20b".
    EXPECT_EQ(FormEncode({{"grant_type", "refresh_token"}, {"refresh_token", "1//a b"}}),
              "grant_type=refresh_token&refresh_token=1%2F%2Fa%20b");
}

// Runs of blanks, tabs and line breaks become one blank and the ends are trimmed. Control bytes,
// bytes that are not valid UTF-8, the right-to-left control and C1 controls each become "?", while
// valid multi-byte UTF-8 passes unchanged. The result is cut to 300 characters plus "..." only
// when it is longer: 300 stays whole and 400 is cut.
TEST(OAuthTextTest, ServerTextIsMadePrintableAndShort) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Token has been expired or revoked.", "Token has been expired or revoked."},
        {"  two\r\n\tlines  ", "two lines"},
        {"bell\x07 esc\x1b[31m", "bell? esc?[31m"},
        {"\xd0\x9d\xd0\xb5\xd1\x82", "\xd0\x9d\xd0\xb5\xd1\x82"},
        {"bad \xff\xfe utf8", "bad ?? utf8"},
        {"rtl \xe2\x80\xae trick", "rtl ? trick"},
        {"c1 \xc2\x9b", "c1 ?"},
        {std::string(400, 'x'), std::string(300, 'x') + "..."},
        {std::string(300, 'x'), std::string(300, 'x')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrintableServerText(c.in), c.out) << c.in.substr(0, 40);
}

} // namespace
} // namespace varnok
