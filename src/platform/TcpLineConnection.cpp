// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/TcpLineConnection.h"

#include "platform/IdleHook.h"
#include "platform/StrUtils.h"
#include "platform/TlsSession.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace varnok {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kConnectStepMs = 125;
constexpr int kServicedConnectLimitMs = 120000;
constexpr size_t kRecvChunk = size_t{64} * 1024;

std::string ErrorText(int err) {
    return std::system_category().message(err);
}

std::string SocketErrorMessage(int err) {
    return "Socket Error # " + std::to_string(err) + "\r\n" + ErrorText(err);
}

bool IsDottedIPv4(const std::string& host) {
    in_addr addr{};
    return inet_pton(AF_INET, host.c_str(), &addr) == 1;
}

std::string NumericAddress(const addrinfo& ai) {
    char text[NI_MAXHOST] = "";
    if (getnameinfo(ai.ai_addr, ai.ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
        return "?";
    return text;
}

// A read's deadline that is set when the read first has to wait.
constexpr Clock::time_point kLimitAtFirstWait = Clock::time_point::min();

// Closes the descriptor unless it was handed on.
class TFdGuard {
  public:
    explicit TFdGuard(int fd) : fd_(fd) {}
    ~TFdGuard() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TFdGuard(const TFdGuard&) = delete;
    TFdGuard& operator=(const TFdGuard&) = delete;
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

struct TAddrInfoDeleter {
    void operator()(addrinfo* ai) const { freeaddrinfo(ai); }
};
using TAddrInfoList = std::unique_ptr<addrinfo, TAddrInfoDeleter>;

// Name resolution blocks the calling thread; its failure is a socket error.
TAddrInfoList Resolve(const std::string& host, int port) {
    if (port < 0 || port > 65535)
        throw EIdSocketError(EINVAL, ErrorText(EINVAL));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (rc == EAI_SYSTEM) {
        int err = errno;
        throw EIdSocketError(err, ErrorText(err));
    }
    if (rc != 0)
        throw EIdSocketError(rc, gai_strerror(rc));
    return TAddrInfoList(list);
}

} // namespace

TIdTCPClient::TIdTCPClient() = default;

TIdTCPClient::~TIdTCPClient() {
    CloseSocket();
}

void TIdTCPClient::DoStatus(TIdStatus status, const std::string& text) {
    if (OnStatus)
        OnStatus(status, text);
}

void TIdTCPClient::OpenTcp(int timeoutMs) {
    if (socket_ >= 0)
        throw EIdAlreadyConnected();
    lines_.Clear();
    peerClosed_ = false;

    // -1 and 0 pick the serviced, limited connect only when there is a user
    // interface to keep alive; any other value asks for a limit explicitly.
    bool limitedPath = true;
    int limitMs = timeoutMs;
    if (timeoutMs == -1 || timeoutMs == 0) {
        limitedPath = TIdAntiFreeze::ForThisThread() != nullptr;
        limitMs = limitedPath ? kServicedConnectLimitMs : -1;
    } else if (timeoutMs < 0) {
        limitMs = -1;
    }

    if (!IsDottedIPv4(Host))
        DoStatus(TIdStatus::hsResolving, "Resolving hostname " + Host + ".");
    TAddrInfoList addresses = Resolve(Host, Port);
    const Clock::time_point deadline =
        limitMs >= 0 ? WaitClock->Now() + std::chrono::milliseconds(limitMs) : Clock::time_point::max();

    // IPv4 addresses first: the servers this program talks to are reached
    // by IPv4; IPv6 is only a fallback.
    std::vector<const addrinfo*> order;
    for (const addrinfo* ai = addresses.get(); ai != nullptr; ai = ai->ai_next)
        if (ai->ai_family == AF_INET)
            order.push_back(ai);
    for (const addrinfo* ai = addresses.get(); ai != nullptr; ai = ai->ai_next)
        if (ai->ai_family != AF_INET)
            order.push_back(ai);

    int lastError = EHOSTUNREACH;
    int connected = -1;
    for (const addrinfo* ai : order) {
        DoStatus(TIdStatus::hsConnecting, "Connecting to " + NumericAddress(*ai) + ".");
        TFdGuard fd(::socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol));
        if (fd.Get() < 0) {
            lastError = errno;
            continue;
        }
        int err = 0;
        if (::connect(fd.Get(), ai->ai_addr, ai->ai_addrlen) != 0) {
            err = errno;
            // Closing the connection from the windows meanwhile ends the
            // connect; the guard closes the socket.
            while (err == EINPROGRESS || err == EINTR) {
                const TWaitEnd end = WaitForSocket(fd.Get(), POLLOUT, deadline, kConnectStepMs, limitedPath);
                if (end == TWaitEnd::Expired)
                    throw EIdConnectTimeout();
                if (end == TWaitEnd::Ready) {
                    socklen_t len = sizeof err;
                    if (getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                        err = errno;
                    break;
                }
            }
        }
        if (err == 0) {
            connected = fd.Release();
            break;
        }
        lastError = err;
    }
    if (connected < 0) {
        if (limitedPath)
            throw EIdConnectException(SocketErrorMessage(lastError));
        throw EIdSocketError(lastError, ErrorText(lastError));
    }
    TFdGuard guard(connected);
    // A user-interface event during the wait may have opened the connection.
    if (socket_ >= 0)
        throw EIdAlreadyConnected();
    socket_ = guard.Release();
    DoStatus(TIdStatus::hsConnected, "Connected.");
}

void TIdTCPClient::CloseSocket() {
    if (tls_) {
        tls_->Shutdown();
        tls_.reset();
    }
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
}

void TIdTCPClient::StartTLS() {
    if (socket_ < 0)
        throw EIdNotConnected();
    if (tls_)
        throw ETlsError(Utf8ToCp1251("TLS уже включен."));
    // Whatever came in the clear after the server agreed to TLS would be
    // taken as if it had come protected: refuse the connection instead.
    if (lines_.HasUnread()) {
        CloseSocket();
        throw ETlsError(Utf8ToCp1251("Сервер прислал данные открытым текстом до установки TLS."));
    }
    try {
        tls_ = std::make_unique<TTlsSession>(socket_, TTlsCheck{Host, TlsCaFile, TlsTrustedFingerprint});
        // The handshake waits as a read does: in slices that keep the user
        // interface serviced, within ReadTimeout when one is set.
        const Clock::time_point deadline = ReadTimeout > 0
                                               ? WaitClock->Now() + std::chrono::milliseconds(ReadTimeout)
                                               : Clock::time_point::max();
        TTlsWait wait{};
        while (!tls_->Handshake(wait)) {
            if (WaitForSocket(socket_, wait == TTlsWait::Readable ? POLLIN : POLLOUT, deadline) ==
                TWaitEnd::Expired)
                throw EIdReadTimeout(ReadTimeout);
        }
    } catch (...) {
        // Nothing more goes out on a connection whose TLS failed.
        CloseSocket();
        throw;
    }
}

bool TIdTCPClient::TlsActive() const {
    return tls_ != nullptr;
}

bool TIdTCPClient::PeerIsLoopback() const {
    if (socket_ < 0)
        return false;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return false;
    if (peer.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (peer.ss_family == AF_INET6) {
        const in6_addr& address = reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&address))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&address) && address.s6_addr[12] == 127;
    }
    return false;
}

std::string TIdTCPClient::TlsProtocol() const {
    return tls_ ? tls_->Protocol() : std::string();
}

std::string TIdTCPClient::TlsCipher() const {
    return tls_ ? tls_->Cipher() : std::string();
}

std::string TIdTCPClient::TlsPeerFingerprint() const {
    return tls_ ? tls_->PeerFingerprint() : std::string();
}

void TIdTCPClient::CloseTcp() {
    ++closeCount_;
    DoStatus(TIdStatus::hsDisconnecting, "Disconnecting.");
    CloseSocket();
    peerClosed_ = false;
    DoStatus(TIdStatus::hsDisconnected, "Disconnected.");
}

// Acts once on a close the reads have seen: closes our end and reports it.
void TIdTCPClient::CheckForDisconnect() {
    if (peerClosed_ && socket_ >= 0) {
        CloseSocket();
        DoStatus(TIdStatus::hsDisconnected, "Disconnected.");
    }
}

bool TIdTCPClient::IsConnected() {
    CheckForDisconnect();
    return socket_ >= 0;
}

void TIdTCPClient::WriteLine(const std::string& text) {
    if (socket_ < 0)
        throw EIdNotConnected();
    if (peerClosed_) {
        CheckForDisconnect();
        throw EIdConnClosedGracefully();
    }
    std::string data;
    data.reserve(text.size() + 2);
    data.append(text).append("\r\n");
    size_t sent = 0;
    while (sent < data.size()) {
        // What the socket must become before the next try.
        short waitFor = POLLOUT;
        if (tls_) {
            TTlsWait wait{};
            ptrdiff_t n = -1;
            try {
                n = tls_->Write(data.data() + sent, data.size() - sent, wait);
            } catch (...) {
                CloseSocket();
                throw;
            }
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            waitFor = wait == TTlsWait::Readable ? POLLIN : POLLOUT;
        } else {
            ssize_t n = ::send(socket_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n >= 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            int err = errno;
            if (err == EINTR)
                continue;
            if (err != EAGAIN && err != EWOULDBLOCK) {
                CloseSocket();
                throw EIdSocketError(err, ErrorText(err));
            }
        }
        WaitToSend(waitFor);
    }
}

TIdTCPClient::TFill TIdTCPClient::ReceiveSome(short& waitFor) {
    // TLS may hold decrypted bytes already, or need to send before it can
    // receive: it says what to wait for.
    waitFor = POLLIN;
    if (tls_)
        return FillFromTls(waitFor);
    // The socket does not block: an empty one says so at once.
    ssize_t got = ::recv(socket_, lines_.Space(kRecvChunk), kRecvChunk, 0);
    int err = errno;
    if (got > 0) {
        lines_.Commit(static_cast<size_t>(got));
        if (OnReceived)
            OnReceived(static_cast<size_t>(got));
        return TFill::Data;
    }
    if (got == 0)
        return TFill::Closed;
    if (err == EINTR || err == EAGAIN || err == EWOULDBLOCK)
        return TFill::Nothing;
    CloseSocket();
    throw EIdSocketError(err, ErrorText(err));
}

TIdTCPClient::TFill TIdTCPClient::FillFromTls(short& waitFor) {
    char* space = lines_.Space(kRecvChunk);
    // One record at a time comes out of TLS: as many as are at hand, up to
    // the chunk, so that long messages take few rounds.
    size_t filled = 0;
    bool closed = false;
    try {
        while (filled < kRecvChunk) {
            TTlsWait wait{};
            const ptrdiff_t got = tls_->Read(space + filled, kRecvChunk - filled, wait);
            if (got > 0) {
                filled += static_cast<size_t>(got);
                continue;
            }
            closed = got == 0;
            waitFor = wait == TTlsWait::Readable ? POLLIN : POLLOUT;
            break;
        }
    } catch (...) {
        lines_.Commit(filled);
        CloseSocket();
        throw;
    }
    lines_.Commit(filled);
    if (filled > 0) {
        // A close behind the data is met again by the next read.
        if (OnReceived)
            OnReceived(filled);
        return TFill::Data;
    }
    return closed ? TFill::Closed : TFill::Nothing;
}

void TIdTCPClient::CloseTimedOut() {
    if (socket_ >= 0) {
        CloseSocket();
        DoStatus(TIdStatus::hsDisconnected, "Disconnected.");
    }
}

TIdTCPClient::TWaitEnd TIdTCPClient::WaitForSocket(int fd, short events, Clock::time_point deadline,
                                                   int maxSliceMs, bool serviceWindows) {
    TIdAntiFreeze* af = serviceWindows ? TIdAntiFreeze::ForThisThread() : nullptr;
    int waitMs = maxSliceMs;
    if (af != nullptr) {
        const int slice = af->IdleTimeOut > 0 ? af->IdleTimeOut : 1;
        waitMs = waitMs < 0 ? slice : std::min(waitMs, slice);
    }
    if (deadline != Clock::time_point::max()) {
        const int left = MillisecondsLeft(WaitClock->Now(), deadline);
        if (left == 0)
            return TWaitEnd::Expired;
        waitMs = waitMs < 0 ? left : std::min(waitMs, left);
    }
    const unsigned closesBefore = closeCount_;
    const int socketBefore = socket_;
    pollfd p{fd, events, 0};
    const int n = WaitClock->Poll(&p, 1, waitMs);
    if (n > 0)
        return TWaitEnd::Ready;
    if (n < 0 && errno != EINTR) {
        const int err = errno;
        if (fd == socket_)
            CloseSocket();
        throw EIdSocketError(err, ErrorText(err));
    }
    if (n == 0 && af != nullptr) {
        af->DoProcess();
        // The windows may have closed the connection meanwhile (a connect
        // has no socket of the connection's yet).
        if (closeCount_ != closesBefore || (socketBefore >= 0 && socket_ != socketBefore))
            throw EIdNotConnected();
    }
    return TWaitEnd::Quiet;
}

void TIdTCPClient::WaitToSend(short events) {
    const Clock::time_point deadline = WriteTimeout > 0
                                           ? WaitClock->Now() + std::chrono::milliseconds(WriteTimeout)
                                           : Clock::time_point::max();
    for (;;) {
        switch (WaitForSocket(socket_, events, deadline)) {
        case TWaitEnd::Ready:
            return;
        case TWaitEnd::Expired:
            CloseTimedOut();
            throw EIdWriteTimeout(WriteTimeout);
        case TWaitEnd::Quiet:
            break;
        }
    }
}

std::string TIdTCPClient::ReadLine() {
    std::string line;
    ReadLine(line);
    return line;
}

void TIdTCPClient::ReadLine(std::string& line) {
    // The time limit starts when the read first has to wait: most lines come
    // straight from the buffer, and a clock read for each line of a large
    // message costs a fifth of its reception.
    ReadLineWithin(kLimitAtFirstWait, true, line);
}

void TIdTCPClient::RaiseTimedOut(Clock::time_point readDeadline) {
    CloseTimedOut();
    if (readBound_.Deadline != Clock::time_point::max() &&
        (readDeadline == kLimitAtFirstWait || readBound_.Deadline <= readDeadline))
        throw EIdReplyTimeExceeded(readBound_.WithinMs);
    throw EIdReadTimeout(ReadTimeout);
}

void TIdTCPClient::CheckReadBound() {
    if (lines_.Consumed() <= readBound_.EndBytes)
        return;
    // What came after the bound cannot be told apart either.
    lines_.Clear();
    CloseTimedOut();
    throw EIdReadLimitExceeded();
}

void TIdTCPClient::ReadLineWithin(Clock::time_point deadline, bool extendOnData, std::string& line) {
    lines_.SetMaxLineLength(MaxLineLength);
    for (;;) {
        // Lines already received come without a wait, even after the
        // connection has closed.
        if (lines_.Next(line)) {
            CheckReadBound();
            return;
        }
        if (socket_ < 0)
            throw EIdNotConnected();
        // An over-long line is dropped here without end as long as it comes.
        CheckReadBound();

        // The bound's time, and a limit that is already running, pass
        // whether or not data keeps coming.
        Clock::time_point limit = readBound_.Deadline;
        if (deadline != kLimitAtFirstWait)
            limit = std::min(limit, deadline);
        if (limit != Clock::time_point::max() && MillisecondsLeft(WaitClock->Now(), limit) == 0)
            RaiseTimedOut(deadline);
        short waitFor = POLLIN;
        switch (ReceiveSome(waitFor)) {
        case TFill::Data:
            // A receive starts the limit afresh, once the read waits again.
            if (extendOnData)
                deadline = kLimitAtFirstWait;
            continue;
        case TFill::Closed:
            // The buffer holds no complete line here: the read ends with the close.
            peerClosed_ = true;
            CheckForDisconnect();
            throw EIdConnClosedGracefully();
        case TFill::Nothing:
            break;
        }
        if (deadline == kLimitAtFirstWait) {
            deadline = ReadTimeout > 0 ? WaitClock->Now() + std::chrono::milliseconds(ReadTimeout)
                                       : Clock::time_point::max();
            limit = std::min(limit, deadline);
        }
        // The windows may run commands during the wait, even close this
        // connection: nothing from before it is relied on afterwards.
        if (WaitForSocket(socket_, waitFor, limit) == TWaitEnd::Expired)
            RaiseTimedOut(deadline);
    }
}

std::string DurationText(int64_t milliseconds) {
    if (milliseconds % 1000 == 0)
        return std::to_string(milliseconds / 1000) + Utf8ToCp1251(" с");
    return std::to_string(milliseconds) + Utf8ToCp1251(" мс");
}

TIdBoundedReads::TIdBoundedReads(TIdTCPClient& connection, uint64_t maxBytes, int withinMs)
    : connection_(connection), before_(connection.ReadBound()) {
    TIdTCPClient::TReadBound bound = before_;
    const uint64_t read = connection.LineBytesRead();
    bound.EndBytes = std::min(bound.EndBytes, maxBytes > UINT64_MAX - read ? UINT64_MAX : read + maxBytes);
    if (withinMs > 0) {
        const Clock::time_point deadline = connection.WaitClock->Now() + std::chrono::milliseconds(withinMs);
        if (deadline < bound.Deadline) {
            bound.Deadline = deadline;
            bound.WithinMs = withinMs;
        }
    }
    connection.SetReadBound(bound);
}

std::string TIdTCPClient::ReadNonBlankLine() {
    const Clock::time_point deadline = ReadTimeout > 0
                                           ? WaitClock->Now() + std::chrono::milliseconds(ReadTimeout)
                                           : Clock::time_point::max();
    std::string line;
    for (;;) {
        ReadLineWithin(deadline, false, line);
        std::string trimmed = Trim(line);
        if (!trimmed.empty())
            return trimmed;
    }
}

} // namespace varnok
