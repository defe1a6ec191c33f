// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The stream line source reads the lines of the line rules' table, however
// the stream hands its bytes over, and the end of the stream is a closed
// connection.

#include "platform/Cp1251.h"
#include "platform/Exceptions.h"
#include "platform/LineReaderCases.h"
#include "platform/Streams.h"
#include "reception/LineSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace varnok;

namespace {

// A stream whose reads bring at most `step` bytes, as a file or pipe may.
class TTrickleStream : public TMemoryStream {
  public:
    explicit TTrickleStream(size_t step) : step_(step) {}
    size_t Read(void* buffer, size_t count) override {
        return TMemoryStream::Read(buffer, std::min(count, step_));
    }

  private:
    size_t step_;
};

// Every line the source yields until the input ends, then "<end>"; an
// over-long line is recorded as test::kLineTooLong and reading goes on.
std::vector<std::string> AllLines(const std::string& text, int maxLineLength, size_t readStep = SIZE_MAX) {
    TTrickleStream stream(readStep);
    stream.Write(text);
    stream.Seek(0, TSeekOrigin::Beginning);
    TIdStreamLineSource source(stream, maxLineLength);
    std::vector<std::string> lines;
    std::string line = "stale";
    for (;;) {
        try {
            source.ReadLine(line);
            lines.push_back(line);
        } catch (const EIdConnClosedGracefully&) {
            lines.push_back("<end>");
            return lines;
        } catch (const EIdReadLnMaxLineLengthExceeded& e) {
            EXPECT_EQ(Cp1251ToUtf8(e.Message()), test::LineTooLongText(maxLineLength));
            lines.push_back(test::kLineTooLong);
        }
    }
}

} // namespace

TEST(StreamLineSource, ReadsTheLineRulesTable) {
    // What waits for an LF at the end of the stream is lost, as it is when a
    // connection closes.
    for (const test::TLineCase& c : test::LineCases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> expected = c.lines;
        expected.push_back("<end>");
        EXPECT_EQ(AllLines(c.input, c.maxLineLength), expected) << "whole";
        EXPECT_EQ(AllLines(c.input, c.maxLineLength, 1), expected) << "one byte a read";
        EXPECT_EQ(AllLines(c.input, c.maxLineLength, 7), expected) << "seven bytes a read";
    }
}

TEST(StreamLineSource, LinesAcrossChunkBoundaries) {
    const std::string chunk(TIdStreamLineSource::ChunkSize - 3, 'c');
    EXPECT_EQ(AllLines(chunk + "\r\n" + chunk + "\r\nz\n", 0),
              (std::vector<std::string>{chunk, chunk, "z", "<end>"}));
    // An over-long line that spans chunks is dropped up to its LF in a
    // later chunk.
    const std::string longLine(3 * TIdStreamLineSource::ChunkSize, 'l');
    EXPECT_EQ(AllLines("a\n" + longLine + "\r\nb\n", 16384),
              (std::vector<std::string>{"a", test::kLineTooLong, "b", "<end>"}));
}

TEST(StreamLineSource, ManyShortLinesAcrossChunks) {
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 50000; ++i) {
        expected.push_back(std::to_string(i));
        text += expected.back() + (i % 3 == 0 ? "\n" : "\r\n");
    }
    expected.push_back("<end>");
    EXPECT_EQ(AllLines(text, 16384), expected);
}
