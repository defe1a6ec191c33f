// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The desktop's secret store (the Secret Service: GNOME Keyring, KWallet and
// the like) through QtKeychain, as the connection dialog keeps passwords in
// it. QtKeychain answers asynchronously; each call here waits for its answer
// in an event loop of its own that takes no user input, for a limited time,
// so the dialog stays simple and never hangs on a store that does not answer.

#include "app/connect/PasswordKeeper.h"

#include <optional>

namespace QKeychain {
class Job;
}

namespace varnok {

class TQtPasswordStore : public TPasswordStore {
  public:
    // The entries' service name, under which the desktop's password manager
    // lists them.
    static constexpr const char* ServiceName = "varnok";
    // How long one call waits for the store's answer; an unlock prompt the
    // store shows meanwhile counts too.
    static constexpr int DefaultWaitMs = 5000;

    explicit TQtPasswordStore(int waitMs = DefaultWaitMs) : waitMs_(waitMs) {}

    // A read of an entry that is never written: no entry there means the
    // store answers. Asked once; the answer is kept.
    TPasswordStoreAvailability Availability() override;
    TPasswordStoreResult Read(const TPasswordAccount& account) override;
    TPasswordStoreResult Write(const TPasswordAccount& account, const std::string& password) override;
    TPasswordStoreResult Remove(const TPasswordAccount& account) override;

  private:
    // Starts the job and waits for it, waitMs_ at most; the job deletes
    // itself when it ends, in time or later. Done (with a read's password),
    // NotFound, or Failed with the store's reason.
    TPasswordStoreResult Run(QKeychain::Job* job);

    int waitMs_;
    std::optional<TPasswordStoreAvailability> availability_;
};

} // namespace varnok
