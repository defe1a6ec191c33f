// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Sets the TZ environment variable for one scope and puts the previous value
// back, so date tests run at a fixed time zone whatever the machine's is. The
// program reads the zone once; the zone is read again at both ends.

#include "platform/DateTime.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace varnok {

class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", tz, 1);
        RefreshLocalTimeZone();
    }
    ~ScopedTimeZone() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        RefreshLocalTimeZone();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::optional<std::string> old_;
};

} // namespace varnok
