// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "cli/FetchProgress.h"

#include <chrono>
#include <cstdio>

namespace varnok {

// Nothing is drawn when the line is disabled, so Show and Clear cost nothing for output that is
// not a terminal.
TFetchProgress::TFetchProgress(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}

void TFetchProgress::Show(const TMessageProgress& progress) {
    if (!enabled_)
        return;
    const double seconds = std::chrono::duration<double>(progress.Elapsed).count();
    const double megabytes = static_cast<double>(progress.AllReceived) / (1024.0 * 1024.0);
    char line[128];
    // The rate is all bytes over all elapsed time: 3 MB after 2 s shows 1.5 МБ/с, and 0 before any
    // time has passed.
    std::snprintf(line, sizeof line, "письмо %d из %d, получено %.1f МБ, %.1f МБ/с", progress.Ordinal,
                  progress.Total, megabytes, seconds > 0 ? megabytes / seconds : 0.0);
    // The carriage return and erase-to-end redraw in place, so no tail of a longer line remains;
    // no newline is written, hence the flush.
    err_ << "\r\033[K" << line << std::flush;
    drawn_ = true;
}

void TFetchProgress::Clear() {
    if (enabled_ && drawn_) {
        err_ << "\r\033[K" << std::flush;
        drawn_ = false;
    }
}

} // namespace varnok
