// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// varnok-cli's OAuth2 end to end: `login` through the browser (a stand-in
// given as $BROWSER) or the device grant against the tests' authorization
// server, then list and fetch with the kept refresh token logging in to
// Dovecot, whose oauth2 passdb asks that server's introspection about each
// access token. Rotated refresh tokens are kept, a token the mail server
// refuses is renewed once, and a refused refresh exits 3 with the token gone.

#include "integration/CliRun.h"
#include "support/DovecotSuite.h"
#include "support/OAuthServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace varnok {
namespace {

using namespace cli_test;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
}

class CliOAuthTest : public TDovecotSuite {
  protected:
    static void SetUpTestSuite() {
        oauth_ = std::make_unique<TOAuthServer>();
        startError_.clear();
        server_ = std::make_unique<TDovecotServer>();
        try {
            server_->UseLoginConfig({.Mechanisms = "xoauth2 oauthbearer",
                                     .IntrospectionUrl = oauth_->IntrospectionUrl(),
                                     .AuthVerbose = true});
            server_->Start();
        } catch (const std::exception& e) {
            startError_ = e.what();
        }
    }
    static void TearDownTestSuite() {
        TDovecotSuite::TearDownTestSuite();
        oauth_.reset();
    }

    void SetUp() override {
        TDovecotSuite::SetUp();
        ASSERT_EQ(oauth_->Command("reset"), "ok");
        const TOAuthProvider p = oauth_->Provider();
        const std::string endpoints = "auth-url = " + p.AuthUrl + "\ntoken-url = " + p.TokenUrl +
                                      "\ndevice-url = " + p.DeviceUrl + "\nscope = " + p.Scope +
                                      "\nclient-id = " + p.ClientId + "\n";
        std::filesystem::create_directories(config_.Path() + "/varnok");
        // The host the tests' server serves, and one named by the account.
        WriteFile(config_.Path() + "/varnok/oauth2.conf",
                  "[test]\n" + endpoints + "hosts = 127.0.0.1\nmechanism = xoauth2\n\n[bearer]\n" +
                      endpoints + "mechanism = oauthbearer\n");
        WriteFile(config_.Path() + "/varnok/accounts",
                  "[work]\nhost = localhost\nport = " + std::to_string(server_->Port()) +
                      "\nuser = testuser\nauth = oauth2\nprovider = bearer\ntoken-file = " + tokenFile_ +
                      "\n");
    }

    TLines Account(const std::string& command) const {
        return {command,  "--host",   "127.0.0.1",    "--port",  std::to_string(server_->Port()),
                "--user", "testuser", "--token-file", tokenFile_};
    }
    TLines List() const {
        TLines args = Account("list");
        args.insert(args.end(), {"--auth", "oauth2"});
        return args;
    }
    // The kept refresh token of the account.
    std::string KeptToken() const {
        const std::string key = "testuser@127.0.0.1:" + std::to_string(server_->Port()) + "\t";
        const std::string text = ReadAll(tokenFile_);
        const size_t at = text.find(key);
        if (at == std::string::npos)
            return "";
        return text.substr(at + key.size(), text.find('\n', at) - at - key.size());
    }
    // Whether the browser stand-in was started since the last look.
    bool BrowserOpened() {
        const bool opened = std::filesystem::exists(pageFile_);
        std::filesystem::remove(pageFile_);
        return opened;
    }
    int TokenRequests() { return std::stoi(oauth_->Command("stats").substr(3)); }

    static inline std::unique_ptr<TOAuthServer> oauth_;
    TTempFolder folder_;
    TTempFolder config_;
    std::string tokenFile_ = folder_.Path() + "/tokens";
    std::string pageFile_ = folder_.Path() + "/page";
    TScopedEnvironment xdg_{"XDG_CONFIG_HOME", config_.Path()};
    TScopedEnvironment browser_{"BROWSER", TOAuthServer::BrowserStandIn()};
    TScopedEnvironment log_{"VARNOK_BROWSER_LOG", pageFile_};
};

TEST_F(CliOAuthTest, LoginThenListAndFetchWithTheKeptToken) {
    server_->AddMessage("Subject: first\r\n\r\nbody\r\n");
    const TRun login = RunCli(Account("login"), "");
    ASSERT_EQ(login.status, 0) << login.err;
    EXPECT_TRUE(BrowserOpened());
    EXPECT_NE(login.err.find("вход выполнен"), std::string::npos) << login.err;
    struct stat st {};
    ASSERT_EQ(::stat(tokenFile_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string first = KeptToken();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(login.err.find(first), std::string::npos) << "no token on the terminal";

    // Each run renews once, and the provider rotates the refresh token: the
    // new one is kept and the spent one never used again.
    const int before = TokenRequests();
    const TRun list = RunCli(List(), "");
    EXPECT_EQ(list.status, 0) << list.err << server_->Log();
    EXPECT_EQ(Lines(list.out).size(), 1u) << list.out;
    EXPECT_EQ(TokenRequests() - before, 1);
    const std::string second = KeptToken();
    EXPECT_NE(second, first);
    EXPECT_FALSE(second.empty());

    TTempFolder mail;
    TLines fetch = Account("fetch");
    fetch.insert(fetch.end(),
                 {"new", "--auth", "oauth2", "--mail-dir", mail.Path(), "--data-dir", folder_.Path()});
    const TRun fetched = RunCli(fetch, "");
    EXPECT_EQ(fetched.status, 0) << fetched.err;
    EXPECT_EQ(Lines(fetched.out).size(), 1u) << fetched.out;
    EXPECT_NE(KeptToken(), second);
    // Access tokens live in the run's memory only: whatever the last run's
    // has become (here: issued for one second), the next run renews from the
    // kept refresh token, without the browser.
    ASSERT_EQ(oauth_->Command("expires-in 1"), "ok");
    server_->AddMessage("Subject: second\r\n\r\nbody\r\n");
    const TRun again = RunCli(fetch, "");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Lines(again.out).size(), 1u) << "only the new message: " << again.out;
    EXPECT_FALSE(BrowserOpened()) << "list and fetch never open a browser";
}

TEST_F(CliOAuthTest, AccessTokenRefusedByTheMailServerIsRenewedOnce) {
    ASSERT_EQ(RunCli(Account("login"), "").status, 0);
    const struct {
        int refusals;
        int status;
        int requests; // to the token endpoint
    } cases[] = {
        {1, 0, 2},
        {2, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusals);
        ASSERT_EQ(oauth_->Command("refuse-introspections " + std::to_string(c.refusals)), "ok");
        const int before = TokenRequests();
        const TRun run = RunCli(List(), "");
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(TokenRequests() - before, c.requests);
        EXPECT_FALSE(KeptToken().empty());
    }
}

TEST_F(CliOAuthTest, RefusedRefreshOrNoTokenExitsThreeWithAWordOnLogin) {
    const TRun none = RunCli(List(), "");
    EXPECT_EQ(none.status, 3) << none.err;
    EXPECT_NE(none.err.find("varnok-cli login"), std::string::npos) << none.err;
    EXPECT_FALSE(BrowserOpened());

    ASSERT_EQ(RunCli(Account("login"), "").status, 0);
    EXPECT_TRUE(BrowserOpened());
    ASSERT_EQ(oauth_->Command("fail-next-refresh Token has been expired or revoked.\x1b[2J"), "ok");
    const TRun refused = RunCli(List(), "");
    EXPECT_EQ(refused.status, 3) << refused.err;
    EXPECT_NE(refused.err.find("varnok-cli: Требуется повторный вход: Token has been expired or revoked."),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.err.find('\x1b'), std::string::npos) << "the server's text is filtered";
    EXPECT_NE(refused.err.find("varnok-cli login"), std::string::npos) << refused.err;
    EXPECT_EQ(KeptToken(), "") << "the dead token is removed";
    EXPECT_FALSE(BrowserOpened());
}

TEST_F(CliOAuthTest, AccountsFileAndDeviceGrantSignInForOAuthBearer) {
    server_->AddMessage("Subject: first\r\n\r\nbody\r\n");
    ASSERT_EQ(oauth_->Command("device-pending 0"), "ok");
    const TRun login = RunCli({"login", "--account", "work", "--device"}, "");
    ASSERT_EQ(login.status, 0) << login.err;
    EXPECT_FALSE(BrowserOpened());
    EXPECT_NE(login.err.find(oauth_->Url("/device/verify")), std::string::npos) << login.err;
    EXPECT_NE(login.err.find("введите код "), std::string::npos) << login.err;
    EXPECT_NE(ReadAll(tokenFile_).find("testuser@localhost:"), std::string::npos);

    const TRun list = RunCli({"list", "--account", "work"}, "");
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(Lines(list.out).size(), 1u) << list.out;
    // Dovecot logged the user in through OAUTHBEARER, the provider's mechanism.
    const TRun verbose = RunCli({"list", "--account", "work", "--verbose"}, "");
    EXPECT_NE(verbose.err.find("OAUTHBEARER"), std::string::npos) << verbose.err;
}

} // namespace
} // namespace varnok
