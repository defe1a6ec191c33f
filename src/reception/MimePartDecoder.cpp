// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "reception/MimePartDecoder.h"

#include "decode/MimeParameters.h"
#include "platform/StrUtils.h"
#include "reception/Base64Decoder.h"
#include "reception/DotStuffing.h"
#include "reception/QuotedPrintableDecoder.h"

#include <optional>

namespace varnok {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A header line as a PartHeaders entry: the name up to the first ":", "=",
// the value without its leading blanks. A line without ":" stays as it is.
std::string HeaderEntry(std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return std::string(line);
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && IsBlank(name.back()))
        name.remove_suffix(1);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && IsBlank(value.front()))
        value.remove_prefix(1);
    std::string entry;
    entry.reserve(name.size() + 1 + value.size());
    entry.append(name).append(1, '=').append(value);
    return entry;
}

enum class TTransferKind { Copy, Base64, QuotedPrintable };

TTransferKind TransferKind(std::string_view encoding) {
    const std::string name = Trim(encoding);
    if (SameText(name, "base64"))
        return TTransferKind::Base64;
    if (SameText(name, "quoted-printable"))
        return TTransferKind::QuotedPrintable;
    return TTransferKind::Copy;
}

} // namespace

bool IsMimeBoundaryLine(std::string_view line, std::string_view boundary, std::string_view suffix) {
    const size_t length = 2 + boundary.size() + suffix.size();
    if (boundary.empty() || line.size() < length || line[0] != '-' || line[1] != '-')
        return false;
    if (!SameText(line.substr(2, boundary.size()), boundary))
        return false;
    if (line.substr(2 + boundary.size(), suffix.size()) != suffix)
        return false;
    for (size_t i = length; i < line.size(); ++i) {
        if (!IsBlank(line[i]))
            return false;
    }
    return true;
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderInfoMIME::DetectStart(TIdMessage& message,
                                                                          const std::string& line) {
    // Only a line starting with "--" can open a part; the boundary is not
    // looked at for any other line.
    if (line.size() >= 2 && line[0] == '-' && line[1] == '-' &&
        IsMimeBoundaryLine(line, message.BoundaryStack().CurrentBoundary()))
        return std::make_unique<TIdMessageDecoderMIME>(message);
    if (TransferKind(message.ContentTransferEncoding()) != TTransferKind::Copy)
        return std::make_unique<TIdMessageDecoderMIME>(message, line);
    return nullptr;
}

TIdMessageDecoderMIME::TIdMessageDecoderMIME(TIdMessage& owner)
    : TIdMessageDecoder(owner), partBoundary_(owner.BoundaryStack().CurrentBoundary()) {}

TIdMessageDecoderMIME::TIdMessageDecoderMIME(TIdMessage& owner, std::string firstLine)
    : TIdMessageDecoder(owner), pendingFirstLine_(std::move(firstLine)), hasPendingFirstLine_(true),
      wholeBodyEncoded_(true), partBoundary_(owner.BoundaryStack().CurrentBoundary()) {}

void TIdMessageDecoderMIME::ReadPartHeader() {
    if (wholeBodyEncoded_) {
        ClassifyPart(Message().ContentType(), Message().ContentDisposition());
        return;
    }
    TStringList& headers = PartHeaders();
    TIdMessageBudget ownBudget;
    TIdMessageBudget& budget = Budget() != nullptr ? *Budget() : ownBudget;
    budget.BeginHeaderBlock();
    for (;;) {
        const std::string& line = ReadPartLine();
        if (IsResponseEnd(line)) {
            // The message ended inside the header: there is no part to store,
            // and the parts still open end with the message.
            SetPartKind(TIdPartKind::PartUnknown);
            SetMessageEndedInHeader();
            return;
        }
        if (line.empty())
            break;
        // A header that never ends must not take all memory.
        budget.CountHeaderLine(line);
        if (IsBlank(line[0]) && !headers.Empty()) {
            std::string& last = headers[headers.Count() - 1];
            last.append(1, ' ');
            last.append(line, 1, std::string::npos);
        } else {
            headers.Add(HeaderEntry(IsBlank(line[0]) ? std::string_view(line).substr(1) : line));
        }
    }
    const std::string contentType = headers.Values("Content-Type");
    std::string boundary = TIdMIMEBoundary::BoundaryFromContentType(contentType);
    // Beyond the deepest nesting a multipart's parts stay its own content.
    if (!boundary.empty() && Message().BoundaryStack().Count() < MaxMultipartDepth) {
        Message().BoundaryStack().PushBoundary(boundary);
        partBoundary_ = std::move(boundary);
    }
    ClassifyPart(contentType, headers.Values("Content-Disposition"));
}

void TIdMessageDecoderMIME::ClassifyPart(std::string_view contentType, std::string_view disposition) {
    const std::string dispositionType = Trim(disposition.substr(0, disposition.find(';')));
    // "NAME" anywhere in the Content-Type makes an attachment: a name
    // parameter in either form, and, as ever, any other text that holds it.
    if (!SameText(dispositionType, "attachment") &&
        UpperCase(contentType).find("NAME") == std::string::npos) {
        SetPartKind(TIdPartKind::PartText);
        return;
    }
    SetPartKind(TIdPartKind::PartAttachment);

    // The disposition's filename, else the Content-Type's name; an empty
    // one names nothing.
    std::optional<std::string> fileName = MimeParameterText(disposition, "filename");
    if (!fileName || fileName->empty())
        fileName = MimeParameterText(contentType, "name");
    if (fileName)
        SetPartFileName(std::move(*fileName));
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderMIME::ReadPartBody(TStream& destination,
                                                                       bool& messageEnd) {
    messageEnd = false;
    const TTransferKind kind =
        TransferKind(wholeBodyEncoded_ ? Message().ContentTransferEncoding()
                                       : PartHeaders().Values("Content-Transfer-Encoding"));
    // Freed with this call, whichever way it ends. Base64 runs on across the
    // lines of the part, so its decoder lives as long as the part does.
    std::unique_ptr<TIdDecoderMIME> base64;
    std::unique_ptr<TIdDecoder> decoder;
    if (kind == TTransferKind::Base64)
        base64 = std::make_unique<TIdDecoderMIME>();
    else if (kind == TTransferKind::QuotedPrintable)
        decoder = std::make_unique<TIdDecoderQuotedPrintable>();

    std::unique_ptr<TIdMessageDecoder> next;
    std::string pending;
    for (;;) {
        const std::string* current;
        if (hasPendingFirstLine_) {
            hasPendingFirstLine_ = false;
            pending = std::move(pendingFirstLine_);
            pendingFirstLine_.clear();
            current = &pending;
        } else {
            current = &ReadPartLine();
        }
        const std::string& line = *current;

        if (IsResponseEnd(line)) {
            messageEnd = true;
            break;
        }
        if (!partBoundary_.empty() && line.size() >= 2 && line[0] == '-' && line[1] == '-') {
            if (IsMimeBoundaryLine(line, partBoundary_)) {
                next = std::make_unique<TIdMessageDecoderMIME>(Message());
                break;
            }
            if (IsMimeBoundaryLine(line, partBoundary_, "--")) {
                Message().BoundaryStack().PopBoundary();
                break;
            }
        }

        // The server doubled a leading dot; every content line loses one.
        const std::string_view content = StrictUnstuffed(line);

        if (base64) {
            // Blank lines carry no base64 groups.
            if (!content.empty())
                base64->DecodeLine(content, destination);
        } else {
            lineBuffer_.assign(content).append("\r\n");
            if (decoder)
                decoder->Decode(lineBuffer_, destination);
            else
                destination.Write(lineBuffer_);
        }
    }
    // Characters left over at the part's end make no whole group: no byte
    // can come of them.
    if (base64)
        base64->EndStream();
    return next;
}

} // namespace varnok
