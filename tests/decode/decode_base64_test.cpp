// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "decode/DecodingModule.h"

#include <gtest/gtest.h>

#include <random>

using namespace varnok;

namespace {

// Plain RFC 2045 encoder with line breaks, to feed the decoder known bytes.
std::string Encode(const std::string& bytes, size_t lineLength) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t column = 0;
    auto put = [&](char c) {
        out.push_back(c);
        if (++column == lineLength) {
            out += "\r\n";
            column = 0;
        }
    };
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (n > 1)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (n > 2)
            v |= static_cast<unsigned char>(bytes[i + 2]);
        put(alphabet[v >> 18]);
        put(alphabet[(v >> 12) & 63]);
        put(n > 1 ? alphabet[(v >> 6) & 63] : '=');
        put(n > 2 ? alphabet[v & 63] : '=');
    }
    return out;
}

} // namespace

TEST(DecodeBase64, GroupAndPadRules) {
    const struct {
        std::string text;
        std::string bytes;
    } rows[] = {
        {"SGVsbG8=", "Hello"},
        {"SGVs\r\nbG8=", "Hello"},
        {"SGVsbG8", "Hel"},     // incomplete last group dropped
        {"SGk=SGVsbG8=", "Hi"}, // the first padded group ends decoding
        {"QUI=QUJD", "AB"},
        {"SG==", "H"},
        {"QQ=A", "A"}, // pad in third place: the fourth value is never used
        {"", ""},
        {"S", ""},
        {"SGk", ""},
        {"====", "\xFF"}, // -1, -1: (-4 | 0x0FFFFFFF) low byte; then stop
        // A pad in the first or second place enters the formulas as -1.
        {"=AAA", std::string("\xFC\0\0", 3)},
        {"A=AA", std::string("\xFF\xF0\0", 3)},
        {"==AA", std::string("\xFF\xF0\0", 3)},
        {"+/+/", "\xFB\xFF\xBF"},
        {"AP8A", std::string("\0\xFF\0", 3)},
        {"////", "\xFF\xFF\xFF"},
        // Anything outside the alphabet is skipped and does not count.
        {"S G V s\tb G 8 =", "Hello"},
        {"*SGVs!bG8=", "Hello"},
        {std::string("SG\0Vs", 5), "Hel"},
        {"S\xC0G\xFFVs", "Hel"},
        {"-_.:", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.text));
        EXPECT_EQ(DecodeBase64(row.text), row.bytes);
    }
}

TEST(DecodeBase64, DecodesWhatAStandardEncoderWrites) {
    std::mt19937 random(4);
    for (size_t length = 0; length < 200; ++length) {
        std::string bytes(length, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        for (size_t lineLength : {size_t(76), size_t(5), size_t(1)}) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", line " << lineLength);
            ASSERT_EQ(DecodeBase64(Encode(bytes, lineLength)), bytes);
        }
    }
}

TEST(DecodeBase64, NeverReadsPastTheEndOfItsText) {
    // Views that stop inside a group of a longer buffer: the characters beyond
    // would complete it, but only the view counts.
    const std::string bytes = "abcdefghijklmnopqrstuvwx";
    const std::string encoded = Encode(bytes, 1000);
    for (size_t length = 0; length <= encoded.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(DecodeBase64(std::string_view(encoded).substr(0, length)), bytes.substr(0, length / 4 * 3));
    }
}
