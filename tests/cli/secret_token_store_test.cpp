// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// varnok-cli's refresh tokens in the Secret Service of a private session bus
// (support/PrivateSecretService): kept, replaced and removed per account,
// under the attributes the window's QtKeychain looks up (server, user), and
// found when another program made the item.

#include "cli/SecretTokenStore.h"
#include "support/PrivateSecretService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace varnok {
namespace {

class SecretTokenStoreTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        try {
            auto session = std::make_unique<TPrivateSecretService>();
            session->Start(true);
            // Before anything in this process reaches the session bus.
            ::setenv("DBUS_SESSION_BUS_ADDRESS", session->Address().c_str(), 1);
            session_ = std::move(session);
        } catch (const std::exception& e) {
            startError_ = e.what();
        }
    }
    void SetUp() override { ASSERT_TRUE(startError_.empty()) << startError_; }

    static TPrivateSecretService::TRun Lookup(const std::string& account) {
        return session_->Run({"secret-tool", "lookup", "server", SecretTokenService, "user", account});
    }

    // The session ends with the program: libsecret keeps its connection.
    static inline std::unique_ptr<TPrivateSecretService> session_;
    static inline std::string startError_;
    TSecretTokenStore store_;
};

TEST_F(SecretTokenStoreTest, KeepsReplacesAndRemovesEachAccountsToken) {
    const std::string a = "me@outlook.office365.com:995", b = "me@pop.gmail.com:995";
    EXPECT_EQ(store_.Load(a), std::nullopt);
    store_.Remove(a);
    store_.Save(a, "first");
    store_.Save(b, std::string(1500, 'M'));
    store_.Save(a, "rotated");
    EXPECT_EQ(store_.Load(a), "rotated");
    EXPECT_EQ(store_.Load(b), std::string(1500, 'M'));
    // What the window's lookup by server and user finds.
    const auto found = Lookup(a);
    EXPECT_EQ(found.ExitCode, 0) << found.Output;
    EXPECT_EQ(found.Output, "rotated");
    // Passwords of the same account (server=varnok) are other items.
    EXPECT_EQ(session_->Run({"secret-tool", "lookup", "server", "varnok", "user", a}).ExitCode, 1);
    store_.Remove(a);
    EXPECT_EQ(store_.Load(a), std::nullopt);
    EXPECT_EQ(Lookup(a).ExitCode, 1);
    EXPECT_EQ(store_.Load(b), std::string(1500, 'M'));
}

TEST_F(SecretTokenStoreTest, FindsAnItemAnotherProgramMadeWithTheSameAttributes) {
    const std::string account = "other@pop.example.org:995";
    const auto stored = session_->Run({"secret-tool", "store", "--label=other", "server", SecretTokenService,
                                       "user", account, "type", "plaintext"},
                                      "made-elsewhere");
    ASSERT_EQ(stored.ExitCode, 0) << stored.Output;
    EXPECT_EQ(store_.Load(account), "made-elsewhere");
    store_.Remove(account);
    EXPECT_EQ(Lookup(account).ExitCode, 1);
}

} // namespace
} // namespace varnok
