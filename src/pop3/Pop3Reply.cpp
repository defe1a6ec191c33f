// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The status line and the replies of TIdPOP3: a status line read and
// classified, and the lines of a multi-line response read within their
// bound, with what a failure broke off of one read to its end.
#include "pop3/Pop3Reply.h"

#include "platform/StrUtils.h"
#include "pop3/Pop3Client.h"
#include "pop3/Pop3Shared.h"
#include "reception/DotStuffing.h"
#include "reception/ResponseLines.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace varnok {

namespace {

// Hands the lines of a multi-line response on and notes its end. A line of a
// single "." can only be the end: any other line that starts with a dot has
// it doubled (RFC 1939), so the copy, when there is one, gets every other
// line without its first dot. Each line is read once, here, whoever reads
// it: the copy is the response as it came, whatever reception makes of it.
class TResponseEndWatch : public TIdLineSource {
  public:
    TResponseEndWatch(TIdLineSource& lines, bool& open, TIdMessageCopy* copy)
        : lines_(lines), open_(open), copy_(copy) {}
    void ReadLine(std::string& line) override {
        lines_.ReadLine(line);
        if (IsResponseEnd(line))
            open_ = false;
        else if (copy_ != nullptr && open_)
            copy_->CopyLine(StrictUnstuffed(line));
    }

  private:
    TIdLineSource& lines_;
    bool& open_;
    TIdMessageCopy* copy_;
};

} // namespace

TIdRFCReply ParseStatusLine(const std::string& line) {
    TIdRFCReply reply;
    std::string code = Trim(std::string_view(line).substr(0, 4));
    if (code.size() == 4 && code[3] == '-')
        code.pop_back();
    reply.NumericCode = TryStrToInt(code).value_or(0);
    reply.TextCode = std::move(code);
    reply.Text.Add(line.size() > 4 ? line.substr(4) : std::string());
    return reply;
}

void TIdPOP3::ClassifyReply(TIdRFCReply& reply) {
    if (SameText(reply.TextCode, "+OK")) {
        reply.NumericCode = ReplyOk;
        reply.TextCode.assign(1, '1');
    } else if (SameText(reply.TextCode, "-ERR")) {
        reply.NumericCode = ReplyErr;
        reply.TextCode.assign(1, '2');
        // "-ERR" takes all four status columns, so the text of its line begins
        // with the separating space; the error shows the server's words only.
        if (!reply.Text.Empty() && !reply.Text[0].empty() && reply.Text[0][0] == ' ')
            reply.Text[0].erase(0, 1);
    } else {
        throw EIdException("Unrecognized POP3 Response Header:\n\"" + reply.Text.Text() + "\"");
    }
}

int TIdPOP3::ReadReply(const std::vector<int>& allowed) {
    replyInDoubt_ = true;
    // A POP3 status reply is one line, whatever its fourth column holds.
    lastReply_ = ParseStatusLine(ReadNonBlankLine());
    ClassifyReply(lastReply_);
    replyInDoubt_ = false;
    const int code = lastReply_.NumericCode;
    if (allowed.empty() || std::find(allowed.begin(), allowed.end(), code) != allowed.end())
        return code;
    throw EIdProtocolReplyError(code, lastReply_.Text.Text());
}

void TIdPOP3::OpenResponse(uint64_t bound) {
    responseOpen_ = true;
    responseEnd_ = pop3::SaturatingSum(LineBytesRead(), bound);
}

void TIdPOP3::SkipResponse() {
    // Nobody waits for these lines: a rest that trickles in must not hold
    // the session longer than one silence would.
    const uint64_t read = LineBytesRead();
    TIdBoundedReads bounded(*this, responseEnd_ > read ? responseEnd_ - read : 0, ReadTimeout);
    DropResponseLines();
}

void TIdPOP3::FinishBrokenResponse() noexcept {
    if (!responseOpen_)
        return;
    try {
        if (IsConnected())
            SkipResponse();
    } catch (...) {
        // The read that failed has closed the connection: nothing follows
        // on it that could be taken for the next reply.
    }
    responseOpen_ = false;
}

void TIdPOP3::DropResponseLines() {
    varnok::DropResponseLines(LineInput(), ".");
    responseOpen_ = false;
}

void TIdPOP3::ReceiveResponse(uint64_t bound, const std::function<void()>& receive, TIdMessageCopy* copy) {
    TIdLineSource& lines = LineInput();
    TResponseEndWatch watch(lines, responseOpen_, copy);
    OpenResponse(bound);
    SetLineInput(&watch);
    try {
        receive();
    } catch (...) {
        SetLineInput(&lines);
        FinishBrokenResponse();
        throw;
    }
    SetLineInput(&lines);
    // Read whole: the reception ends at the "." (or the part that read it).
    responseOpen_ = false;
}

} // namespace varnok
