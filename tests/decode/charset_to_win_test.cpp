// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Every declared charset read into Windows-1251 and into UTF-8. Texts in the less common
// charsets are made here with the C library's iconv from UTF-8, so a row says
// what a reader sees, not which bytes the charset uses.

#include "decode/CharsetToWin.h"
#include "platform/Cp1251.h"
#include "platform/Streams.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <stdexcept>
#include <utility>

using namespace varnok;
using namespace std::string_literals;

namespace {

// `utf8` written in `charset`.
std::string Encoded(const char* charset, const std::string& utf8) {
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot write ") + charset);
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    const size_t result = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv(cd, nullptr, nullptr, &o, &outLeft); // a stateful charset's closing shift
    iconv_close(cd);
    if (result == static_cast<size_t>(-1))
        throw std::runtime_error(std::string("not all of the text fits ") + charset);
    out.resize(out.size() - outLeft);
    return out;
}

std::string Win(const std::string& utf8) {
    return Utf8ToCp1251(utf8);
}

struct TRow {
    TRow(std::string charset_, std::string text_, std::string expected_, std::string utf8_ = {})
        : charset(std::move(charset_)), text(std::move(text_)), expected(std::move(expected_)),
          utf8(std::move(utf8_)) {}
    std::string charset;  // as declared
    std::string text;     // the bytes as they come
    std::string expected; // Windows-1251
    std::string utf8;     // UTF-8, where Windows-1251 lacks a character; else `expected` as UTF-8
};

std::string ExpectedUtf8(const TRow& row) {
    return row.utf8.empty() ? Cp1251ToUtf8(row.expected) : row.utf8;
}

std::vector<TRow> Rows() {
    const std::string privet = Win("Привет");
    return {
        // UTF-8 under its names, in any case.
        {"UTF-8", "Привет 🎉", privet + " ?", "Привет 🎉"},
        {"utf-8", "Привет", privet},
        {"Utf-8", "Привет", privet},
        {"UTF8", "Привет", privet},
        {"utf-8*ru", "Привет", privet}, // an RFC 2231 language is no part of the name
        {"\"utf-8\"", "Привет", privet},
        // KOI8-R as before.
        {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", privet},
        {"koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4", privet},
        // Already Windows-1251, or nothing to convert: the bytes as they are.
        {"WINDOWS-1251", privet, privet},
        {"cp1251", privet, privet},
        {"US-ASCII", "plain \xE9", "plain \xE9"},
        {"", privet, privet},
        {"x-unknown-charset", privet, privet},
        // A name that could steer the C library is no charset name.
        {"UTF-8//IGNORE", "\xD0\x9F", "\xD0\x9F"},
        {"../../tmp/x", privet, privet},
        {std::string(TCharsetToWin::MaxNameLength + 1, 'A'), privet, privet},
        // ISO-8859-1 is read as Windows-1252.
        {"ISO-8859-1", "caf\xE9", "caf?", "café"},
        {"iso-8859-1", "\x93quoted\x94 \x85 \x80", Win("“quoted” … €")},
        {"LATIN1", "\xAB\xA0\xBB \xA9", Win("«\u00A0» ©")},
        // Everything else through iconv.
        {"ISO-8859-5", Encoded("ISO-8859-5", "Привет, мир"), Win("Привет, мир")},
        {"KOI8-U", Encoded("KOI8-U", "Привіт, ґанок"), Win("Привіт, ґанок")},
        {"IBM866", Encoded("IBM866", "Привет"), privet},
        {"cp866", Encoded("CP866", "Ёлка"), Win("Ёлка")},
        {"WINDOWS-1252", Encoded("WINDOWS-1252", "café “x”"), Win("caf? “x”"), "café “x”"},
        {"ISO-8859-2", Encoded("ISO-8859-2", "Łódź"), "??d?", "Łódź"},
        {"ISO-8859-15", Encoded("ISO-8859-15", "5 €"), Win("5 €")},
        {"GB18030", Encoded("GB18030", "中文 ok"), "?? ok", "中文 ok"},
        {"BIG5", Encoded("BIG5", "中文"), "??", "中文"},
        {"SHIFT_JIS", Encoded("SHIFT_JIS", "日本 x"), "?? x", "日本 x"},
        {"ISO-2022-JP", Encoded("ISO-2022-JP", "日本 x"), "?? x", "日本 x"},
        {"UTF-16", Encoded("UTF-16", "Привет"), privet},
        {"UTF-16LE", Encoded("UTF-16LE", "Привет"), privet},
        {"utf-7", Encoded("UTF-7", "Привет"), privet},
        // Bytes the charset cannot read: one "?" each, the rest kept.
        {"SHIFT_JIS",
         "a\x81\x7F"
         "b",
         "a?\x7F"
         "b"},
        {"ISO-8859-5", "", ""},
    };
}

std::string InPieces(const TRow& row, const std::vector<size_t>& cuts, TTextTarget target) {
    TCharsetToWin converter(row.charset, target);
    std::string out;
    size_t from = 0;
    for (size_t cut : cuts) {
        converter.Convert(std::string_view(row.text).substr(from, cut - from), out);
        from = cut;
    }
    converter.Convert(std::string_view(row.text).substr(from), out);
    converter.Finish(out);
    return out;
}

} // namespace

TEST(CharsetToWin, EveryCharsetReadIntoWindows1251AndIntoUtf8) {
    for (const TRow& row : Rows()) {
        SCOPED_TRACE(testing::Message() << row.charset << " / " << testing::PrintToString(row.text));
        EXPECT_EQ(CharsetToWin(row.charset, row.text), row.expected);
        const std::string utf8 = CharsetToWin(row.charset, row.text, TTextTarget::Utf8);
        EXPECT_EQ(utf8, ExpectedUtf8(row));
        // The two readings agree wherever Windows-1251 holds the character.
        EXPECT_EQ(Utf8ToCp1251(utf8), row.expected);
    }
}

TEST(CharsetToWin, PiecesCutAnywhereConvertAsTheWholeText) {
    for (const TRow& row : Rows()) {
        SCOPED_TRACE(testing::Message() << row.charset << " / " << testing::PrintToString(row.text));
        for (const TTextTarget target : {TTextTarget::Cp1251, TTextTarget::Utf8}) {
            const std::string expected = target == TTextTarget::Utf8 ? ExpectedUtf8(row) : row.expected;
            std::vector<size_t> everyByte;
            for (size_t i = 1; i < row.text.size(); ++i) {
                everyByte.push_back(i);
                EXPECT_EQ(InPieces(row, {i}, target), expected) << "cut at " << i;
            }
            EXPECT_EQ(InPieces(row, everyByte, target), expected);
        }
    }
}

TEST(CharsetToWin, CharacterCutByTheEndIsOneQuestionMark) {
    const struct {
        const char* charset;
        std::string text;
        std::string expected;
    } rows[] = {
        {"UTF-8", "ok\xD0", "ok?"},
        {"GB18030", "ok\x81", "ok?"},
        {"UTF-16LE", "o\0k\0\x1F"s, "ok?"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.charset);
        EXPECT_EQ(CharsetToWin(row.charset, row.text), row.expected);
        EXPECT_EQ(CharsetToWin(row.charset, row.text, TTextTarget::Utf8), row.expected);
    }
}

TEST(CharsetToWin, StreamConvertsWhatIsWrittenThrough) {
    const std::string text = Encoded("ISO-8859-5", "Привет\r\nмир\r\n");
    TMemoryStream file;
    TCharsetStream converted("iso-8859-5", file);
    for (char c : text)
        converted.Write(&c, 1);
    converted.Finish();
    EXPECT_EQ(file.DataString(), Win("Привет\r\nмир\r\n"));
    EXPECT_EQ(converted.Size(), static_cast<int64_t>(text.size()));

    TMemoryStream utf8File;
    TCharsetStream toUtf8("utf-8", utf8File, TTextTarget::Utf8);
    const std::string mixed = "Łódź 🎉\r\n\xFF ok";
    for (char c : mixed)
        toUtf8.Write(&c, 1);
    toUtf8.Finish();
    EXPECT_EQ(utf8File.DataString(), "Łódź 🎉\r\n? ok");
}
