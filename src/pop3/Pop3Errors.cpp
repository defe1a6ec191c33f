// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "pop3/Pop3Errors.h"

#include "pop3/Pop3Client.h"

namespace varnok {

// The reply code is always ReplyErr; ServerText keeps the server's line exactly as it was passed
// in.
EIdLoginRefused::EIdLoginRefused(const std::string& serverText)
    : EIdProtocolReplyError(TIdPOP3::ReplyErr, serverText), ServerText(serverText) {}

// Only the fixed words are converted to Windows-1251; the mechanism name is appended as given.
EIdAuthNotOffered::EIdAuthNotOffered(std::string_view mechanism)
    : EIdException(Utf8ToCp1251("Сервер не предлагает ") + std::string(mechanism) + ".") {}

EIdMessageTooLarge::EIdMessageTooLarge()
    : EIdMessageLimitExceeded(Utf8ToCp1251("Письмо больше, чем сообщил сервер")) {}

} // namespace varnok
