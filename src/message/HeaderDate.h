// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Dates of received headers ("Mon, 5 Jan 2004 10:00:00 +0300" and the older
// forms mail still carries) turned into the local time of this machine.

#include "platform/DateTime.h"
#include "platform/Exceptions.h"

#include <ctime>
#include <string>
#include <string_view>

namespace varnok {

class EIdFailedToRetreiveTimeZoneInfo : public EIdException {
  public:
    EIdFailedToRetreiveTimeZoneInfo()
        : EIdException("Failed attempting to retrieve time zone information.") {}
};

// The header's date converted from the sender's zone to local time. A date
// that cannot be read counts as 0, so the result is then the local offset.
[[nodiscard]] TDateTime InternetDateToLocal(std::string_view text);

// Reads day, month, year and time from the front of `text` and leaves the
// rest (the zone) in it. Day and month come in either order, separated by
// blanks or "-"; the year may follow the time. Two-digit years below 80 are
// 20xx, 80-99 are 19xx. An impossible date or time gives 0, with `text` left
// as far as it was read.
[[nodiscard]] TDateTime ParseInternetDate(std::string& text);

// "+hhmm" or "-hhmm" as a span of days; anything else (zone names included) 0.
[[nodiscard]] TDateTime ParseZoneOffset(std::string_view zone);

// Span by which local time is ahead of UTC now, in whole minutes. Raises
// EIdFailedToRetreiveTimeZoneInfo when the system cannot tell.
[[nodiscard]] TDateTime LocalOffsetFromUtc();
// The same for a given moment.
[[nodiscard]] TDateTime LocalOffsetFromUtcAt(std::time_t at);

} // namespace varnok
