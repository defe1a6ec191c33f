// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "cli/MessageSelection.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace varnok {

namespace {

int ParseNumber(std::string_view digits, std::string_view whole) {
    const std::string message = "неверный список писем: " + std::string(whole);
    // At most nine digits keeps std::stoi below int's limit (999999999); a sign, a space or an
    // empty part, as in "3-" or "1,,2", is refused.
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw std::invalid_argument(message);
    const int n = std::stoi(std::string(digits));
    // Messages count from 1, so "0" and "00" are refused.
    if (n < 1)
        throw std::invalid_argument(message);
    return n;
}

} // namespace

TMessageSelection TMessageSelection::Parse(std::string_view text, bool newAllowed) {
    TMessageSelection selection;
    if (text == "all") {
        selection.all_ = true;
        return selection;
    }
    // Without newAllowed, "new" falls through and fails as a number.
    if (text == "new" && newAllowed) {
        selection.new_ = true;
        return selection;
    }
    std::string_view rest = text;
    for (;;) {
        const size_t comma = rest.find(',');
        // Without a comma, substr takes the whole rest.
        const std::string_view item = rest.substr(0, comma);
        const size_t dash = item.find('-');
        const int first = ParseNumber(item.substr(0, dash), text);
        // Only the first dash splits: "2-4" gives 2 to 4, "5" gives 5 to 5, "1-2-3" fails because
        // "2-3" is not all digits.
        const int last = dash == std::string_view::npos ? first : ParseNumber(item.substr(dash + 1), text);
        if (last < first)
            throw std::invalid_argument("неверный диапазон писем: " + std::string(item));
        selection.ranges_.emplace_back(first, last);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return selection;
}

// For "all" and "new" there are no ranges, so the result is 0.
int TMessageSelection::HighestNumber() const {
    int highest = 0;
    for (const auto& [first, last] : ranges_)
        highest = std::max(highest, last);
    return highest;
}

std::vector<bool> TMessageSelection::Rows(int count, const std::function<bool(int number)>& stored) const {
    // Rows start all set for "all", else all clear; a negative count gives no rows.
    std::vector<bool> rows(static_cast<size_t>(std::max(0, count)), all_);
    if (new_)
        for (int n = 1; n <= count; ++n)
            rows[static_cast<size_t>(n - 1)] = !stored || !stored(n);
    for (const auto& [first, last] : ranges_)
        for (int n = first; n <= std::min(last, count); ++n)
            rows[static_cast<size_t>(n - 1)] = true;
    return rows;
}

} // namespace varnok
