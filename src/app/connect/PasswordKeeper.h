// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Passwords the connection dialog remembers for the user ("Запомнить
// пароль"): kept in the desktop's secret store only, never in a file of ours,
// a log or a status line. TPasswordStore is that store as the dialog uses it
// (the window's is the Secret Service through QtKeychain, in forms/);
// TPasswordKeeper holds the dialog's rules around it: when a kept password
// fills the Password box, when one is stored and when it is removed. Texts
// are Windows-1251.

#include "app/common/UserDialogs.h"
#include "app/connect/ConnectionCommands.h"

#include <optional>
#include <string>

namespace varnok {

// An account a password is kept for: the Host box's text as typed (so
// "pop3s://host" and "host" are two accounts, as they are two connections),
// the port and the user name.
struct TPasswordAccount {
    std::string Host;
    int Port = 0;
    std::string User;
    bool operator==(const TPasswordAccount&) const = default;
};

// "user@host:port", the name of the account's entry in the store.
std::string PasswordKey(const TPasswordAccount& account);

// The account the dialog's texts name; none while the port is no integer
// (the connect command refuses such a port as well).
std::optional<TPasswordAccount> AccountOf(const std::string& hostText, const std::string& portText,
                                          const std::string& userText);

// Whether the connect command got as far as a successful login: a count
// (none or some), and with it the listing.
[[nodiscard]] bool LoggedIn(TConnectOutcome outcome);

enum class TPasswordStoreStatus {
    Done,     // read, written or removed
    NotFound, // a read found no password for the account
    Failed,   // the store failed or gave no answer in time; Error says why
};

struct TPasswordStoreResult {
    TPasswordStoreStatus Status = TPasswordStoreStatus::Failed;
    // The password a read found.
    std::string Password;
    // Why the store failed, as it says it.
    std::string Error;
};

struct TPasswordStoreAvailability {
    bool Available = false;
    // Why the store cannot be used, as it says it.
    std::string Reason;
};

class TPasswordStore {
  public:
    virtual ~TPasswordStore() = default;
    virtual TPasswordStoreAvailability Availability() = 0;
    virtual TPasswordStoreResult Read(const TPasswordAccount& account) = 0;
    // Replaces a password kept for the account.
    virtual TPasswordStoreResult Write(const TPasswordAccount& account, const std::string& password) = 0;
    // Done as well when nothing was kept for the account.
    virtual TPasswordStoreResult Remove(const TPasswordAccount& account) = 0;
};

// The Password box and the "Запомнить пароль" check box as the keeper reads
// and changes them.
struct TPasswordFields {
    std::string Password;
    bool Remember = false;
};

class TPasswordKeeper {
  public:
    // Asks the store once whether it can be used; without it the check box
    // stays off and disabled, and nothing here touches the fields or the
    // store again. Failures of writing and removing are told through
    // `dialogs`.
    TPasswordKeeper(TPasswordStore& store, TUserDialogs& dialogs);

    // Whether the check box can be used.
    [[nodiscard]] bool Available() const { return available_; }
    // The check box's tooltip: what it does, or why it cannot be used, or
    // why the last read failed.
    [[nodiscard]] const std::string& Hint() const { return hint_; }

    // The dialog names `account` now (start-up, an entry picked from a list,
    // a field left). When that is another account than before: a password
    // kept for it fills the box and ticks it; otherwise a password the store
    // gave for the account before is cleared (it must not go to another
    // server or user) and a tick the store made is dropped, while what the
    // user typed or ticked stays.
    void AccountChosen(const std::optional<TPasswordAccount>& account, TPasswordFields& fields);
    // The user typed in the Password box: it holds the user's password now.
    void PasswordTyped();
    // The user ticked or unticked the check box (fields.Remember is the new
    // state). Unticked: the password kept for `account` is removed at once.
    // Ticked: the password is stored after the next successful login.
    void RememberToggled(const std::optional<TPasswordAccount>& account, const TPasswordFields& fields);
    // A connect command with these values ended with `outcome`: after a
    // successful login, with the box ticked, the password is stored unless
    // the store is known to hold it already.
    void ConnectEnded(TConnectOutcome outcome, const TPasswordAccount& account, const std::string& password,
                      const TPasswordFields& fields);

  private:
    // What the store is known to hold: its password for one account.
    struct TKept {
        TPasswordAccount Account;
        std::string Password;
    };

    TPasswordStore& store_;
    TUserDialogs& dialogs_;
    bool available_ = false;
    std::string hint_;
    // The account of the last AccountChosen; nothing before the first and
    // while the texts name none.
    std::optional<TPasswordAccount> chosen_;
    // The account whose kept password the Password box holds as the store
    // gave it; nothing once the user typed.
    std::optional<TPasswordAccount> filledFor_;
    // The tick was made by a password found, not by the user.
    bool tickedByStore_ = false;
    std::optional<TKept> kept_;
};

} // namespace varnok
