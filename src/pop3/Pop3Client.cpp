// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "pop3/Pop3Client.h"

#include "platform/Cp1251.h"
#include "platform/Exceptions.h"
#include "platform/StrUtils.h"
#include "pop3/UniqueIds.h"
#include "reception/DotStuffing.h"
#include "reception/ResponseLines.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <exception>
#include <openssl/evp.h>
#include <utility>

namespace varnok {

namespace {

std::string TopCommand(int n) {
    return "TOP " + IntToStr(n) + " 0";
}
std::string ListCommand(int n) {
    return "LIST " + IntToStr(n);
}
std::string RetrCommand(int n) {
    return "RETR " + IntToStr(n);
}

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

// The replies after a failed status line cannot be told apart.
struct TOutOfStep {};

// `a + b`, or the largest value where that would not fit.
uint64_t SaturatingSum(uint64_t a, uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

} // namespace

EIdMessageTooLarge::EIdMessageTooLarge()
    : EIdMessageLimitExceeded(Utf8ToCp1251("Письмо больше, чем сообщил сервер")) {}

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

bool TIdPOP3::HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

TIdPOP3::TIdPOP3() {
    Port = 110;
}

TIdPOP3::~TIdPOP3() = default;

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
    SendAhead(TopCommand(n), TReplyKind::Top);
}

void TIdPOP3::SendListAhead(int n) {
    SendAhead(ListCommand(n), TReplyKind::Status);
}

void TIdPOP3::SendRetrAhead(int n) {
    SendAhead(RetrCommand(n), TReplyKind::Retr);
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

void TIdPOP3::OpenResponse(uint64_t bound) {
    responseOpen_ = true;
    responseEnd_ = SaturatingSum(LineBytesRead(), bound);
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

template <class Receive>
void TIdPOP3::ReceiveResponse(uint64_t bound, Receive receive, TIdMessageCopy* copy) {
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

std::string TIdPOP3::ApopTimestamp(const std::string& greetingText) {
    const size_t open = greetingText.find('<');
    if (open == std::string::npos)
        return {};
    const size_t close = greetingText.find('>', open);
    if (close == std::string::npos)
        return {};
    return greetingText.substr(open, close - open + 1);
}

std::string TIdPOP3::ApopDigest(const std::string& timestamp, const std::string& password) {
    const std::string data = timestamp + password;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr) != 1)
        throw EIdException(Utf8ToCp1251("Не удалось вычислить MD5."));
    static const char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(size_t{size} * 2);
    for (unsigned int i = 0; i < size; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0x0f];
    }
    return text;
}

EIdLoginRefused::EIdLoginRefused(const std::string& serverText)
    : EIdProtocolReplyError(TIdPOP3::ReplyErr, serverText), ServerText(serverText) {}

EIdAuthNotOffered::EIdAuthNotOffered(std::string_view mechanism)
    : EIdException(Utf8ToCp1251("Сервер не предлагает ") + std::string(mechanism) + ".") {}

void TIdPOP3::OpenSession(int timeout) {
    // Sent as they are, a line break would end USER, PASS or APOP early and
    // make the rest commands of their own.
    if (HasLineBreak(Username) || HasLineBreak(Password))
        throw EIdException(Utf8ToCp1251("В имени пользователя или в пароле есть перевод строки."));
    // A connect failure has closed the socket already.
    OpenTcp(timeout);
    capabilities_ = TPop3Capabilities();
    loginMechanism_.clear();
    pipelining_ = false;
    ForgetPending();
    replyInDoubt_ = false;
    deferredFailure_ = nullptr;
    try {
        if (UseTLS == TIdTlsMode::Implicit)
            StartTLS();
        ReadReply({ReplyOk});
        // The APOP timestamp is the greeting's; CAPA replaces the last reply.
        const std::string greeting = lastReply_.Text.Empty() ? std::string() : lastReply_.Text[0];
        if (UseTLS == TIdTlsMode::StartTlsIfOffered || UseTLS == TIdTlsMode::StartTlsRequired)
            NegotiateStls();
        else if (UseTLS == TIdTlsMode::Implicit || Auth != TIdAuthKind::Password)
            ReadCapabilities();
        LogIn(greeting);
        // Servers may offer more once the user is known (RFC 2449).
        if (PipelineWhenOffered) {
            // The login's reply stays the session's last one.
            const TIdRFCReply login = lastReply_;
            ReadCapabilities();
            pipelining_ = capabilities_.Has("PIPELINING");
            lastReply_ = login;
        }
    } catch (...) {
        // The caller sees the failure that ended the login, not a failure of
        // the farewell on a connection that may already be broken.
        try {
            CloseSession();
        } catch (...) {
        }
        throw;
    }
}

void TIdPOP3::LogIn(const std::string& greeting) {
    const std::optional<TSaslMechanism> mechanism =
        ChooseSaslMechanism(OfferedSaslMechanisms(capabilities_), Auth, APOP);
    if (mechanism) {
        if (SendsPassword(*mechanism))
            CheckPasswordMayGo();
        AuthenticateSasl(*mechanism);
        loginMechanism_ = SaslMechanismName(*mechanism);
        return;
    }
    if (Auth != TIdAuthKind::Password)
        throw EIdAuthNotOffered(Auth == TIdAuthKind::XOAuth2
                                    ? SaslMechanismName(TSaslMechanism::XOAuth2)
                                    : SaslMechanismName(TSaslMechanism::OAuthBearer));
    if (APOP) {
        const std::string timestamp = ApopTimestamp(greeting);
        if (timestamp.empty())
            throw EIdException("Server do not support APOP (no timestamp)");
        SendLoginCommand("APOP " + Username + " " + ApopDigest(timestamp, Password));
        loginMechanism_ = "APOP";
        return;
    }
    CheckPasswordMayGo();
    SendLoginCommand("USER " + Username);
    SendLoginCommand("PASS " + Password);
    loginMechanism_ = "USER/PASS";
}

void TIdPOP3::CheckPasswordMayGo() {
    if (TlsActive() || !OnCleartextPassword)
        return;
    if (!OnCleartextPassword(PeerIsLoopback()))
        throw EIdCleartextRefused();
}

void TIdPOP3::SendLoginCommand(const std::string& text) {
    if (SendCommand(text, -1) == ReplyErr)
        throw EIdLoginRefused(lastReply_.Text.Empty() ? std::string() : lastReply_.Text[0]);
}

void TIdPOP3::AuthenticateSasl(TSaslMechanism mechanism) {
    TSaslExchange exchange(mechanism, Username, Password, Host, Port);
    std::string command = "AUTH " + std::string(SaslMechanismName(mechanism));
    std::optional<std::string> initial = exchange.InitialResponse();
    if (initial) {
        // An empty initial response is "=" (RFC 5034).
        const std::string argument = initial->empty() ? "=" : *initial;
        if (command.size() + 1 + argument.size() + 2 <= MaxCommandBytes) {
            command += " " + argument;
            initial.reset();
        }
    }
    WriteLine(command);
    for (int challenges = 0;; ++challenges) {
        replyInDoubt_ = true;
        const std::string line = ReadNonBlankLine();
        // "+" and a space (or nothing) is a challenge; "+OK" and "-ERR" end
        // the exchange.
        if (line.front() == '+' && (line.size() == 1 || line[1] == ' ')) {
            if (challenges == MaxSaslChallenges) {
                WriteLine("*");
                throw ESaslError("SASL: the server sends challenges without end");
            }
            std::string response;
            try {
                response = initial ? *std::exchange(initial, std::nullopt)
                                   : exchange.Respond(Trim(std::string_view(line).substr(1)));
            } catch (const ESaslError&) {
                // The server answers the cancel with "-ERR"; the session is
                // closed after it all the same.
                WriteLine("*");
                throw;
            }
            WriteLine(response);
            continue;
        }
        lastReply_ = ParseStatusLine(line);
        ClassifyReply(lastReply_);
        replyInDoubt_ = false;
        if (lastReply_.NumericCode == ReplyErr)
            throw EIdLoginRefused(lastReply_.Text.Empty() ? std::string() : lastReply_.Text[0]);
        // SCRAM proves the server as well: a server that says yes without
        // its proof is not the one that knows the password.
        if (!exchange.Complete() &&
            (mechanism == TSaslMechanism::ScramSha256 || mechanism == TSaslMechanism::ScramSha1))
            throw ESaslError("SASL " + std::string(SaslMechanismName(mechanism)) +
                             ": the server accepted the login without proving that it knows the password");
        return;
    }
}

void TIdPOP3::ReadCapabilities() {
    capabilities_ = TPop3Capabilities();
    if (SendCommand("CAPA", -1) == ReplyOk)
        capabilities_ = TPop3Capabilities::ReadList(*this);
}

void TIdPOP3::NegotiateStls() {
    ReadCapabilities();
    if (!capabilities_.Has("STLS")) {
        if (UseTLS == TIdTlsMode::StartTlsRequired)
            throw EIdStlsNotOffered();
        return;
    }
    // Offered and then refused: no login in the clear either.
    SendCommand("STLS", ReplyOk);
    StartTLS();
    // What was listed in the clear may have been forged (RFC 2595).
    ReadCapabilities();
}

void TIdPOP3::CloseSession() {
    // The server answers what was sent ahead before it takes QUIT; nobody
    // reads any of it.
    ForgetPending();
    pipelining_ = false;
    deferredFailure_ = nullptr;
    std::exception_ptr failure;
    try {
        if (IsConnected())
            WriteLine("QUIT");
    } catch (...) {
        failure = std::current_exception();
    }
    CloseTcp();
    if (failure)
        std::rethrow_exception(failure);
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
