// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/lists/StartTime.h"

#include "platform/Cp1251.h"

namespace varnok {

namespace {

std::string Strftime(const std::string& format, const std::tm& t) {
    if (format.empty())
        return std::string();
    // strftime reports 0 both for "too small" and for an empty result; grow
    // a few times, then accept the empty text.
    for (size_t size = 64; size <= 4096; size *= 4) {
        std::string buf(size, '\0');
        size_t n = std::strftime(buf.data(), buf.size(), format.c_str(), &t);
        if (n > 0) {
            buf.resize(n);
            return buf;
        }
    }
    return std::string();
}

} // namespace

std::string FormatStartTime(const std::tm& localTime, const std::string& dateFormat,
                            const std::string& timeFormat) {
    std::string text = Strftime(dateFormat, localTime);
    if (localTime.tm_hour != 0 || localTime.tm_min != 0 || localTime.tm_sec != 0)
        text += " " + Strftime(timeFormat, localTime);
    return Utf8ToCp1251(text);
}

std::string StartTimeText(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return FormatStartTime(local, "%d.%m.%Y", "%H:%M:%S");
}

} // namespace varnok
