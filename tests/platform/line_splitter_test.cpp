// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The line splitter cuts a text that comes in pieces into the lines
// TStringList::SetText makes of it whole, wherever the pieces are cut.

#include "platform/LineSplitter.h"
#include "platform/StringList.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace varnok;
using namespace std::string_literals;

namespace {

// The test builds its lines from the splitter's callback: a piece with lineEnd false leaves the
// line open for the next call, and a piece with lineEnd true closes it. The result equals the
// SetText lines only if neither the Write after Finish nor the second Finish adds a line.
std::vector<std::string> SplitInPieces(const std::string& text, const std::vector<size_t>& cuts) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    TLineSplitter splitter([&](std::string_view piece, bool lineEnd) {
        // A piece may be empty only when it ends a line, as for the second line of "\r\n\r\n".
        EXPECT_FALSE(piece.empty() && !lineEnd) << "empty piece";
        line.append(piece);
        open = !lineEnd;
        if (lineEnd) {
            lines.push_back(line);
            line.clear();
        }
    });
    // Each cut is an ascending offset, and each piece runs from the previous cut to this one. For
    // "a\r\nb" with cuts {2}, the pieces are "a\r" and "\nb", so a CR at a piece's end must wait
    // to see whether an LF follows.
    size_t from = 0;
    for (size_t cut : cuts) {
        splitter.Write(std::string_view(text).substr(from, cut - from));
        from = cut;
    }
    splitter.Write(std::string_view(text).substr(from));
    splitter.Finish();
    splitter.Write("after the end");
    splitter.Finish();
    // The last callback must have closed its line, whatever the text's ending.
    EXPECT_FALSE(open);
    return lines;
}

} // namespace

TEST(LineSplitter, CutsPiecesAsSetTextCutsTheWhole) {
    const std::string texts[] = {
        "",
        "one",
        "one\r\ntwo\r\n",
        "one\ntwo\rthree\r\n\r\n",
        "\r\n",
        "\r\r\n\n\r",
        "a\r\n\r\nb",
        "nul\0ends\r\nthe text"s,
        "line\r\n\0"s,
        "\0"s,
        "cr last\r",
        "lf first\n\n",
        std::string(70000, 'x') + "\r\n" + std::string(3, 'y'),
    };
    // A fixed seed, so the random cuts are the same on every run.
    std::mt19937 rng(11);
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text.substr(0, 40)));
        TStringList whole;
        whole.SetText(text);
        // Whole, one byte at a time, at every single cut, and at random cuts.
        std::vector<std::vector<size_t>> cutSets = {{}};
        std::vector<size_t> everyByte;
        // Every-byte and single cuts are made only for texts under 100 bytes. A longer text gets
        // an empty cut set here, which is the whole text again.
        for (size_t i = 1; i < text.size() && text.size() < 100; ++i)
            everyByte.push_back(i);
        cutSets.push_back(everyByte);
        for (size_t i = 1; i < text.size() && text.size() < 100; ++i)
            cutSets.push_back({i});
        for (int r = 0; r < 20 && !text.empty(); ++r) {
            std::vector<size_t> cuts;
            // The random cuts start below the size and step 1 to 9000 bytes. A short text usually
            // gets a single cut, and the 70005-byte one gets several inside its run of x.
            for (size_t at = rng() % text.size(); at < text.size(); at += 1 + rng() % 9000)
                cuts.push_back(at);
            cutSets.push_back(cuts);
        }
        for (const auto& cuts : cutSets)
            EXPECT_EQ(SplitInPieces(text, cuts), whole.Lines()) << cuts.size() << " cuts";
    }
}
