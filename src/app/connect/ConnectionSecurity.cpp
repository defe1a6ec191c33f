// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/connect/ConnectionSecurity.h"

#include "app/connect/TrustedCertificates.h"
#include "platform/Cp1251.h"
#include "platform/StrUtils.h"

namespace varnok {

// Only these four lower-case words are accepted; "Auto" or " auto" gives nothing, so a front end
// can reject the text instead of guessing.
std::optional<TTlsOption> ParseTlsOption(std::string_view text) {
    if (text == "auto")
        return TTlsOption::Auto;
    if (text == "implicit")
        return TTlsOption::Implicit;
    if (text == "starttls")
        return TTlsOption::StartTls;
    if (text == "none")
        return TTlsOption::None;
    return std::nullopt;
}

TTlsSettings WindowTlsSettings(const std::string& iniDir) {
    TTlsSettings settings;
    // The folder comes in Windows-1251, but TrustFile is a UTF-8 path, so it is converted. The
    // option stays Auto, and CaFile and Fingerprint stay empty.
    settings.TrustFile = Cp1251ToUtf8(iniDir) + "/" + TTrustedCertificates::FileName;
    return settings;
}

namespace {

enum class TScheme { None, Pop3, Pop3s };

struct TParsedHost {
    TScheme Scheme = TScheme::None;
    std::string Host;
    std::optional<int> Port;
};

TParsedHost ParseHostText(const std::string& text) {
    TParsedHost parsed;
    const size_t separator = text.find("://");
    const std::string_view scheme = std::string_view(text).substr(0, separator);
    if (separator == std::string::npos || !(SameText(scheme, "pop3") || SameText(scheme, "pop3s"))) {
        // A host as typed: the name resolution judges it.
        parsed.Host = text;
        return parsed;
    }
    parsed.Scheme = SameText(scheme, "pop3s") ? TScheme::Pop3s : TScheme::Pop3;
    std::string rest = text.substr(separator + 3);
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    std::string portText;
    bool hasPort = false;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        // Without a closing bracket, everything after "[" is the host and no port is read.
        parsed.Host = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        // Only a colon right after "]" starts a port; colons inside the brackets belong to the
        // address.
        if (close != std::string::npos && close + 1 < rest.size() && rest[close + 1] == ':') {
            hasPort = true;
            portText = rest.substr(close + 2);
        }
    } else {
        // Without brackets, the first colon ends the host.
        const size_t colon = rest.find(':');
        parsed.Host = rest.substr(0, colon);
        if (colon != std::string::npos) {
            hasPort = true;
            portText = rest.substr(colon + 1);
        }
    }
    if (hasPort)
        parsed.Port = StrToInt(portText);
    return parsed;
}

} // namespace

TServerChoice ChooseServer(const std::string& hostText, int port, TTlsOption option) {
    const TParsedHost parsed = ParseHostText(hostText);
    TServerChoice choice;
    choice.Host = parsed.Host;
    // A port written in the text wins over the port box.
    choice.Port = parsed.Port.value_or(port);
    switch (option) {
    case TTlsOption::Auto:
        if (parsed.Scheme == TScheme::Pop3s)
            choice.Mode = TIdTlsMode::Implicit;
        else if (parsed.Scheme == TScheme::Pop3)
            choice.Mode = TIdTlsMode::Plain;
        else
            choice.Mode = choice.Port == Pop3sPort ? TIdTlsMode::Implicit : TIdTlsMode::StartTlsIfOffered;
        break;
    case TTlsOption::Implicit:
        choice.Mode = TIdTlsMode::Implicit;
        break;
    case TTlsOption::StartTls:
        choice.Mode = TIdTlsMode::StartTlsRequired;
        break;
    case TTlsOption::None:
        choice.Mode = TIdTlsMode::Plain;
        break;
    }
    if (choice.Mode == TIdTlsMode::Implicit && choice.Port == Pop3Port)
        choice.Port = Pop3sPort;
    return choice;
}

void ApplyServerChoice(TIdPOP3& pop3, const std::string& hostText, int port, const TTlsSettings& settings) {
    const TServerChoice choice = ChooseServer(hostText, port, settings.Option);
    pop3.Host = choice.Host;
    pop3.Port = choice.Port;
    pop3.UseTLS = choice.Mode;
    pop3.TlsCaFile = settings.CaFile;
    pop3.TlsTrustedFingerprint = settings.Fingerprint;
    // An explicit fingerprint from the settings wins. Only without one is the trust file asked,
    // and it is asked for the chosen host, with the scheme and port stripped.
    if (pop3.TlsTrustedFingerprint.empty() && !settings.TrustFile.empty())
        pop3.TlsTrustedFingerprint = TTrustedCertificates(settings.TrustFile).FingerprintFor(choice.Host);
}

void OpenSecureSession(TIdPOP3& pop3, const TTlsSettings& settings, TUserDialogs& dialogs) {
    try {
        pop3.OpenSession();
        return;
    } catch (const ETlsCertificateError& e) {
        // Without a trust file, or without a fingerprint to store, there is nothing to offer. The
        // refusal is shown with RefusalHint and rethrown unchanged.
        if (settings.TrustFile.empty() || e.Fingerprint.empty()) {
            dialogs.ShowMessage(CertificateRefusalText(e) + settings.RefusalHint);
            throw;
        }
        // Answering no rethrows the original certificate error without another box.
        if (!dialogs.Confirm(CertificateTrustQuestion(e)))
            throw;
        try {
            TTrustedCertificates(settings.TrustFile).Trust(e.Host, e.Fingerprint);
        } catch (const std::exception&) {
            // Trusted for this connection all the same; the user learns that
            // the answer will not be remembered.
            dialogs.ShowMessage(Utf8ToCp1251("Не могу сохранить файл ") + Utf8ToCp1251(settings.TrustFile));
        }
        // The fingerprint is pinned for the second attempt even when saving it failed, so this
        // connection still goes ahead.
        pop3.TlsTrustedFingerprint = e.Fingerprint;
    }
    // Reached only after the user trusted the refused certificate.
    try {
        pop3.OpenSession();
    } catch (const ETlsCertificateError& e) {
        // Another certificate again: no second question in one command.
        dialogs.ShowMessage(CertificateRefusalText(e));
        throw;
    }
}

std::string SecurityStatusLine(const TIdTCPClient& connection) {
    if (!connection.TlsActive())
        return Utf8ToCp1251("Соединение не защищено");
    // The protocol and cipher are appended as the TLS session reports them, with no conversion.
    return Utf8ToCp1251("Соединение защищено: ") + connection.TlsProtocol() + ", " + connection.TlsCipher();
}

namespace {

std::string Reason(const ETlsCertificateError& e) {
    using P = ETlsCertificateError::TProblem;
    // Changed and Other have no fixed phrase and fall through to the exception's Detail text.
    // CertificateRefusalText handles Changed before it gets here.
    switch (e.Problem) {
    case P::UntrustedIssuer:
        return Utf8ToCp1251("он выдан центром сертификации, которому нет доверия");
    case P::NameMismatch:
        return Utf8ToCp1251("он выдан для другого имени сервера");
    case P::Expired:
        return Utf8ToCp1251("срок его действия истек");
    case P::NotYetValid:
        return Utf8ToCp1251("срок его действия еще не начался");
    case P::Changed:
    case P::Other:
        break;
    }
    return e.Detail;
}

} // namespace

std::string CertificateRefusalText(const ETlsCertificateError& e) {
    // A changed certificate shows both the trusted fingerprint and the new one, so the user can
    // compare them.
    if (e.Problem == ETlsCertificateError::TProblem::Changed)
        return Utf8ToCp1251("Сертификат сервера ") + e.Host +
               Utf8ToCp1251(" изменился и не принят.\nДоверенный отпечаток SHA-256:\n") +
               e.TrustedFingerprint + Utf8ToCp1251("\nОтпечаток SHA-256 нового сертификата:\n") +
               e.Fingerprint;
    return Utf8ToCp1251("Сертификат сервера ") + e.Host + Utf8ToCp1251(" не прошел проверку: ") + Reason(e) +
           Utf8ToCp1251(".\nОтпечаток SHA-256:\n") + e.Fingerprint;
}

std::string CertificateTrustQuestion(const ETlsCertificateError& e) {
    // The question adds "instead of the previous one" for a changed certificate and "from now on"
    // for a new one.
    const bool changed = e.Problem == ETlsCertificateError::TProblem::Changed;
    return CertificateRefusalText(e) + "\n\n" +
           Utf8ToCp1251(changed ? "Доверять новому сертификату для " : "Доверять этому сертификату для ") +
           e.Host + Utf8ToCp1251(changed ? " вместо прежнего?" : " в дальнейшем?");
}

std::string TlsFailureText(const ETlsError& e) {
    const std::string first = Utf8ToCp1251("Не могу подключиться к серверу\n");
    // The dynamic_cast picks out the case where the server offers no STLS from other ETlsError
    // kinds, which show the error's own message.
    if (dynamic_cast<const EIdStlsNotOffered*>(&e) != nullptr)
        return first + Utf8ToCp1251("Сервер не предлагает STLS: соединение не может быть защищено");
    return first + Utf8ToCp1251("Защищенное соединение не установлено: ") + e.Message();
}

} // namespace varnok
