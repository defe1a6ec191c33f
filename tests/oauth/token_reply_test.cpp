// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Reading the token endpoint's and the device endpoint's replies: what a
// good reply gives, and a clear message for every way a reply can be wrong.

#include "oauth/OAuthErrors.h"
#include "oauth/TokenReply.h"

#include <gtest/gtest.h>

namespace varnok {
namespace {

// Each message names the endpoint it came from, so every expected text below is built from this
// URL.
const std::string kEndpoint = "https://id.example/token";

// The message a reply raises, prefixed with its class; "(no error)".
std::string TokenError(long status, const std::string& body) {
    // Grant errors are rendered as code, bracketed reason and message, so one string comparison
    // checks all three; transport errors give only their message, and any other exception escapes
    // and fails the test.
    try {
        ParseTokenReply(status, body, kEndpoint);
    } catch (const EOAuthGrantError& e) {
        return "grant " + e.Code() + " [" + e.Reason() + "] " + e.Message();
    } catch (const EOAuthTransportError& e) {
        return "transport " + e.Message();
    }
    return "(no error)";
}

TEST(TokenReplyTest, GoodReplyGivesEveryField) {
    // The id_token value is an object, so a field the reader does not take may hold any JSON value
    // and is skipped.
    const TTokenReply reply =
        ParseTokenReply(200,
                        R"({"access_token":"ya29.a0","token_type":"Bearer","expires_in":3599,
                                                  "refresh_token":"1//0g","scope":"https://mail.google.com/",
                                                  "id_token":{"ignored":[1,2]}})",
                        kEndpoint);
    EXPECT_EQ(reply.AccessToken, "ya29.a0");
    EXPECT_EQ(reply.TokenType, "Bearer");
    EXPECT_EQ(reply.ExpiresIn, 3599);
    EXPECT_EQ(reply.RefreshToken, "1//0g");
    EXPECT_EQ(reply.Scope, "https://mail.google.com/");

    // The least a server may send; expires_in as a string, as some do.
    const TTokenReply bare = ParseTokenReply(200, R"({"access_token":"t"})", kEndpoint);
    // An absent expires_in gives nullopt, not zero.
    EXPECT_EQ(bare.ExpiresIn, std::nullopt);
    EXPECT_EQ(bare.RefreshToken, "") << "the kept refresh token stays";
    // A numeric string is read as its integer, "3600" as 3600.
    EXPECT_EQ(ParseTokenReply(200, R"({"access_token":"t","expires_in":"3600"})", kEndpoint).ExpiresIn, 3600);
}

TEST(TokenReplyTest, EachWrongReplyHasItsMessage) {
    // A 200 reply the reader cannot use is a transport error with this prefix and then the one
    // reason found.
    const std::string bad = "transport Ответ " + kEndpoint + " не понят: ";
    // 31622400 is 366 days of 86400 s, the longest lifetime accepted.
    const std::string seconds = "не целое число секунд от 0 до 31622400.";
    // The rows run through bodies that are not a single JSON object, including well-formed but
    // deeply nested ones and text after the object, then bad field types, then expires_in as a
    // word, negative, fractional, beyond double-to-integer range, beyond 64 bits or beyond the day
    // limit. Last come error statuses: a 500 stays a transport error even with an error field, a
    // 4xx with a string error becomes a grant error, and a non-string error falls back to
    // transport. In the control-character row the decoded newline turns into a space, while ESC
    // and U+202E each become '?' in code, reason and message alike.
    const struct {
        long status;
        std::string body, error;
    } cases[] = {
        {200, "", bad + "это не объект JSON."},
        {200, R"({"access_token":"t")", bad + "это не объект JSON."},
        {200, R"(["access_token"])", bad + "это не объект JSON."},
        {200, R"("text")", bad + "это не объект JSON."},
        {200, R"({"access_token":"t"} trailing)", bad + "это не объект JSON."},
        {200, std::string(100, '[') + std::string(100, ']'), bad + "это не объект JSON."},
        {200, R"({"a":)" + std::string(17, '[') + std::string(17, ']') + "}", bad + "это не объект JSON."},
        {200, R"({"token_type":"Bearer"})", bad + "нет поля access_token."},
        {200, R"({"access_token":""})", bad + "поле access_token пустое."},
        {200, R"({"access_token":42})", bad + "поле access_token - не строка."},
        {200, R"({"access_token":"t","refresh_token":["r"]})", bad + "поле refresh_token - не строка."},
        {200, R"({"access_token":"t","expires_in":"soon"})", bad + "поле expires_in - " + seconds},
        {200, R"({"access_token":"t","expires_in":-1})", bad + "поле expires_in - " + seconds},
        {200, R"({"access_token":"t","expires_in":36.5})", bad + "поле expires_in - " + seconds},
        {200, R"({"access_token":"t","expires_in":1e300})", bad + "поле expires_in - " + seconds},
        {200, R"({"access_token":"t","expires_in":99999999999999999999})",
         bad + "поле expires_in - " + seconds},
        {200, R"({"access_token":"t","expires_in":"99999999999"})", bad + "поле expires_in - " + seconds},
        {500, "<html>Internal error</html>",
         "transport Сервер входа " + kEndpoint + " ответил кодом 500 без ответа OAuth2."},
        {500, R"({"error":"server_error"})",
         "transport Сервер входа " + kEndpoint + " ответил кодом 500 без ответа OAuth2."},
        {400, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})",
         "grant invalid_grant [Token has been expired or revoked.] Сервер входа " + kEndpoint +
             " отказал (invalid_grant): Token has been expired or revoked."},
        {401, R"({"error":"invalid_client"})",
         "grant invalid_client [] Сервер входа " + kEndpoint + " отказал (invalid_client)."},
        {400, "{\"error\":\"bad\\u001b[2J\",\"error_description\":\"line\\nbreak \\u202e\"}",
         "grant bad?[2J [line break ?] Сервер входа " + kEndpoint + " отказал (bad?[2J): line break ?"},
        {400, R"({"error":7})",
         "transport Сервер входа " + kEndpoint + " ответил кодом 400 без ответа OAuth2."},
    };
    // Only the first 60 bytes of the body go to a failure report, since some bodies are hundreds
    // of bytes long.
    for (const auto& c : cases)
        EXPECT_EQ(TokenError(c.status, c.body), c.error) << c.body.substr(0, 60);
}

TEST(TokenReplyTest, LongReasonIsCut) {
    const std::string reply =
        R"({"error":"invalid_grant","error_description":")" + std::string(5000, 'r') + "\"}";
    try {
        ParseTokenReply(400, reply, kEndpoint);
        // Reached only if the parse returned, which this reply must not do.
        FAIL() << "no error";
    } catch (const EOAuthGrantError& e) {
        // The 5000-character description is cut to its first 300 characters plus "...", 303 in
        // all.
        EXPECT_EQ(e.Reason(), std::string(300, 'r') + "...");
        // invalid_grant is a code that calls for signing in again.
        EXPECT_TRUE(e.NeedsNewSignIn());
    }
}

std::string DeviceError(const std::string& body) {
    try {
        // The status is always 200 here, so every failure comes from the body's content.
        ParseDeviceReply(200, body, kEndpoint);
    } catch (const EOAuthError& e) {
        return e.Message();
    }
    return "(no error)";
}

TEST(TokenReplyTest, DeviceReply) {
    // The field arrives as verification_url and expires_in as the string "1800"; both are
    // accepted, and an absent verification_uri_complete reads as empty.
    const TDeviceAuthorization device = ParseDeviceReply(
        200,
        R"({"device_code":"dc","user_code":"WDJB-MJHT","verification_url":"https://www.google.com/device",
                             "expires_in":"1800","interval":5})",
        kEndpoint);
    EXPECT_EQ(device.DeviceCode, "dc");
    EXPECT_EQ(device.UserCode, "WDJB-MJHT");
    EXPECT_EQ(device.VerificationUri, "https://www.google.com/device");
    EXPECT_EQ(device.VerificationUriComplete, "");
    EXPECT_EQ(device.ExpiresIn, 1800);
    EXPECT_EQ(device.Interval, 5);

    // The shared head gives device_code and expires_in; each case adds or leaves out the remaining
    // fields.
    const std::string head = R"({"device_code":"dc","expires_in":900,)";
    const std::string bad = "Ответ " + kEndpoint + " не понят: ";
    EXPECT_EQ(ParseDeviceReply(200, head + R"("user_code":"A","verification_uri":"https://a/"})", kEndpoint)
                  .Interval,
              5)
        << "RFC 8628's default";
    EXPECT_EQ(DeviceError(head + R"("verification_uri":"https://a/"})"), bad + "нет поля user_code.");
    EXPECT_EQ(DeviceError(head + R"("user_code":"A"})"), bad + "нет поля verification_uri.");
    // A user code with an ESC byte is refused under the same rule as one longer than 64
    // characters.
    EXPECT_EQ(DeviceError(head + R"("user_code":"A\u001b[0m","verification_uri":"https://a/"})"),
              bad + "код для пользователя длиннее 64 знаков или с непечатными знаками.");
    // The verification address goes through the same rule as a token endpoint: plain http only for
    // loopback hosts.
    EXPECT_EQ(DeviceError(head + R"("user_code":"A","verification_uri":"http://evil.example/"})"),
              bad + "адрес для входа http://evil.example/ не годится: адрес http:// без шифрования допустим "
                    "только для 127.0.0.1, ::1 и localhost; для evil.example нужен https://.");
    // Unlike a token reply, where a missing expires_in gives nullopt, a device reply without it is
    // an error.
    EXPECT_EQ(DeviceError(R"({"device_code":"dc","user_code":"A","verification_uri":"https://a/"})"),
              bad + "нет срока действия кода (expires_in).");
}

} // namespace
} // namespace varnok
