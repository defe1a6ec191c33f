// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The message object: the received header lines, the fields taken from them,
// the body lines of a single-part message and its parts. One object serves a
// whole listing or fetching run and is cleared before every retrieval.

#include "message/EmailAddress.h"
#include "message/EncodedWords.h"
#include "message/HeaderList.h"
#include "message/MessageParts.h"
#include "platform/DateTime.h"
#include "platform/OwnedFile.h"
#include "platform/StringList.h"

#include <string>
#include <string_view>
#include <vector>

namespace varnok {

class TStream;

enum class TIdMessagePriority { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };
enum class TIdMessageEncoding { meMIME, meUU };

// The stack of multipart boundaries in force: a part nested in another has
// its boundary on top while its children are read.
class TIdMIMEBoundary {
  public:
    // The top boundary, or empty text on an empty stack. A reference: it is
    // asked for at every body line that starts with "--".
    const std::string& CurrentBoundary() const {
        static const std::string none;
        return stack_.empty() ? none : stack_.back();
    }
    // Ignores an empty boundary and one equal (without regard to case) to
    // the top.
    void PushBoundary(std::string_view boundary);
    void PopBoundary();
    void ClearBoundaries() { stack_.clear(); }
    int Count() const { return static_cast<int>(stack_.size()); }

    // The boundary parameter of a Content-Type value, upper-cased (every
    // comparison with a boundary ignores case); empty when there is none.
    static std::string BoundaryFromContentType(std::string_view contentType);

  private:
    std::vector<std::string> stack_; // top at the back
};

class TIdMessage {
  public:
    TIdMessage();
    virtual ~TIdMessage() = default;
    TIdMessage(const TIdMessage&) = delete;
    TIdMessage& operator=(const TIdMessage&) = delete;

    // The header encoding settings for generating headers: the system
    // locale's defaults, then OnInitializeISO when assigned.
    virtual void PrepareHeaderEncoding(TTransfer& VTransferHeader, char& VHeaderEncoding,
                                       std::string& VCharSet);
    // ResetHeaderFields, then ResetBody.
    virtual void Clear();
    // Every header field back to its empty value; MessageId, Encoding,
    // AttachmentEncoding, NoEncode, NoDecode and OnInitializeISO stay.
    void ResetHeaderFields();
    // Destroys the parts (with them the temporary files of received attachments
    // and large texts) and empties Body (deleting its file, if it has one).
    void ResetBody();
    // Fills the fields from Headers. Raises EIdEmailParseError, EConvertError
    // (bad Q escape) or EIdFailedToRetreiveTimeZoneInfo; the fields of later
    // steps then keep their cleared values and no boundary is pushed.
    void ApplyHeaders();

    // The header block generated from the fields (Headers as they stand when
    // NoEncode is set), an empty line and, unless headersOnly, the Body lines
    // (from BodyFileName when the Body lies there) and ".". SaveToFile creates the file at path (UTF-8) anew
    // and raises EFCreateError when it cannot.
    void SaveToFile(const std::string& path, bool headersOnly);
    void WriteToStream(TStream& stream, bool headersOnly);

    TIdHeaderList& Headers() { return headers_; }
    const TIdHeaderList& Headers() const { return headers_; }
    TIdHeaderList& ExtraHeaders() { return extraHeaders_; }
    const TIdHeaderList& ExtraHeaders() const { return extraHeaders_; }
    void SetExtraHeaders(const TStringList& lines) { extraHeaders_.Assign(lines); }

    const std::string& ContentType() const { return contentType_; }
    void SetContentType(std::string_view v) { contentType_ = v; }
    // Upper-cased charset parameter of ContentType, as ApplyHeaders found it.
    const std::string& CharSet() const { return charSet_; }
    void SetCharSet(std::string_view v) { charSet_ = v; }
    const std::string& ContentTransferEncoding() const { return contentTransferEncoding_; }
    void SetContentTransferEncoding(std::string_view v) { contentTransferEncoding_ = v; }
    const std::string& ContentDisposition() const { return contentDisposition_; }
    void SetContentDisposition(std::string_view v) { contentDisposition_ = v; }
    const std::string& Subject() const { return subject_; }
    void SetSubject(std::string_view v) { subject_ = v; }
    const std::string& MessageId() const { return messageId_; }
    void SetMessageId(std::string_view v) { messageId_ = v; }
    const std::string& Organization() const { return organization_; }
    void SetOrganization(std::string_view v) { organization_ = v; }
    const std::string& References() const { return references_; }
    void SetReferences(std::string_view v) { references_ = v; }

    TIdEMailAddressItem& From() { return from_; }
    const TIdEMailAddressItem& From() const { return from_; }
    TIdEMailAddressItem& Sender() { return sender_; }
    const TIdEMailAddressItem& Sender() const { return sender_; }
    TIdEMailAddressItem& ReceiptRecipient() { return receiptRecipient_; }
    const TIdEMailAddressItem& ReceiptRecipient() const { return receiptRecipient_; }
    TIdEMailAddressList& Recipients() { return recipients_; }
    const TIdEMailAddressList& Recipients() const { return recipients_; }
    TIdEMailAddressList& CCList() { return ccList_; }
    const TIdEMailAddressList& CCList() const { return ccList_; }
    TIdEMailAddressList& BccList() { return bccList_; }
    const TIdEMailAddressList& BccList() const { return bccList_; }
    TIdEMailAddressList& ReplyTo() { return replyTo_; }
    const TIdEMailAddressList& ReplyTo() const { return replyTo_; }

    TStringList& NewsGroups() { return newsGroups_; }
    const TStringList& NewsGroups() const { return newsGroups_; }
    void SetNewsGroups(const TStringList& lines) { newsGroups_.Assign(lines); }

    // Local time; 0 means no date.
    TDateTime Date() const { return date_; }
    void SetDate(TDateTime v) { date_ = v; }
    // True exactly when Date is 0. Writing true sets Date to 0; writing
    // false leaves Date alone, as there is no date to put in its place.
    bool UseNowForDate() const { return date_ == 0; }
    void SetUseNowForDate(bool v) {
        if (v)
            date_ = 0;
    }
    TIdMessagePriority Priority() const { return priority_; }
    void SetPriority(TIdMessagePriority v) { priority_ = v; }

    TStringList& Body() { return body_; }
    const TStringList& Body() const { return body_; }
    void SetBody(const TStringList& lines) { body_.Assign(lines); }
    // A Body too large for memory lies in a file instead, which holds what
    // Body().Text() would give (every line ended by CR LF); Body is empty
    // then. The message owns the file: ResetBody and the destructor delete it.
    const std::string& BodyFileName() const { return bodyFile_.Path(); }
    void SetBodyFileName(std::string path) { bodyFile_ = TOwnedFile(std::move(path)); }
    void SetBodyFile(TOwnedFile file) { bodyFile_ = std::move(file); }
    TIdMessageParts& MessageParts() { return messageParts_; }
    const TIdMessageParts& MessageParts() const { return messageParts_; }
    TIdMIMEBoundary& BoundaryStack() { return boundaryStack_; }
    const TIdMIMEBoundary& BoundaryStack() const { return boundaryStack_; }

    TIdMessageEncoding Encoding() const { return encoding_; }
    // Also names the attachment encoder: "UUE" for meUU, "MIME" for meMIME.
    void SetEncoding(TIdMessageEncoding v);
    const std::string& AttachmentEncoding() const { return messageParts_.AttachmentEncoding(); }
    void SetAttachmentEncoding(std::string name) { messageParts_.SetAttachmentEncoding(std::move(name)); }
    // Writing the header file copies Headers instead of generating them.
    bool NoEncode() const { return noEncode_; }
    void SetNoEncode(bool v) { noEncode_ = v; }
    // Reception keeps the body undecoded in Body.
    bool NoDecode() const { return noDecode_; }
    void SetNoDecode(bool v) { noDecode_ = v; }

    const TIdInitializeIsoEvent& OnInitializeISO() const { return onInitializeISO_; }
    void SetOnInitializeISO(TIdInitializeIsoEvent handler) { onInitializeISO_ = std::move(handler); }

  private:
    TIdHeaderList headers_;
    TIdHeaderList extraHeaders_;
    std::string contentType_;
    std::string charSet_;
    std::string contentTransferEncoding_;
    std::string contentDisposition_;
    std::string subject_;
    TIdEMailAddressItem from_;
    std::string messageId_;
    TStringList newsGroups_;
    TIdEMailAddressList recipients_;
    TIdEMailAddressList ccList_;
    TIdEMailAddressList bccList_;
    std::string organization_;
    TIdEMailAddressItem receiptRecipient_;
    std::string references_;
    TIdEMailAddressList replyTo_;
    TDateTime date_ = 0;
    TIdEMailAddressItem sender_;
    TIdMessagePriority priority_ = TIdMessagePriority::mpNormal;
    TStringList body_;
    TOwnedFile bodyFile_;
    TIdMessageParts messageParts_;
    TIdMIMEBoundary boundaryStack_;
    TIdMessageEncoding encoding_ = TIdMessageEncoding::meMIME;
    bool noEncode_ = false;
    bool noDecode_ = false;
    TIdInitializeIsoEvent onInitializeISO_;
};

// The charset parameter of a Content-Type value, upper-cased and not trimmed:
// the quoted text, or the text up to ";"; empty when there is none.
[[nodiscard]] std::string CharSetFromContentType(std::string_view contentType);
// Priority / X-Priority value: "urgent" anywhere is high, "non-priority"
// low, else the leading number 1 (highest) to 5 (lowest); normal otherwise.
[[nodiscard]] TIdMessagePriority PriorityFromHeader(std::string_view value);
// Newsgroups value cut at commas (not at one after a lone opening quote),
// items trimmed, empty ones left out; appended to `groups`.
void SplitNewsGroups(std::string_view value, TStringList& groups);

} // namespace varnok
