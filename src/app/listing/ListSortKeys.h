// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// What the list's date and size cells sort by: the moment a date names
// (whatever zone it was written in) and the size as a number, so that
// "Tue, 2 Jan" comes after "Mon, 31 Dec" of the year before and 900 before
// 10000.

#include <cstdint>
#include <string_view>

namespace varnok {

// The date cell's moment in days (UTC); a date that cannot be read
// sorts before every date that can.
[[nodiscard]] double DateSortKey(std::string_view dateCell);
// The size cell's number of octets; -1 for a cell that holds no number.
[[nodiscard]] int64_t SizeSortKey(std::string_view sizeCell);

} // namespace varnok
