// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/listing/MessageList.h"

#include "app/listing/HeaderValue.h"
#include "decode/DecodingModule.h"
#include "message/Message.h"
#include "platform/Cp1251.h"
#include "platform/StrUtils.h"

#include <exception>

namespace varnok {

namespace {

// An address header shows each address once, its display name decoded and
// without the quotes around it.
enum class TSource { DecodedAddress, DecodedHeader, Header, Size };

// The cells of a row in the order they are filled. Each is a step of its own:
// the first that fails names itself and ends the listing.
struct TCellStep {
    TMessageColumn Column;
    TSource Source;
    const char* HeaderName; // looked up as spelled, without regard to case
    const char* Failure;    // UTF-8
};

constexpr TCellStep cellSteps[] = {
    {TMessageColumn::From, TSource::DecodedAddress, "From", "Ошибка чтения/декодир заголовка FROM"},
    {TMessageColumn::To, TSource::DecodedAddress, "TO", "Ошибка чтения/декодир заголовка TO"},
    {TMessageColumn::Subject, TSource::DecodedHeader, "Subject", "Ошибка чтения/декодир заголовка Subject"},
    {TMessageColumn::Date, TSource::Header, "Date", "Ошибка чтения/декодир заголовка Date"},
    {TMessageColumn::Size, TSource::Size, nullptr, "Ошибка чтения IdPOP31.RetrieveMsgSize(ii)"},
    {TMessageColumn::ContentType, TSource::Header, "Content-Type", "Ошибка чтения заголовка Content-Type"},
};

} // namespace

TMessageList::TMessageList(TIdPOP3& pop3, TUserDialogs& dialogs, TMessageRowSink& rows,
                           const TSeenMessages* seen)
    : pop3_(pop3), dialogs_(dialogs), rows_(rows), seen_(seen) {}

void TMessageList::SendAhead(int& next, int count) {
    // Refilled once half the window has been answered, so that one write
    // carries many commands.
    if (pop3_.RepliesPending() > ListingWindow / 2)
        return;
    while (next <= count && pop3_.RepliesPending() + 2 <= ListingWindow && pop3_.CanSendAhead(2)) {
        pop3_.SendTopAhead(next);
        pop3_.SendListAhead(next);
        ++next;
    }
}

bool TMessageList::FillMessageList(int count) {
    try {
        return FillRows(count);
    } catch (...) {
        // The session stays open for the next command, in step.
        pop3_.DropPendingReplies();
        throw;
    }
}

bool TMessageList::FillRows(int count) {
    // One message object serves every message.
    TIdMessage message;
    for (int number = 1; number <= count; ++number) {
        if (rows_.ListingCancelled()) {
            pop3_.DropPendingReplies();
            return false;
        }
        SendAhead(next_, count);
        message.Clear();
        pop3_.RetrieveMsgHeader(number, message);
        // A folded header shows whole: its continuation lines are part of
        // the value.
        const TIdHeaderList& headers = message.Headers();
        const int row = rows_.AppendMessageRow();
        // A message stored before says so from the start, whatever its
        // columns meet.
        const bool stored = seen_ != nullptr && seen_->Stored(number);
        if (stored)
            rows_.SetMessageImage(row, ImageFetched);

        for (const TCellStep& step : cellSteps) {
            try {
                std::string text;
                switch (step.Source) {
                case TSource::DecodedAddress:
                    text = DecodeAddressList(HeaderValue(headers, step.HeaderName), TTextTarget::Utf8);
                    break;
                case TSource::DecodedHeader:
                    text = DecodeMimeWord(HeaderValue(headers, step.HeaderName), TTextTarget::Utf8);
                    break;
                case TSource::Header:
                    // As raw text is read everywhere: Windows-1251.
                    text = Cp1251ToUtf8(HeaderValue(headers, step.HeaderName));
                    break;
                case TSource::Size:
                    text = IntToStr(pop3_.RetrieveMsgSize(number));
                    break;
                }
                rows_.SetMessageCell(row, step.Column, text);
            } catch (const std::exception&) {
                dialogs_.ShowMessage(Utf8ToCp1251(step.Failure));
                pop3_.DropPendingReplies();
                return false;
            }
            if (step.Column == TMessageColumn::From && !stored)
                rows_.SetMessageImage(row, ImageListed);
        }
    }
    return true;
}

} // namespace varnok
