// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/connect/PasswordKeeper.h"

#include "platform/Cp1251.h"
#include "platform/StrUtils.h"

namespace varnok {

// User "u", host "h" and port 110 give "u@h:110".
std::string PasswordKey(const TPasswordAccount& account) {
    return account.User + "@" + account.Host + ":" + IntToStr(account.Port);
}

std::optional<TPasswordAccount> AccountOf(const std::string& hostText, const std::string& portText,
                                          const std::string& userText) {
    // Only the port is checked; an empty host or user still makes an account.
    const std::optional<int32_t> port = TryStrToInt(portText);
    if (!port)
        return std::nullopt;
    return TPasswordAccount{hostText, *port, userText};
}

// The final return false covers a value outside the listed enumerators.
bool LoggedIn(TConnectOutcome outcome) {
    switch (outcome) {
    case TConnectOutcome::Empty:
    case TConnectOutcome::Counted:
    case TConnectOutcome::Listed:
    case TConnectOutcome::ListStopped:
        return true;
    case TConnectOutcome::Refused:
    case TConnectOutcome::NotCounted:
    case TConnectOutcome::Failed:
    case TConnectOutcome::Closed:
        return false;
    }
    return false;
}

namespace {

// The static local is converted once, on the first call.
const std::string& RememberHint() {
    static const std::string hint =
        Utf8ToCp1251("Пароль хранится в хранилище паролей рабочего стола, а не в файлах программы");
    return hint;
}

} // namespace

TPasswordKeeper::TPasswordKeeper(TPasswordStore& store, TUserDialogs& dialogs)
    : store_(store), dialogs_(dialogs) {
    // The store is asked only here; a store that becomes usable or unusable later is not noticed.
    const TPasswordStoreAvailability availability = store_.Availability();
    available_ = availability.Available;
    hint_ =
        available_ ? RememberHint() : Utf8ToCp1251("Хранилище паролей недоступно: ") + availability.Reason;
}

void TPasswordKeeper::AccountChosen(const std::optional<TPasswordAccount>& account, TPasswordFields& fields) {
    // Naming the same account again, or none again, does nothing, so the store is not read again.
    if (!available_ || account == chosen_)
        return;
    chosen_ = account;
    // What the store gave for the account before belongs to that account alone.
    if (filledFor_ && filledFor_ != account) {
        fields.Password.clear();
        filledFor_.reset();
    }
    if (tickedByStore_) {
        fields.Remember = false;
        tickedByStore_ = false;
    }
    // This drops the text of an earlier failed read.
    hint_ = RememberHint();
    if (!account)
        return;
    TPasswordStoreResult found = store_.Read(*account);
    switch (found.Status) {
    case TPasswordStoreStatus::Done:
        fields.Password = found.Password;
        filledFor_ = account;
        // A tick the user made stays theirs: tickedByStore_ stays false, so a later change of
        // account keeps it.
        if (!fields.Remember) {
            fields.Remember = true;
            tickedByStore_ = true;
        }
        // kept_ records what the store holds, so ConnectEnded can skip writing the same password
        // back.
        kept_ = TKept{*account, std::move(found.Password)};
        break;
    case TPasswordStoreStatus::NotFound:
        // Removed meanwhile, by another program for one.
        if (kept_ && kept_->Account == *account)
            kept_.reset();
        break;
    case TPasswordStoreStatus::Failed:
        // On a failed read the fields stay as they are, and only the tooltip tells of the failure.
        hint_ = Utf8ToCp1251("Не могу прочитать сохранённый пароль: ") + found.Error;
        break;
    }
}

void TPasswordKeeper::PasswordTyped() {
    // Once the user has typed, a change of account no longer clears the box.
    filledFor_.reset();
}

void TPasswordKeeper::RememberToggled(const std::optional<TPasswordAccount>& account,
                                      const TPasswordFields& fields) {
    if (!available_)
        return;
    // Any toggle by the user makes the tick the user's own.
    tickedByStore_ = false;
    // A tick, or no account, does nothing now; storing waits for ConnectEnded.
    if (fields.Remember || !account)
        return;
    const TPasswordStoreResult removed = store_.Remove(*account);
    // When removal fails, kept_ stays as it was, since the store may still hold the password.
    if (removed.Status == TPasswordStoreStatus::Failed) {
        dialogs_.ShowMessage(Utf8ToCp1251("Не могу удалить пароль из хранилища паролей: ") + removed.Error);
        return;
    }
    if (kept_ && kept_->Account == *account)
        kept_.reset();
}

void TPasswordKeeper::ConnectEnded(TConnectOutcome outcome, const TPasswordAccount& account,
                                   const std::string& password, const TPasswordFields& fields) {
    if (!available_ || !fields.Remember || !LoggedIn(outcome))
        return;
    // After a fill from the store and a login with that same password, nothing is written.
    if (kept_ && kept_->Account == account && kept_->Password == password)
        return;
    const TPasswordStoreResult written = store_.Write(account, password);
    if (written.Status == TPasswordStoreStatus::Failed) {
        dialogs_.ShowMessage(Utf8ToCp1251("Не могу сохранить пароль в хранилище паролей: ") + written.Error);
        return;
    }
    // kept_ changes only after a write that did not fail.
    kept_ = TKept{account, password};
}

} // namespace varnok
