// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "message/MessageWriter.h"

#include "message/EncodedWords.h"
#include "message/HeaderDate.h"
#include "message/Message.h"
#include "platform/FileUtils.h"
#include "platform/StrUtils.h"
#include "platform/Streams.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

namespace varnok {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// The boundaries are fixed: they only have to differ from the text of the
// parts, and the generated block is never sent anywhere.
constexpr std::string_view kRelatedType = "multipart/related; type=\"multipart/alternative\"; "
                                          "boundary=\"=_NextPart_2relrfksadvnqvrnkw3nerasdf\"";
constexpr std::string_view kMixedType = "multipart/mixed; boundary=\"=_NextPart_2rfkvrnksadvnqw3nerasdf\"";
constexpr std::string_view kAlternativeType =
    "multipart/alternative; boundary=\"=_NextPart_2rfkvrnksadvnqw3nerasdf\"";

bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

// True when a Content-Type value already names a charset: a parameter
// "charset" (any case) after a ";", blanks allowed around the name.
bool HasCharSetParameter(std::string_view contentType) {
    const std::string upper = UpperCase(contentType);
    constexpr std::string_view kName = "CHARSET";
    for (size_t at = upper.find(kName); at != std::string::npos; at = upper.find(kName, at + 1)) {
        size_t before = at;
        while (before > 0 && static_cast<unsigned char>(upper[before - 1]) <= ' ')
            --before;
        size_t after = at + kName.size();
        while (after < upper.size() && static_cast<unsigned char>(upper[after]) <= ' ')
            ++after;
        if (before > 0 && upper[before - 1] == ';' && after < upper.size() && upper[after] == '=')
            return true;
    }
    return false;
}

// The content type for the parts the message holds, then its charset. A
// type that names a charset already keeps it, so a received
// "text/plain; charset=koi8-r" is written as it came and a second call adds
// nothing.
void PrepareContentType(TIdMessage& message) {
    const TIdMessageParts& parts = message.MessageParts();
    if (parts.RelatedTotal() > 0)
        message.SetContentType(kRelatedType);
    else if (parts.AttachmentTotal() > 0)
        message.SetContentType(kMixedType);
    else if (parts.TextTotal() > 0)
        message.SetContentType(kAlternativeType);

    const std::string& charSet = message.CharSet();
    const std::string& type = message.ContentType();
    if (charSet.empty() || HasCharSetParameter(type))
        return;
    const std::string parameter = "charset=\"" + charSet + "\"";
    message.SetContentType(type.empty() ? parameter : type + ";\r\n\t" + parameter);
}

// A generated value may hold CR or LF bytes of its own (a decoded subject
// can). Only CR LF followed by a blank or TAB is a fold; any other CR or LF
// would start a line that is no continuation, or an empty one that ends the
// block, so it becomes a blank.
std::string WithoutStrayLineBreaks(std::string value) {
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\r' && value[i] != '\n')
            continue;
        if (value[i] == '\r' && i + 2 < value.size() && value[i + 1] == '\n' && IsBlankOrTab(value[i + 2])) {
            i += 2;
            continue;
        }
        value[i] = ' ';
    }
    return value;
}

// The string list's comma form: items joined by ",", an item holding a
// blank, a control character, a comma or a double quote put in double quotes
// with its quotes doubled.
std::string CommaText(const TStringList& items) {
    std::string out;
    for (int i = 0; i < items.Count(); ++i) {
        const std::string& item = items[i];
        if (i > 0)
            out += ',';
        bool quote = false;
        for (char c : item)
            quote = quote || static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"';
        if (!quote) {
            out += item;
            continue;
        }
        out += '"';
        for (char c : item) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

void AppendLines(const TStringList& lines, std::string& out) {
    for (const std::string& line : lines.Lines()) {
        out += line;
        out += kCrLf;
    }
}

} // namespace

TIdHeaderList BuildHeaderLines(TIdMessage& message) {
    message.MessageParts().CountParts();
    const bool mime = message.Encoding() == TIdMessageEncoding::meMIME;
    if (!mime) {
        const TIdMessageParts& parts = message.MessageParts();
        if (parts.RelatedTotal() > 0 || parts.TextTotal() > 0)
            throw EIdMessageException("Invalid Encoding. UU only allows Body and Attachments");
    } else {
        PrepareContentType(message);
    }

    TTransfer transfer = TTransfer::bit8;
    char encoding = 'Q';
    std::string charSet;
    message.PrepareHeaderEncoding(transfer, encoding, charSet);
    auto address = [&](const TIdEMailAddressItem& item) {
        return EncodeAddressForHeader(item, encoding, transfer, charSet);
    };
    auto addresses = [&](const TIdEMailAddressList& list) {
        return EncodeAddressListForHeader(list, encoding, transfer, charSet);
    };
    auto words = [&](const std::string& text) {
        return EncodeHeaderWords(text, "", encoding, transfer, charSet);
    };

    TIdHeaderList lines;
    lines.Assign(message.Headers());
    auto set = [&lines](std::string_view name, std::string value) {
        lines.SetValueOf(name, WithoutStrayLineBreaks(std::move(value)));
    };

    set("From", address(message.From()));
    set("Subject", words(message.Subject()));
    set("To", addresses(message.Recipients()));
    set("Cc", addresses(message.CCList()));
    set("Newsgroups", CommaText(message.NewsGroups()));
    if (mime) {
        set("Content-Type", message.ContentType());
        if (message.MessageParts().Count() > 0)
            set("MIME-Version", "1.0");
        set("Content-Transfer-Encoding", message.ContentTransferEncoding());
    }
    set("Sender", message.Sender().Text());
    set("Reply-To", addresses(message.ReplyTo()));
    set("Organization", words(message.Organization()));
    set("Disposition-Notification-To", address(message.ReceiptRecipient()));
    set("References", message.References());
    set("Date", FormatInternetDate(message.UseNowForDate() ? Now() : message.Date()));
    set("X-Priority", IntToStr(static_cast<int>(message.Priority()) + 1));
    set("X-Library", "Varnok 1.0");

    lines.AddStrings(message.ExtraHeaders());
    return lines;
}

void WriteHeaderBlock(TIdMessage& message, std::string& out) {
    const TIdHeaderList lines = BuildHeaderLines(message);
    for (const std::string& line : lines.Lines()) {
        // A received line of blanks alone adds nothing to its header's value,
        // and a reader would take it for the end of the block.
        if (TrimRight(line).empty())
            continue;
        out += line;
        out += kCrLf;
    }
}

void WriteMessage(TIdMessage& message, bool headersOnly, std::string& out) {
    if (message.NoEncode())
        AppendLines(message.Headers(), out);
    else
        WriteHeaderBlock(message, out);
    out += kCrLf;
    if (!headersOnly)
        AppendLines(message.Body(), out);
}

std::string FormatZoneOffset(TDateTime offset, bool allowGmt) {
    const long minutes = std::lround(offset * MinsPerDay);
    if (allowGmt && minutes == 0)
        return "GMT";
    const long magnitude = std::labs(minutes);
    char text[32];
    std::snprintf(text, sizeof text, "%c%02ld%02ld", minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

std::string FormatInternetDate(TDateTime localTime) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDateTime(localTime, year, month, day, hour, minute, second, msec);
    // The weekday of the decoded date: rounding to the millisecond may have
    // moved it past midnight. Day 0 (30 December 1899) was a Saturday.
    TDateTime dayNumber = 0;
    if (!TryEncodeDate(year, month, day, dayNumber))
        dayNumber = std::floor(localTime);
    const auto dayIndex = static_cast<long long>(dayNumber);
    const int weekday = static_cast<int>(((dayIndex % 7) + 7 + 6) % 7);
    // A value outside the calendar decodes to zeros; it still gets a text.
    const char* monthName = month >= 1 && month <= 12 ? kMonths[month - 1] : "Jan";

    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d ", kDays[weekday], day, monthName, year,
                  hour, minute, second);
    return text + FormatZoneOffset(LocalOffsetFromUtc(), false);
}

void TIdMessage::WriteToStream(TStream& stream, bool headersOnly) {
    // Everything is put together first: a failure while generating the
    // headers then leaves the stream untouched.
    std::string bytes;
    WriteMessage(*this, headersOnly, bytes);
    if (!headersOnly && !BodyFileName().empty()) {
        stream.Write(bytes);
        bytes.clear();
        ForEachFilePiece(BodyFileName(), [&](std::string_view piece) {
            stream.Write(piece);
            return true;
        });
    }
    if (!headersOnly) {
        bytes += '.';
        bytes += kCrLf;
    }
    stream.Write(bytes);
}

void TIdMessage::SaveToFile(const std::string& path, bool headersOnly) {
    // Removed first, so a link at the path is replaced rather than written
    // through.
    if (!DeleteFile(path) && errno != ENOENT)
        throw EFCreateError(path, SystemErrorText(errno));
    TFileStream file(path, TFileMode::Create);
    WriteToStream(file, headersOnly);
    file.Flush();
}

} // namespace varnok
