// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The tokens of an OAuth2 login against the tests' authorization server: the
// access token kept while it lives and renewed 60 s before its end, renewed
// again when the mail server refuses it, rotated refresh tokens kept at once,
// a refused refresh removing the kept token with the provider's reason, and
// the two sign-ins that give the first tokens.

#include "app/common/ErrorText.h"
#include "app/connect/OAuthSignIn.h"
#include "app/connect/OAuthTokens.h"
#include "oauth/Browser.h"
#include "oauth/TokenClient.h"
#include "platform/Cp1251.h"
#include "support/OAuthServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

#include <map>

namespace varnok {
namespace {

// An in-memory store keyed by account; saves counts Save calls, so a test can see that a rotated
// refresh token was written exactly once.
class TMemoryTokenStore : public TTokenStore {
  public:
    std::optional<std::string> Load(const std::string& account) override {
        const auto it = tokens.find(account);
        // An unknown account gives nullopt, the no-token case that asks for a sign-in without any
        // request.
        return it == tokens.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void Save(const std::string& account, const std::string& token) override {
        tokens[account] = token;
        ++saves;
    }
    // Erasing an absent account leaves the map unchanged.
    void Remove(const std::string& account) override { tokens.erase(account); }

    std::map<std::string, std::string> tokens;
    int saves = 0;
};

// Same form as TokenAccountKey: user, "@", host, ":", port.
const std::string Account = "user@pop.example.org:995";

class OAuthTokensTest : public ::testing::Test {
  protected:
    // Port 0 would mean the test server is not listening.
    void SetUp() override { ASSERT_NE(server_.Port(), 0); }

    // Tokens of a fresh sign-in, kept in the store.
    void SignIn() {
        TOAuthTokens tokens(provider_, store_, Account, client_, clock_);
        tokens.Accept(SignInWithBrowser(client_, provider_, {}));
        ASSERT_TRUE(store_.tokens.count(Account));
    }
    // Token requests the server has answered.
    int TokenRequests() {
        const std::string stats = server_.Command("stats");
        // The count follows the first three characters of the stats reply; std::stoi throws if it
        // is not a number.
        return std::stoi(stats.substr(3));
    }

    TOAuthServer server_;
    // Declared after server_, so the server exists when its provider is read.
    TOAuthProvider provider_ = server_.Provider();
    // Sets BROWSER for the fixture's lifetime.
    TScopedEnvironment browser_{"BROWSER", TOAuthServer::BrowserStandIn()};
    TTokenClient client_;
    TTestClock clock_;
    TMemoryTokenStore store_;
};

TEST_F(OAuthTokensTest, AccountKeyIsUserAtHostAndPort) {
    EXPECT_EQ(TokenAccountKey("me@outlook.com", "outlook.office365.com", 995),
              "me@outlook.com@outlook.office365.com:995");
}

TEST_F(OAuthTokensTest, AccessTokenIsKeptUntilAMinuteBeforeItsEnd) {
    SignIn();
    // A new TOAuthTokens starts from the kept refresh token only, so its first AccessToken is one
    // renewal. The token lives 3600 s and is renewed from 3540000 ms on: 3539999 ms keeps it,
    // 3540000 ms gives a second renewal and a second request.
    const struct {
        int64_t advanceMs; // from the first renewal
        bool renewed;
    } cases[] = {
        {0, false},
        {(3600 - 61) * 1000LL, false},
        {(3600 - 60) * 1000LL - 1, false},
        {(3600 - 60) * 1000LL, true},
        {3600 * 1000LL, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.advanceMs);
        TOAuthTokens tokens(provider_, store_, Account, client_, clock_);
        const std::string first = tokens.AccessToken();
        const int before = TokenRequests();
        clock_.Advance(c.advanceMs);
        const std::string second = tokens.AccessToken();
        EXPECT_EQ(second != first, c.renewed);
        EXPECT_EQ(TokenRequests() - before, c.renewed ? 1 : 0);
        EXPECT_EQ(tokens.Renewals(), c.renewed ? 2 : 1);
    }
}

TEST_F(OAuthTokensTest, WithoutAnExpiryTheTokenLastsUntilRefused) {
    SignIn();
    // A provider that sends no expires_in, as its reply would read.
    TOAuthTokens tokens(provider_, store_, Account, client_, clock_);
    TTokenReply reply;
    reply.AccessToken = "given";
    reply.RefreshToken = store_.tokens[Account];
    tokens.Accept(reply);
    // A whole day on the clock still keeps the token, and Renewals stays 0 because Accept supplied
    // it.
    clock_.Advance(24LL * 3600 * 1000);
    EXPECT_EQ(tokens.AccessToken(), "given");
    EXPECT_EQ(tokens.Renewals(), 0);
    // Only the server's refusal renews it, with one token request.
    const std::string renewed = tokens.RenewRefused();
    EXPECT_NE(renewed, "given");
    EXPECT_EQ(tokens.Renewals(), 1);
}

TEST_F(OAuthTokensTest, RefusedAccessTokenIsRenewedAndRotatedRefreshTokenKept) {
    SignIn();
    TOAuthTokens tokens(provider_, store_, Account, client_, clock_);
    const std::string first = tokens.AccessToken();
    const std::string firstRefresh = store_.tokens[Account];
    const int saves = store_.saves;
    const std::string renewed = tokens.RenewRefused();
    EXPECT_NE(renewed, first);
    EXPECT_EQ(tokens.AccessToken(), renewed) << "the renewed token is kept";
    // The rotated refresh token is saved at once, in one Save.
    EXPECT_EQ(store_.saves, saves + 1);
    EXPECT_NE(store_.tokens[Account], firstRefresh);
    // The server spent the old one: only the kept one works.
    EXPECT_THROW((void)client_.Refresh(provider_, firstRefresh), EOAuthGrantError);
    EXPECT_NO_THROW((void)TOAuthTokens(provider_, store_, Account, client_, clock_).AccessToken());
}

TEST_F(OAuthTokensTest, RefusedRefreshRemovesTheTokenAndAsksForASignIn) {
    SignIn();
    const std::string kept = store_.tokens[Account];
    const struct {
        std::string reason, message;
    } cases[] = {
        {"Token has been expired or revoked.",
         "Требуется повторный вход: Token has been expired or revoked."},
        {"AADSTS700082: The refresh token has expired due to inactivity.",
         "Требуется повторный вход: AADSTS700082: The refresh token has expired due to inactivity."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // The previous case removed the token, so it is put back before each refusal.
        store_.tokens[Account] = kept;
        // The server refuses the next refresh with this reason as its error text.
        ASSERT_EQ(server_.Command("fail-next-refresh " + c.reason), "ok");
        TOAuthTokens tokens(provider_, store_, Account, client_, clock_);
        try {
            (void)tokens.AccessToken();
            ADD_FAILURE() << "the refusal did not come";
        } catch (const EOAuthSignInNeeded& e) {
            EXPECT_EQ(e.Message(), c.message);
            // False because a token was kept and then refused, unlike the case with no token at
            // all.
            EXPECT_FALSE(e.NoTokenKept());
            // The window's boxes show it in their own code page.
            EXPECT_EQ(ErrorBoxText(e), Utf8ToCp1251(c.message));
        }
        EXPECT_EQ(store_.tokens.count(Account), 0u);
    }
    // Other refusals leave the token: the provider may be down for a while.
    store_.tokens[Account] = "not-a-token-of-this-client";
    // An unknown client is refused with a grant error, not a sign-in request, and the kept token
    // stays.
    provider_.ClientId = "unknown-client";
    EXPECT_THROW((void)TOAuthTokens(provider_, store_, Account, client_, clock_).AccessToken(),
                 EOAuthGrantError);
    EXPECT_EQ(store_.tokens.count(Account), 1u);
}

TEST_F(OAuthTokensTest, NoKeptTokenAsksForASignInWithoutARequest) {
    TOAuthTokens tokens(provider_, store_, Account, client_, clock_);
    EXPECT_FALSE(tokens.HasKeptToken());
    const int before = TokenRequests();
    try {
        (void)tokens.AccessToken();
        ADD_FAILURE() << "a token came from nowhere";
    } catch (const EOAuthSignInNeeded& e) {
        EXPECT_TRUE(e.NoTokenKept());
        // The message names the account that needs a sign-in.
        EXPECT_NE(e.Message().find(Account), std::string::npos) << e.Message();
    }
    // No token request was made when none was kept.
    EXPECT_EQ(TokenRequests(), before);
}

TEST_F(OAuthTokensTest, SignInWithoutARefreshTokenIsRefused) {
    TOAuthTokens tokens(provider_, store_, Account, client_, clock_);
    TTokenReply reply;
    reply.AccessToken = "only-this";
    // Without a refresh token, Accept throws and nothing is stored.
    EXPECT_THROW(tokens.Accept(reply), EOAuthError);
    EXPECT_TRUE(store_.tokens.empty());
}

TEST_F(OAuthTokensTest, BrowserSignInShowsTheAddressWhenNoBrowserOpens) {
    std::vector<bool> shown;
    TBrowserSignIn how;
    how.Open = [](const std::string&) { throw EOAuthError("Не удалось открыть браузер"); };
    // The user opens the address by hand.
    how.ShowAddress = [&](const std::string& url, bool failed) {
        // The address must start with the provider's AuthUrl followed by its query.
        EXPECT_EQ(url.rfind(provider_.AuthUrl + "?", 0), 0u) << url;
        shown.push_back(failed);
        // Opened by hand only on the failed call, to stand in for the user.
        if (failed)
            OpenBrowser(url);
    };
    const TTokenReply reply = SignInWithBrowser(client_, provider_, how);
    EXPECT_FALSE(reply.RefreshToken.empty());
    // The address is shown once before opening and again after the open failed.
    EXPECT_EQ(shown, (std::vector<bool>{false, true}));

    // Without anyone to show it to, the failure ends the sign-in.
    how.ShowAddress = nullptr;
    EXPECT_THROW((void)SignInWithBrowser(client_, provider_, how), EOAuthError);
}

TEST_F(OAuthTokensTest, DeviceSignInShowsTheCodeAndWaits) {
    // The server answers "pending" twice before it grants the tokens.
    ASSERT_EQ(server_.Command("device-pending 2"), "ok");
    std::string code;
    const TTokenReply reply = SignInWithDevice(
        client_, provider_, [&](const TDeviceAuthorization& device) { code = device.UserCode; }, clock_);
    EXPECT_EQ(code.size(), 9u);
    // The waits between polls run on the test clock, so polling costs no real time.
    EXPECT_EQ(clock_.ElapsedMs(), 15000);
    TOAuthTokens tokens(provider_, store_, Account, client_, clock_);
    tokens.Accept(reply);
    // Accept supplied the access token, so no refresh is needed, and the refresh token is stored
    // under the account.
    EXPECT_EQ(tokens.AccessToken(), reply.AccessToken);
    EXPECT_EQ(store_.tokens[Account], reply.RefreshToken);
}

} // namespace
} // namespace varnok
