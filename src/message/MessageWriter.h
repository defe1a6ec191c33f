// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The header block a message writes into its header file: generated from the
// message's fields and laid over a copy of the received lines, so headers the
// model does not generate (Received, Message-ID, ...) come through in place.

#include "message/HeaderList.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"

#include <string>

namespace varnok {

class TIdMessage;

class EIdMessageException : public EIdException {
  public:
    using EIdException::EIdException;
};

// A copy of Headers in which each generated header replaces the first one of
// its name in place (spelled as generated), is appended when there was none,
// or is removed when its value is empty; ExtraHeaders follow at the end.
// With meMIME it also sets the message's ContentType for its parts and adds
// the charset parameter when the type has none. Raises EIdMessageException
// for meUU with text or related parts, EIdFailedToRetreiveTimeZoneInfo when
// the time zone cannot be read.
[[nodiscard]] TIdHeaderList BuildHeaderLines(TIdMessage& message);

// Appends the lines of BuildHeaderLines to `out`, each followed by CR LF. A
// line that reads as empty would end the block early, so none is written.
void WriteHeaderBlock(TIdMessage& message, std::string& out);

// Appends the header block (Headers as they stand when NoEncode is set), an
// empty line and, unless headersOnly, the Body lines.
void WriteMessage(TIdMessage& message, bool headersOnly, std::string& out);

// "Mon, 5 Jan 2004 09:05:07 +0300": English day and month names, the
// weekday computed from the date, the zone being this machine's offset now.
[[nodiscard]] std::string FormatInternetDate(TDateTime localTime);
// "+hhmm" or "-hhmm" of an offset span; "GMT" for 0 when allowGmt is set.
[[nodiscard]] std::string FormatZoneOffset(TDateTime offset, bool allowGmt);

} // namespace varnok
