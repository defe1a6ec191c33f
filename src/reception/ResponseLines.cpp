// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "reception/ResponseLines.h"

#include "platform/Exceptions.h"

namespace varnok {

void ReadResponseLines(TIdLineSource& source, std::string_view end,
                       const std::function<void(std::string& line)>& onLine) {
    std::string line;
    for (;;) {
        source.ReadLine(line);
        if (line == end)
            return;
        onLine(line);
    }
}

void DropResponseLines(TIdLineSource& source, std::string_view end) {
    std::string line;
    for (;;) {
        try {
            source.ReadLine(line);
        } catch (const EIdReadLnMaxLineLengthExceeded&) {
            continue; // dropped up to its LF; the next line follows
        }
        if (line == end)
            return;
    }
}

} // namespace varnok
