// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The commands TIdPOP3 sends ahead (RFC 2449 PIPELINING): the window of
// commands whose replies are due, the replies dropped in their turn, the
// drain after a failure, and SendCommand, which every command goes through.
#include "pop3/Pop3Client.h"
#include "pop3/Pop3Shared.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace varnok {

namespace {

// The replies after a failed status line cannot be told apart.
struct TOutOfStep {};

} // namespace

int TIdPOP3::SendCommand(const std::string& text, int expected) {
    if (deferredFailure_)
        std::rethrow_exception(std::exchange(deferredFailure_, nullptr));
    // A reception that failed has read the rest of its response already;
    // what a failure left of a reply being dropped is read when replies
    // follow it.
    if (responseOpen_) {
        if (!pending_.empty())
            SkipResponse();
        responseOpen_ = false;
    }
    // Replies come in the order the commands went out.
    while (!pending_.empty() && pending_.front().Text != text)
        ReadAndDropReply();
    if (pending_.empty()) {
        WriteLine(text);
    } else {
        pending_.pop_front();
        FlushAhead();
    }
    return ReadReply(expected == -1 ? std::vector<int>{} : std::vector<int>{expected});
}

bool TIdPOP3::Pipelining() const {
    return pipelining_;
}

bool TIdPOP3::CanSendAhead(size_t commands) const {
    return pipelining_ && !deferredFailure_ && pending_.size() + commands <= MaxCommandsAhead;
}

void TIdPOP3::SendTopAhead(int n) {
    SendAhead(pop3::TopCommand(n), TReplyKind::Top);
}

void TIdPOP3::SendListAhead(int n) {
    SendAhead(pop3::ListCommand(n), TReplyKind::Status);
}

void TIdPOP3::SendRetrAhead(int n) {
    SendAhead(pop3::RetrCommand(n), TReplyKind::Retr);
}

void TIdPOP3::SendStatAhead() {
    SendAhead("STAT", TReplyKind::Status);
}

void TIdPOP3::SendUidlAhead() {
    SendAhead("UIDL", TReplyKind::Lines);
}

void TIdPOP3::SendAhead(std::string text, TReplyKind kind) {
    if (!CanSendAhead())
        return;
    if (!unwritten_.empty())
        unwritten_ += "\r\n";
    unwritten_ += text;
    pending_.push_back({std::move(text), kind});
}

void TIdPOP3::FlushAhead() {
    if (unwritten_.empty())
        return;
    // WriteLine ends the text with CR LF: the commands go out in one write.
    const std::string lines = std::exchange(unwritten_, std::string());
    WriteLine(lines);
}

void TIdPOP3::ReadAndDropReply() {
    FlushAhead();
    const TReplyKind kind = pending_.front().Kind;
    pending_.pop_front();
    ReadReply({});
    if (kind != TReplyKind::Status && lastReply_.NumericCode == ReplyOk) {
        // A whole reply, read as fast as it comes, but no larger than the
        // command may give.
        const uint64_t bound = kind == TReplyKind::Top
                                   ? MaxTopReplyBytes
                                   : static_cast<uint64_t>(std::max<int64_t>(MaxMessageSize, 0));
        OpenResponse(bound);
        TIdBoundedReads bounded(*this, bound, ReplyTimeLimit(-1));
        DropResponseLines();
    }
}

void TIdPOP3::ForgetPending() {
    pending_.clear();
    unwritten_.clear();
    responseOpen_ = false;
}

void TIdPOP3::DropReply() {
    if (pending_.empty())
        return;
    try {
        ReadAndDropReply();
    } catch (...) {
        deferredFailure_ = std::current_exception();
        ForgetPending();
        // Out of step, if it is still open: nothing more is read on it.
        try {
            if (IsConnected())
                CloseTcp();
        } catch (...) {
        }
    }
}

void TIdPOP3::DropPendingReplies() noexcept {
    if (pending_.empty())
        return;
    try {
        if (!IsConnected()) {
            ForgetPending();
            return;
        }
        if (replyInDoubt_)
            throw TOutOfStep();
        if (responseOpen_)
            SkipResponse();
        while (!pending_.empty())
            ReadAndDropReply();
        return;
    } catch (...) {
    }
    ForgetPending();
    try {
        if (IsConnected())
            CloseTcp();
    } catch (...) {
    }
}

} // namespace varnok
