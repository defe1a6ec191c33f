// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// How the connect command logs in: with a password or a token, and whether a
// password may cross a connection without TLS. The window asks, and
// remembers the hosts the user allowed; the CLI allows it only when the
// user asked for no TLS. Texts are Windows-1251.

#include "platform/StringList.h"
#include "pop3/Pop3Client.h"

#include <functional>
#include <string>

namespace varnok {

struct TLoginSettings {
    TIdAuthKind Auth = TIdAuthKind::Password;
    // The password may go out readable without asking (varnok-cli --tls none).
    bool CleartextAllowed = false;
    // The file of hosts the user let have the password in the clear (UTF-8
    // path): the question is asked and an OK remembered there. Empty: no
    // question; the login stops with CleartextRefusalText.
    std::string CleartextFile;
    // A peer on this machine's loopback sees nothing leave the machine: no
    // question for it.
    bool TrustLoopback = true;
    // With a token login: a fresh access token when the server refuses the
    // one given (it may be revoked or die before its expiry), tried once;
    // its EOAuthError (a new sign-in needed) ends the login with its text.
    // Empty: the refusal stands.
    std::function<std::string()> RenewToken;
};

// The window's settings: a password, the question, its answers kept in the
// settings folder `iniDir` (Windows-1251).
TLoginSettings WindowLoginSettings(const std::string& iniDir);

// The hosts kept in a CleartextFile, one a line as the Host box names them.
class TCleartextHosts {
  public:
    static constexpr const char* FileName = "ClearTextHosts.txt";
    // The file may hold this many bytes; past them it is read no further.
    static constexpr size_t MaxFileBytes = 64 * 1024;

    explicit TCleartextHosts(std::string path) : path_(std::move(path)) {}
    [[nodiscard]] bool Allowed(const std::string& host) const;
    // Adds the host; raises EFOpenError / EWriteError when the file cannot be
    // written. A host with a line break or another control character is not
    // kept (it could not be read back as one line).
    void Allow(const std::string& host) const;

  private:
    // The hosts kept so far; none when the file is missing or unreadable.
    [[nodiscard]] TStringList Read() const;
    std::string path_;
};

// "Сервер не поддерживает шифрование. Пароль будет передан открытым текстом. Продолжить?"
[[nodiscard]] std::string CleartextQuestion();
// Why the CLI did not log in, with the option that allows it.
[[nodiscard]] std::string CleartextRefusalText();
// "Не могу подключиться к серверу", and the server's reason when it gave one:
// its first line, control characters as "?", UTF-8 converted, no more than
// MaxReasonBytes of it.
[[nodiscard]] std::string LoginFailureText(const std::string& serverReason);
inline constexpr size_t MaxReasonBytes = 200;
// The connection's line that names how the session logged in.
[[nodiscard]] std::string LoginStatusLine(const TIdPOP3& pop3);

} // namespace varnok
