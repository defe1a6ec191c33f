// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The program's own decoders for header values and single-part bodies: they
// turn what the server sent into Windows-1251 text for the mailbox list and
// for stored files, or, given TTextTarget::Utf8, into UTF-8 that keeps every
// character (the same reading, ending in Unicode; CharsetToWin.h). Separate
// from the stream decoders of message reception.
//
// All routines are free functions without state and run in time linear in
// their input.

#include "decode/TextTarget.h"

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

// UTF-8 to Windows-1251 (platform/Utf8.h): one to four bytes a character, "?"
// for a character Windows-1251 lacks and for each maximal subpart of an
// ill-formed sequence; the text around it stays.
[[nodiscard]] std::string Utf8ToWin(std::string_view text);

// Decodes the RFC 2047 encoded words of a header value: the encoding letter
// "B" or "Q" in either case, the text read by its charset (CharsetToWin.h). In
// Q words "_" is a blank. Blanks and TABs between two encoded words are
// dropped; before ordinary text they stay. Adjacent words of one charset and
// encoding are converted as one, so a character split across them comes out
// whole. Quotes are text and stay. A value that ends right after its first
// "=?" or after the charset name and its "?" holds no word and is returned as
// it stands. An address "<...>" after a word moves behind the value. Raises
// EConvertError where DecodeQP does. Text outside the words is Windows-1251
// as it stands, in the target's form.
[[nodiscard]] std::string DecodeMimeWord(std::string_view value, TTextTarget target = TTextTarget::Cp1251);

// The encoded words of a text that holds no address, read as DecodeMimeWord
// reads them, with every "<" and ">" left where it stands: a file name's
// words.
[[nodiscard]] std::string DecodeEncodedWords(std::string_view value,
                                             TTextTarget target = TTextTarget::Cp1251);
// The same for a text that is UTF-8 already: its words decoded into UTF-8,
// the text around them as it is.
[[nodiscard]] std::string DecodeEncodedWordsInUtf8(std::string_view utf8);

// A From or To value of one or more addresses as the mailbox list shows it.
// The addresses are the parts between the commas outside quotes, comments,
// angle brackets and encoded words; each is read as a single address is
// (DropDisplayNameQuotes, then DecodeMimeWord), without the blanks around it,
// and they are joined by ", " in the order of the header. A value of one
// address comes out exactly as DecodeMimeWord(DropDisplayNameQuotes(value)).
// Raises EConvertError where DecodeQP does.
[[nodiscard]] std::string DecodeAddressList(std::string_view value, TTextTarget target = TTextTarget::Cp1251);

// The sender and recipient columns show a display name without the double
// quotes around it: a quoted string followed (after blanks) by "<" loses its
// quotes and its backslash escapes. Every other quote stays.
[[nodiscard]] std::string DropDisplayNameQuotes(std::string_view value);

// Decodes a single-part body by its Content-Transfer-Encoding value (one
// holding "quoted-printable" or "base64" in any case) and then by its charset
// name as GetCharset returns it (CharsetToWin.h). Raises EConvertError where
// DecodeQP does.
[[nodiscard]] std::string DecodeBodyText(std::string_view transferEncoding, std::string_view charset,
                                         std::string text, TTextTarget target = TTextTarget::Cp1251);

// The charset a Content-Type value declares, upper-cased; "" when it names
// none. "KOI8-R", "UTF-8", "WINDOWS-1251" and "ISO-8859-1" are found anywhere
// in a value that has a charset parameter, in that order of precedence (each
// as a whole name: "ISO-8859-15" is not "ISO-8859-1"); any other name is the
// charset parameter's value.
[[nodiscard]] std::string GetCharset(std::string_view contentType);

} // namespace varnok
