// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The ways a dot-stuffed line is read, side by side on the same lines.

#include "reception/DotStuffing.h"

#include <gtest/gtest.h>

#include <string>

using namespace varnok;

TEST(DotStuffing, EachWayOnTheSameLines) {
    const struct {
        std::string line;
        bool end;
        std::string strict;  // StrictUnstuffed
        std::string doubled; // UnstuffDoubledDot
    } rows[] = {
        {".", true, "", "."},      {"..", false, ".", "."},    {"...", false, "..", ".."},
        {".x", false, "x", ".x"},  {"..x", false, ".x", ".x"}, {"", false, "", ""},
        {"x.", false, "x.", "x."}, {" .", false, " .", " ."},  {".\r", false, "\r", ".\r"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(IsResponseEnd(r.line), r.end);
        EXPECT_EQ(StrictUnstuffed(r.line), r.strict);
        std::string line = r.line;
        UnstuffDoubledDot(line);
        EXPECT_EQ(line, r.doubled);
    }
}
