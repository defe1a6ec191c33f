// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The dots of a POP3 multi-line response (RFC 1939): the server ends the
// response with a line of a single "." and puts an extra dot before every
// line of the message that begins with one. Each reader of such lines takes
// the dots its own way, and these are the ways:
//
// - IsResponseEnd: the end of the response, everywhere.
// - StrictUnstuffed: a leading dot is the server's and goes, whatever
//   follows it (the content lines of MIME and UUE parts, the CAPA list).
// - UnstuffDoubledDot: only a line that begins with ".." loses its first dot,
//   ".x" stays ".x" (Body lines outside any part, and the rest of a message
//   kept as one last part).
// - Header lines, of TOP's capture for the listing and of RETR alike, are
//   kept as received: "..x" is stored with both dots.

#include <string>
#include <string_view>

namespace varnok {

[[nodiscard]] inline bool IsResponseEnd(std::string_view line) {
    return line.size() == 1 && line[0] == '.';
}

[[nodiscard]] inline std::string_view StrictUnstuffed(std::string_view line) {
    if (!line.empty() && line.front() == '.')
        line.remove_prefix(1);
    return line;
}

inline void UnstuffDoubledDot(std::string& line) {
    if (line.size() >= 2 && line[0] == '.' && line[1] == '.')
        line.erase(0, 1);
}

} // namespace varnok
