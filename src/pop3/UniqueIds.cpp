// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "pop3/UniqueIds.h"

#include "platform/StrUtils.h"
#include "reception/DotStuffing.h"

#include <algorithm>

namespace varnok {

bool IsValidUid(std::string_view id) {
    return !id.empty() && id.size() <= MaxUidLength &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

TUidList::TUidList(int count)
    : ids_(static_cast<size_t>(std::max(count, 0))), malformed_(static_cast<size_t>(std::max(count, 0))) {}

void TUidList::AddLine(std::string_view line) {
    line = StrictUnstuffed(line);
    // "n id" with one space between, as RFC 1939 writes it; a trailing blank
    // or CR is tolerated.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    const size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return;
    const int number = StrToIntDef(line.substr(0, space), -1);
    if (number < 1 || static_cast<size_t>(number) > ids_.size())
        return;
    const size_t index = static_cast<size_t>(number) - 1;
    const std::string_view id = line.substr(space + 1);
    if (!ids_[index].empty() || !IsValidUid(id)) {
        malformed_[index] = true;
        return;
    }
    ids_[index] = std::string(id);
}

std::vector<std::string> TUidList::Finish() {
    // Ids given to more than one message: next to each other once sorted.
    std::vector<std::pair<std::string_view, size_t>> sorted;
    sorted.reserve(ids_.size());
    for (size_t i = 0; i < ids_.size(); ++i)
        if (!ids_[i].empty())
            sorted.emplace_back(ids_[i], i);
    std::sort(sorted.begin(), sorted.end());
    std::vector<bool> unusable = malformed_;
    for (size_t k = 1; k < sorted.size(); ++k)
        if (sorted[k].first == sorted[k - 1].first)
            unusable[sorted[k].second] = unusable[sorted[k - 1].second] = true;
    for (size_t i = 0; i < ids_.size(); ++i)
        if (unusable[i])
            ids_[i].clear();
    return std::move(ids_);
}

} // namespace varnok
