// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The decoding module's body and header decoders over any text: base64,
// quoted-printable, KOI8-R, UTF-8 and other charsets to Windows-1251, and the single-part
// body decoding that chains them.

#include "decode/DecodingModule.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Exceptions.h"

#include <algorithm>

using namespace varnok;
using namespace varnok::fuzz;

namespace {

// Indexed by the first byte modulo six; the empty name means no transfer encoding, the case where
// the body's result is known exactly.
constexpr const char* kTransfers[] = {"",     "quoted-printable", "base64",
                                      "7bit", "Quoted-Printable", "quoted-printable base64"};
constexpr const char* kCharsets[] = {"",           "KOI8-R",    "UTF-8",    "WINDOWS-1251", "ISO-8859-1",
                                     "ISO-8859-5", "SHIFT_JIS", "UTF-16LE", "ISO-2022-JP",  "UTF-7"};

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = AsText(data, size);

    // Four characters give at most three bytes, rounding down: ten characters allow at most 10 / 4
    // * 3 = 6 bytes.
    Check(DecodeBase64(text).size() <= size / 4 * 3, "base64 gives three bytes per four characters");

    std::string qp(text);
    try {
        // Decodes in place; an EConvertError counts as an allowed outcome and skips the length
        // check.
        DecodeQP(qp);
        Check(qp.size() <= size, "quoted-printable never grows");
    } catch (const EConvertError&) {
    }

    std::string koi(text);
    KoiToWin(koi);
    // The conversion maps byte for byte, so each output position is compared with the input byte
    // at the same index.
    Check(koi.size() == size, "KOI8-R conversion keeps the length");
    for (size_t i = 0; i < size; ++i)
        Check(static_cast<unsigned char>(text[i]) >= 0x80 || koi[i] == text[i], "KOI8-R keeps ASCII");

    const std::string win = Utf8ToWin(text);
    Check(win.size() <= size, "UTF-8 conversion never grows");
    Check(!IsAscii(text) || win == text, "UTF-8 conversion keeps ASCII");
    // An ill-formed byte still becomes a "?", so only an empty input may give an empty result.
    Check(size == 0 || !win.empty(), "UTF-8 conversion never empties a text");

    const std::string charset = GetCharset(text);
    Check(std::none_of(charset.begin(), charset.end(), [](char c) { return c >= 'a' && c <= 'z'; }),
          "GetCharset gives an upper-case name", charset);

    // The body decoding needs the first byte as its selector, so an empty input stops here.
    if (size < 1)
        return 0;
    // The first byte picks the transfer encoding and the charset of a body.
    const char* transfer = kTransfers[data[0] % std::size(kTransfers)];
    // Byte 75 picks transfer 75 % 6 = 3, "7bit", and charset 75 / 6 % 10 = 2, "UTF-8".
    const char* bodyCharset = kCharsets[data[0] / std::size(kTransfers) % std::size(kCharsets)];
    const std::string body(text.substr(1));
    try {
        const std::string decoded = DecodeBodyText(transfer, bodyCharset, body);
        // For any other pair only the absence of a failure, other than EConvertError, is checked.
        if (*transfer == '\0' && *bodyCharset == '\0')
            Check(decoded == body, "a body without encoding or charset stays as it is");
    } catch (const EConvertError&) {
    }
    return 0;
}
