// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Whether and how the connect command protects the connection with TLS: the
// choice from what the user typed, the status line that says what was
// chosen, and the texts that explain a refused certificate. Texts are
// Windows-1251.

#include "app/common/UserDialogs.h"
#include "platform/TlsSession.h"
#include "pop3/Pop3Client.h"

#include <optional>
#include <string>
#include <string_view>

namespace varnok {

// What the user asks for (varnok-cli --tls; the window always asks for Auto).
enum class TTlsOption {
    Auto,     // as the host and port say; a bare host: STLS when the server offers it
    Implicit, // TLS from the first byte (POP3S)
    StartTls, // STLS, refused when the server does not offer it
    None,     // in the clear
};

// "auto", "implicit", "starttls", "none"; nothing for any other text.
std::optional<TTlsOption> ParseTlsOption(std::string_view text);

// How a front end wants its connections protected.
struct TTlsSettings {
    TTlsOption Option = TTlsOption::Auto;
    // PEM file of the certificate authorities to trust instead of the
    // system's store (UTF-8); empty: the system's store.
    std::string CaFile;
    // The fingerprint of a certificate to trust for this run's server
    // (varnok-cli --fingerprint), in NormalizeFingerprint's form.
    std::string Fingerprint;
    // The file of certificates the user trusts (UTF-8), with the offer to
    // trust a refused one (the window). Empty: neither.
    std::string TrustFile;
    // Added to a refused certificate's message when nothing is offered.
    std::string RefusalHint;
};

// The window's settings: TLS as the Host text and port say, and the file of
// trusted certificates in the settings folder `iniDir` (Windows-1251), with
// the offer to trust a refused certificate.
TTlsSettings WindowTlsSettings(const std::string& iniDir);

// The port of POP3 over TLS (RFC 8314) and of POP3 in the clear.
inline constexpr int Pop3sPort = 995;
inline constexpr int Pop3Port = 110;

// Where to connect and how.
struct TServerChoice {
    std::string Host;
    int Port = Pop3Port;
    TIdTlsMode Mode = TIdTlsMode::Plain;
};

// The choice from the Host box's text and the port:
// - "pop3s://host" is implicit TLS, "pop3://host" the clear without STLS
//   (scheme in any case; a port after the host, "pop3s://host:1995", takes
//   the place of the port box; "[...]" encloses an IPv6 address);
// - a bare host is implicit TLS on port 995, STLS when offered on any other;
// - an option other than Auto overrides what the text and the port say;
// - implicit TLS on port 110 goes to 995 instead: 110 is the box's default,
//   and no server speaks TLS there from the first byte.
// A port in the text that is no integer raises EConvertError as the port box does.
TServerChoice ChooseServer(const std::string& hostText, int port, TTlsOption option);

// Host, port and TLS mode of the client as ChooseServer makes them, and the
// trust file's fingerprint for the host or the given one.
void ApplyServerChoice(TIdPOP3& pop3, const std::string& hostText, int port, const TTlsSettings& settings);

// OpenSession. A certificate refused by its checks is shown with its reason
// and fingerprint; with a trust file the box asks whether to trust it for
// the host, and on yes it is written there and the session is opened once
// more with it. The refusal passes on as ETlsCertificateError after its box,
// every other failure without a box.
void OpenSecureSession(TIdPOP3& pop3, const TTlsSettings& settings, TUserDialogs& dialogs);

// The mailbox window's status line after the login: "Соединение защищено:
// TLS 1.3, <cipher>" or "Соединение не защищено".
std::string SecurityStatusLine(const TIdTCPClient& connection);

// Why a certificate was refused, with its fingerprint, for a message box.
std::string CertificateRefusalText(const ETlsCertificateError& e);
// The same, asking whether to trust the certificate for its host from now on.
std::string CertificateTrustQuestion(const ETlsCertificateError& e);
// "Не могу подключиться к серверу" and why TLS could not be set up, for a
// failure other than the certificate's.
std::string TlsFailureText(const ETlsError& e);

} // namespace varnok
