// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// POP3 client (RFC 1939): the session (greeting, CAPA, STLS, the login by
// SASL (RFC 5034), APOP or USER/PASS), STAT, LIST, UIDL, TOP, RETR, DELE and
// QUIT over the line connection. Every reply is classified as "+OK"
// (ReplyOk) or "-ERR" (ReplyErr). With a server that lists PIPELINING
// (RFC 2449), TOP, LIST and RETR can be sent ahead of their replies.
//
// TIdPOP3 is one class, written in a file a concern:
//   Pop3Reply.cpp     the status line and the reading of replies and of
//                     multi-line responses (their bounds, a rest broken off)
//   Pop3Pipeline.cpp  the commands sent ahead: the window, replies dropped,
//                     the drain after a failure, SendCommand over them
//   Pop3Session.cpp   greeting, CAPA, STLS, the login, QUIT
//   Pop3Commands.cpp  STAT, LIST, UIDL, DELE, TOP, RETR and their bounds
// Its own failures are in Pop3Errors.h.

#include "pop3/Pop3Capabilities.h"
#include "pop3/Pop3Errors.h"
#include "pop3/Pop3Reply.h"
#include "pop3/SaslLogin.h"
#include "reception/MessageClient.h"
#include "reception/ReceptionLimits.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

// Whether and how a session is protected by TLS.
enum class TIdTlsMode {
    Plain,             // in the clear, no CAPA (RFC 1939 alone)
    Implicit,          // TLS from the first byte (POP3S, RFC 8314)
    StartTlsIfOffered, // CAPA; STLS when the server lists it, the clear otherwise
    StartTlsRequired,  // CAPA and STLS; EIdStlsNotOffered when the server does not list it
};

// Where RETR copies the message as it arrives, besides reception: each line
// of the reply between the status line and the closing ".", with the dot the
// server doubled removed and without its line end. Every line passes here,
// whichever reader takes it (header block, body, part decoders), before that
// reader keeps, joins or changes anything.
class TIdMessageCopy {
  public:
    virtual ~TIdMessageCopy() = default;
    // Cannot fail as far as reception is concerned: a copy that cannot be
    // written notes that for its owner, and the message still arrives.
    virtual void CopyLine(std::string_view line) noexcept = 0;
};

class TIdPOP3 : public TIdMessageClient {
  public:
    static constexpr int ReplyOk = 1;
    static constexpr int ReplyErr = 2;

    TIdPOP3();
    ~TIdPOP3() override;

    bool APOP = false;
    std::string Username;
    // The password, or the access token when Auth names a token mechanism.
    std::string Password;
    TIdAuthKind Auth = TIdAuthKind::Password;
    // Asked before the password would go out readable (USER/PASS, AUTH
    // PLAIN or LOGIN) on a connection without TLS, told whether the peer is
    // this machine's loopback (PeerIsLoopback); false stops the login with
    // EIdCleartextRefused before any of it is sent. Unset: it goes out.
    std::function<bool(bool loopbackPeer)> OnCleartextPassword;
    TIdTlsMode UseTLS = TIdTlsMode::Plain;
    // Ask for the capabilities after the login and send commands ahead when
    // the server lists PIPELINING; false: RFC 1939 alone, one at a time.
    bool PipelineWhenOffered = true;

    // Commands sent ahead wait for their replies at most this many at a
    // time. Their bytes (a few kB) stay far below any socket buffer, so a
    // write never waits on a server that has stopped reading until we read.
    static constexpr size_t MaxCommandsAhead = 64;

    // TOP n 0 asks for no body line: after the empty line that ends the
    // header block only "." is due. Some servers add a line or two of the
    // body anyway, which is dropped; more than this means the server does
    // not honour the count, and the reply fails with EIdMessageLimitExceeded
    // (after dropping as much again of its rest).
    static constexpr size_t MaxTopTailBytes = 4096;
    // The most a TOP n 0 reply may take as received: a header block within
    // the header limits, a CR LF for each of its lines, its empty line, the
    // tail above and ".". A TOP reply dropped whole is read no further.
    static constexpr uint64_t MaxTopReplyBytes =
        uint64_t{MaxHeaderBytes} + 2 * uint64_t{MaxHeaderLines} + 2 + MaxTopTailBytes + 3;

    // The temporary disk one message may take: RETR's reply, counted as
    // received (its lines with their line ends, up to and including "."),
    // may take twice the size LIST gave and RetrSizeSlack more, and never
    // less than MessageSizeFloor (sizes are counted differently by servers,
    // and a LIST size may be stale); a message without a size
    // UnsizedMessageSize; in any case no more than MaxMessageSize. The text
    // and attachments reception keeps in files take no more than the reply,
    // and so does the copy as received (SetMessageCopy): with a copy the
    // reply may take half the bound, so that both stay within it, but never
    // less than the size LIST gave and RetrSizeSlack (the room for both
    // copies of such a message is looked at before it is asked for). Past
    // the bound the connection is closed and RETR fails with
    // EIdMessageTooLarge: a server that sends without end would otherwise
    // fill the disk with the message's temporary files.
    static constexpr int64_t DefaultMaxMessageSize = int64_t{2} << 30;
    static constexpr int64_t DefaultMessageSizeFloor = int64_t{64} << 20;
    static constexpr int64_t DefaultUnsizedMessageSize = DefaultMessageSizeFloor;
    static constexpr int64_t RetrSizeSlack = int64_t{1} << 20;
    int64_t MaxMessageSize = DefaultMaxMessageSize;
    int64_t MessageSizeFloor = DefaultMessageSizeFloor;
    int64_t UnsizedMessageSize = DefaultUnsizedMessageSize;
    // The bound above for a message LIST gave `expectedSize` octets (a
    // negative size is not known), with or without a copy as received.
    [[nodiscard]] uint64_t RetrSizeBound(int64_t expectedSize, bool withCopy = false) const;

    // A TOP or RETR reply must end within ReplyTimeLimit of its command,
    // however steadily its lines come: at least ReplyTimeFloorMs, more for a
    // message LIST gave a size for (at ReplyBytesPerSecond), and
    // UnsizedReplyTimeMs for one without. Past it the connection is closed
    // and the reply fails with EIdReplyTimeExceeded; a server that drips a
    // line a second would otherwise hold the session for days.
    static constexpr int DefaultReplyTimeFloorMs = 60 * 1000;
    static constexpr int DefaultUnsizedReplyTimeMs = 10 * 60 * 1000;
    static constexpr int64_t ReplyBytesPerSecond = 16 * 1024;
    int ReplyTimeFloorMs = DefaultReplyTimeFloorMs;
    int UnsizedReplyTimeMs = DefaultUnsizedReplyTimeMs;
    [[nodiscard]] int ReplyTimeLimit(int64_t expectedSize) const;

    // A SASL exchange may take this many challenges; a server that goes on
    // is cancelled ("*") and the login fails.
    static constexpr int MaxSaslChallenges = 8;
    // The longest command line with its CR LF (RFC 2449): an initial
    // response that would make AUTH longer is sent after the server's
    // empty challenge instead (RFC 5034).
    static constexpr size_t MaxCommandBytes = 255;

    // Connects, reads the greeting and logs in. A user name or password with
    // a CR or LF raises EIdException before anything is sent. A failure after
    // the socket opened sends QUIT, closes the connection and passes the same
    // exception on. With UseTLS: TLS first (Implicit), or after the greeting
    // CAPA, STLS, the handshake and CAPA again (RFC 2595), before the login;
    // a failed TLS closes the connection, so neither QUIT nor the login goes out.
    // Without TLS from the start the capabilities are read before the login
    // too, as they are with Implicit TLS or a token (Plain mode with a
    // password keeps to RFC 1939). The login: the strongest SASL mechanism
    // both sides have (ChooseSaslMechanism), else APOP when asked for, else
    // USER and PASS; a token needs its mechanism listed (EIdAuthNotOffered).
    // A refusal raises EIdLoginRefused, never a weaker second try.
    // After the login CAPA (with PipelineWhenOffered): what the server lists
    // once the user is known; "-ERR" lists nothing and the session goes on.
    void OpenSession(int timeout = -1);
    // How the last session logged in: a SASL mechanism's name, "APOP" or
    // "USER/PASS"; empty before a login.
    [[nodiscard]] const std::string& LoginMechanism() const { return loginMechanism_; }
    // What the server listed at the session's last CAPA; none without one.
    const TPop3Capabilities& Capabilities() const { return capabilities_; }
    // QUIT when connected (its reply is not read), then closes the connection.
    void CloseSession();
    // STAT: the number of messages. A count that is no integer, or a
    // negative one, raises EConvertError.
    int RetrieveMsgCount();
    // LIST n: the size in octets, or -1 when the reply carries no size.
    int RetrieveMsgSize(int n);
    // LIST without argument: the size in octets of every message from 1 to
    // `count`, message n at index n - 1; -1 for one the reply leaves out,
    // gives no number for, or when the server refuses LIST. The reply may
    // take SizeListLineBytes a message and SizeListSlackBytes more; past
    // that the connection is closed (EIdReadLimitExceeded).
    std::vector<int64_t> RetrieveMsgSizes(int count);
    static constexpr uint64_t SizeListLineBytes = 48;
    static constexpr uint64_t SizeListSlackBytes = 64 * 1024;
    // UIDL without argument: the unique id of every message from 1 to
    // `count` (TUidList: "" for one without a usable id), or nullopt when
    // the server refuses UIDL. The reply may take UidListLineBytes a message
    // and SizeListSlackBytes more; past that the connection is closed
    // (EIdReadLimitExceeded). A list cut off raises as its read fails.
    std::optional<std::vector<std::string>> RetrieveUidls(int count);
    static constexpr uint64_t UidListLineBytes = 96;
    // DELE n: marks the message; the server removes it at QUIT.
    bool DeleteMsg(int n);

    // TOP n 0: the header block of message n into `message` (not cleared
    // first), as ReceiveMsgHeader reads it up to its empty line (or up to
    // "." when it has none); lines after the empty line are dropped, and
    // more of them than MaxTopTailBytes raise EIdMessageLimitExceeded. A
    // negative reply raises EIdProtocolReplyError; the result is always true.
    // `expectedSize`: the size LIST gave, for the reply's time limit
    // (ReplyTimeLimit); -1 when it is not known.
    bool RetrieveMsgHeader(int n, TIdMessage& message, int64_t expectedSize = -1);
    // RETR n: header block and body into `message` (not cleared first).
    // False after a negative reply, which reads nothing more. `expectedSize`:
    // the size LIST gave for the message, -1 when it is not known; a reply
    // larger than RetrSizeBound(expectedSize) closes the connection, removes
    // the body and the parts of `message` (and their temporary files) and
    // raises EIdMessageTooLarge. Any other failure of the reception reads
    // the rest of the reply (within the bound and one ReadTimeout, else the
    // connection closes) before it is passed on; so does TOP's.
    bool RetrieveMsg(int n, TIdMessage& message, int64_t expectedSize = -1);
    // The copy RetrieveMsg hands the message's lines to; nullptr: none.
    // Set before RetrieveMsg and cleared after; it must outlive its use.
    void SetMessageCopy(TIdMessageCopy* copy) { messageCopy_ = copy; }

    // Whether this session sends commands ahead: PipelineWhenOffered and
    // PIPELINING listed at the CAPA after the login.
    [[nodiscard]] bool Pipelining() const;
    // Whether `commands` more may be sent ahead now.
    [[nodiscard]] bool CanSendAhead(size_t commands = 1) const;
    // Commands sent ahead whose replies are not read yet.
    [[nodiscard]] size_t RepliesPending() const { return pending_.size(); }
    // TOP n 0, LIST n, RETR n sent ahead: the retrieval of the same command
    // later reads the reply instead of sending it again. The commands sent
    // ahead go out together, in one write, when the next reply is wanted.
    // Without CanSendAhead() nothing is sent; the command goes out in its turn.
    void SendTopAhead(int n);
    void SendListAhead(int n);
    void SendRetrAhead(int n);
    // STAT and UIDL sent ahead the same way, so that the count and the ids
    // of a session go out in one write. A UIDL reply dropped unread is read
    // within MaxMessageSize, as a RETR reply is.
    void SendStatAhead();
    void SendUidlAhead();
    // Reads the reply of the oldest command sent ahead and drops it, message
    // lines and all (a TOP reply up to MaxTopReplyBytes, a RETR reply up to
    // MaxMessageSize, as nothing of it is kept; past that the connection is
    // closed, raising
    // EIdReadLimitExceeded). A failure does not raise here: the connection
    // is left closed, and the next command raises that failure, as it would
    // have met it had the command not been sent.
    void DropReply();
    // After a failure: reads and drops the replies of every command sent
    // ahead, the rest of the response the failure broke off first (no more
    // than that response may still take, and within one ReadTimeout), so
    // that the next command gets its own reply. When replies cannot be told
    // apart any more (a status line that is neither "+OK" nor "-ERR", or one
    // lost to a failed read) or the reading fails, the connection is closed
    // instead (no QUIT). Nothing sent ahead: nothing is read (a TOP or RETR
    // reception that failed has read the rest of its response itself).
    void DropPendingReplies() noexcept;

    // Sends one command line and reads its reply; expected is the one allowed
    // code, or -1 for any. Returns the reply's code. When the command was
    // sent ahead, its reply is read, after those of the commands before it,
    // which are dropped; otherwise the command goes out after every command
    // sent ahead, whose replies are dropped first.
    int SendCommand(const std::string& text, int expected);
    // Reads one status line into LastReply and classifies it; raises
    // EIdProtocolReplyError with the reply's text when its code is not among
    // the allowed ones (an empty list allows any).
    int ReadReply(const std::vector<int>& allowed);
    const TIdRFCReply& LastReply() const { return lastReply_; }
    // The POP3 classification of a reply read: "+OK" gives ReplyOk, "-ERR"
    // ReplyErr (any letter case), anything else raises EIdException
    // "Unrecognized POP3 Response Header:..." with the reply's text.
    static void ClassifyReply(TIdRFCReply& reply);

    // The APOP digest: lower-case hexadecimal MD5 of timestamp and password.
    static std::string ApopDigest(const std::string& timestamp, const std::string& password);
    // The greeting's <...> timestamp with its brackets, or "" when it has none.
    static std::string ApopTimestamp(const std::string& greetingText);
    // Whether a text holds a CR or LF, which no command argument may.
    [[nodiscard]] static bool HasLineBreak(std::string_view text);

  private:
    // What a positive reply carries: the status line alone, or lines up to
    // "." as TOP, RETR or UIDL sends them.
    enum class TReplyKind { Status, Top, Retr, Lines };
    // A command sent ahead.
    struct TPendingCommand {
        std::string Text;
        TReplyKind Kind = TReplyKind::Status;
    };

    // Replies (Pop3Reply.cpp).
    // A multi-line response begins that may take `bound` bytes as received.
    void OpenResponse(uint64_t bound);
    // Reads the rest of a multi-line response a failure broke off, up to its
    // ".", within what the response may still take and one ReadTimeout.
    void SkipResponse();
    // After a failure inside TOP's or RETR's reception: the rest of the
    // response is read (SkipResponse), so that the next command, QUIT too,
    // gets its own reply; when that fails the connection is closed already.
    void FinishBrokenResponse() noexcept;
    // Reads and drops lines up to the response's "."; the caller bounds it.
    void DropResponseLines();
    // Reads a response's lines, which may take `bound` bytes, into the
    // message with the reception given, noting when its "." has been read.
    // A copy, when given, gets every line of it but the closing "." (RETR's
    // message as received).
    void ReceiveResponse(uint64_t bound, const std::function<void()>& receive,
                         TIdMessageCopy* copy = nullptr);

    // Commands sent ahead (Pop3Pipeline.cpp).
    void SendAhead(std::string text, TReplyKind kind);
    // Writes the commands sent ahead that have not gone out yet.
    void FlushAhead();
    // Reads the oldest pending reply and drops it; raises on a failure.
    void ReadAndDropReply();
    // Forgets everything sent ahead (the connection is gone).
    void ForgetPending();

    // The session (Pop3Session.cpp).
    // CAPA into capabilities_; a server that does not know it lists nothing.
    void ReadCapabilities();
    // The login after the greeting (and STLS), see OpenSession.
    void LogIn(const std::string& greeting);
    void AuthenticateSasl(TSaslMechanism mechanism);
    // Raises EIdCleartextRefused when the password would go out readable
    // and OnCleartextPassword says no.
    void CheckPasswordMayGo();
    // Sends a login command; "-ERR" raises EIdLoginRefused.
    void SendLoginCommand(const std::string& text);
    // CAPA, and STLS with the handshake when the server lists it (or raises
    // when the mode requires it).
    void NegotiateStls();

    // The commands (Pop3Commands.cpp).
    // After TOP's header block: drops what comes before "." (MaxTopTailBytes
    // at most).
    void ReceiveTopTail();

    TIdRFCReply lastReply_;
    // A multi-line response has begun and its "." has not been read.
    bool responseOpen_ = false;
    // Where (in LineBytesRead) the open response must have ended.
    uint64_t responseEnd_ = 0;
    // The last status line could not be read or classified: what follows
    // it on the connection is unknown.
    bool replyInDoubt_ = false;

    bool pipelining_ = false;
    std::deque<TPendingCommand> pending_;
    // Commands sent ahead and not written yet, joined by CR LF.
    std::string unwritten_;
    // A failure met while dropping a reply, for the next command.
    std::exception_ptr deferredFailure_;

    TPop3Capabilities capabilities_;
    std::string loginMechanism_;

    TIdMessageCopy* messageCopy_ = nullptr;
};

} // namespace varnok
