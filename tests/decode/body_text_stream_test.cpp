// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The body decoder that works piece by piece gives what DecodeBodyText gives
// for the whole text, wherever the pieces are cut, into Windows-1251 and into
// UTF-8 alike.

#include "decode/BodyTextStream.h"
#include "decode/DecodingModule.h"
#include "platform/Cp1251.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

using namespace varnok;
using namespace std::string_literals;

namespace {

// The decoded text, or the message of the EConvertError raised.
struct TOutcome {
    // The defaulted comparison checks both members, so a failing decode must yield empty text and
    // exactly the same message to compare equal.
    std::string text;
    std::optional<std::string> error;
    bool operator==(const TOutcome&) const = default;
};

// Google Test finds this overload by argument-dependent lookup and uses it in failure messages,
// showing either the error message or the quoted text.
void PrintTo(const TOutcome& o, std::ostream* os) {
    *os << (o.error ? "error " + *o.error : testing::PrintToString(o.text));
}

// One-shot reference result from DecodeBodyText. Only EConvertError becomes an outcome; any other
// exception propagates and fails the test.
TOutcome Whole(const std::string& encoding, const std::string& charset, const std::string& body,
               TTextTarget target = TTextTarget::Cp1251) {
    try {
        return {DecodeBodyText(encoding, charset, body, target), std::nullopt};
    } catch (const EConvertError& e) {
        return {{}, e.Message()};
    }
}

// Feeds the body in pieces split at the given offsets, which must be ascending and inside the
// body. For example, "abcd" with cuts {1, 3} is written as "a", "bc", "d", then Finish is called.
// The callback collects every piece it is handed, and no handed piece may be empty. On an error
// the partly collected text is dropped, so it compares like Whole's error outcome.
TOutcome InPieces(const std::string& encoding, const std::string& charset, const std::string& body,
                  const std::vector<size_t>& cuts, TTextTarget target = TTextTarget::Cp1251) {
    std::string out;
    TBodyTextDecoder decoder(encoding, charset, target, [&](std::string_view piece) {
        EXPECT_FALSE(piece.empty());
        out.append(piece);
    });
    try {
        size_t from = 0;
        for (size_t cut : cuts) {
            decoder.Write(std::string_view(body).substr(from, cut - from));
            from = cut;
        }
        decoder.Write(std::string_view(body).substr(from));
        // Finish is where anything the decoder still holds across pieces, such as an escape cut
        // off at the end of the body, is settled or raises.
        decoder.Finish();
    } catch (const EConvertError& e) {
        return {{}, e.Message()};
    }
    return {out, std::nullopt};
}

} // namespace

TEST(BodyTextStream, PiecesDecodeAsTheWholeText) {
    const std::string koi = "\xF0\xD2\xC9\xD7\xC5\xD4";
    const std::string utf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    const std::string bodies[] = {
        "",
        "plain text\r\nsecond line\r\n",
        // quoted-printable: escapes, soft breaks, a cut-off escape at the end
        "=F0=D2=C9=D7=C5=D4=\r\n!\r\n=3D=\r\n",
        "a=3Db=\r\nc=",
        "end=4",
        "=D0=9F=D1=80=D0=B8=\r\n=D0=B2=D0=B5=D1=82\r\n",
        "bad =\x01 escape",
        "=zz lower-case letters count as digits",
        // base64: groups across lines, pads in every place, stray characters
        "0J/RgNC4\r\n0LLQtdGC\r\n",
        "SGVs\r\nbG8=\r\nafter the pad",
        "QQ==QUJD",
        "QQ=AQUJD",
        "=QUJ*QUJD",
        "SGV sbG8 gd29y bGQ",
        "0J/RgNC40LLQtdE=\r\n",
        // charsets
        koi + "\r\n" + koi,
        utf8 + "\r\n" + utf8 + "\r\n",
        "ok\r\n\xD0",
        "\xE2\x82\xAC three bytes, \xC2\xA0 two",
        "a\0b\r\n"s,
        // ISO-8859-5 and UTF-16 through iconv, an emoji, cut sequences
        "\xBF\xE0\xD8\xD2\xD5\xE2\r\n",
        "\xFF\xFE\x1F\x04@\x04\r\0\n\0"s,
        "=F0=9F=8E=89 \xF0\x9F\x8E\x89\xF0\x9F",
    };
    // Besides single names, the kinds include two words in one field and names in mixed case.
    // Their meaning is taken from Whole, so the test only demands that pieces agree with it.
    const std::pair<const char*, const char*> kinds[] = {
        {"", ""},
        {"quoted-printable", "KOI8-R"},
        {"quoted-printable", "utf-8"},
        {"base64", ""},
        {"base64", "UTF-8"},
        {"base64", "koi8-r"},
        {"quoted-printable base64", ""},
        {"7bit", "UTF-8"},
        {"8bit", "KOI8-R UTF-8"},
        {"Quoted-Printable", "ISO-8859-5"},
        {"BASE64", "UTF-16"},
        {"", "ISO-8859-1"},
    };
    // A fixed seed makes the random cuts the same on every run.
    std::mt19937 rng(5);
    for (const auto& [encoding, charset] : kinds) {
        for (const std::string& body : bodies) {
            SCOPED_TRACE(testing::Message()
                         << encoding << " / " << charset << " / " << testing::PrintToString(body));
            const TOutcome expected = Whole(encoding, charset, body);
            const TOutcome expectedUtf8 = Whole(encoding, charset, body, TTextTarget::Utf8);
            // The same reading: it agrees wherever Windows-1251 holds the character.
            EXPECT_EQ((TOutcome{Utf8ToCp1251(expectedUtf8.text), expectedUtf8.error}), expected);
            // The cut sets are: no cut, one cut at each inner offset, a cut after every byte, and
            // ten random sets. A four-byte body gets {}, {1}, {2}, {3}, {1,2,3} and the random
            // ones.
            std::vector<std::vector<size_t>> cutSets = {{}};
            std::vector<size_t> everyByte;
            for (size_t i = 1; i < body.size(); ++i) {
                everyByte.push_back(i);
                cutSets.push_back({i});
            }
            cutSets.push_back(everyByte);
            // Random cuts need at least two bytes: for a one-byte body, size minus one is zero and
            // the modulo would be by zero.
            for (int r = 0; r < 10 && body.size() > 1; ++r) {
                std::vector<size_t> cuts;
                // The first cut falls anywhere from 1 to size minus 1, and each next one is 1 to 5
                // bytes on, stopping before the end. The cuts therefore stay ascending and no
                // piece is empty.
                for (size_t at = 1 + rng() % (body.size() - 1); at < body.size(); at += 1 + rng() % 5)
                    cuts.push_back(at);
                cutSets.push_back(cuts);
            }
            for (const auto& cuts : cutSets) {
                EXPECT_EQ(InPieces(encoding, charset, body, cuts), expected) << cuts.size() << " cuts";
                EXPECT_EQ(InPieces(encoding, charset, body, cuts, TTextTarget::Utf8), expectedUtf8)
                    << cuts.size() << " cuts";
            }
        }
    }
}

// A large body in large pieces: the pieces the fetch reads from a file.
TEST(BodyTextStream, LargeBodyInFilePieces) {
    std::string body;
    // In 40000 lines, every line whose index is not a multiple of three ends in a soft break,
    // joining it to the next, and every third line ends in a hard break.
    for (int i = 0; i < 40000; ++i)
        body += "=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82 line " + std::to_string(i) + (i % 3 ? "=\r\n" : "\r\n");
    const TOutcome expected = Whole("quoted-printable", "UTF-8", body);
    std::vector<size_t> cuts;
    // Cuts at each multiple of 262144 bytes. These can fall inside an escape or a soft break, just
    // as with small pieces.
    for (size_t at = 262144; at < body.size(); at += 262144)
        cuts.push_back(at);
    EXPECT_EQ(InPieces("quoted-printable", "UTF-8", body, cuts), expected);
    // Demands more than 15 decoded bytes per line on average, so that two empty or failed results
    // cannot pass as equal.
    EXPECT_GT(expected.text.size(), 600000u) << "the body decoded as UTF-8";
}

// Each row is decoded whole into UTF-8 and must succeed. The rows with an empty encoding or "8bit"
// show bytes with windows-1251 or with no charset giving the same text. The last row shows an
// invalid UTF-8 byte read as one "?" with the rest kept.
TEST(BodyTextStream, Utf8KeepsWhatWindows1251Lacks) {
    const struct {
        const char* encoding;
        const char* charset;
        std::string body;
        std::string utf8;
    } rows[] = {
        {"base64", "utf-8", "xYHDs2TFuiDwn46J", "Łódź 🎉"},
        {"quoted-printable", "iso-8859-1", "M=FCller, Stra=DFe", "Müller, Straße"},
        {"", "windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {"8bit", "", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {"", "utf-8", "bad \xC3\x28 byte", "bad ?( byte"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        EXPECT_EQ(Whole(row.encoding, row.charset, row.body, TTextTarget::Utf8),
                  (TOutcome{row.utf8, std::nullopt}));
    }
}
