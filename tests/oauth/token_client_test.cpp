// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The token client against endpoints that misbehave (a reply too large or
// endless, malformed JSON, no answer in time, a redirect), an http address
// to a host that is not loopback, and HTTPS with a certificate made for the
// test: each ends with its clear message, within its limit, naming no secret.

#include "oauth/OAuthErrors.h"
#include "oauth/TokenClient.h"
#include "platform/IdleHook.h"
#include "support/ScriptServer.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <chrono>

namespace varnok {
namespace {

const std::string kSecret = "refresh-SECRET-1//0gXyz";
const TTokenClient::TForm kForm = {{"grant_type", "refresh_token"}, {"refresh_token", kSecret}};

// The failure of a POST, "(no error)" when there was none.
std::string PostError(TTokenClient& client, const std::string& url) {
    try {
        const TTokenClient::THttpReply reply = client.Post(url, kForm);
        (void)ParseTokenReply(reply.Status, reply.Body, url);
    } catch (const EOAuthError& e) {
        EXPECT_EQ(e.Message().find(kSecret), std::string::npos) << e.Message();
        return e.Message();
    }
    return "(no error)";
}

TEST(TokenClientTest, HostileEndpointsEndWithAClearMessage) {
    TScriptServer server("hostile_token_server.py");
    ASSERT_NE(server.Port(), 0);
    // Only the slow one runs into its limit; the others have time to spare
    // on a busy machine.
    const struct {
        std::string path;
        std::string error;
        int limitMs = 20000;
    } cases[] = {
        {"/ok", "(no error)"},
        {"/huge", "Ответ сервера входа " + server.Url("/huge") + " больше 64 КиБ."},
        {"/endless", "Ответ сервера входа " + server.Url("/endless") + " больше 64 КиБ."},
        {"/malformed", "Ответ " + server.Url("/malformed") + " не понят: это не объект JSON."},
        {"/slow", "Сервер входа " + server.Url("/slow") + " не ответил за 700 мс.", 700},
        {"/redirect",
         "Сервер входа " + server.Url("/redirect") +
             " ответил переадресацией (код 302); программа не идет по переадресациям с данными входа."},
    };
    for (const auto& c : cases) {
        TTokenClient client;
        client.TimeLimitMs = c.limitMs;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(PostError(client, server.Url(c.path)), c.error);
        // The slow server answers after 30 s: the limit, not the server, ended it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.path;
    }
}

TEST(TokenClientTest, AddressesThatMayNotCarryASignInAreRefusedBeforeAnyConnection) {
    TTokenClient client;
    // Names that do not resolve: a connection attempt would end in libcurl's
    // own words, not in these.
    const std::string plain =
        "адрес http:// без шифрования допустим только для 127.0.0.1, ::1 и localhost; для ";
    EXPECT_EQ(PostError(client, "http://oauth2.example.invalid/token"),
              "Адрес сервера входа http://oauth2.example.invalid/token не годится: " + plain +
                  "oauth2.example.invalid нужен https://.");
    EXPECT_EQ(PostError(client, "http://10.0.0.1:8080/token"),
              "Адрес сервера входа http://10.0.0.1:8080/token не годится: " + plain +
                  "10.0.0.1 нужен https://.");
    EXPECT_EQ(PostError(client, "file:///etc/passwd"),
              "Адрес сервера входа file:///etc/passwd не годится: адрес не начинается с https://.");
}

TEST(TokenClientTest, HttpsChecksTheCertificateAndTheHostName) {
    TTestPki pki;
    const TTestPki::TServerFiles ip = pki.Server("ip", {"127.0.0.1"});
    const TTestPki::TServerFiles name = pki.Server("name", {"token.example"});
    {
        TScriptServer server("hostile_token_server.py", {"--cert", ip.Cert, "--key", ip.Key});
        const std::string url = server.Url("/ok", "https");
        TTokenClient trusting;
        trusting.CaFile = pki.CaFile();
        EXPECT_EQ(PostError(trusting, url), "(no error)");
        // The system's authorities do not know the test's.
        TTokenClient system;
        const std::string refused = PostError(system, url);
        EXPECT_EQ(
            refused.rfind("Не удалось обратиться к серверу входа " + url + ": SSL certificate problem", 0),
            0u)
            << refused;
    }
    {
        TScriptServer server("hostile_token_server.py", {"--cert", name.Cert, "--key", name.Key});
        TTokenClient client;
        client.CaFile = pki.CaFile();
        const std::string url = server.Url("/ok", "https");
        const std::string refused = PostError(client, url);
        EXPECT_EQ(refused.rfind("Не удалось обратиться к серверу входа " + url + ": ", 0), 0u) << refused;
        EXPECT_NE(refused.find("127.0.0.1"), std::string::npos) << "names the host the certificate does not";
    }
}

TEST(TokenClientTest, WaitIsCancellableAndServicesTheWindows) {
    TScriptServer server("hostile_token_server.py");
    int serviced = 0;
    TIdAntiFreeze antiFreeze([&] { ++serviced; });
    TTokenClient client;
    const auto start = std::chrono::steady_clock::now();
    client.Wait.Cancelled = [&] {
        return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500);
    };
    EXPECT_THROW((void)client.Post(server.Url("/slow"), kForm), EOAuthCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_GE(serviced, 3) << "the windows were serviced while the server kept silent";
}

} // namespace
} // namespace varnok
