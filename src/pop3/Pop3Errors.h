// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The failures of a POP3 session that are its own: the login refused or
// stopped, STLS or a token's mechanism not offered, a message larger than
// its bound. Their texts are the program's own (Windows-1251); a refusal
// keeps the server's words apart.

#include "platform/Cp1251.h"
#include "platform/Exceptions.h"
#include "platform/TlsSession.h"
#include "reception/ReceptionLimits.h"

#include <string>
#include <string_view>

namespace varnok {

// STLS was required and the server's capabilities do not list it.
class EIdStlsNotOffered : public ETlsError {
  public:
    EIdStlsNotOffered() : ETlsError(Utf8ToCp1251("Сервер не предлагает STLS.")) {}
};

// The server refused the login (USER, PASS, APOP or AUTH answered "-ERR").
// ServerText: the first line of the server's reason, as it sent it.
class EIdLoginRefused : public EIdProtocolReplyError {
  public:
    explicit EIdLoginRefused(const std::string& serverText);
    std::string ServerText;
};

// The user would not let the password cross a connection without TLS: the
// login stopped before any of it was sent.
class EIdCleartextRefused : public EIdException {
  public:
    EIdCleartextRefused() : EIdException(Utf8ToCp1251("Пароль не отправлен открытым текстом.")) {}
};

// A token was to be used and the server does not list its mechanism.
class EIdAuthNotOffered : public EIdException {
  public:
    explicit EIdAuthNotOffered(std::string_view mechanism);
};

// RETR's reply went past its size bound (TIdPOP3::RetrSizeBound); the
// connection has been closed.
class EIdMessageTooLarge : public EIdMessageLimitExceeded {
  public:
    EIdMessageTooLarge();
};

} // namespace varnok
