// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/listing/HeaderValue.h"

#include "platform/StrUtils.h"

#include <vector>

namespace varnok {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::string HeaderValue(const TIdHeaderList& headers, std::string_view name) {
    const std::vector<std::string>& entries = headers.Lines();
    const size_t n = name.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        // Most entries are told apart by the character where the colon would
        // be, without searching them.
        const std::string_view entry = entries[i];
        // The name must end exactly at the first colon: for the name "A:B", the entry "A:B:x" is
        // rejected because its name, "A", ends at an earlier colon.
        if (entry.size() <= n || entry[n] != ':' || !SameText(entry.substr(0, n), name) ||
            entry.substr(0, n).find(':') != std::string_view::npos)
            continue;
        size_t start = n + 1;
        // Only blanks and TABs are skipped, so "Subject:   " gives an empty value.
        while (start < entry.size() && IsBlank(entry[start]))
            ++start;
        std::string value(entry.substr(start));
        // The continuation lines end at the first entry that is not a continuation.
        for (size_t j = i + 1; j < entries.size() && TIdHeaderList::IsContinuation(entries[j]); ++j) {
            const std::string_view piece = entries[j];
            const size_t text = piece.find_first_not_of(" \t");
            // A continuation holding only blanks and TABs adds nothing, not even the joining
            // blank.
            if (text == std::string_view::npos)
                continue;
            value.append(1, ' ').append(piece.substr(text));
        }
        // Only the first entry with the name counts, and later entries with the same name are
        // never read.
        return value;
    }
    return {};
}

} // namespace varnok
