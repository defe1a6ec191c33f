#include "reception/IdLineSource.h"
#include "reception/ReceptionTestSupport.h"

#include <gtest/gtest.h>

using namespace varnok;

namespace {

// Every line the source yields until the input ends, then "<end>"; an
// exception is recorded as "<error: text>" and reading goes on.
std::vector<std::string> AllLines(const std::string& text, int maxLineLength = 16384) {
    TMemoryStream stream;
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
        } catch (const EIdException& e) {
            lines.push_back("<error: " + e.Message() + ">");
        }
    }
}

} // namespace

TEST(StreamLineSource, FollowsTheConnectionsLineRules) {
    const std::string chunk(TIdStreamLineSource::ChunkSize - 3, 'c');
    const struct {
        const char* name;
        std::string text;
        int maxLineLength;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR LF and LF end lines", "a\r\nb\nc\r\n", 16384, {"a", "b", "c", "<end>"}},
        {"only the CR before the LF goes", "a\rb\r\r\n\r\n", 16384, {"a\rb\r", "", "<end>"}},
        {"a last line without LF is lost", "a\r\nb", 16384, {"a", "<end>"}},
        {"empty input", "", 16384, {"<end>"}},
        {"the limit counts the CR",
         "abcd\r\nabcde\r\nabcde\n",
         5,
         {"abcd", "<error: Max line length exceeded.>", "abcde", "<end>"}},
        {"an over-long line without LF in the buffer",
         std::string(40, 'x') + "\nnext\n",
         16,
         {"<error: Max line length exceeded.>", "next", "<end>"}},
        {"lines across chunk boundaries",
         chunk + "\r\n" + chunk + "\r\nz\n",
         0,
         {chunk, chunk, "z", "<end>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AllLines(c.text, c.maxLineLength), c.lines);
    }
}

TEST(StreamLineSource, ManyShortLinesAcrossChunks) {
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 50000; ++i) {
        expected.push_back(std::to_string(i));
        text += expected.back() + (i % 3 == 0 ? "\n" : "\r\n");
    }
    expected.push_back("<end>");
    EXPECT_EQ(AllLines(text), expected);
}
