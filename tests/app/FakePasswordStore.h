// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A password store in memory for the tests: entries by key, a switch for an
// unavailable store, failures on cue, and every call recorded.

#include "app/connect/PasswordKeeper.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varnok {

class TFakePasswordStore : public TPasswordStore {
  public:
    // PasswordKey → password (Windows-1251).
    std::map<std::string, std::string> Entries;
    // Unavailable with this reason.
    std::optional<std::string> Unavailable;
    // Reads, writes and removals fail with this error.
    std::optional<std::string> FailWith;
    // "availability", "read <key>", "write <key>", "remove <key>", in order.
    std::vector<std::string> Calls;

    TPasswordStoreAvailability Availability() override {
        Calls.push_back("availability");
        return {!Unavailable, Unavailable.value_or("")};
    }

    TPasswordStoreResult Read(const TPasswordAccount& account) override {
        const std::string key = PasswordKey(account);
        Calls.push_back("read " + key);
        if (FailWith)
            return Failed();
        const auto entry = Entries.find(key);
        if (entry == Entries.end())
            return {TPasswordStoreStatus::NotFound, {}, {}};
        return {TPasswordStoreStatus::Done, entry->second, {}};
    }

    TPasswordStoreResult Write(const TPasswordAccount& account, const std::string& password) override {
        const std::string key = PasswordKey(account);
        Calls.push_back("write " + key);
        if (FailWith)
            return Failed();
        Entries[key] = password;
        return {TPasswordStoreStatus::Done, {}, {}};
    }

    TPasswordStoreResult Remove(const TPasswordAccount& account) override {
        const std::string key = PasswordKey(account);
        Calls.push_back("remove " + key);
        if (FailWith)
            return Failed();
        Entries.erase(key);
        return {TPasswordStoreStatus::Done, {}, {}};
    }

  private:
    TPasswordStoreResult Failed() const { return {TPasswordStoreStatus::Failed, {}, *FailWith}; }
};

} // namespace varnok
