// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "message/Message.h"

#include "message/HeaderDate.h"
#include "platform/StrUtils.h"

namespace varnok {

// Pushing the same boundary twice in a row leaves one entry, so a single PopBoundary takes it off
// again.
void TIdMIMEBoundary::PushBoundary(std::string_view boundary) {
    if (boundary.empty())
        return;
    if (!stack_.empty() && SameText(stack_.back(), boundary))
        return;
    stack_.emplace_back(boundary);
}

// Popping an empty stack does nothing, so an extra closing boundary cannot underflow it.
void TIdMIMEBoundary::PopBoundary() {
    if (!stack_.empty())
        stack_.pop_back();
}

namespace {

// The parameter value after `key` in an upper-cased header value: between
// double quotes (to the end when unclosed), else up to `stop` or the end.
std::string ParameterOf(const std::string& upper, std::string_view key, char stop) {
    // The first match anywhere in the value is taken.
    size_t at = upper.find(key);
    if (at == std::string::npos)
        return {};
    std::string_view rest = std::string_view(upper).substr(at + key.size());
    if (!rest.empty() && rest[0] == '"') {
        rest.remove_prefix(1);
        // Without a closing quote, find gives npos and substr keeps the rest of the value.
        return std::string(rest.substr(0, rest.find('"')));
    }
    // Example: with stop ';', "CHARSET=UTF-8; FORMAT=FLOWED" gives "UTF-8". With stop '\0', the
    // whole rest is kept.
    return std::string(stop ? rest.substr(0, rest.find(stop)) : rest);
}

} // namespace

std::string TIdMIMEBoundary::BoundaryFromContentType(std::string_view contentType) {
    // An unquoted boundary runs to the end of the value, parameters after it
    // included.
    return ParameterOf(UpperCase(contentType), "BOUNDARY=", '\0');
}

std::string CharSetFromContentType(std::string_view contentType) {
    return ParameterOf(UpperCase(contentType), "CHARSET=", ';');
}

// The word checks come first, so "2 (urgent)" is high, not the mpHigh its number would give.
TIdMessagePriority PriorityFromHeader(std::string_view value) {
    const std::string lower = LowerCase(value);
    if (lower.find("urgent") != std::string::npos)
        return TIdMessagePriority::mpHigh;
    if (lower.find("non-priority") != std::string::npos)
        return TIdMessagePriority::mpLow;
    const std::string trimmed = Trim(value);
    // Only the text before the first blank is read, and text that is not a number gives 3.
    // Example: "1 (Highest)" gives "1", so n is 1 and the cast gives mpHighest, the enum's first
    // member.
    const int n = StrToIntDef(std::string_view(trimmed).substr(0, trimmed.find(' ')), 3);
    // Numbers outside 1..5 name no priority; they count as normal.
    if (n < 1 || n > 5)
        return TIdMessagePriority::mpNormal;
    // This relies on the enum order mpHighest..mpLowest matching 0..4.
    return static_cast<TIdMessagePriority>(n - 1);
}

// quotes counts every quote in the current item, so commas split again once it reaches 2 or more.
// Example: a, "b,c", d gives the three items a, "b,c" and d.
void SplitNewsGroups(std::string_view value, TStringList& groups) {
    std::string item;
    int quotes = 0;
    auto flush = [&] {
        std::string t = Trim(item);
        if (!t.empty())
            groups.Add(std::move(t));
        item.clear();
        quotes = 0;
    };
    for (char c : value) {
        if (c == ',' && quotes != 1) {
            flush();
            continue;
        }
        if (c == '"')
            ++quotes;
        item += c;
    }
    flush();
}

// Clear leaves Encoding alone, so the constructor sets it and with it the "MIME" attachment
// encoder.
TIdMessage::TIdMessage() {
    Clear();
    SetEncoding(TIdMessageEncoding::meMIME);
}

void TIdMessage::PrepareHeaderEncoding(TTransfer& VTransferHeader, char& VHeaderEncoding,
                                       std::string& VCharSet) {
    varnok::PrepareHeaderEncoding(this, onInitializeISO_, VTransferHeader, VHeaderEncoding, VCharSet);
}

void TIdMessage::Clear() {
    ResetHeaderFields();
    ResetBody();
}

void TIdMessage::ResetHeaderFields() {
    // MessageId is not touched here, so it survives between retrievals.
    ccList_.Clear();
    bccList_.Clear();
    date_ = 0;
    from_.SetText("");
    newsGroups_.Clear();
    organization_.clear();
    references_.clear();
    replyTo_.Clear();
    subject_.clear();
    recipients_.Clear();
    priority_ = TIdMessagePriority::mpNormal;
    receiptRecipient_.SetText("");
    contentType_.clear();
    charSet_.clear();
    contentTransferEncoding_.clear();
    contentDisposition_.clear();
    sender_.SetText("");
    headers_.Clear();
    extraHeaders_.Clear();
    boundaryStack_.ClearBoundaries();
    SetUseNowForDate(true);
}

void TIdMessage::ResetBody() {
    messageParts_.Clear();
    body_.Clear();
    bodyFile_.Reset();
}

void TIdMessage::SetEncoding(TIdMessageEncoding v) {
    encoding_ = v;
    SetAttachmentEncoding(v == TIdMessageEncoding::meUU ? "UUE" : "MIME");
}

// Each ValueOf reads only the first header of that name, unfolded. Subject, From, To and Cc go
// through DecodeHeaderWords; the others are taken as received.
void TIdMessage::ApplyHeaders() {
    const TIdHeaderList& h = headers_;
    contentType_ = h.ValueOf("Content-Type");
    // Taken from the unfolded value, so a charset parameter on a continuation line is still found.
    charSet_ = CharSetFromContentType(contentType_);
    contentTransferEncoding_ = h.ValueOf("Content-Transfer-Encoding");
    contentDisposition_ = h.ValueOf("Content-Disposition");
    subject_ = DecodeHeaderWords(h.ValueOf("Subject"));
    from_.SetText(DecodeHeaderWords(h.ValueOf("From")));
    messageId_ = h.ValueOf("Message-Id");
    newsGroups_.Clear();
    SplitNewsGroups(h.ValueOf("Newsgroups"), newsGroups_);
    ParseAddresses(recipients_, DecodeHeaderWords(h.ValueOf("To")));
    ParseAddresses(ccList_, DecodeHeaderWords(h.ValueOf("Cc")));
    organization_ = h.ValueOf("Organization");
    receiptRecipient_.SetText(h.ValueOf("Disposition-Notification-To"));
    // Return-Receipt-To is read only when Disposition-Notification-To gave empty text.
    if (receiptRecipient_.Text().empty())
        receiptRecipient_.SetText(h.ValueOf("Return-Receipt-To"));
    references_ = h.ValueOf("References");
    ParseAddresses(replyTo_, h.ValueOf("Reply-To"));
    date_ = InternetDateToLocal(h.ValueOf("Date"));
    sender_.SetText(h.ValueOf("Sender"));
    std::string priority = h.ValueOf("Priority");
    // X-Priority is used only when Priority is absent or empty.
    if (priority.empty())
        priority = h.ValueOf("X-Priority");
    priority_ = PriorityFromHeader(priority);
    // This step comes last, so a raise in any earlier step leaves the stack unchanged. A
    // Content-Type without a boundary pushes nothing.
    boundaryStack_.PushBoundary(TIdMIMEBoundary::BoundaryFromContentType(contentType_));
}

} // namespace varnok
