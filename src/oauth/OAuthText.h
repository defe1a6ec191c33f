// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Text helpers of the sign-in: the percent-encoding of addresses and forms,
// the checks on endpoint addresses, and the filter that every text a server
// sends passes before it reaches a message.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnok {

// Longest text of a server's kept in a message (the provider's reason).
inline constexpr size_t MaxServerTextLength = 300;

// RFC 3986 percent-encoding: every byte but ALPHA DIGIT "-._~" as %XX
// (upper-case hex), a blank as %20. Right for a query value and for an
// application/x-www-form-urlencoded body alike.
std::string PercentEncode(std::string_view text);
// "a=1&b=2" with names and values encoded.
std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields);
// A query or form value decoded: %XX to its byte, "+" to a blank. A "%" not
// followed by two hex digits stays as it is.
std::string PercentDecode(std::string_view text);
// The fields of a query ("a=1&b=%20"), names and values decoded, in order;
// a field without "=" has an empty value, empty fields are skipped.
std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view query);

// Server text made fit for a message: valid UTF-8 printable characters kept
// (Cyrillic included), control characters and ill-formed bytes each become
// "?", runs of blanks one blank, cut to `limit` characters with "...".
std::string PrintableServerText(std::string_view text, size_t limit = MaxServerTextLength);

struct TEndpointUrl {
    std::string Scheme; // "https" or "http"
    std::string Host;   // without the brackets of an IPv6 literal
    int Port = 0;       // 0 when the address gives none
};

// 127.0.0.1 (any 127.x.y.z), ::1 or localhost.
bool IsLoopbackHost(std::string_view host);
// Parses an endpoint address and checks that it may carry a sign-in: https,
// or http to a loopback host (local proxies, tests); a host; no user name or
// password; no blanks or control characters. Raises std::invalid_argument
// with the reason in Russian (the address itself is the caller's to name).
TEndpointUrl CheckEndpointUrl(std::string_view url);

} // namespace varnok
