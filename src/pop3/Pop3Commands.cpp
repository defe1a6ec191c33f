// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The commands of a TIdPOP3 session: STAT, LIST, UIDL, DELE, and TOP and
// RETR with the bounds of their replies in bytes and in time.
#include "pop3/Pop3Client.h"

#include "platform/Cp1251.h"
#include "platform/Exceptions.h"
#include "platform/StrUtils.h"
#include "pop3/Pop3Shared.h"
#include "pop3/UniqueIds.h"
#include "reception/DotStuffing.h"
#include "reception/ResponseLines.h"

#include <algorithm>
#include <charconv>
#include <climits>

namespace varnok {

using pop3::ListCommand;
using pop3::RetrCommand;
using pop3::SaturatingSum;
using pop3::TopCommand;

uint64_t TIdPOP3::RetrSizeBound(int64_t expectedSize, bool withCopy) const {
    auto bytes = [](int64_t figure) { return static_cast<uint64_t>(std::max<int64_t>(figure, 0)); };
    const uint64_t maximum = bytes(MaxMessageSize);
    if (expectedSize < 0) {
        const uint64_t bound = std::min(maximum, bytes(UnsizedMessageSize));
        return withCopy ? bound / 2 : bound;
    }
    const auto expected = static_cast<uint64_t>(expectedSize);
    const uint64_t allowed = SaturatingSum(SaturatingSum(expected, expected), RetrSizeSlack);
    const uint64_t bound = std::min(maximum, std::max(allowed, bytes(MessageSizeFloor)));
    if (!withCopy)
        return bound;
    return std::max(bound / 2, std::min(bound, SaturatingSum(expected, RetrSizeSlack)));
}

int TIdPOP3::ReplyTimeLimit(int64_t expectedSize) const {
    if (expectedSize < 0)
        return UnsizedReplyTimeMs;
    // Whole seconds, and no more than a time limit can hold (24 days).
    const int64_t seconds = expectedSize / ReplyBytesPerSecond + 1;
    const int64_t ms = seconds > INT_MAX / 1000 ? INT_MAX / 1000 * 1000 : seconds * 1000;
    return static_cast<int>(std::max<int64_t>(ReplyTimeFloorMs, ms));
}

int TIdPOP3::RetrieveMsgCount() {
    SendCommand("STAT", ReplyOk);
    const std::string s = lastReply_.Text.Empty() ? std::string() : lastReply_.Text[0];
    if (s.empty())
        return 0;
    const size_t space = s.find(' ');
    // Without a space there is no count before it: "" is no integer.
    const std::string text = space == std::string::npos ? std::string() : s.substr(0, space);
    const int count = StrToInt(text);
    // Taken as it stands, "-5" would pass for an empty mailbox.
    if (count < 0)
        throw EConvertError("'" + text + "' is not a valid number of messages");
    return count;
}

int TIdPOP3::RetrieveMsgSize(int n) {
    SendCommand(ListCommand(n), ReplyOk);
    const std::string s = lastReply_.Text.Empty() ? std::string() : lastReply_.Text[0];
    if (s.empty())
        return -1;
    const size_t space = s.find(' ');
    return StrToIntDef(space == std::string::npos ? s : s.substr(space + 1), -1);
}

namespace {

// A size as a LIST line gives it: digits only; -1 for anything else.
int64_t OctetCount(std::string_view text) {
    int64_t value = -1;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end && value >= 0 ? value : -1;
}

} // namespace

std::vector<int64_t> TIdPOP3::RetrieveMsgSizes(int count) {
    std::vector<int64_t> sizes(static_cast<size_t>(std::max(count, 0)), -1);
    if (SendCommand("LIST", -1) != ReplyOk)
        return sizes;
    TIdBoundedReads bounded(*this, sizes.size() * SizeListLineBytes + SizeListSlackBytes);
    ReadResponseLines(LineInput(), ".", [&sizes](const std::string& line) {
        // "n size"; anything else tells nothing.
        const std::string text = Trim(StrictUnstuffed(line));
        const size_t space = text.find(' ');
        if (space == std::string::npos)
            return;
        const int number = StrToIntDef(text.substr(0, space), -1);
        const int64_t size = OctetCount(Trim(text.substr(space + 1)));
        if (number >= 1 && static_cast<size_t>(number) <= sizes.size() && size >= 0)
            sizes[static_cast<size_t>(number) - 1] = size;
    });
    return sizes;
}

std::optional<std::vector<std::string>> TIdPOP3::RetrieveUidls(int count) {
    if (SendCommand("UIDL", -1) != ReplyOk)
        return std::nullopt;
    TUidList ids(count);
    TIdBoundedReads bounded(*this, static_cast<uint64_t>(std::max(count, 0)) * UidListLineBytes +
                                       SizeListSlackBytes);
    ReadResponseLines(LineInput(), ".", [&ids](const std::string& line) { ids.AddLine(line); });
    return ids.Finish();
}

bool TIdPOP3::DeleteMsg(int n) {
    SendCommand("DELE " + IntToStr(n), ReplyOk);
    return lastReply_.NumericCode == ReplyOk;
}

bool TIdPOP3::RetrieveMsgHeader(int n, TIdMessage& message, int64_t expectedSize) {
    SendCommand(TopCommand(n), ReplyOk);
    TIdBoundedReads timed(*this, UINT64_MAX, ReplyTimeLimit(expectedSize));
    // The header block ends as RETR's does; a message without a body ends
    // it with the "." itself.
    ReceiveResponse(MaxTopReplyBytes, [&] {
        if (ReceiveMsgHeader(message, "").empty())
            ReceiveTopTail();
    });
    return true;
}

void TIdPOP3::ReceiveTopTail() {
    size_t tail = 0;
    ReadResponseLines(LineInput(), ".", [&](const std::string& line) {
        // Body lines despite the count 0 are no header lines: a "Date:" in
        // the body must not pass for the message's.
        tail += line.size() + 2;
        if (tail > MaxTopTailBytes) {
            DropRestAfterLimit(".", MaxTopTailBytes);
            throw EIdMessageLimitExceeded(
                Utf8ToCp1251("Ответ на TOP длиннее заголовка письма больше чем на " +
                             std::to_string(MaxTopTailBytes) + " байт."));
        }
    });
}

bool TIdPOP3::RetrieveMsg(int n, TIdMessage& message, int64_t expectedSize) {
    SendCommand(RetrCommand(n), -1);
    if (lastReply_.NumericCode != ReplyOk)
        return false;
    const uint64_t bound = RetrSizeBound(expectedSize, messageCopy_ != nullptr);
    try {
        TIdBoundedReads bounded(*this, bound, ReplyTimeLimit(expectedSize));
        ReceiveResponse(
            bound,
            [&] {
                // A message without a body ends its header block with the "." itself.
                if (ReceiveMsgHeader(message, "").empty())
                    ReceiveMsgBody(message, ".");
            },
            messageCopy_);
    } catch (const EIdReadLimitExceeded&) {
        // The bound closed the connection. Nothing of a message cut off
        // stays, least of all the files its text and attachments filled.
        message.ResetBody();
        throw EIdMessageTooLarge();
    }
    return true;
}

} // namespace varnok
