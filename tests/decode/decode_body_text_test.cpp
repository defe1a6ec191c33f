// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "decode/DecodingModule.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace varnok;

namespace {

const std::string kPrivet = "\xCF\xF0\xE8\xE2\xE5\xF2"; // "Привет" in Windows-1251

} // namespace

TEST(DecodeBodyText, TransferEncodingThenCharset) {
    const struct {
        const char* encoding;
        const char* charset;
        std::string text;
        std::string decoded;
    } rows[] = {
        {"quoted-printable", "KOI8-R", "=F0=D2=C9=D7=C5=D4=\r\n!\r\n", kPrivet + "!\r\n"},
        {"quoted-printable", "koi8-r", "=F0\r\n", "\xCF\r\n"},
        {"base64", "UTF-8", "0J/RgNC4\r\n0LLQtdGC\r\n", kPrivet},
        {"quoted-printable", "utf-8", "=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82\r\n", kPrivet + "\r\n"},
        {"base64", "", "SGVsbG8=\r\n", "Hello"},
        // The encoding's name in any case.
        {"BASE64", "", "SGVsbG8=\r\n", "Hello"},
        {"Base64", "", "SGVsbG8=\r\n", "Hello"},
        {"Quoted-Printable", "", "a=3Db\r\n", "a=b\r\n"},
        {"QUOTED-PRINTABLE", "", "a=3Db\r\n", "a=b\r\n"},
        {"7bit", "KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4\r\n", kPrivet + "\r\n"},
        {"8bit", "WINDOWS-1251", kPrivet + "\r\n", kPrivet + "\r\n"},
        // Every charset: ISO-8859-1 as Windows-1252, the rest through iconv.
        {"", "ISO-8859-1", "caf\xE9 \x93x\x94\r\n", "caf? \x93x\x94\r\n"},
        {"", "ISO-8859-5", "\xBF\xE0\xD8\xD2\xD5\xE2\r\n", kPrivet + "\r\n"},
        {"base64", "IBM866", "j+CooqXi\r\n", kPrivet},
        {"", "US-ASCII", "caf\xE9", "caf\xE9"},
        {"", "", "", ""},
        // Both encodings named: quoted-printable first, then base64.
        {"quoted-printable base64", "", "SGVs=\r\nbG8=3D\r\n", "Hello"},
        // An emoji is one "?"; an ill-formed UTF-8 sequence is one "?" for
        // each maximal subpart and the text around it stays.
        {"quoted-printable", "UTF-8", "=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82! =F0=9F=8E=89\r\n",
         kPrivet + "! ?\r\n"},
        {"base64", "UTF-8", "0J/RgNC40LLQtdE=\r\n", "\xCF\xF0\xE8\xE2\xE5?"},
        {"", "UTF-8", "ok\r\n\xD0", "ok\r\n?"},
        {"", "UTF-8", std::string("a\0b\r\n", 5), std::string("a\0b\r\n", 5)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.encoding << " / " << row.charset << " / " << testing::PrintToString(row.text));
        EXPECT_EQ(DecodeBodyText(row.encoding, row.charset, row.text), row.decoded);
    }
}

TEST(DecodeBodyText, QuotedPrintableFailureLeavesTheCallersTextAlone) {
    const std::string body = "a = b\r\n";
    std::string text = body;
    EXPECT_THROW((void)DecodeBodyText("quoted-printable", "", text), EConvertError);
    EXPECT_EQ(text, body);
}

TEST(GetCharset, DeclaredNameInUpperCase) {
    const struct {
        const char* contentType;
        const char* charset;
    } rows[] = {
        {"text/plain; charset=koi8-r", "KOI8-R"},
        {"text/plain", ""},
        {"text/plain; charset=\"Windows-1251\"", "WINDOWS-1251"},
        {"text/plain; charset=us-ascii", "US-ASCII"},
        {"TEXT/PLAIN; CHARSET=UTF-8", "UTF-8"},
        {"text/html; Charset=iso-8859-1", "ISO-8859-1"},
        {"text/plain; name=koi8-r.txt", ""}, // no "charset" at all
        {"", ""},
        // Precedence, not position: KOI8-R, UTF-8, WINDOWS-1251, ISO-8859-1.
        {"text/plain; charset=utf-8; name=koi8-r.txt", "KOI8-R"},
        {"text/plain; charset=windows-1251; name=utf-8.txt", "UTF-8"},
        {"text/plain; charset=iso-8859-1; x=windows-1251", "WINDOWS-1251"},
        {"text/plain; xcharsetx=utf-8", "UTF-8"},
        // Any other charset: the parameter's value, upper-cased.
        {"text/plain; charset=koi8-u", "KOI8-U"},
        {"text/plain; charset=\"iso-8859-5\"; format=flowed", "ISO-8859-5"},
        {"text/plain;charset=Utf8", "UTF8"},
        {"text/plain; charset = ibm866 ; x=y", "IBM866"},
        {"text/plain; charset=", ""},
        // A longer name that begins like one of the four is that longer name.
        {"text/plain; charset=iso-8859-15", "ISO-8859-15"},
        {"text/plain; charset=KOI8-RU", "KOI8-RU"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.contentType);
        EXPECT_EQ(GetCharset(row.contentType), row.charset);
    }
}
