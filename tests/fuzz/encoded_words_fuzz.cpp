// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// RFC 2047 encoded words: both decoders over any header value, and the
// message model's encoder read back by its decoder.

#include "decode/DecodingModule.h"
#include "fuzz/FuzzSupport.h"
#include "message/EncodedWords.h"

using namespace varnok;
using namespace varnok::fuzz;

namespace {

// Text that looks like the start or end of an encoded word is not told
// apart from the encoder's words, neither here nor by the decoder.
bool HasWordMarks(std::string_view text) {
    return text.find("=?") != std::string_view::npos || text.find("?=") != std::string_view::npos;
}

// Drops the CR LF TAB the encoder puts between two encoded words of one
// stretch, as a reader unfolding the header does.
std::string JoinFoldedWords(std::string encoded) {
    static constexpr std::string_view fold = "?=\r\n\t=?";
    for (size_t at = encoded.find(fold); at != std::string::npos; at = encoded.find(fold, at + 4))
        encoded.erase(at + 2, 3);
    return encoded;
}

void CheckWordLengths(const std::string& encoded, const std::string& begin) {
    for (size_t at = encoded.find(begin); at != std::string::npos; at = encoded.find(begin, at + 1)) {
        const size_t end = encoded.find("?=", at + begin.size());
        Check(end != std::string::npos, "every encoded word is closed", encoded);
        Check(end + 2 - at <= 75, "an encoded word has at most 75 characters",
              encoded.substr(at, end + 2 - at));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view value = AsText(data, size);

    try {
        (void)DecodeHeaderWords(value);
    } catch (const EConvertError&) {
    }
    try {
        (void)DecodeMimeWord(value);
    } catch (const EConvertError&) {
    }

    if (size < 1)
        return 0;
    // The first byte picks the encoding and the charset, the rest is the text.
    const char letter = (data[0] & 1) ? 'B' : 'Q';
    const std::string charSet = (data[0] & 2) ? "windows-1251" : "ISO-8859-1";
    const std::string_view text = value.substr(1);
    const std::string encoded = EncodeHeaderWords(text, "", letter, TTransfer::bit8, charSet);
    if (HasWordMarks(text))
        return 0;
    CheckWordLengths(encoded, "=?" + charSet + "?" + letter + "?");
    // The decoder removes NUL bytes; everything else comes back.
    if (text.find('\0') == std::string_view::npos) {
        std::string decoded;
        try {
            decoded = DecodeHeaderWords(JoinFoldedWords(encoded));
        } catch (const EConvertError&) {
            Fail("the encoder's words decode", encoded);
        }
        Check(decoded == text, "encoded words decode to the text", encoded);
    }
    return 0;
}
