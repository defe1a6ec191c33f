// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/Exceptions.h"
#include "platform/FileUtils.h"
#include "platform/Streams.h"
#include "reception/Base64Decoder.h"
#include "reception/QuotedPrintableDecoder.h"
#include "reception/UueDecoder.h"
#include "reception/XxeDecoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace varnok;

namespace {

// Counts the writes, so that "one write per call" is checked on every row.
class TCountingStream : public TMemoryStream {
  public:
    void Write(const void* buffer, size_t count) override {
        ++Writes;
        TMemoryStream::Write(buffer, count);
    }
    using TMemoryStream::Write;
    int Writes = 0;
};

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? separator : "") + parts[i];
    return out;
}

// Feeds each line in its own call; every call with output must write once.
std::string DecodeLines(TIdDecoder& decoder, const std::vector<std::string>& lines,
                        const std::string& suffix = "") {
    TCountingStream out;
    for (const auto& line : lines) {
        int before = out.Writes;
        auto sizeBefore = out.Size();
        decoder.Decode(line + suffix, out);
        EXPECT_EQ(out.Writes - before, out.Size() > sizeBefore ? 1 : 0) << "line: " << line;
    }
    return out.DataString();
}

// Feeds each line to DecodeLine, as the MIME part decoder does; every call
// with output must write once.
std::string DecodeCarrying(TIdDecoderMIME& decoder, const std::vector<std::string>& lines) {
    TCountingStream out;
    for (const auto& line : lines) {
        int before = out.Writes;
        auto sizeBefore = out.Size();
        decoder.DecodeLine(line, out);
        EXPECT_EQ(out.Writes - before, out.Size() > sizeBefore ? 1 : 0) << "line: " << line;
    }
    return out.DataString();
}

std::string DecodeWhole(TIdDecoder& decoder, const std::string& text) {
    TCountingStream out;
    decoder.Decode(text, out);
    EXPECT_EQ(out.Writes, out.Size() > 0 ? 1 : 0);
    return out.DataString();
}

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(size, '\0');
    for (auto& c : s)
        c = static_cast<char>(byte(rng));
    return s;
}

// ---- Small encoders, independent of the decoders under test ----

const std::string kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const std::string kUueGrave = "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
const std::string kUueBlank = " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
const std::string kXxe = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::string EncodeGroups(std::string_view data, const std::string& alphabet) {
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        uint32_t v = 0;
        for (size_t k = 0; k < 3; ++k)
            v = (v << 8) | (i + k < data.size() ? static_cast<unsigned char>(data[i + k]) : 0u);
        for (int shift = 18; shift >= 0; shift -= 6)
            out += alphabet[(v >> shift) & 63];
    }
    return out;
}

// Base64 as one text, "=" padding.
std::string EncodeBase64(std::string_view data) {
    std::string text = EncodeGroups(data, kBase64);
    if (data.size() % 3 == 1)
        text.replace(text.size() - 2, 2, "==");
    else if (data.size() % 3 == 2)
        text.back() = '=';
    return text;
}

// Cut into lines of `length` characters, the last one shorter.
std::vector<std::string> SplitLines(const std::string& text, size_t length) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < text.size(); i += length)
        lines.push_back(text.substr(i, length));
    return lines;
}

// Base64 in lines of 76 characters, "=" padding.
std::vector<std::string> EncodeBase64Lines(std::string_view data) {
    return SplitLines(EncodeBase64(data), 76);
}

// Uuencode or xxencode data lines: a length character, then the groups.
std::vector<std::string> EncodeLengthLines(std::string_view data, const std::string& alphabet) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < data.size(); i += 45) {
        std::string_view chunk = data.substr(i, 45);
        lines.push_back(alphabet[chunk.size()] + EncodeGroups(chunk, alphabet));
    }
    return lines;
}

// Quoted-printable where every byte but the safe printable ones is escaped,
// with soft breaks; the decoder sees each line with CR LF appended.
std::vector<std::string> EncodeQuotedPrintableLines(std::string_view data) {
    static const char hex[] = "0123456789ABCDEF";
    std::vector<std::string> lines(1);
    for (unsigned char c : data) {
        std::string piece;
        if (c > 32 && c < 127 && c != '=')
            piece = std::string(1, static_cast<char>(c));
        else
            piece = {'=', hex[c >> 4], hex[c & 15]};
        if (lines.back().size() + piece.size() > 75) {
            lines.back() += '=';
            lines.emplace_back();
        }
        lines.back() += piece;
    }
    return lines;
}

} // namespace

TEST(DecodeTable, BuiltPerAlphabetAndCopiedPerInstance) {
    TIdDecodeTable table;
    BuildDecodeTable("BA", table);
    EXPECT_EQ(table['B' - 1], 0);
    EXPECT_EQ(table['A' - 1], 1);
    EXPECT_EQ(table['C' - 1], 255);

    TIdDecoderMIME mime, other;
    TIdDecoderUUE uue;
    TIdDecoderXXE xxe;
    EXPECT_TRUE(
        std::equal(mime.DecodeTable().begin(), mime.DecodeTable().end(), other.DecodeTable().begin()));
    struct Row {
        const TIdDecoder4to3& decoder;
        char c;
        int value;
    } rows[] = {
        {mime, 'A', 0},   {mime, 'z', 51},   {mime, '0', 52},     {mime, '/', 63},
        {mime, '=', 255}, {mime, '\0', 255}, {mime, '\x80', 255}, {mime, '\xff', 255},
        {uue, '`', 0},    {uue, '!', 1},     {uue, '_', 63},      {uue, 'a', 255},
        {xxe, '+', 0},    {xxe, '-', 1},     {xxe, 'z', 63},      {xxe, '`', 255},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(1, r.c));
        EXPECT_EQ(r.decoder.DecodeValue(r.c), r.value);
        if (r.c > 0) {
            EXPECT_EQ(r.decoder.DecodeTable()[static_cast<size_t>(r.c - 1)], r.value);
        }
    }
    EXPECT_EQ(mime.FillChar(), '=');
    EXPECT_EQ(TIdDecoderUUE().FillChar(), '~');
    EXPECT_EQ(TIdDecoderXXE().FillChar(), '~');
}

TEST(DecoderMIME, Table) {
    struct Row {
        std::vector<std::string> lines;
        std::string expected;
    } rows[] = {
        {{"QUJD"}, "ABC"},
        {{"QUI="}, "AB"},
        {{"QQ=="}, "A"},
        {{"QUJ="}, "AB"},
        {{"QQ=A"}, "A"}, // fill in third place wins over the fourth
        {{"QQ==QUJD"}, "AABC"},
        {{"QQ==", "QUJD"}, "AABC"},
        {{"QUJD", "QUJD", "QQ=="}, "ABCABCA"},
        {{""}, ""},
        {{"", "QUJD", ""}, "ABC"},
        // Characters outside the alphabet are taken as 255, not rejected;
        // codes 0 and 128..255 behave the same as any other such character.
        {{"QU*D"}, std::string("A\x7f\xc3", 3)},
        {{std::string("QU\0D", 4)}, std::string("A\x7f\xc3", 3)},
        {{"QU\xc0"
          "D"},
         std::string("A\x7f\xc3", 3)},
        {{"*UJD"},
         "\xfd"
         "BC"},
        {{"=QUJ"}, std::string("\xfd\x05\t", 3)}, // "=" counts only in third and fourth place
        {{"Q=Q="}, "O\xf4"},
        {{"////"}, "\xff\xff\xff"},
        {{"AAAA"}, std::string(3, '\0')},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(Join(r.lines, "|"));
        TIdDecoderMIME whole, byLine, carrying;
        EXPECT_EQ(DecodeWhole(whole, Join(r.lines, "")), r.expected);
        EXPECT_EQ(DecodeLines(byLine, r.lines), r.expected);
        // Whole lines leave nothing to carry and decode exactly the same.
        EXPECT_EQ(DecodeCarrying(carrying, r.lines), r.expected);
        EXPECT_EQ(carrying.Carried(), "");
    }
}

// Encoders cut base64 lines anywhere: what is past a line's last whole group
// goes in front of the next line.
TEST(DecoderMIME, LinesCarryTheirLeftoverToTheNextLine) {
    struct Row {
        std::vector<std::string> lines;
        std::string expected;
        std::string carried; // left at the end, for the next line
    } rows[] = {
        {{"QUJDQ", "UJD"}, "ABCABC", ""},
        {{"Q", "U", "J", "D"}, "ABC", ""},
        {{"QUJDQU", "JDQ", "UJD"}, "ABCABCABC", ""},
        {{"QUJDQUJ", "DQUJD"}, "ABCABCABC", ""},
        {{"QU", "", "JD"}, "ABC", ""},  // a blank line keeps what is carried
        {{"QQ=", "=QUJD"}, "AABC", ""}, // fill characters cut from their group
        {{"QUJDQU"}, "ABC", "QU"},
        {{"QUJDQUJ"}, "ABC", "QUJ"},
        {{"Q"}, "", "Q"},
        // Trailing blanks and TABs of an uneven line are dropped before the
        // cut, with or without something carried in front.
        {{"QUJDQ ", "UJD"}, "ABCABC", ""},
        {{"QUJDQ \t", "UJD"}, "ABCABC", ""},
        {{"QUJDQ \t\t\t", "UJD"}, "ABCABC", ""},
        {{"QUJD "}, "ABC", ""},
        {{"QUJD\t\t\t"}, "ABC", ""},
        {{"QU", "JD "}, "ABC", ""},
        {{"QUJDQ", " ", "UJD"}, "ABCABC", ""},
        {{"QUJ \t", "D"}, "ABC", ""},
        // A whole line keeps its blank, a character outside the alphabet.
        {{"QUJ "}, "AB\xff", ""},
        {{"Q", "UJ "}, "AB\xff", ""},
        // Blanks inside a line are not trailing.
        {{"QU JD"}, "A\x7f\xc9", "D"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(Join(r.lines, "|"));
        TIdDecoderMIME decoder;
        EXPECT_EQ(DecodeCarrying(decoder, r.lines), r.expected);
        EXPECT_EQ(decoder.Carried(), r.carried);
    }
}

TEST(DecoderMIME, EndStreamDropsTheLeftoverAndDecodeIgnoresIt) {
    TIdDecoderMIME decoder;
    TCountingStream out;
    decoder.DecodeLine("QUJDQU", out);
    ASSERT_EQ(decoder.Carried(), "QU");
    // Decode takes its text as complete, leaving the carried characters be.
    decoder.Decode("REVG", out);
    EXPECT_EQ(decoder.Carried(), "QU");
    EXPECT_THROW(decoder.Decode("REV", out), EIdException);
    EXPECT_EQ(decoder.Carried(), "QU");

    decoder.EndStream();
    EXPECT_EQ(decoder.Carried(), "");
    decoder.DecodeLine("R0hJ", out);
    EXPECT_EQ(out.DataString(), "ABCDEFGHI");
    EXPECT_EQ(out.Writes, 3);
}

// One stream cut into lines of any length decodes to exactly the bytes of
// the whole, one write per line that completes a group.
TEST(DecoderMIME, StreamCutIntoLinesOfAnyLengthDecodesAsTheWhole) {
    const size_t lineLengths[] = {76, 75, 77, 72, 61, 13, 5, 3, 2, 1};
    for (size_t size : {0, 1, 2, 3, 100, 1000, 1001, 1002}) {
        const std::string data = RandomBytes(size, static_cast<unsigned>(size) + 11);
        const std::string text = EncodeBase64(data);
        for (size_t length : lineLengths) {
            SCOPED_TRACE(std::to_string(size) + " bytes in lines of " + std::to_string(length));
            TIdDecoderMIME decoder;
            const std::string decoded = DecodeCarrying(decoder, SplitLines(text, length));
            EXPECT_EQ(decoded.size(), data.size());
            EXPECT_TRUE(decoded == data);
            EXPECT_EQ(decoder.Carried(), "");
        }
    }
}

TEST(DecoderMIME, UnevenSizeWritesNothing) {
    for (std::string text : {"QUJDQ", "QUJDQU", "QUJDQUJ", "Q", "QUJD "}) {
        SCOPED_TRACE(text);
        TIdDecoderMIME decoder;
        TCountingStream out;
        try {
            decoder.Decode(text, out);
            FAIL() << "no exception";
        } catch (const EIdException& e) {
            EXPECT_EQ(e.Message(), "Uneven size in DecodeToStream.");
        }
        EXPECT_EQ(out.Writes, 0);
        EXPECT_EQ(out.Size(), 0);
        // The decoder stays usable.
        decoder.Decode("QUJD", out);
        EXPECT_EQ(out.DataString(), "ABC");
    }
}

TEST(DecoderQuotedPrintable, LinesTable) {
    // Lines as the part decoder passes them: each with CR LF appended. The
    // same lines in one call differ only where a break inside the text keeps
    // blanks that a line end would strip.
    struct Row {
        std::vector<std::string> lines;
        std::string expected;
        std::string expectedWhole;
    } rows[] = {
        {{"abc=", "def"}, "abcdef\r\n", "abcdef\r\n"},
        {{"a=3Db", "a=3db"}, "a=b\r\na=b\r\n", "a=b\r\na=b\r\n"},
        {{"=41=42"}, "AB\r\n", "AB\r\n"},
        {{"x=20"}, "x \r\n", "x \r\n"},
        {{"x=20", "y"}, "x \r\ny\r\n", "x \r\ny\r\n"},
        {{"abc   ", "d"}, "abc\r\nd\r\n", "abc   \r\nd\r\n"},
        {{"a \t \t"}, "a\r\n", "a\r\n"},
        {{"   "}, "\r\n", "\r\n"},
        {{"=G"}, "G\r\n", "G\r\n"},
        {{"=4"}, "\x04\r\n", "\x04\r\n"},
        {{"=4G"}, "\x04G\r\n", "\x04G\r\n"},
        {{"=ABC"},
         "\xab"
         "C\r\n",
         "\xab"
         "C\r\n"},
        {{"=00"}, std::string("\0\r\n", 3), std::string("\0\r\n", 3)},
        {{"a=", "", "b"}, "a\r\nb\r\n", "a\r\nb\r\n"},
        {{"=", "x"}, "x\r\n", "x\r\n"},
        {{"caf=E9 =3D ok="}, "caf\xe9 = ok", "caf\xe9 = ok"},
        {{"a==41"}, "aA\r\n", "aA\r\n"},
        {{""}, "\r\n", "\r\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(Join(r.lines, "|"));
        TIdDecoderQuotedPrintable whole, byLine;
        EXPECT_EQ(DecodeLines(byLine, r.lines, "\r\n"), r.expected);
        EXPECT_EQ(DecodeWhole(whole, Join(r.lines, "\r\n") + "\r\n"), r.expectedWhole);
    }
}

TEST(DecoderQuotedPrintable, RawTextTable) {
    struct Row {
        std::string text;
        std::string expected;
    } rows[] = {
        {"", ""},
        {"a=", "a"},
        {"=", ""},
        {"=20", " "},
        {"x=20  ", "x "},
        {"=20\n", " \r\n"},
        {"=20\r\r\n", " \r\n\n"},
        {"a \r \n", "a\r\n"},   // blanks between the break characters go as well
        {"a\t\n\t\r", "a\n\r"}, // the break characters come back in their order
        {"=\n\nX", "X"},
        {"=\r\n\r\n", "\r\n"},
        {"=\r\r\r", "\r"},
        // Pathological sizes stay linear.
        {std::string(200000, '='), ""},
        {[] {
             std::string s;
             for (int i = 0; i < 100000; ++i)
                 s += "=41";
             return s;
         }(),
         std::string(100000, 'A')},
        {std::string(100000, ' ') + "x" + std::string(100000, ' ') + "\r\n",
         std::string(100000, ' ') + "x\r\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text.substr(0, 20));
        TIdDecoderQuotedPrintable decoder;
        EXPECT_EQ(DecodeWhole(decoder, r.text), r.expected);
    }
}

TEST(DecoderUUEAndXXE, LinesTable) {
    const std::string full45(R"(MR,G*R\S-SL_0T=+3U-76U]C9VMO<W=[?X.'BX^3EYN?HZ>KK[.WN[_#Q\O/T)");
    std::string bytes45;
    for (int b = 200; b < 245; ++b)
        bytes45 += static_cast<char>(b);
    struct Row {
        bool xxe;
        std::vector<std::string> lines;
        std::string expected;
    } rows[] = {
        {false, {full45}, bytes45},
        {false, {"#0V%T"}, "Cat"}, // n mod 3 = 0
        {false, {"!00``"}, "A"},   // n mod 3 = 1
        {false, {"\"04(`"}, "AB"}, // n mod 3 = 2
        {false, {"\"04( "}, "AB"}, // blanks for grave accents
        {false, {"$        "}, std::string(4, '\0')},
        {false, {"$"}, std::string(4, '\0')}, // trailing blanks lost in transit
        {false, {"\"04("}, "AB"},
        {false, {"#0V"}, std::string("C`\0", 3)}, // short line: extended with grave accents
        {false, {"#0V%TX"}, "Cat"},               // check character ignored
        {false, {"!00``XYZ"}, "A"},
        {false, {"`"}, ""},
        {false, {" "}, ""},
        {false, {""}, ""},
        {false, {"z"}, std::string(255, '\0')}, // length character outside the alphabet
        {false, {full45, full45, "#0V%T", "`"}, bytes45 + bytes45 + "Cat"},
        {false, {full45, "#0V"}, bytes45 + std::string("C`\0", 3)}, // no leftovers from the longer line
        {true, {"hmAb8mwnBngzEoR9HpBLKpxXNqhjQrRvTsC5WsyHZtiTcuSffvCrivz1lwjDo"}, bytes45},
        {true, {"1Eq3o"}, "Cat"},
        {true, {"-EE++"}, "A"},
        {true, {"0EI6+"}, "AB"},
        {true, {"0EI6"}, "AB"},
        {true, {"1Eq3o+"}, "Cat"},
        {true, {"+"}, ""},
        {true, {"!"}, std::string(255, '\0')},
        {true, {"0EI6 "}, "AB"}, // a blank is no value here, but past the needed length
    };
    for (const auto& r : rows) {
        SCOPED_TRACE((r.xxe ? "XXE " : "UUE ") + Join(r.lines, "|"));
        TIdDecoderUUE uue;
        TIdDecoderXXE xxe;
        TIdDecoder& decoder = r.xxe ? static_cast<TIdDecoder&>(xxe) : uue;
        EXPECT_EQ(DecodeLines(decoder, r.lines), r.expected);
    }
}

TEST(Decoders, RoundTripRandomData) {
    const size_t sizes[] = {0, 1, 2, 3, 57, 1000003};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string data = RandomBytes(size, static_cast<unsigned>(size) + 1);
        struct Scheme {
            const char* name;
            std::vector<std::string> lines;
            std::unique_ptr<TIdDecoder> decoder;
            std::string suffix;
            std::string expected;
        } schemes[] = {
            {"base64", EncodeBase64Lines(data), std::make_unique<TIdDecoderMIME>(), "", data},
            {"uue", EncodeLengthLines(data, kUueGrave), std::make_unique<TIdDecoderUUE>(), "", data},
            {"uue blanks", EncodeLengthLines(data, kUueBlank), std::make_unique<TIdDecoderUUE>(), "", data},
            {"xxe", EncodeLengthLines(data, kXxe), std::make_unique<TIdDecoderXXE>(), "", data},
            {"qp", EncodeQuotedPrintableLines(data), std::make_unique<TIdDecoderQuotedPrintable>(), "\r\n",
             data + "\r\n"},
        };
        for (auto& s : schemes) {
            SCOPED_TRACE(s.name);
            std::string decoded = DecodeLines(*s.decoder, s.lines, s.suffix);
            ASSERT_EQ(decoded.size(), s.expected.size());
            EXPECT_TRUE(decoded == s.expected);
        }
    }
}

TEST(Decoders, Base64IntoFileStream) {
    const std::string data = RandomBytes(300001, 7);
    const std::string path = CreateUniqueTempFile("varnok-dec");
    {
        TFileStream file(path, TFileMode::Create);
        TIdDecoderMIME decoder;
        for (const auto& line : EncodeBase64Lines(data))
            decoder.Decode(line, file);
        file.Flush();
        EXPECT_EQ(file.Size(), static_cast<int64_t>(data.size()));
    }
    EXPECT_TRUE(ReadWholeFile(path) == data);
    std::remove(path.c_str());
}
