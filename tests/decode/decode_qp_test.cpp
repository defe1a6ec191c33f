// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "decode/DecodingModule.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

using namespace varnok;

namespace {

// The textbook form: remove and insert characters in place, position by
// position. Quadratic, but plainly right; the decoder must give the same bytes.
// Returns the failing character when an escape holds no digit.
std::optional<char> ReferenceDecodeQP(std::string& text) {
    auto value = [](unsigned char c) -> std::optional<unsigned> {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c > 0x40)
            return c - 55u;
        return std::nullopt;
    };
    size_t p = 0;
    while (p < text.size()) {
        if (text[p] != '=') {
            ++p;
        } else if (text.compare(p, 3, "=\r\n") == 0) {
            text.erase(p, 3);
        } else if (text.size() - p < 3) {
            break; // cut-off escape at the end stays
        } else {
            const char x = text[p + 1], y = text[p + 2];
            auto vx = value(static_cast<unsigned char>(x));
            if (!vx)
                return x;
            auto vy = value(static_cast<unsigned char>(y));
            if (!vy)
                return y;
            text.erase(p, 3);
            text.insert(p, 1, static_cast<char>((16 * *vx + *vy) % 256));
            ++p;
        }
    }
    return std::nullopt;
}

// The text names the offending character, even a NUL byte.
std::string MessageFor(char bad) {
    return "'" + std::string(1, bad) + "' is not a valid integer value";
}

std::string Decoded(std::string text) {
    DecodeQP(text);
    return text;
}

} // namespace

TEST(DecodeQP, EscapesAndSoftBreaks) {
    const struct {
        std::string text;
        std::string decoded;
    } rows[] = {
        {"plain text, no escapes", "plain text, no escapes"},
        {"", ""},
        {"=E0", "\xE0"},
        {"=e0", "\xE0"}, // lower case in the high place: 16 * 46 = 736 = 0x2E0
        {"=0e", "\x2E"}, // lower case in the low place comes out 0x20 higher
        {"=0E", "\x0E"},
        {"=GZ", "#"},       // 16 * 16 + 35 = 291, modulo 256
        {"=\xFF\xFF", "H"}, // bytes above 0x7F are unsigned: 16 * 200 + 200
        {"a=3Db", "a=b"},   // the "=" produced is not decoded again
        {"=3D41", "=41"},
        {"=3D=3D", "=="},
        {"abc=\r\ndef", "abcdef"},
        {"abc=\r\n=\r\ndef", "abcdef"},
        {"abc=\r\n", "abc"},
        {"=\r\n=41", "A"},
        {"=\r\n", ""},
        {"x=\r\n\r\ny", "x\r\ny"},
        {std::string("a\0=41\0", 6), std::string("a\0A\0", 4)},
        {"=F0=D2=C9=D7=C5=D4", "\xF0\xD2\xC9\xD7\xC5\xD4"},
        {"a_b c\r\n", "a_b c\r\n"},
        // An "=" with fewer than two characters after it at the end stays.
        {"abc=", "abc="},
        {"abc=4", "abc=4"},
        {"=", "="},
        {"= ", "= "},
        {"=\r", "=\r"},
        {"ab=\r\n=", "ab="},
        {"=41=", "A="},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.text));
        EXPECT_EQ(Decoded(row.text), row.decoded);
    }
}

TEST(DecodeQP, NonDigitAfterEqualsSignFails) {
    const struct {
        std::string text;
        char badChar;
    } rows[] = {
        {"a = b", ' '},
        {"=4 x", ' '}, // in the low place as well
        {"=\r\rx", '\r'},
        {"=\rx", '\r'},
        {"=A\r\nB", '\r'},
        {"=:0", ':'},
        {"=@0", '@'},
        {"==41", '='},
        {std::string("=\0A", 3), '\0'},
        {"ok=41 then =-1", '-'},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.text));
        std::string text = row.text;
        try {
            DecodeQP(text);
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), MessageFor(row.badChar));
        }
    }
}

TEST(DecodeQP, FailureLeavesDecodedPartBeforeTheRest) {
    std::string text = "ab=41=\r\nc=4 x";
    EXPECT_THROW(DecodeQP(text), EConvertError);
    EXPECT_EQ(text, "abAc=4 x");
}

TEST(DecodeQP, SameBytesAsRemovingAndInsertingInPlace) {
    // Short random texts over the characters that matter, so that escapes,
    // soft breaks, failures and cut-off ends meet in every order.
    const std::string alphabet = std::string("==\r\n09AFafGz x\xFF", 15) + '\0';
    std::mt19937 random(7);
    for (int n = 0; n < 50000; ++n) {
        std::string text(random() % 14, '\0');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        SCOPED_TRACE(testing::PrintToString(text));
        std::string expected = text;
        const std::optional<char> bad = ReferenceDecodeQP(expected);
        std::string actual = text;
        if (bad) {
            try {
                DecodeQP(actual);
                FAIL() << "no exception";
            } catch (const EConvertError& e) {
                ASSERT_EQ(e.Message(), MessageFor(*bad));
            }
        } else {
            ASSERT_NO_THROW(DecodeQP(actual));
            ASSERT_EQ(actual, expected);
        }
    }
}
