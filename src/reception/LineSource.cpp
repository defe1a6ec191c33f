// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "reception/LineSource.h"

#include "platform/Exceptions.h"

namespace varnok {

TIdStreamLineSource::TIdStreamLineSource(TStream& stream, int maxLineLength)
    : stream_(stream), lines_(maxLineLength) {}

void TIdStreamLineSource::ReadLine(std::string& line) {
    // Loops until the reader yields a whole line, adding at most ChunkSize stream bytes per pass.
    while (!lines_.Next(line)) {
        const size_t got = stream_.Read(lines_.Space(ChunkSize), ChunkSize);
        // Zero bytes read is the stream's end, raised as a closed connection.
        if (got == 0)
            throw EIdConnClosedGracefully();
        lines_.Commit(got);
    }
}

} // namespace varnok
