// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A line-oriented TCP client connection over POSIX sockets: connect with
// status events, TLS, CR LF lines with a length limit and time limits. It
// carries bytes and lines; what the lines mean is the protocol's business.
// Lines are 8-bit byte strings. Waits on the main thread service
// the user interface through TIdAntiFreeze.

#include "platform/Exceptions.h"
#include "platform/LineReader.h"
#include "platform/StringList.h"
#include "platform/WaitClock.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace varnok {

class TTlsSession;

enum class TIdStatus { hsResolving, hsConnecting, hsConnected, hsDisconnecting, hsDisconnected };

using TIdStatusEvent = std::function<void(TIdStatus, const std::string& text)>;

// "60 с", or "250 мс" for a time that is no whole number of seconds
// (Windows-1251).
[[nodiscard]] std::string DurationText(int64_t milliseconds);

// Raised by a read when ReadTimeout (> 0) passes without the data it waits
// for; the connection has been closed, as the reply is cut off.
class EIdReadTimeout : public EIdException {
  public:
    explicit EIdReadTimeout(int64_t milliseconds)
        : EIdException(Utf8ToCp1251("Сервер не ответил за ") + DurationText(milliseconds) + ".") {}

  protected:
    struct TText {
        std::string Text;
    };
    explicit EIdReadTimeout(TText text) : EIdException(std::move(text.Text)) {}
};

// Raised by a read when a bound's time (TIdBoundedReads) passes before the
// reply it bounds has ended, however steadily it comes; the connection has
// been closed.
class EIdReplyTimeExceeded : public EIdReadTimeout {
  public:
    explicit EIdReplyTimeExceeded(int64_t milliseconds)
        : EIdReadTimeout(
              TText{Utf8ToCp1251("Сервер не закончил ответ за ") + DurationText(milliseconds) + "."}) {}
};

// Raised by a write when WriteTimeout (> 0) passes without the server taking
// any of the data; the connection has been closed.
class EIdWriteTimeout : public EIdException {
  public:
    explicit EIdWriteTimeout(int64_t milliseconds)
        : EIdException(Utf8ToCp1251("Сервер не принял данные за ") + DurationText(milliseconds) + ".") {}
};

// Raised by a read past the byte bound a TIdBoundedReads set; the
// connection has been closed, as what is left of the reply cannot be told
// from what follows it.
class EIdReadLimitExceeded : public EIdException {
  public:
    EIdReadLimitExceeded() : EIdException(Utf8ToCp1251("Ответ сервера больше допустимого размера.")) {}
};

class TIdTCPClient {
  public:
    TIdTCPClient();
    virtual ~TIdTCPClient();
    TIdTCPClient(const TIdTCPClient&) = delete;
    TIdTCPClient& operator=(const TIdTCPClient&) = delete;

    std::string Host;
    int Port = 0;
    // Longest line accepted before its LF, a CR before the LF included.
    int MaxLineLength = TLineReader::DefaultMaxLineLength;
    // Milliseconds a read may wait for data; 0 (or less) waits without limit.
    // A status reply must come whole within it, blank lines before it
    // counting as nothing.
    int ReadTimeout = 0;
    // Milliseconds a write may wait for the server to take data; 0 (or less)
    // waits without limit.
    int WriteTimeout = 0;
    // The limits the front ends set: a server silent this long is given up.
    static constexpr int DefaultReadTimeout = 60000;
    static constexpr int DefaultWriteTimeout = 60000;
    // The clock the time limits are measured on and the waits run by;
    // tests put in one they set.
    TWaitClock* WaitClock = &TWaitClock::Steady();
    TIdStatusEvent OnStatus;
    // Called after every receive with the number of bytes it brought (for
    // progress displays).
    std::function<void(size_t bytes)> OnReceived;

    // Connects to Host:Port. timeoutMs -1 or 0: with an active anti-freeze on
    // the main thread the connect is limited to 120000 ms and services the user
    // interface, otherwise it is a plain connect (failures: EIdSocketError).
    // Any other value limits the connect to that many ms (-2 and below: no
    // limit), failures then raise EIdConnectException / EIdConnectTimeout.
    void OpenTcp(int timeoutMs);
    // hsDisconnecting, close, hsDisconnected; the events come even when no
    // connection was open.
    void CloseTcp();
    // True while the socket is open. The read that meets the server's close
    // closes the socket and reports hsDisconnected itself; a close seen but
    // not yet acted on is acted on here, so it is reported once.
    bool IsConnected();

    // TLS: a PEM file of certificate authorities to trust instead of the
    // system's store (UTF-8 path), and the SHA-256 fingerprint of the one
    // certificate to accept for Host whatever its checks say.
    std::string TlsCaFile;
    std::string TlsTrustedFingerprint;

    // Starts TLS on the open connection; every later read and write goes
    // through it. The handshake waits as a read does (the idle hook,
    // ReadTimeout) and checks the server's certificate against Host. A
    // failure closes the connection before it raises (ETlsCertificateError,
    // ETlsError, EIdSocketError, EIdReadTimeout), so nothing more is sent;
    // so do bytes the server sent before the handshake and nobody has read.
    void StartTLS();
    [[nodiscard]] bool TlsActive() const;
    // Whether the open connection's peer is this machine's loopback
    // (127.0.0.0/8, ::1, or IPv4 loopback mapped into IPv6): what crosses it
    // never leaves the machine. False without a connection.
    [[nodiscard]] bool PeerIsLoopback() const;
    // "TLS 1.3" and the cipher suite's name; empty without TLS.
    [[nodiscard]] std::string TlsProtocol() const;
    [[nodiscard]] std::string TlsCipher() const;
    // SHA-256 of the server's certificate; empty without TLS.
    [[nodiscard]] std::string TlsPeerFingerprint() const;

    // Sends the text and CR LF. While the server takes nothing, the wait
    // services the user interface; WriteTimeout ends it (EIdWriteTimeout), and
    // so does a close of the connection from the user interface
    // (EIdNotConnected).
    void WriteLine(const std::string& text);
    // The next line without its LF and one CR before it. Waits without limit
    // (ReadTimeout 0) or up to ReadTimeout without data (EIdReadTimeout);
    // raises EIdConnClosedGracefully when the server closes before a complete
    // line, EIdNotConnected when the socket is closed, also when the user
    // interface closed it during the wait.
    std::string ReadLine();
    // The same into `line`, whose storage is reused: a message read line by
    // line into one string allocates nothing per line.
    void ReadLine(std::string& line);
    // The next line that holds more than blanks, trimmed (a status line):
    // blank lines before it are skipped, and all of it must come within one
    // ReadTimeout, so that blank lines or a line trickled in byte by byte do
    // not hold the exchange for ever.
    std::string ReadNonBlankLine();

    // Bytes the lines read so far have taken as they came: every line with
    // its line end, the dropped bytes of over-long lines too. It only grows.
    [[nodiscard]] uint64_t LineBytesRead() const { return lines_.Consumed(); }

    // A bound on every read that follows, whatever reads: the lines may take
    // LineBytesRead up to EndBytes and must come before Deadline. Past
    // EndBytes the read closes the connection and raises
    // EIdReadLimitExceeded; at Deadline it closes it and raises
    // EIdReadTimeout. TIdBoundedReads sets one for a scope.
    struct TReadBound {
        uint64_t EndBytes = UINT64_MAX;
        std::chrono::steady_clock::time_point Deadline = std::chrono::steady_clock::time_point::max();
        // The time the bound gave, for the error at Deadline.
        int64_t WithinMs = 0;
    };
    [[nodiscard]] const TReadBound& ReadBound() const { return readBound_; }
    void SetReadBound(const TReadBound& bound) { readBound_ = bound; }

  protected:
    void DoStatus(TIdStatus status, const std::string& text);

  private:
    // ReadLine with the time limit running out at `deadline` (max: none; min:
    // ReadTimeout from the read's first wait); with `extendOnData` every
    // receive starts the limit afresh.
    void ReadLineWithin(std::chrono::steady_clock::time_point deadline, bool extendOnData, std::string& line);
    // Waits until the socket is ready for `events` (a write's wait), see
    // WriteLine.
    void WaitToSend(short events);
    enum class TWaitEnd { Ready, Quiet, Expired };
    // Every wait of the connection, one slice of it: until `fd` is ready for
    // `events`, `deadline` comes (max: never) or, on the main thread with an
    // active idle hook, one idle slice passes (at most maxSliceMs, -1: no
    // such bound) and the windows are serviced. A close of the connection
    // from the windows meanwhile raises EIdNotConnected; a failed poll
    // closes it and raises EIdSocketError.
    TWaitEnd WaitForSocket(int fd, short events, TWaitClock::TTimePoint deadline, int maxSliceMs = -1,
                           bool serviceWindows = true);
    // Closes the connection a time limit ended and reports it.
    void CloseTimedOut();
    // The same, then raises for the limit that ended the read: the bound's
    // (EIdReplyTimeExceeded) when its Deadline came no later than
    // `readDeadline`, else ReadTimeout's (EIdReadTimeout).
    [[noreturn]] void RaiseTimedOut(std::chrono::steady_clock::time_point readDeadline);
    // Closes the connection when the lines have gone past the read bound,
    // and raises EIdReadLimitExceeded.
    void CheckReadBound();
    void CloseSocket();
    void CheckForDisconnect();
    enum class TFill { Data, Closed, Nothing };
    // Appends what one receive brings without waiting; Nothing when the
    // socket must first become ready for `waitFor` (POLLIN, or POLLOUT when
    // TLS has to send first).
    TFill ReceiveSome(short& waitFor);
    // Appends what TLS has at hand; Nothing when it must first wait for
    // `waitFor` (POLLIN or POLLOUT).
    TFill FillFromTls(short& waitFor);

    int socket_ = -1;
    // Counts CloseTcp calls: a connect that waits learns that the user
    // interface closed the connection meanwhile.
    unsigned closeCount_ = 0;
    std::unique_ptr<TTlsSession> tls_;
    bool peerClosed_ = false;
    // Each receive writes straight into the line reader's buffer, and lines
    // are taken from there.
    TLineReader lines_;
    TReadBound readBound_;
};

// Bounds a connection's reads while it lives: at most `maxBytes` more as
// LineBytesRead counts them and, with `withinMs` > 0, nothing read after that
// many milliseconds from now (TIdTCPClient::TReadBound). A tighter bound in
// force stays; the bound from before comes back at the end.
class TIdBoundedReads {
  public:
    TIdBoundedReads(TIdTCPClient& connection, uint64_t maxBytes, int withinMs = 0);
    ~TIdBoundedReads() { connection_.SetReadBound(before_); }
    TIdBoundedReads(const TIdBoundedReads&) = delete;
    TIdBoundedReads& operator=(const TIdBoundedReads&) = delete;

  private:
    TIdTCPClient& connection_;
    const TIdTCPClient::TReadBound before_;
};

// The connection class name the rest of the program also uses.
using TIdTCPConnection = TIdTCPClient;

} // namespace varnok
