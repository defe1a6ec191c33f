// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/forms/QtPasswordStore.h"

#include "app/forms/QtText.h"
#include "platform/Cp1251.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace varnok {

namespace {

QString Service() {
    return QString::fromLatin1(TQtPasswordStore::ServiceName);
}

QString KeyOf(const TPasswordAccount& account) {
    return ToQString(PasswordKey(account));
}

// Never written: a read of it tells whether the store answers at all.
const char* const ProbeKey = "varnok-availability-probe";

} // namespace

TPasswordStoreResult TQtPasswordStore::Run(QKeychain::Job* job) {
    // No plain-text file in place of a missing store.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    TPasswordStoreResult result;
    result.Error = Utf8ToCp1251("хранилище паролей не ответило вовремя");
    bool ended = false;
    QEventLoop loop;
    // Bound to the loop: a job that ends after the time is up reaches nothing here.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* finished) {
        ended = true;
        result.Error.clear();
        switch (finished->error()) {
        case QKeychain::NoError:
            result.Status = TPasswordStoreStatus::Done;
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
                result.Password = FromQString(read->textData());
            break;
        case QKeychain::EntryNotFound:
            result.Status = TPasswordStoreStatus::NotFound;
            break;
        default:
            result.Status = TPasswordStoreStatus::Failed;
            result.Error = FromQString(finished->errorString());
            break;
        }
        loop.quit();
    });
    QTimer::singleShot(waitMs_, &loop, &QEventLoop::quit);
    job->start();
    // Timers, sockets and painting go on meanwhile; the user's clicks and
    // keys wait for the answer, so no other command starts inside this one.
    if (!ended)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result;
}

TPasswordStoreAvailability TQtPasswordStore::Availability() {
    if (!availability_) {
        auto* job = new QKeychain::ReadPasswordJob(Service());
        job->setKey(QString::fromLatin1(ProbeKey));
        const TPasswordStoreResult probe = Run(job);
        availability_ = TPasswordStoreAvailability{probe.Status != TPasswordStoreStatus::Failed, probe.Error};
    }
    return *availability_;
}

TPasswordStoreResult TQtPasswordStore::Read(const TPasswordAccount& account) {
    auto* job = new QKeychain::ReadPasswordJob(Service());
    job->setKey(KeyOf(account));
    return Run(job);
}

TPasswordStoreResult TQtPasswordStore::Write(const TPasswordAccount& account, const std::string& password) {
    auto* job = new QKeychain::WritePasswordJob(Service());
    job->setKey(KeyOf(account));
    job->setTextData(ToQString(password));
    return Run(job);
}

TPasswordStoreResult TQtPasswordStore::Remove(const TPasswordAccount& account) {
    auto* job = new QKeychain::DeletePasswordJob(Service());
    job->setKey(KeyOf(account));
    TPasswordStoreResult result = Run(job);
    // Nothing kept for the account is what a removal wants.
    if (result.Status == TPasswordStoreStatus::NotFound)
        result.Status = TPasswordStoreStatus::Done;
    return result;
}

} // namespace varnok
