// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The sign-in end to end against an authorization server on oauthlib: the
// browser (a stand-in given as $BROWSER) follows the authorization address to
// the loopback redirect, the code is exchanged with PKCE, refresh tokens
// rotate, a refused refresh carries the provider's reason, and the device
// grant polls as the provider says.

#include "oauth/Browser.h"
#include "oauth/DeviceGrant.h"
#include "oauth/LoopbackRedirect.h"
#include "oauth/OAuthErrors.h"
#include "oauth/Pkce.h"
#include "oauth/TokenClient.h"
#include "support/OAuthServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/TestClock.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace varnok {
namespace {

// The environment sends the browser to the server's browser command. It also tells that command,
// through VARNOK_BROWSER_LOG, to write the last page it showed to pageFile_. folder_ is declared
// before pageFile_ and log_ so both can use its path.
class SignInTest : public ::testing::Test {
  protected:
    // Every test stops at once if the server has no port.
    void SetUp() override { ASSERT_NE(server_.Port(), 0); }

    struct TSignIn {
        std::string Code;
        std::string RedirectUri;
        TPkce Pkce;
        std::string Page; // what the browser showed at the end
    };
    // What the browser brings back to the program.
    TSignIn Authorize(const TOAuthProvider& provider) {
        // A fresh PKCE pair on each call, so each sign-in has its own state and verifier.
        TSignIn signIn{"", "", TPkce::Make(), ""};
        // The redirect is listening before the browser is opened, so the browser's request has a
        // port to reach.
        TLoopbackRedirect redirect;
        signIn.RedirectUri = redirect.RedirectUri();
        OpenBrowser(AuthorizationUrl(provider, signIn.RedirectUri, signIn.Pkce));
        // WaitForCode accepts only a request carrying this sign-in's state.
        signIn.Code = redirect.WaitForCode(signIn.Pkce.State, 30000);
        signIn.Page = BrowserPage();
        return signIn;
    }
    // The page the browser showed last: status, type and body.
    std::string BrowserPage() {
        EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(pageFile_); }));
        std::ifstream in(pageFile_, std::ios::binary);
        std::string page((std::istreambuf_iterator<char>(in)), {});
        std::filesystem::remove(pageFile_);
        return page;
    }
    // Authorize followed by the code exchange with the matching verifier.
    TTokenReply SignIn(const TOAuthProvider& provider) {
        const TSignIn signIn = Authorize(provider);
        return client_.ExchangeCode(provider, signIn.Code, signIn.RedirectUri, signIn.Pkce.Verifier);
    }

    TOAuthServer server_;
    TTempFolder folder_;
    std::string pageFile_ = folder_.Path() + "/page";
    TScopedEnvironment browser_{"BROWSER", TOAuthServer::BrowserStandIn()};
    TScopedEnvironment log_{"VARNOK_BROWSER_LOG", pageFile_};
    TTokenClient client_;
};

TEST_F(SignInTest, CodeFlowThroughTheBrowserGivesTokens) {
    const TOAuthProvider provider = server_.Provider();
    const TSignIn signIn = Authorize(provider);

    // A verifier other than the one the challenge was made of is refused:
    // the server checks S256 for real.
    try {
        (void)client_.ExchangeCode(provider, signIn.Code, signIn.RedirectUri, TPkce::Make().Verifier);
        ADD_FAILURE() << "a wrong verifier was taken";
    } catch (const EOAuthGrantError& e) {
        EXPECT_EQ(e.Code(), "invalid_grant");
        EXPECT_EQ(e.Message().find(signIn.Code), std::string::npos) << "no code in the message";
    }

    // A second sign-in, since the first code was used up in the refused exchange.
    const TSignIn again = Authorize(provider);
    const std::string& page = again.Page;
    // The page file holds the status, the content type and then the body, one per line.
    EXPECT_EQ(page.rfind("200\ntext/html; charset=utf-8\n", 0), 0u) << page;
    EXPECT_NE(page.find("Вход выполнен, вернитесь в Varnok"), std::string::npos) << page;
    const TTokenReply reply =
        client_.ExchangeCode(provider, again.Code, again.RedirectUri, again.Pkce.Verifier);
    EXPECT_FALSE(reply.AccessToken.empty());
    EXPECT_FALSE(reply.RefreshToken.empty());
    EXPECT_EQ(reply.TokenType, "Bearer");
    // The lifetime and scope are what the server sends back.
    EXPECT_EQ(reply.ExpiresIn, 3600);
    EXPECT_EQ(reply.Scope, "mail offline_access");
    // A code is good once.
    EXPECT_THROW((void)client_.ExchangeCode(provider, again.Code, again.RedirectUri, again.Pkce.Verifier),
                 EOAuthGrantError);
}

TEST_F(SignInTest, ConfidentialClientSendsItsSecret) {
    // Provider(true) describes a confidential client that has a secret. With a wrong secret the
    // server refuses with invalid_client, and the message must not repeat the secret.
    TOAuthProvider provider = server_.Provider(true);
    EXPECT_FALSE(SignIn(provider).AccessToken.empty());
    provider.ClientSecret = "wrong";
    try {
        (void)SignIn(provider);
        ADD_FAILURE() << "a wrong secret was taken";
    } catch (const EOAuthGrantError& e) {
        EXPECT_EQ(e.Code(), "invalid_client");
        EXPECT_EQ(e.Message().find("wrong"), std::string::npos) << "no secret in the message";
    }
}

TEST_F(SignInTest, RefreshTokensRotateAndARefusalCarriesTheReason) {
    const TOAuthProvider provider = server_.Provider();
    const TTokenReply first = SignIn(provider);
    // Each refresh returns a new access token and a new refresh token.
    const TTokenReply second = client_.Refresh(provider, first.RefreshToken);
    EXPECT_FALSE(second.AccessToken.empty());
    EXPECT_NE(second.AccessToken, first.AccessToken);
    ASSERT_FALSE(second.RefreshToken.empty());
    EXPECT_NE(second.RefreshToken, first.RefreshToken);
    // The rotated-out token is spent.
    try {
        (void)client_.Refresh(provider, first.RefreshToken);
        ADD_FAILURE() << "a spent refresh token was taken";
    } catch (const EOAuthGrantError& e) {
        // A spent refresh token gets a refusal that calls for a new sign-in.
        EXPECT_TRUE(e.NeedsNewSignIn());
    }
    const TTokenReply third = client_.Refresh(provider, second.RefreshToken);
    EXPECT_NE(third.RefreshToken, second.RefreshToken);

    // The server's control command makes the next refresh fail with invalid_grant and the given
    // description as its reason.
    ASSERT_EQ(server_.Command("fail-next-refresh Token has been expired or revoked."), "ok");
    try {
        (void)client_.Refresh(provider, third.RefreshToken);
        ADD_FAILURE() << "the refusal did not come";
    } catch (const EOAuthGrantError& e) {
        EXPECT_TRUE(e.NeedsNewSignIn());
        EXPECT_EQ(e.Reason(), "Token has been expired or revoked.");
        // The message names the token address, the error code and the reason, but never the
        // refresh token sent.
        EXPECT_EQ(e.Message(), "Сервер входа " + provider.TokenUrl +
                                   " отказал (invalid_grant): Token has been expired or revoked.");
        EXPECT_EQ(e.Message().find(third.RefreshToken), std::string::npos);
    }
}

// The introspection a mail server asks (RFC 7662) knows the tokens issued.
TEST_F(SignInTest, IntrospectionKnowsTheIssuedAccessTokens) {
    const TTokenReply reply = SignIn(server_.Provider());
    const struct {
        std::string token, answer;
    } cases[] = {
        {reply.AccessToken,
         R"({"active": true, "username": "testuser", "scope": "mail offline_access", "client_id": "varnok-test"})"},
        {"not-issued", R"({"active": false})"},
        {reply.RefreshToken, R"({"active": false})"},
    };
    // Each token is checked twice: once with the token alone, and once with empty client_id and
    // client_secret added. A refresh token is not reported active.
    for (const auto& c : cases) {
        // As RFC 7662 shows it, and as Dovecot's oauth2 passdb sends it.
        for (const TTokenClient::TForm& form :
             {TTokenClient::TForm{{"token", c.token}},
              TTokenClient::TForm{{"token", c.token}, {"client_id", ""}, {"client_secret", ""}}}) {
            // The form size, 1 or 3, tells in a failure which of the two forms failed.
            SCOPED_TRACE(form.size());
            const TTokenClient::THttpReply answer = client_.Post(server_.IntrospectionUrl(), form);
            EXPECT_EQ(answer.Status, 200);
            EXPECT_EQ(answer.Body, c.answer);
        }
    }
}

TEST_F(SignInTest, RefusalInTheBrowserEndsTheWaitWithTheReason) {
    // The server's next authorization redirects back with access_denied and this text as the
    // description.
    ASSERT_EQ(server_.Command("deny-next The user refused."), "ok");
    try {
        (void)Authorize(server_.Provider());
        ADD_FAILURE() << "no error";
    } catch (const EOAuthGrantError& e) {
        EXPECT_EQ(e.Code(), "access_denied");
        EXPECT_EQ(e.Message(), "Вход отклонен в браузере: The user refused.");
    }
    // The browser was still shown the failure page.
    EXPECT_NE(BrowserPage().find("Вход не выполнен"), std::string::npos);
}

// The device grant, its waits on a clock of the test's.
TEST_F(SignInTest, DeviceGrantPollsAsTheProviderSays) {
    const TOAuthProvider provider = server_.Provider();
    const struct {
        std::string setup;
        long long expiresIn;
        int64_t elapsedMs; // 5 s between polls, 5 s more after each slow_down
        std::string error;
    } cases[] = {
        {"device-pending 2", 600, 15000, ""},
        {"device-slow-down 2", 600, 5000 + 10000 + 15000, ""},
        {"device-deny", 600, 5000, "Вход отклонен: доступ не разрешен."},
        // Polls at 5, 10, 15 and 20 s; the next would come after the codes expired.
        {"device-pending 1000", 20, 20000,
         "Код для входа устарел, а вход не подтвержден; начните вход заново."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup);
        // The reset and "device-pending 0" clear what an earlier case set before this case's own
        // setup.
        ASSERT_EQ(server_.Command("reset"), "ok");
        ASSERT_EQ(server_.Command("device-pending 0"), "ok");
        ASSERT_EQ(server_.Command(c.setup), "ok");
        TDeviceAuthorization device = client_.StartDeviceGrant(provider);
        EXPECT_EQ(device.VerificationUri, server_.Url("/device/verify"));
        // The code length and the 5 s interval come from the server's reply to the start of the
        // grant.
        EXPECT_EQ(device.UserCode.size(), 9u);
        EXPECT_EQ(device.Interval, 5);
        // The case's lifetime replaces the server's, so the expiry case takes 20 s of fake time.
        device.ExpiresIn = c.expiresIn;
        TTestClock clock;
        try {
            const TTokenReply reply = WaitForDeviceGrant(client_, provider, device, clock);
            EXPECT_EQ(c.error, "");
            EXPECT_FALSE(reply.AccessToken.empty());
            EXPECT_FALSE(reply.RefreshToken.empty());
        } catch (const EOAuthGrantError& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
        EXPECT_EQ(clock.ElapsedMs(), c.elapsedMs);
    }
}

TEST_F(SignInTest, DeviceGrantIsCancellable) {
    const TOAuthProvider provider = server_.Provider();
    ASSERT_EQ(server_.Command("device-pending 1000"), "ok");
    const TDeviceAuthorization device = client_.StartDeviceGrant(provider);
    TTestClock clock;
    // The wait stops at 7000 ms, between the polls due at 5 and 10 s, so Cancelled is asked during
    // the wait itself and not only before each poll.
    client_.Wait.Cancelled = [&] { return clock.ElapsedMs() >= 7000; };
    EXPECT_THROW((void)WaitForDeviceGrant(client_, provider, device, clock), EOAuthCancelled);
    EXPECT_EQ(clock.ElapsedMs(), 7000);
}

} // namespace
} // namespace varnok
