// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "cli/FetchProgress.h"

#include <cstdio>

namespace varnok {

namespace {
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
}

TFetchProgress::TFetchProgress(std::ostream& err, bool enabled, int total)
    : err_(err), enabled_(enabled), total_(total), start_(Clock::now()) {}

void TFetchProgress::StartMessage(int ordinal) {
    ordinal_ = ordinal;
    if (enabled_)
        Draw(Clock::now());
}

void TFetchProgress::Received(uint64_t bytes) {
    bytes_ = bytes;
    if (!enabled_)
        return;
    const Clock::time_point now = Clock::now();
    if (!drawn_ || now - lastDraw_ >= kRedrawInterval)
        Draw(now);
}

void TFetchProgress::Draw(Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double megabytes = static_cast<double>(bytes_) / (1024.0 * 1024.0);
    char line[128];
    std::snprintf(line, sizeof line, "письмо %d из %d, получено %.1f МБ, %.1f МБ/с", ordinal_, total_,
                  megabytes, seconds > 0 ? megabytes / seconds : 0.0);
    err_ << "\r\033[K" << line << std::flush;
    lastDraw_ = now;
    drawn_ = true;
}

void TFetchProgress::Clear() {
    if (enabled_ && drawn_) {
        err_ << "\r\033[K" << std::flush;
        drawn_ = false;
    }
}

} // namespace varnok
