// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/listing/ListSortKeys.h"

#include "message/HeaderDate.h"

#include <charconv>
#include <limits>
#include <string>

namespace varnok {

double DateSortKey(std::string_view dateCell) {
    std::string rest(dateCell);
    const TDateTime local = ParseInternetDate(rest);
    if (local == 0)
        return -std::numeric_limits<double>::infinity();
    // The sender's zone taken off: the moment in UTC, which orders dates
    // written in different zones as the local times would.
    const TDateTime zone = rest.size() >= 5 ? ParseZoneOffset(rest) : 0;
    return local - zone;
}

int64_t SizeSortKey(std::string_view sizeCell) {
    int64_t size = -1;
    const char* end = sizeCell.data() + sizeCell.size();
    const auto [stop, error] = std::from_chars(sizeCell.data(), end, size);
    if (error != std::errc() || stop != end || size < 0 || sizeCell.empty())
        return -1;
    return size;
}

} // namespace varnok
