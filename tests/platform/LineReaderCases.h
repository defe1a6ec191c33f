// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The line rules as a table: what TLineReader makes of an input, and so what
// every input that reads with it (the connection, the stream line source)
// must make of the same bytes.

#include "platform/LineReader.h"

#include <string>
#include <vector>

namespace varnok::test {

// Stands for the failure of an over-long line among the lines.
inline const std::string kLineTooLong = "<too long>";
// That failure's text for a reader of the given limit (UTF-8).
inline std::string LineTooLongText(int maxLineLength) {
    return "Строка ответа сервера длиннее " + std::to_string(maxLineLength) + " байт.";
}

struct TLineCase {
    const char* name;
    std::string input;
    int maxLineLength;
    // The lines in order, kLineTooLong where an over-long line raised.
    std::vector<std::string> lines;
    // Bytes after the last line wait for an LF (lost when the input ends).
    bool unended = false;
};

inline std::vector<TLineCase> LineCases() {
    using namespace std::string_literals;
    const int limit = TLineReader::DefaultMaxLineLength;
    const auto x = [](size_t n) { return std::string(n, 'x'); };
    return {
        {"CR LF and LF end lines", "a\r\nb\nc\r\n", limit, {"a", "b", "c"}},
        {"only one CR right before the LF goes", "a\rb\r\r\n\r\n", limit, {"a\rb\r", ""}},
        {"a lone CR is part of the line", "inner\rcr\nlast\r", limit, {"inner\rcr"}, true},
        {"empty lines", "\n\r\n\n", limit, {"", "", ""}},
        {"empty input", "", limit, {}},
        {"a last line without LF waits", "a\r\nb", limit, {"a"}, true},
        {"a CR waits for its LF", "a\r", limit, {}, true},
        {"any byte, a zero too, and blanks are kept",
         "8-bit \xcf\xf0\xe8 and \0 zero\r\n  blanks  \r\n"s,
         limit,
         {"8-bit \xcf\xf0\xe8 and \0 zero"s, "  blanks  "}},
        {"the limit counts the CR", "abcd\r\nabcde\r\nabcde\n", 5, {"abcd", kLineTooLong, "abcde"}},
        {"an over-long line is dropped up to its LF", x(40) + "\nnext\n", 16, {kLineTooLong, "next"}},
        {"over-long lines in a row, one of CRs alone",
         "aaaa\nbbbbbbbb\r\n\r\r\r\r\nc\n",
         3,
         {kLineTooLong, kLineTooLong, kLineTooLong, "c"}},
        {"an over-long line raises before its LF comes and leaves nothing waiting",
         "abcdef",
         4,
         {kLineTooLong}},
        {"a line as long as the limit waits for its LF", "abcd", 4, {}, true},
        {"no limit", x(3000) + "\r\ny\n", 0, {x(3000), "y"}},
        {"16383 and CR LF", x(16383) + "\r\nafter\r\n", limit, {x(16383), "after"}},
        {"16384 and CR LF", x(16384) + "\r\nafter\r\n", limit, {kLineTooLong, "after"}},
        {"16384 and LF", x(16384) + "\nafter\r\n", limit, {x(16384), "after"}},
        {"16385 and LF", x(16385) + "\nafter\r\n", limit, {kLineTooLong, "after"}},
    };
}

} // namespace varnok::test
