// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// TLS over a connected socket with OpenSSL: the client side of the handshake,
// the checks of the server's certificate (trust store, host name, validity,
// or one certificate trusted by its fingerprint) and the record layer. The
// socket stays non-blocking and every call returns at once, saying what it
// waits for, so the connection keeps its own waits: time limits and the idle
// hook work the same over TLS as in the clear.

#include "platform/Exceptions.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace varnok {

// A TLS failure other than the certificate's checks: the handshake, a broken
// record, a trust file that cannot be read. The text is OpenSSL's reason.
class ETlsError : public EIdException {
  public:
    using EIdException::EIdException;
};

// The server's certificate did not pass the checks. Nothing was sent on the
// connection after the handshake began, and the connection is closed.
class ETlsCertificateError : public ETlsError {
  public:
    enum class TProblem {
        UntrustedIssuer, // no chain to a trusted certificate authority (self-signed included)
        NameMismatch,    // the certificate is for another host
        Expired,
        NotYetValid,
        Changed, // another certificate than the one trusted by its fingerprint
        Other,
    };

    ETlsCertificateError(TProblem problem, std::string host, std::string fingerprint,
                         std::string trustedFingerprint, std::string detail);

    TProblem Problem;
    // The host name the certificate was checked against.
    std::string Host;
    // SHA-256 of the certificate the server sent ("AB:CD:..."); empty when it sent none.
    std::string Fingerprint;
    // The fingerprint that was trusted for the host (Changed only).
    std::string TrustedFingerprint;
    // OpenSSL's words for the failed check.
    std::string Detail;
};

// What the server's certificate is checked against.
struct TTlsCheck {
    // The name the certificate must carry: a host name or an IP address.
    std::string HostName;
    // PEM file of the certificate authorities to trust instead of the system's
    // store; empty: the system's store.
    std::string CaFile;
    // SHA-256 fingerprint of the one certificate to accept for this host,
    // whatever its issuer, names and dates; any other certificate is refused
    // as changed. Empty: the ordinary checks decide.
    std::string TrustedFingerprint;
};

// What a TLS call needs before it can go on.
enum class TTlsWait { Readable, Writable };

class TTlsSession {
  public:
    // Prepares TLS 1.2 or later on a connected, non-blocking socket, which
    // stays the caller's. Raises ETlsError when the trust file cannot be read.
    TTlsSession(int socket, const TTlsCheck& check);
    ~TTlsSession();
    TTlsSession(const TTlsSession&) = delete;
    TTlsSession& operator=(const TTlsSession&) = delete;

    // Advances the handshake: true when it is complete, false when it must
    // wait for `wait`. Raises ETlsCertificateError when the certificate fails
    // its checks, ETlsError for other failures, EIdSocketError when the
    // socket fails.
    bool Handshake(TTlsWait& wait);

    // Decrypted bytes into `data`: the count (> 0), 0 when the server has
    // closed the connection, -1 when it must wait for `wait`. Raises
    // ETlsError / EIdSocketError.
    ptrdiff_t Read(char* data, size_t size, TTlsWait& wait);
    // Encrypts and sends from `data`: the count taken (> 0), or -1 when it
    // must wait for `wait`; a write that waited must be repeated with the
    // same bytes. Raises ETlsError / EIdSocketError.
    ptrdiff_t Write(const char* data, size_t size, TTlsWait& wait);
    // Whether decrypted or received bytes wait inside the session, so that a
    // read can return without the socket becoming readable.
    [[nodiscard]] bool Pending() const;

    // Says goodbye (close_notify) if the socket takes it at once.
    void Shutdown();

    // "TLS 1.3", "TLS 1.2" after the handshake.
    [[nodiscard]] std::string Protocol() const;
    // OpenSSL's name of the cipher suite, such as "TLS_AES_256_GCM_SHA384".
    [[nodiscard]] std::string Cipher() const;
    // SHA-256 of the server's certificate ("AB:CD:..."), once it has been seen.
    [[nodiscard]] const std::string& PeerFingerprint() const;

    struct TState;

  private:
    std::unique_ptr<TState> state_;
};

// A SHA-256 fingerprint as typed (hexadecimal digits, upper or lower case,
// with or without colons or spaces between the pairs) in the one form this
// program writes and compares: 32 upper-case pairs joined by colons. Nothing
// when the text is no such fingerprint.
std::optional<std::string> NormalizeFingerprint(std::string_view text);

} // namespace varnok
