// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Where reception reads the lines of a message: the connection, or a local
// stream with the same line rules (a saved message, a test's text). The
// header reader, the body reader and the part decoders all take the next
// lines of one source, in order.

#include "platform/LineReader.h"
#include "platform/Streams.h"
#include "platform/TcpLineConnection.h"

#include <cstddef>
#include <string>

namespace varnok {

class TIdLineSource {
  public:
    virtual ~TIdLineSource() = default;
    // Replaces `line` with the next line, without its LF and a CR directly
    // before it. Raises EIdReadLnMaxLineLengthExceeded for a line longer than
    // the limit and EIdConnClosedGracefully when the input has ended.
    virtual void ReadLine(std::string& line) = 0;
};

// The lines of the connection, read with its ReadLine into the caller's
// string, whose storage serves line after line.
class TIdTCPStream : public TIdLineSource {
  public:
    explicit TIdTCPStream(TIdTCPConnection& connection) : connection_(connection) {}
    void ReadLine(std::string& line) override { connection_.ReadLine(line); }

  private:
    TIdTCPConnection& connection_;
};

// The lines of a stream read from its current position, cut by the
// connection's line reader (LineReader.h: LF ends a line, a CR before it is
// dropped, a line longer than maxLineLength raises "Max line length
// exceeded."); the end of the stream is a closed connection (a last line
// without LF is lost, as it is on a connection).
class TIdStreamLineSource : public TIdLineSource {
  public:
    explicit TIdStreamLineSource(TStream& stream, int maxLineLength = TLineReader::DefaultMaxLineLength);
    void ReadLine(std::string& line) override;

    static constexpr size_t ChunkSize = 64 * 1024;

  private:
    TStream& stream_;
    TLineReader lines_;
};

} // namespace varnok
