// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The program's own decoders for header values and single-part bodies: they
// turn what the server sent into Windows-1251 text for the mailbox list and
// for stored files. Separate from the stream decoders of message reception.
//
// All routines are free functions without state and run in time linear in
// their input.

#include <string>
#include <string_view>

namespace varnok {

// KOI8-R to Windows-1251 by way of code page 866, byte for byte. Bytes below
// 0x80 stay; the length never changes.
void KoiToWin(std::string& text);

// Undoes quoted-printable escapes: "=" CR LF is removed, "=XY" becomes one
// byte. An "=" followed by a character of code 0x40 or lower that is no digit
// raises EConvertError naming that character; the text is then partly decoded
// and must not be used. An "=" with fewer than two characters after it at the
// end of the text is kept as it stands, together with that character.
void DecodeQP(std::string& text);

// Base64 to bytes. Characters outside the alphabet are skipped; a pad "=" in
// the third or fourth place of a group ends the decoding; an incomplete last
// group is dropped. Never fails.
[[nodiscard]] std::string DecodeBase64(std::string_view text);

// UTF-8 to Windows-1251 through 16-bit characters: two- and three-byte
// sequences only (a lead byte with bit 0x20 set takes two continuation bytes,
// otherwise one). A continuation byte outside 0x80..0xBF or a sequence cut off
// by the end makes the whole result empty. A character Windows-1251 lacks
// becomes "?".
[[nodiscard]] std::string Utf8ToWin(std::string_view text);

// Decodes the RFC 2047 encoded words of a header value (charsets KOI8-R and
// UTF-8 converted, others passed through). In Q words "_" is a blank. Blanks
// and TABs between two encoded words are dropped; before ordinary text they
// stay. Apostrophes and double quotes are removed from every value. A value
// that ends right after its first "=?" or after the charset name and its "?"
// holds no word and is returned as it stands. Raises EConvertError where
// DecodeQP does.
[[nodiscard]] std::string DecodeMimeWord(std::string_view value);

// Decodes a single-part body by its Content-Transfer-Encoding value
// ("quoted-printable", "base64", lower case only) and its charset name as
// GetCharset returns it. Raises EConvertError where DecodeQP does.
[[nodiscard]] std::string DecodeBodyText(std::string_view transferEncoding, std::string_view charset,
                                         std::string text);

// "KOI8-R", "UTF-8", "WINDOWS-1251", "ISO-8859-1" or "" for a Content-Type
// value, whatever the case of the name in it.
[[nodiscard]] std::string GetCharset(std::string_view contentType);

} // namespace varnok
