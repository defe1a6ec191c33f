// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/HeaderValue.h"

#include "platform/StrUtils.h"

#include <optional>
#include <utility>
#include <vector>

namespace varnok {

namespace {

// The value of an entry's "Name=value" form when the name of that form is
// `name`, else nothing. Worked out on the entry itself rather than on a copy of
// the whole list, by the rule of ToNameValueList: the first separator becomes
// "=", and the name ends at the form's first "=", which may be one the entry
// already had before its separator.
std::optional<std::string> FormValue(std::string_view entry, std::string_view separator,
                                     std::string_view name) {
    // The form's name ends where its "=" comes: at the entry's own "=" or at
    // its separator. Unless one of them follows the first name.size()
    // characters and those equal the name, the entry is not the one, which
    // is told without searching it.
    const size_t n = name.size();
    if (entry.size() <= n ||
        (entry[n] != '=' && (separator.empty() || entry.compare(n, separator.size(), separator) != 0)) ||
        !SameText(entry.substr(0, n), name))
        return std::nullopt;
    const size_t sep = separator.empty() ? std::string_view::npos : entry.find(separator);
    const size_t eq = entry.find('=');
    if (eq != std::string_view::npos && eq < sep) {
        if (!SameText(entry.substr(0, eq), name))
            return std::nullopt;
        if (sep == std::string_view::npos)
            return std::string(entry.substr(eq + 1));
        std::string value(entry.substr(eq + 1, sep - eq - 1));
        value += '=';
        value.append(entry.substr(sep + separator.size()));
        return value;
    }
    if (sep == std::string_view::npos || !SameText(entry.substr(0, sep), name))
        return std::nullopt;
    return std::string(entry.substr(sep + separator.size()));
}

} // namespace

std::string HeaderValue(const TIdHeaderList& headers, std::string_view name) {
    const std::vector<std::string>& entries = headers.Lines();
    for (size_t i = 0; i < entries.size(); ++i) {
        std::optional<std::string> value = FormValue(entries[i], headers.Separator(), name);
        if (!value)
            continue;
        // Continuation entries are read as received: their own ": " is text,
        // not a separator.
        for (size_t j = i + 1; j < entries.size() && TIdHeaderList::IsContinuation(entries[j]); ++j) {
            const std::string_view piece = entries[j];
            const size_t start = piece.find_first_not_of(" \t");
            if (start == std::string_view::npos)
                continue;
            value->append(1, ' ').append(piece.substr(start));
        }
        return std::move(*value);
    }
    return {};
}

} // namespace varnok
