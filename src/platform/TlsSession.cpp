// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/TlsSession.h"

#include "platform/Cp1251.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <system_error>
#include <utility>

namespace varnok {

namespace {

// OpenSSL's socket BIO sends with write(), which raises SIGPIPE when the
// server has gone; this one sends with MSG_NOSIGNAL like the plain
// connection, and leaves the socket open when it is freed.
int SocketOf(BIO* bio) {
    // The constructor stores the socket descriptor in the BIO's data pointer as an intptr_t, and
    // this casts it back the same way.
    return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

// On the non-blocking socket, EAGAIN or EWOULDBLOCK (and an interrupted call, EINTR) mean "try
// again later" rather than a failure.
bool Retryable(int err) {
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

// Returns send()'s count, or -1. When the errno is retryable it sets the write-retry flag, so
// SSL_get_error reports SSL_ERROR_WANT_WRITE and the caller is told to wait for the socket to
// become writable. The flags are cleared first so that a retry left over from an earlier call is
// not seen.
int SocketWrite(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    ssize_t n = ::send(SocketOf(bio), data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (n < 0 && Retryable(errno))
        BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

// Mirrors SocketWrite for receiving. A recv() of 0 is passed up as end of stream, and with
// SSL_OP_IGNORE_UNEXPECTED_EOF, Read then reports it as a close and returns 0.
int SocketRead(BIO* bio, char* data, int size) {
    BIO_clear_retry_flags(bio);
    ssize_t n = ::recv(SocketOf(bio), data, static_cast<size_t>(size), 0);
    if (n < 0 && Retryable(errno))
        BIO_set_retry_read(bio);
    return static_cast<int>(n);
}

// Every control command other than flush, including the queries for pending bytes, answers 0.
long SocketCtrl(BIO*, int cmd, long, void*) {
    // Nothing is buffered here: a flush has nothing to do.
    return cmd == BIO_CTRL_FLUSH ? 1 : 0;
}

// There is nothing to allocate here; the socket is put into the data slot after BIO_new. Marking
// the BIO initialised lets OpenSSL call its read and write functions.
int SocketCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

// Built once by the static initialisation and shared by every session. It is nullptr when
// BIO_meth_new fails, which the constructor raises as a setup failure.
const BIO_METHOD* SocketMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "varnok socket");
        if (m != nullptr) {
            BIO_meth_set_write(m, SocketWrite);
            BIO_meth_set_read(m, SocketRead);
            BIO_meth_set_ctrl(m, SocketCtrl);
            BIO_meth_set_create(m, SocketCreate);
        }
        return m;
    }();
    return method;
}

// Where the verification callback finds its session.
int SessionIndex() {
    // One ex_data slot for the whole process, allocated on first use. The constructor stores the
    // TState pointer in it, and Verify reads it back.
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// The first of OpenSSL's queued reasons (its own English words), or `fallback`
// (UTF-8), in the program's Windows-1251.
std::string OpenSslReason(const char* fallback) {
    // Only the earliest queued error is reported, but the whole queue is cleared so that a later
    // call does not pick up stale reasons.
    const unsigned long code = ERR_peek_error();
    ERR_clear_error();
    if (code == 0)
        return Utf8ToCp1251(fallback);
    // ERR_error_string_n truncates to the buffer and always terminates it.
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    // "error:0A000086:SSL routines::certificate verify failed": the words
    // after the last colon are the reason.
    std::string reason(text);
    // A text with no colon is returned whole.
    const size_t colon = reason.rfind(':');
    return colon == std::string::npos ? reason : reason.substr(colon + 1);
}

// Returns an empty string when the digest fails. Otherwise SHA-256's 32 bytes are written as
// upper-case hex pairs joined by colons, so bytes 0xAB then 0x0C give "AB:0C". This is the same
// form NormalizeFingerprint produces, so the two compare with ==.
std::string Fingerprint(const X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &size) != 1)
        return {};
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        if (i > 0)
            text += ':';
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0x0f];
    }
    return text;
}

// Tells a literal IPv4 or IPv6 address from a host name; the converted bytes are discarded, and
// the buffer is sized for the larger family.
bool IsIpAddress(const std::string& host) {
    unsigned char addr[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), addr) == 1 || inet_pton(AF_INET6, host.c_str(), addr) == 1;
}

// Sorts OpenSSL's verify codes into the exception's kinds. Every issuer or chain failure,
// self-signed included, counts as UntrustedIssuer, and codes not listed become Other.
ETlsCertificateError::TProblem ProblemOf(int verifyError) {
    using P = ETlsCertificateError::TProblem;
    switch (verifyError) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        return P::UntrustedIssuer;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return P::NameMismatch;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return P::Expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return P::NotYetValid;
    default:
        return P::Other;
    }
}

// Changed names both fingerprints; every other problem is explained by OpenSSL's detail text. The
// whole message is assembled in UTF-8 and then converted.
std::string CertificateMessage(ETlsCertificateError::TProblem problem, const std::string& host,
                               const std::string& fingerprint, const std::string& trusted,
                               const std::string& detail) {
    if (problem == ETlsCertificateError::TProblem::Changed)
        return Utf8ToCp1251("Сертификат сервера " + host + " изменился: доверенный SHA-256 " + trusted +
                            ", сервер прислал SHA-256 " + fingerprint + ".");
    return Utf8ToCp1251("Сертификат сервера " + host + " не прошел проверку: " + detail + ".");
}

// `err` is an errno value, and its text comes from the system error category.
[[noreturn]] void ThrowSocketError(int err) {
    throw EIdSocketError(err, std::system_category().message(err));
}

} // namespace

// The message is built from the arguments before they are moved into the fields, because the base
// class is initialised first.
ETlsCertificateError::ETlsCertificateError(TProblem problem, std::string host, std::string fingerprint,
                                           std::string trustedFingerprint, std::string detail)
    : ETlsError(CertificateMessage(problem, host, fingerprint, trustedFingerprint, detail)), Problem(problem),
      Host(std::move(host)), Fingerprint(std::move(fingerprint)),
      TrustedFingerprint(std::move(trustedFingerprint)), Detail(std::move(detail)) {}

// Holds everything the OpenSSL callbacks share with the session. It sits behind a unique_ptr, so
// its address stays fixed while the SSL's ex_data points at it.
struct TTlsSession::TState {
    struct TContextFree {
        void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
    };
    struct TSslFree {
        void operator()(SSL* connection) const { SSL_free(connection); }
    };

    TTlsCheck check;
    // Members are destroyed in reverse order, so the SSL is freed before its context.
    std::unique_ptr<SSL_CTX, TContextFree> ctx;
    std::unique_ptr<SSL, TSslFree> ssl;
    std::string peerFingerprint;
    // What the verification refused: an X509_V_ERR_* code, or the
    // certificate differing from the trusted one.
    int verifyError = X509_V_OK;
    // Set when a fingerprint is trusted and the server's differs. In CertificateError it takes
    // precedence over verifyError.
    bool changed = false;

    ETlsCertificateError CertificateError() const {
        if (changed)
            return ETlsCertificateError(ETlsCertificateError::TProblem::Changed, check.HostName,
                                        peerFingerprint, check.TrustedFingerprint, "certificate changed");
        return ETlsCertificateError(ProblemOf(verifyError), check.HostName, peerFingerprint, {},
                                    X509_verify_cert_error_string(verifyError));
    }

    // Called by OpenSSL for each certificate of the chain with its own
    // verdict; the first refusal ends the handshake with an alert.
    static int Verify(int preverifyOk, X509_STORE_CTX* store) {
        // Recovers the SSL from the store context, then the TState the constructor attached.
        // Without that state the certificate is refused.
        auto* ssl =
            static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        auto* self = static_cast<TState*>(SSL_get_ex_data(ssl, SessionIndex()));
        if (self == nullptr)
            return 0;
        // X509_STORE_CTX_get0_cert gives the certificate being verified (the server's own)
        // whichever chain member this call concerns, so the fingerprint is recorded on the first
        // call.
        if (self->peerFingerprint.empty())
            if (const X509* leaf = X509_STORE_CTX_get0_cert(store))
                self->peerFingerprint = Fingerprint(leaf);
        // With a trusted fingerprint, every call compares the same leaf fingerprint, so either all
        // calls accept or the first one refuses.
        if (!self->check.TrustedFingerprint.empty()) {
            // A certificate trusted by its fingerprint is taken as it is; any
            // other is refused, even one the ordinary checks would pass.
            if (self->peerFingerprint == self->check.TrustedFingerprint)
                return 1;
            self->changed = true;
            // The server hears "bad certificate", not an internal error.
            X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
            return 0;
        }
        if (preverifyOk == 1)
            return 1;
        // Only the first refusal is kept; it is the one CertificateError reports.
        if (self->verifyError == X509_V_OK)
            self->verifyError = X509_STORE_CTX_get_error(store);
        return 0;
    }
};

// A trusted fingerprint that cannot be normalised is kept as typed. It can then never equal a
// computed fingerprint, so every certificate is refused as changed.
TTlsSession::TTlsSession(int socket, const TTlsCheck& check) : state_(std::make_unique<TState>()) {
    TState& s = *state_;
    s.check = check;
    if (!check.TrustedFingerprint.empty())
        s.check.TrustedFingerprint =
            NormalizeFingerprint(check.TrustedFingerprint).value_or(check.TrustedFingerprint);
    // Clears stale errors so that OpenSslReason reports a failure from this setup.
    ERR_clear_error();
    s.ctx.reset(SSL_CTX_new(TLS_client_method()));
    if (!s.ctx || SocketMethod() == nullptr)
        throw ETlsError(Utf8ToCp1251("Не могу настроить TLS: ") + OpenSslReason("нет памяти"));
    SSL_CTX* ctx = s.ctx.get();
    // Protocol versions below TLS 1.2 are refused.
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // A server that drops the connection without TLS's goodbye has closed it
    // all the same; POP3 replies carry their own end.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
    // Partial writes let Write take fewer bytes than given. A moving write buffer lets a retried
    // write come from another address holding the same bytes.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Fewer, larger receives for long messages.
    SSL_CTX_set_read_ahead(ctx, 1);
    // An empty CaFile selects the system's default store; otherwise CaFile is handed to OpenSSL
    // unchanged as a path.
    if (check.CaFile.empty()) {
        if (SSL_CTX_set_default_verify_paths(ctx) != 1)
            throw ETlsError(Utf8ToCp1251("Не могу прочитать центры сертификации системы: ") +
                            OpenSslReason("причина неизвестна"));
    } else if (SSL_CTX_load_verify_locations(ctx, check.CaFile.c_str(), nullptr) != 1) {
        throw ETlsError(Utf8ToCp1251("Не могу прочитать файл центров сертификации " + check.CaFile + ": ") +
                        OpenSslReason("в нем нет сертификатов"));
    }
    // With SSL_VERIFY_PEER, the handshake fails as soon as Verify returns 0.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, &TState::Verify);

    s.ssl.reset(SSL_new(ctx));
    if (!s.ssl)
        throw ETlsError(Utf8ToCp1251("Не могу настроить TLS: ") + OpenSslReason("нет памяти"));
    SSL* ssl = s.ssl.get();
    // This must be set before the handshake, because Verify finds the state through this slot. &s
    // points into state_, so it stays valid while the session lives.
    SSL_set_ex_data(ssl, SessionIndex(), &s);
    const std::string& host = check.HostName;
    // An IP address is matched against the certificate's address entries and is sent without SNI.
    // A name gets SNI plus host-name matching.
    if (IsIpAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
    } else {
        // Server Name Indication, and the name check of RFC 6125: no partial
        // wildcards such as "f*.example.com".
        // SSL_set_tlsext_host_name spelled out: the macro casts in C's way.
        SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(host.c_str()));
        SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        // Sets the expected name, so verification fails with X509_V_ERR_HOSTNAME_MISMATCH when the
        // certificate belongs to another host.
        if (SSL_set1_host(ssl, host.c_str()) != 1)
            throw ETlsError(Utf8ToCp1251("TLS не может проверить имя сервера " + host + ": ") +
                            OpenSslReason("причина неизвестна"));
    }
    BIO* bio = BIO_new(SocketMethod());
    if (bio == nullptr)
        throw ETlsError(Utf8ToCp1251("Не могу настроить TLS: ") + OpenSslReason("нет памяти"));
    // The socket travels in the BIO's pointer-sized slot, as OpenSSL's own
    // socket BIO keeps it.
    BIO_set_data(bio,
                 reinterpret_cast<void*>(static_cast<intptr_t>(socket))); // NOLINT(performance-no-int-to-ptr)
    // The same BIO serves both directions, and the SSL now owns it and frees it.
    SSL_set_bio(ssl, bio, bio);
}

TTlsSession::~TTlsSession() = default;

// Called again after each wait until it returns true; each call resumes where the last one
// stopped.
bool TTlsSession::Handshake(TTlsWait& wait) {
    TState& s = *state_;
    ERR_clear_error();
    // errno is zeroed so that a socket error from this call can be told from a leftover value.
    errno = 0;
    const int rc = SSL_connect(s.ssl.get());
    const int err = errno;
    if (rc == 1) {
        // The callback has seen every certificate; this repeats its verdict
        // from what the handshake settled.
        const X509* peer = SSL_get0_peer_certificate(s.ssl.get());
        if (peer == nullptr)
            throw ETlsError(Utf8ToCp1251("Ошибка установки TLS: сервер не прислал сертификат."));
        // The fingerprint is recomputed from the settled peer certificate, replacing the one
        // Verify recorded.
        s.peerFingerprint = Fingerprint(peer);
        if (!s.check.TrustedFingerprint.empty()) {
            s.changed = s.peerFingerprint != s.check.TrustedFingerprint;
            if (s.changed)
                throw s.CertificateError();
        } else if (SSL_get_verify_result(s.ssl.get()) != X509_V_OK) {
            s.verifyError = static_cast<int>(SSL_get_verify_result(s.ssl.get()));
            throw s.CertificateError();
        }
        return true;
    }
    // The wait states return false with the direction the caller must poll for.
    switch (SSL_get_error(s.ssl.get(), rc)) {
    case SSL_ERROR_WANT_READ:
        wait = TTlsWait::Readable;
        return false;
    case SSL_ERROR_WANT_WRITE:
        wait = TTlsWait::Writable;
        return false;
    default:
        break;
    }
    // A refusal recorded by Verify explains the failure better than OpenSSL's handshake alert, so
    // it is raised first.
    if (s.changed || s.verifyError != X509_V_OK) {
        ERR_clear_error();
        throw s.CertificateError();
    }
    // No OpenSSL reason but errno set means the socket itself failed. Otherwise OpenSSL's reason
    // is used, or the fallback when the queue is empty.
    if (ERR_peek_error() == 0 && err != 0)
        ThrowSocketError(err);
    throw ETlsError(Utf8ToCp1251("Ошибка установки TLS: ") + OpenSslReason("сервер закрыл соединение"));
}

// SSL_ERROR_ZERO_RETURN means close_notify or, with SSL_OP_IGNORE_UNEXPECTED_EOF, a plain close;
// both return 0.
ptrdiff_t TTlsSession::Read(char* data, size_t size, TTlsWait& wait) {
    SSL* ssl = state_->ssl.get();
    ERR_clear_error();
    errno = 0;
    size_t got = 0;
    const int rc = SSL_read_ex(ssl, data, size, &got);
    const int err = errno;
    if (rc == 1)
        return static_cast<ptrdiff_t>(got);
    switch (SSL_get_error(ssl, rc)) {
    case SSL_ERROR_WANT_READ:
        wait = TTlsWait::Readable;
        return -1;
    case SSL_ERROR_WANT_WRITE:
        wait = TTlsWait::Writable;
        return -1;
    case SSL_ERROR_ZERO_RETURN:
        return 0;
    // A syscall failure with no queued error and errno 0 is treated as the server closing; with
    // errno set it is raised as the socket's error.
    case SSL_ERROR_SYSCALL:
        if (ERR_peek_error() == 0) {
            if (err == 0)
                return 0;
            ThrowSocketError(err);
        }
        break;
    default:
        break;
    }
    throw ETlsError(Utf8ToCp1251("Ошибка чтения TLS: ") + OpenSslReason("причина неизвестна"));
}

// In partial-write mode, `put` may be less than `size`, and the caller sends the rest in a later
// call.
ptrdiff_t TTlsSession::Write(const char* data, size_t size, TTlsWait& wait) {
    SSL* ssl = state_->ssl.get();
    ERR_clear_error();
    errno = 0;
    size_t put = 0;
    const int rc = SSL_write_ex(ssl, data, size, &put);
    const int err = errno;
    if (rc == 1)
        return static_cast<ptrdiff_t>(put);
    switch (SSL_get_error(ssl, rc)) {
    case SSL_ERROR_WANT_READ:
        wait = TTlsWait::Readable;
        return -1;
    case SSL_ERROR_WANT_WRITE:
        wait = TTlsWait::Writable;
        return -1;
    case SSL_ERROR_SYSCALL:
        // A syscall failure with errno 0 is reported as EPIPE.
        if (ERR_peek_error() == 0)
            ThrowSocketError(err != 0 ? err : EPIPE);
        break;
    default:
        break;
    }
    throw ETlsError(Utf8ToCp1251("Ошибка записи TLS: ") + OpenSslReason("причина неизвестна"));
}

// Also true for read-ahead bytes not yet decrypted, so a caller should read before polling.
bool TTlsSession::Pending() const {
    return SSL_has_pending(state_->ssl.get()) == 1;
}

// Any error is cleared rather than raised, so a failed goodbye leaves no stale reason for a later
// OpenSslReason.
void TTlsSession::Shutdown() {
    SSL* ssl = state_->ssl.get();
    // Only after a completed handshake; the answer is not waited for.
    if (SSL_is_init_finished(ssl))
        SSL_shutdown(ssl);
    ERR_clear_error();
}

std::string TTlsSession::Protocol() const {
    // Any other version falls back to OpenSSL's own version string.
    switch (SSL_version(state_->ssl.get())) {
    case TLS1_3_VERSION:
        return "TLS 1.3";
    case TLS1_2_VERSION:
        return "TLS 1.2";
    default:
        return SSL_get_version(state_->ssl.get());
    }
}

std::string TTlsSession::Cipher() const {
    const SSL_CIPHER* cipher = SSL_get_current_cipher(state_->ssl.get());
    if (cipher == nullptr)
        return {};
    // Prefers the standard name and falls back to OpenSSL's own. An empty string means no cipher
    // has been negotiated.
    const char* name = SSL_CIPHER_standard_name(cipher);
    return name != nullptr ? name : SSL_CIPHER_get_name(cipher);
}

// Empty until Verify or Handshake has seen a certificate.
const std::string& TTlsSession::PeerFingerprint() const {
    return state_->peerFingerprint;
}

// Spaces and colons are skipped wherever they appear, not only between pairs, so "ab cd ..."
// becomes "AB:CD:...". Any other non-hex character gives nullopt.
std::optional<std::string> NormalizeFingerprint(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c == ':' || c == ' ')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // SHA-256: 32 bytes.
    if (digits.size() != 64)
        return std::nullopt;
    std::string result;
    // 64 digits give 32 pairs and 31 colons, 95 characters in all.
    for (size_t i = 0; i < digits.size(); i += 2) {
        if (i > 0)
            result += ':';
        result.append(digits, i, 2);
    }
    return result;
}

} // namespace varnok
