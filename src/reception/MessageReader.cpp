// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "reception/MessageReader.h"

#include "platform/Exceptions.h"
#include "platform/OwnedFile.h"
#include "platform/Streams.h"
#include "reception/DotStuffing.h"
#include "reception/ResponseLines.h"

#include <exception>
#include <utility>

namespace varnok {

TIdMessageReader::TIdMessageReader(TIdLineSource& input) : input_(&input) {}

void TIdMessageReader::DropRest(const std::string& delimiter, uint64_t maxBytes) noexcept {
    if (DropRestAfterLimit) {
        DropRestAfterLimit(delimiter, maxBytes);
        return;
    }
    try {
        DropResponseLines(*input_, delimiter);
    } catch (...) {
        // The source has ended or failed: there is nothing after it to keep in step.
    }
}

std::string TIdMessageReader::ReceiveMsgHeader(TIdMessage& message,
                                               const std::string& alternativeTerminator) {
    budget_.Reset();
    budgetStarted_ = true;
    std::string line;
    for (;;) {
        input_->ReadLine(line);
        if (alternativeTerminator.empty() && IsResponseEnd(line))
            break;
        if (line == alternativeTerminator)
            break;
        try {
            budget_.CountHeaderLine(line);
        } catch (const EIdMessageLimitExceeded&) {
            DropRest(".", MaxDroppedAfterHeaderLimit);
            throw;
        }
        if (!line.empty())
            message.Headers().Add(line);
    }
    message.ApplyHeaders();
    return line;
}

std::unique_ptr<TIdMessageDecoder> TIdMessageReader::FindDecoder(TIdMessage& message,
                                                                 const std::string& line) const {
    if (decoders_ != nullptr)
        return decoders_->FindPartDecoder(message, line);
    return FindPartDecoder(message, line);
}

void TIdMessageReader::ReceiveMsgBody(TIdMessage& message, const std::string& delimiter) {
    // A body read on its own is a message of its own.
    if (!budgetStarted_)
        budget_.Reset();
    budgetStarted_ = false;

    // Body lines stay with the message however the reading ends.
    TIdTextSpool body(message.Body(), budget_);
    auto keepBody = [&] {
        TOwnedFile file = body.Finish();
        if (!file.Path().empty())
            message.SetBodyFile(std::move(file));
    };
    try {
        ReceiveBodyLines(message, delimiter, body);
    } catch (const EIdMessageLimitExceeded&) {
        try {
            keepBody();
        } catch (const std::exception&) {
            // The limit is the failure to report.
        }
        DropRest(delimiter, MaxDroppedAfterHeaderLimit);
        throw;
    } catch (...) {
        try {
            keepBody();
        } catch (const std::exception&) {
        }
        throw;
    }
    keepBody();
}

void TIdMessageReader::ReceiveBodyLines(TIdMessage& message, const std::string& delimiter,
                                        TIdTextSpool& body) {
    TIdLineSource& input = *input_;
    std::string line;
    if (message.NoDecode()) {
        for (;;) {
            input.ReadLine(line);
            if (line == delimiter)
                return;
            UnstuffDoubledDot(line);
            body.AddLine(line);
        }
    }

    bool messageEnd = false;
    while (!messageEnd) {
        input.ReadLine(line);
        if (line == delimiter)
            break;
        std::unique_ptr<TIdMessageDecoder> decoder = FindDecoder(message, line);
        if (!decoder) {
            UnstuffDoubledDot(line);
            body.AddLine(line);
            continue;
        }
        // The line that started the first part, which the remainder keeps.
        const std::string* opening = &line;
        while (decoder) {
            if (message.MessageParts().Count() >= MaxMessageParts - 1) {
                StoreRemainder(message, opening, delimiter);
                return;
            }
            opening = nullptr;
            decoder->SetLineSource(input);
            decoder->SetBudget(budget_);
            decoder->ReadPartHeader();
            if (decoder->MessageEndedInHeader()) {
                // The message was cut off after a boundary line (its closing
                // boundary never came): the open parts end with the message,
                // as mail readers show it, and the header that has no content
                // makes no part. The decoder has read the "."; the body ends
                // here.
                messageEnd = true;
                break;
            }
            switch (decoder->PartKind()) {
            case TIdPartKind::PartUnknown:
                throw EIdException("Unknown Message Part Type.");
            case TIdPartKind::PartText:
                decoder = StoreTextPart(message, std::move(decoder), messageEnd);
                break;
            case TIdPartKind::PartAttachment:
                decoder = StoreAttachmentPart(message, std::move(decoder), messageEnd);
                break;
            }
        }
    }
}

void TIdMessageReader::StoreRemainder(TIdMessage& message, const std::string* opening,
                                      const std::string& delimiter) {
    auto part = std::make_unique<TIdText>();
    {
        TIdTextSpool text(part->Body(), budget_);
        if (opening != nullptr)
            text.AddLine(*opening);
        std::string line;
        for (;;) {
            input_->ReadLine(line);
            if (line == delimiter)
                break;
            UnstuffDoubledDot(line);
            text.AddLine(line);
        }
        TOwnedFile file = text.Finish();
        if (!file.Path().empty())
            part->SetStoredFile(std::move(file));
    }
    message.MessageParts().Add(std::move(part));
}

std::unique_ptr<TIdMessageDecoder> TIdMessageReader::StoreTextPart(TIdMessage& message,
                                                                   std::unique_ptr<TIdMessageDecoder> decoder,
                                                                   bool& messageEnd) {
    auto part = std::make_unique<TIdText>();
    std::unique_ptr<TIdMessageDecoder> next;
    {
        // Cut into lines as it comes (at CR LF, lone CR or lone LF; a NUL
        // byte ends the text), in memory or, past the limit, in a file.
        TIdTextSpool text(part->Body(), budget_);
        next = decoder->ReadPartBody(text, messageEnd);
        TOwnedFile file = text.Finish();
        if (!file.Path().empty())
            part->SetStoredFile(std::move(file));
    }
    part->SetContentType(decoder->PartHeaders().Values("Content-Type"));
    part->SetContentTransfer(decoder->PartHeaders().Values("Content-Transfer-Encoding"));
    message.MessageParts().Add(std::move(part));
    return next;
}

std::unique_ptr<TIdMessageDecoder>
TIdMessageReader::StoreAttachmentPart(TIdMessage& message, std::unique_ptr<TIdMessageDecoder> decoder,
                                      bool& messageEnd) {
    // Written through the descriptor that created it, never opened by name;
    // unnamed where it can be, so that a killed program leaves nothing in
    // the temporary folder.
    TTempFile temp = CreateOwnedTempFile();
    std::unique_ptr<TFileStream>& file = temp.Stream;
    // Deleted unless the part takes it over, so a part whose reception
    // failed leaves nothing behind.
    TOwnedFile& guard = temp.Owner;
    std::unique_ptr<TIdMessageDecoder> next = decoder->ReadPartBody(*file, messageEnd);
    // The destructor cannot report a failed write; a part whose content did
    // not reach the disk must fail here.
    file->Flush();
    file.reset();
    auto part = std::make_unique<TIdAttachment>();
    part->SetContentType(decoder->PartHeaders().Values("Content-Type"));
    part->SetContentTransfer(decoder->PartHeaders().Values("Content-Transfer-Encoding"));
    part->SetContentDisposition(decoder->PartHeaders().Values("Content-Disposition"));
    part->SetFileName(decoder->PartFileName());
    // From here the attachment owns its file and deletes it when destroyed.
    part->TakeStoredFile(std::move(guard));
    message.MessageParts().Add(std::move(part));
    return next;
}

void ReceiveMessage(TIdLineSource& source, TIdMessage& message) {
    TIdMessageReader reader(source);
    if (reader.ReceiveMsgHeader(message, "").empty())
        reader.ReceiveMsgBody(message, ".");
}

} // namespace varnok
