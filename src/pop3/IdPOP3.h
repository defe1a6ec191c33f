#pragma once
// POP3 client (RFC 1939): session opening with USER/PASS or APOP, STAT, LIST,
// DELE and QUIT over the line connection. Every reply is classified as
// "+OK" (ReplyOk) or "-ERR" (ReplyErr).

#include "platform/TlsSession.h"
#include "pop3/Pop3Capabilities.h"
#include "reception/IdMessageClient.h"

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

// STLS was required and the server's capabilities do not list it.
class EIdStlsNotOffered : public ETlsError {
  public:
    EIdStlsNotOffered() : ETlsError("The server does not offer STLS.") {}
};

class TIdPOP3 : public TIdMessageClient {
  public:
    static constexpr int ReplyOk = 1;
    static constexpr int ReplyErr = 2;

    TIdPOP3();
    ~TIdPOP3() override;

    bool APOP = false;
    std::string Username;
    std::string Password;
    TIdTlsMode UseTLS = TIdTlsMode::Plain;

    // Connects, reads the greeting and logs in. A user name or password with
    // a CR or LF raises EIdException before anything is sent. A failure after
    // the socket opened sends QUIT, closes the connection and passes the same
    // exception on. With UseTLS: TLS first (Implicit), or after the greeting
    // CAPA, STLS, the handshake and CAPA again (RFC 2595), before the login;
    // a failed TLS closes the connection, so neither QUIT nor the login goes out.
    void OpenSession(int timeout = -1);
    // What the server listed at the session's last CAPA; none without one.
    const TPop3Capabilities& Capabilities() const { return capabilities_; }
    // QUIT when connected (its reply is not read), then closes the connection.
    void CloseSession();
    // STAT: the number of messages. A count that is no integer, or a
    // negative one, raises EConvertError.
    int RetrieveMsgCount();
    // LIST n: the size in octets, or -1 when the reply carries no size.
    int RetrieveMsgSize(int n);
    // DELE n: marks the message; the server removes it at QUIT.
    bool DeleteMsg(int n);

    // TOP n 0: the header block of message n into `message` (not cleared
    // first), every non-empty line up to "." included. A negative reply raises
    // EIdProtocolReplyError; the result is always true.
    bool RetrieveMsgHeader(int n, TIdMessage& message);
    // RETR n: header block and body into `message` (not cleared first).
    // False after a negative reply, which reads nothing more.
    bool RetrieveMsg(int n, TIdMessage& message);

    // Sends one command line and reads its reply; expected is the one allowed
    // code, or -1 for any. Returns the reply's code.
    int SendCommand(const std::string& text, int expected);
    int ReadReply(const std::vector<int>& allowed) override;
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
    // CAPA into capabilities_; a server that does not know it lists nothing.
    void ReadCapabilities();
    // CAPA, and STLS with the handshake when the server lists it (or raises
    // when the mode requires it).
    void NegotiateStls();

    TPop3Capabilities capabilities_;
};

} // namespace varnok
