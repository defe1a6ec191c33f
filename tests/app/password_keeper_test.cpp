// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// "Запомнить пароль" without a window, against a store in memory: which
// password fills the box when an account is chosen, what happens to it when
// another one is, what a connect stores, what unticking removes, and a store
// that cannot be used, which changes nothing at all.

#include "app/FakePasswordStore.h"
#include "app/ScriptedDialogs.h"
#include "app/connect/PasswordKeeper.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TCalls = std::vector<std::string>;

const TPasswordAccount accountA{"pop.example.org", 110, "me"};
const TPasswordAccount accountA995{"pop.example.org", 995, "me"};
const TPasswordAccount accountB{"pop.example.org", 110, "other"};
const std::string keyA = "me@pop.example.org:110";
const std::string keyB = "other@pop.example.org:110";

const std::string availableHint =
    Utf8ToCp1251("Пароль хранится в хранилище паролей рабочего стола, а не в файлах программы");

TEST(PasswordKeyTest, AccountOfTheDialogTextsAndItsKey) {
    const struct {
        const char* host;
        const char* port;
        const char* user;
        std::optional<std::string> key; // UTF-8; none: the texts name no account
    } cases[] = {
        {"pop.example.org", "110", "me", "me@pop.example.org:110"},
        // The port as the connect command reads it.
        {"pop.example.org", " 995", "me", "me@pop.example.org:995"},
        {"pop.example.org", "+995", "me", "me@pop.example.org:995"},
        // The Host text as typed: another text is another connection.
        {"pop3s://pop.example.org", "110", "me@example.org", "me@example.org@pop3s://pop.example.org:110"},
        {"почта.рф", "110", "Вася", "Вася@почта.рф:110"},
        {"", "110", "", "@:110"},
        {"pop.example.org", "abc", "me", std::nullopt},
        {"pop.example.org", "", "me", std::nullopt},
        {"pop.example.org", "110x", "me", std::nullopt},
        {"pop.example.org", "4294967406", "me", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + "|" + c.port + "|" + c.user);
        const std::optional<TPasswordAccount> account =
            AccountOf(Utf8ToCp1251(c.host), Utf8ToCp1251(c.port), Utf8ToCp1251(c.user));
        ASSERT_EQ(account.has_value(), c.key.has_value());
        if (account) {
            EXPECT_EQ(Cp1251ToUtf8(PasswordKey(*account)), *c.key);
        }
    }
}

class PasswordKeeperTest : public ::testing::Test {
  protected:
    TFakePasswordStore store_;
    TScriptedDialogs dialogs_;
};

TEST_F(PasswordKeeperTest, ChoosingAnAccount) {
    const TPasswordFields empty{"", false};
    const struct {
        const char* name;
        bool kept;                           // "kept-a" is kept for account A
        std::optional<std::string> failWith; // the store's reads fail
        TPasswordFields before;
        std::optional<TPasswordAccount> account;
        TPasswordFields after;
        bool read;
        std::string hint;
    } cases[] = {
        {"kept password fills an empty box and ticks it",
         true,
         {},
         empty,
         accountA,
         {"kept-a", true},
         true,
         availableHint},
        {"kept password replaces a typed one",
         true,
         {},
         {"typed", false},
         accountA,
         {"kept-a", true},
         true,
         availableHint},
        {"the user's own tick stays", true, {}, {"", true}, accountA, {"kept-a", true}, true, availableHint},
        {"nothing kept: the typed password and the tick stay",
         false,
         {},
         {"typed", true},
         accountA,
         {"typed", true},
         true,
         availableHint},
        {"nothing kept: an empty box stays unticked", false, {}, empty, accountA, empty, true, availableHint},
        {"a port that is no number names no account: nothing read",
         true,
         {},
         {"typed", false},
         std::nullopt,
         {"typed", false},
         false,
         availableHint},
        {"a failed read changes nothing and says why",
         true,
         "the keyring is locked",
         {"typed", false},
         accountA,
         {"typed", false},
         true,
         Utf8ToCp1251("Не могу прочитать сохранённый пароль: the keyring is locked")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFakePasswordStore store;
        if (c.kept)
            store.Entries[keyA] = "kept-a";
        store.FailWith = c.failWith;
        TPasswordKeeper keeper(store, dialogs_);
        ASSERT_TRUE(keeper.Available());
        TPasswordFields fields = c.before;
        keeper.AccountChosen(c.account, fields);
        EXPECT_EQ(fields.Password, c.after.Password);
        EXPECT_EQ(fields.Remember, c.after.Remember);
        EXPECT_EQ(keeper.Hint(), c.hint);
        const TCalls expected = c.read ? TCalls{"availability", "read " + keyA} : TCalls{"availability"};
        EXPECT_EQ(store.Calls, expected);
    }
    EXPECT_TRUE(dialogs_.Shown.empty());
}

TEST_F(PasswordKeeperTest, LeavingAnAccountWhosePasswordTheStoreGave) {
    // A's password fills the box; then the user may act, and another account
    // is chosen: A's password must not stay for it, a tick the store made
    // goes, what the user typed or ticked stays.
    const struct {
        const char* name;
        bool tickedFirst;  // the user ticked the box before A was chosen
        const char* typed; // typed into the box while A is shown; null: nothing
        std::optional<TPasswordAccount> next;
        bool nextKept; // "kept-b" is kept for B
        TPasswordFields after;
        int reads;
    } cases[] = {
        {"another user", false, nullptr, accountB, false, {"", false}, 2},
        {"the same user on another port", false, nullptr, accountA995, false, {"", false}, 2},
        {"a port that is no number", false, nullptr, std::nullopt, false, {"", false}, 1},
        {"another user with a kept password", false, nullptr, accountB, true, {"kept-b", true}, 2},
        {"a typed password stays", false, "mine", accountB, false, {"mine", false}, 2},
        {"the user's tick stays", true, nullptr, accountB, false, {"", true}, 2},
        {"A again: nothing read, nothing changed", false, nullptr, accountA, false, {"kept-a", true}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFakePasswordStore store;
        store.Entries[keyA] = "kept-a";
        if (c.nextKept)
            store.Entries[keyB] = "kept-b";
        TPasswordKeeper keeper(store, dialogs_);
        TPasswordFields fields{"", c.tickedFirst};
        keeper.AccountChosen(accountA, fields);
        ASSERT_EQ(fields.Password, "kept-a");
        ASSERT_TRUE(fields.Remember);
        if (c.typed != nullptr) {
            fields.Password = c.typed;
            keeper.PasswordTyped();
        }
        keeper.AccountChosen(c.next, fields);
        EXPECT_EQ(fields.Password, c.after.Password);
        EXPECT_EQ(fields.Remember, c.after.Remember);
        EXPECT_EQ(static_cast<int>(store.Calls.size()) - 1, c.reads); // after "availability"
    }
}

TEST_F(PasswordKeeperTest, AConnectStoresOnlyAfterASuccessfulLoginWithTheBoxTicked) {
    const struct {
        TConnectOutcome outcome;
        bool loggedIn;
    } outcomes[] = {
        {TConnectOutcome::Refused, false}, {TConnectOutcome::NotCounted, false},
        {TConnectOutcome::Empty, true},    {TConnectOutcome::Counted, true},
        {TConnectOutcome::Listed, true},   {TConnectOutcome::ListStopped, true},
        {TConnectOutcome::Failed, false},  {TConnectOutcome::Closed, false},
    };
    for (const auto& o : outcomes) {
        for (bool ticked : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << "outcome " << static_cast<int>(o.outcome) << ", ticked " << ticked);
            EXPECT_EQ(LoggedIn(o.outcome), o.loggedIn);
            TFakePasswordStore store;
            TPasswordKeeper keeper(store, dialogs_);
            TPasswordFields fields{"", false};
            keeper.AccountChosen(accountB, fields);
            fields = {"secret", ticked};
            keeper.PasswordTyped();
            keeper.ConnectEnded(o.outcome, accountB, "secret", fields);
            if (o.loggedIn && ticked) {
                EXPECT_EQ(store.Calls.back(), "write " + keyB);
                EXPECT_EQ(store.Entries, (std::map<std::string, std::string>{{keyB, "secret"}}));
            } else {
                EXPECT_EQ(store.Calls.back(), "read " + keyB);
                EXPECT_TRUE(store.Entries.empty());
            }
        }
    }
    EXPECT_TRUE(dialogs_.Shown.empty());
}

TEST_F(PasswordKeeperTest, TheStoreIsWrittenOnlyWhenItDoesNotHoldThePasswordAlready) {
    store_.Entries[keyA] = "kept-a";
    TPasswordKeeper keeper(store_, dialogs_);
    TPasswordFields fields{"", false};
    keeper.AccountChosen(accountA, fields);
    // The password the store gave logged in: it is kept already.
    keeper.ConnectEnded(TConnectOutcome::Listed, accountA, "kept-a", fields);
    EXPECT_EQ(store_.Calls, (TCalls{"availability", "read " + keyA}));

    // A new one typed over it is written, once although the window reports
    // the login twice in one press (before the mailbox opens and at the end).
    fields.Password = "new-a";
    keeper.PasswordTyped();
    keeper.ConnectEnded(TConnectOutcome::Counted, accountA, "new-a", fields);
    keeper.ConnectEnded(TConnectOutcome::Listed, accountA, "new-a", fields);
    EXPECT_EQ(store_.Calls, (TCalls{"availability", "read " + keyA, "write " + keyA}));
    EXPECT_EQ(store_.Entries[keyA], "new-a");

    // Removed by another program meanwhile: found missing when A is chosen
    // again, and written at the next login.
    store_.Entries.erase(keyA);
    keeper.AccountChosen(accountB, fields);
    keeper.AccountChosen(accountA, fields);
    fields = {"new-a", true};
    keeper.ConnectEnded(TConnectOutcome::Counted, accountA, "new-a", fields);
    EXPECT_EQ(store_.Calls.back(), "write " + keyA);
    EXPECT_EQ(store_.Entries[keyA], "new-a");

    // The same password for another account is another entry.
    keeper.ConnectEnded(TConnectOutcome::Counted, accountA995, "new-a", fields);
    EXPECT_EQ(store_.Calls.back(), "write me@pop.example.org:995");
    EXPECT_TRUE(dialogs_.Shown.empty());
}

TEST_F(PasswordKeeperTest, AFailedWriteIsToldAndTriedAgainAtTheNextLogin) {
    TPasswordKeeper keeper(store_, dialogs_);
    TPasswordFields fields{"secret", true};
    store_.FailWith = "no room";
    keeper.ConnectEnded(TConnectOutcome::Counted, accountB, "secret", fields);
    EXPECT_EQ(dialogs_.Shown,
              std::vector<std::string>{"message: Не могу сохранить пароль в хранилище паролей: no room"});
    EXPECT_TRUE(store_.Entries.empty());

    store_.FailWith.reset();
    keeper.ConnectEnded(TConnectOutcome::Counted, accountB, "secret", fields);
    EXPECT_EQ(store_.Entries[keyB], "secret");
    EXPECT_EQ(dialogs_.Shown.size(), 1U);
}

TEST_F(PasswordKeeperTest, UntickingRemovesAtOnceAndTickingWaitsForALogin) {
    store_.Entries[keyA] = "kept-a";
    store_.Entries[keyB] = "kept-b";
    TPasswordKeeper keeper(store_, dialogs_);
    TPasswordFields fields{"", false};
    keeper.AccountChosen(accountA, fields);

    fields.Remember = false;
    keeper.RememberToggled(accountA, fields);
    EXPECT_EQ(store_.Calls.back(), "remove " + keyA);
    EXPECT_EQ(store_.Entries, (std::map<std::string, std::string>{{keyB, "kept-b"}}));
    // The box keeps the password for this session.
    EXPECT_EQ(fields.Password, "kept-a");

    // Ticked again: nothing happens before a login, which then writes the
    // password although the store gave it (it was removed since).
    fields.Remember = true;
    keeper.RememberToggled(accountA, fields);
    EXPECT_EQ(store_.Calls.back(), "remove " + keyA);
    keeper.ConnectEnded(TConnectOutcome::Counted, accountA, "kept-a", fields);
    EXPECT_EQ(store_.Calls.back(), "write " + keyA);
    EXPECT_EQ(store_.Entries[keyA], "kept-a");

    // A tick the user set stays when another account is chosen.
    keeper.AccountChosen(accountA995, fields);
    EXPECT_TRUE(fields.Remember);

    // Unticked while the texts name no account: nothing to remove.
    const size_t calls = store_.Calls.size();
    fields.Remember = false;
    keeper.RememberToggled(std::nullopt, fields);
    EXPECT_EQ(store_.Calls.size(), calls);
    EXPECT_TRUE(dialogs_.Shown.empty());
}

TEST_F(PasswordKeeperTest, AFailedRemovalIsTold) {
    TPasswordKeeper keeper(store_, dialogs_);
    store_.FailWith = "the keyring is locked";
    keeper.RememberToggled(accountA, TPasswordFields{"", false});
    EXPECT_EQ(dialogs_.Shown,
              std::vector<std::string>{"message: Не могу удалить пароль из хранилища паролей: "
                                       "the keyring is locked"});
}

TEST_F(PasswordKeeperTest, AStoreThatCannotBeUsedDisablesTheBoxAndChangesNothingElse) {
    store_.Unavailable = "no Secret Service on the session bus";
    store_.Entries[keyA] = "kept-a";
    TPasswordKeeper keeper(store_, dialogs_);
    EXPECT_FALSE(keeper.Available());
    EXPECT_EQ(Cp1251ToUtf8(keeper.Hint()),
              "Хранилище паролей недоступно: no Secret Service on the session bus");

    TPasswordFields fields{"typed", false};
    keeper.AccountChosen(accountA, fields);
    keeper.PasswordTyped();
    keeper.RememberToggled(accountA, fields);
    // Even a tick that somehow got there stores nothing.
    keeper.ConnectEnded(TConnectOutcome::Counted, accountA, "typed", TPasswordFields{"typed", true});
    keeper.AccountChosen(accountB, fields);
    EXPECT_EQ(fields.Password, "typed");
    EXPECT_FALSE(fields.Remember);
    EXPECT_EQ(store_.Calls, TCalls{"availability"});
    EXPECT_EQ(store_.Entries, (std::map<std::string, std::string>{{keyA, "kept-a"}}));
    EXPECT_TRUE(dialogs_.Shown.empty());
    EXPECT_FALSE(keeper.Available());
}

} // namespace
} // namespace varnok
