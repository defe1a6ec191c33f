// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/IdleHook.h"

#include <atomic>
#include <stdexcept>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace varnok {

namespace {
std::atomic<TIdAntiFreeze*> liveInstance{nullptr};
} // namespace

TIdAntiFreeze::TIdAntiFreeze(std::function<void()> processEvents) : processEvents_(std::move(processEvents)) {
    TIdAntiFreeze* expected = nullptr;
    if (!liveInstance.compare_exchange_strong(expected, this))
        throw std::logic_error("Only one TIdAntiFreeze may exist at a time.");
}

TIdAntiFreeze::~TIdAntiFreeze() {
    TIdAntiFreeze* expected = this;
    liveInstance.compare_exchange_strong(expected, nullptr);
}

TIdAntiFreeze* TIdAntiFreeze::Instance() {
    return liveInstance.load();
}

TIdAntiFreeze* TIdAntiFreeze::ForThisThread() {
    TIdAntiFreeze* af = Instance();
    return (af != nullptr && af->Active && InMainThread()) ? af : nullptr;
}

// The main thread is the one whose thread id equals the process id. Asked
// before every receive, so each thread asks the system once.
bool TIdAntiFreeze::InMainThread() {
    thread_local const bool mainThread = static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
    return mainThread;
}

void TIdAntiFreeze::DoProcess() {
    if (Active && processEvents_) {
        processEvents_();
        lastProcess_ = Now();
    }
}

void TIdAntiFreeze::DataArrived() {
    if (Active && processEvents_ && Now() - lastProcess_ >= std::chrono::milliseconds(DataIdleTimeOut))
        DoProcess();
}

} // namespace varnok
