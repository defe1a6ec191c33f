// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// RFC 2047 encoded words in header values: decoding on reception, encoding
// (with folding) when the header block is generated, and the choice of
// charset and encoding from the system locale.

#include "message/EmailAddress.h"

#include <functional>
#include <string>
#include <string_view>

namespace varnok {

class TIdMessage;

// Transfer mode of the header text: only iso2022jp changes anything (the
// text is converted from Shift_JIS to ISO-2022-JP before encoding).
enum class TTransfer { bit7, bit8, iso2022jp };

// Fired by PrepareHeaderEncoding after the defaults are filled in; may change
// any of the three settings. Sender is the message being prepared.
using TIdInitializeIsoEvent = std::function<void(TIdMessage* Sender, TTransfer& VTransferHeader,
                                                 char& VHeaderEncoding, std::string& VCharSet)>;

// Characters that force a display name into an encoded word.
inline constexpr std::string_view AddressNameSpecials = "\"(),.:;<>@[\\]";

// Decodes the encoded words whose charset begins with "ISO" or "WINDOWS" (any
// case); other charsets (KOI8-R, UTF-8, ...) stay encoded. ISO-2022-JP words
// become Shift_JIS; other bytes are not converted. Malformed words stay as
// they are. NUL bytes are removed from the result. A Q word with "=" and two
// non-hexadecimal characters raises EConvertError ("'$xy' is not a valid
// integer value").
[[nodiscard]] std::string DecodeHeaderWords(std::string_view value);

// Encodes each stretch of words holding a byte 0-31 or 127-255 (or one of
// specials) into encoded words of at most 75 characters, folded with CR LF
// TAB. headerEncoding 'B' is base64, 'Q' (either case) quoted-printable
// style; '8' returns the text unchanged.
[[nodiscard]] std::string EncodeHeaderWords(std::string_view text, std::string_view specials,
                                            char headerEncoding, TTransfer transfer,
                                            std::string_view charSet);

// Name (quoted, or encoded when it holds bytes outside 32-126), a blank and
// the address in angle brackets; the bare Address when there is no name.
[[nodiscard]] std::string EncodeAddressForHeader(const TIdEMailAddressItem& item, char headerEncoding,
                                                 TTransfer transfer, std::string_view charSet);
// The items' EncodeAddressForHeader texts joined by ", ".
[[nodiscard]] std::string EncodeAddressListForHeader(const TIdEMailAddressList& list, char headerEncoding,
                                                     TTransfer transfer, std::string_view charSet);

// Settings for a locale name such as "zh_CN.GB2312" or "ru_RU.UTF-8":
// zh_CN GB2312/B, other zh Big5/B, ja ISO-2022-JP/B/iso2022jp, ko EUC-KR/B,
// anything else ISO-8859-1/Q; bit8 unless stated.
void HeaderEncodingForLocale(std::string_view localeName, TTransfer& VTransferHeader, char& VHeaderEncoding,
                             std::string& VCharSet);
// The system locale's name: the first non-empty of LC_ALL, LC_CTYPE, LANG.
[[nodiscard]] std::string SystemLocaleName();
// HeaderEncodingForLocale of the system locale.
void DefaultHeaderEncoding(TTransfer& VTransferHeader, char& VHeaderEncoding, std::string& VCharSet);

// DefaultHeaderEncoding, then onInitializeISO (when assigned) with sender.
// TIdMessage's own PrepareHeaderEncoding calls this with its OnInitializeISO.
void PrepareHeaderEncoding(TIdMessage* sender, const TIdInitializeIsoEvent& onInitializeISO,
                           TTransfer& VTransferHeader, char& VHeaderEncoding, std::string& VCharSet);

} // namespace varnok
