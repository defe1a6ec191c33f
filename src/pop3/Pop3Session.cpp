// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The session of TIdPOP3: connect, greeting, CAPA, STLS and the login (SASL,
// APOP, USER/PASS), and QUIT at its end.
#include "pop3/Pop3Client.h"

#include "platform/Cp1251.h"
#include "platform/Exceptions.h"
#include "platform/StrUtils.h"

#include <exception>
#include <openssl/evp.h>
#include <optional>
#include <utility>

namespace varnok {

bool TIdPOP3::HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

TIdPOP3::TIdPOP3() {
    Port = 110;
}

TIdPOP3::~TIdPOP3() = default;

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

} // namespace varnok
