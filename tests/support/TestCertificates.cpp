// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "support/TestCertificates.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <sys/stat.h>

namespace varnok {

namespace {

// Deleters that let unique_ptr free the OpenSSL objects on every path, including a Require that
// throws.
struct TKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TCertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;
using TCert = std::unique_ptr<X509, TCertFree>;

// Every OpenSSL failure here becomes a std::runtime_error that names the step.
void Require(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what + " failed");
}

TKey NewKey() {
    TKey key(EVP_EC_gen("P-256"));
    Require(key != nullptr, "EC key generation");
    return key;
}

// A certificate with a random serial, the subject's common name and dates,
// not yet signed.
TCert NewCertificate(const std::string& commonName, long notBefore, long notAfter, EVP_PKEY* key) {
    TCert cert(X509_new());
    Require(cert != nullptr, "X509_new");
    // The value is zero-based, so 2 makes an X.509 version 3 certificate, which the extensions
    // need.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    Require(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // Clearing the top bit keeps the DER integer positive, leaving at most 127 random bits.
    serial[0] &= 0x7f; // a positive number
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    Require(bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr, "serial");
    BN_free(bn);
    // Both dates are offsets in seconds from the current time; a negative value lies in the past.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfter);
    X509_NAME* name = X509_get_subject_name(cert.get());
    // A length of -1 takes the string up to its NUL, and a position of -1 appends the entry.
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Varnok tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    Require(X509_set_pubkey(cert.get(), key) == 1, "public key");
    return cert;
}

// The context names the issuer and the subject, so that "hash" and "keyid:always" can be worked
// out from their keys.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    Require(ext != nullptr, "extension");
    // The extension is added as a copy, so the local one is freed right after.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

bool IsIpAddress(const std::string& text) {
    // Sixteen bytes hold an IPv6 address, the larger of the two forms.
    unsigned char addr[16];
    return inet_pton(AF_INET, text.c_str(), addr) == 1 || inet_pton(AF_INET6, text.c_str(), addr) == 1;
}

template <class Write> void WritePem(const std::string& path, mode_t mode, Write write) {
    FILE* file = std::fopen(path.c_str(), "w");
    Require(file != nullptr, ("opening " + path).c_str());
    // The mode is set before anything is written, so the key contents never sit under the default
    // mode.
    chmod(path.c_str(), mode);
    const bool ok = write(file);
    // fclose is checked as well, because buffered output can fail only when it is flushed.
    Require(std::fclose(file) == 0 && ok, ("writing " + path).c_str());
}

std::string Fingerprint(X509* cert) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    Require(X509_digest(cert, EVP_sha256(), digest, &size) == 1, "digest");
    std::string text;
    char pair[4];
    for (unsigned int i = 0; i < size; ++i) {
        // Uppercase hex pairs joined by colons; SHA-256 gives 32 bytes, so 95 characters. pair
        // holds ":XX" and its NUL.
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : ":%02X", digest[i]);
        text += pair;
    }
    return text;
}

} // namespace

// Kept behind a pointer so the header does not need the OpenSSL types.
struct TTestCa::TState {
    TKey key;
    TCert cert;
};

TTestCa::TTestCa(const std::string& commonName) : state_(std::make_unique<TState>()) {
    state_->key = NewKey();
    // Valid from an hour ago; 10 × 365 × 86400 = 315360000 seconds, with no leap days counted.
    state_->cert = NewCertificate(commonName, -3600, 10L * 365 * 86400, state_->key.get());
    X509* cert = state_->cert.get();
    // Self-signed: the issuer is the subject itself.
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    // The subject key identifier that server certificates later point to through "keyid:always".
    AddExtension(cert, cert, NID_subject_key_identifier, "hash");
    Require(X509_sign(cert, state_->key.get(), EVP_sha256()) > 0, "signing the authority");
}

TTestCa::~TTestCa() = default;

void TTestCa::WriteCertificate(const std::string& path) const {
    WritePem(path, 0644, [this](FILE* f) { return PEM_write_X509(f, state_->cert.get()) == 1; });
}

std::string TTestCa::IssueServer(const std::vector<std::string>& names, long notBeforeSeconds,
                                 long notAfterSeconds, const std::string& certPath,
                                 const std::string& keyPath) const {
    Require(!names.empty(), "a server certificate without names");
    TKey key = NewKey();
    TCert cert = NewCertificate(names.front(), notBeforeSeconds, notAfterSeconds, key.get());
    X509* issuer = state_->cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer));
    std::string altNames;
    for (const std::string& name : names) {
        if (!altNames.empty())
            altNames += ',';
        altNames.append(IsIpAddress(name) ? "IP:" : "DNS:").append(name);
    }
    AddExtension(cert.get(), issuer, NID_basic_constraints, "CA:FALSE");
    AddExtension(cert.get(), issuer, NID_key_usage, "critical,digitalSignature");
    AddExtension(cert.get(), issuer, NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), issuer, NID_subject_alt_name, altNames);
    AddExtension(cert.get(), issuer, NID_authority_key_identifier, "keyid:always");
    // Signed with the authority's key, not with the server's own key.
    Require(X509_sign(cert.get(), state_->key.get(), EVP_sha256()) > 0, "signing the server certificate");
    WritePem(certPath, 0644, [&](FILE* f) { return PEM_write_X509(f, cert.get()) == 1; });
    WritePem(keyPath, 0600, [&](FILE* f) {
        return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    return Fingerprint(cert.get());
}

namespace {
std::string MakeTempDir() {
    const char* tmp = std::getenv("TMPDIR");
    // The same TMPDIR rule as SystemTempRoot: an unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/varnok-pki-XXXXXX";
    Require(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    // Dovecot's processes read the certificates from here.
    chmod(pattern.c_str(), 0755);
    return pattern;
}
} // namespace

// dir_ is declared before ca_, so the folder exists before the authority writes ca.pem into it.
TTestPki::TTestPki() : dir_(MakeTempDir()), ca_("Varnok Test CA") {
    ca_.WriteCertificate(CaFile());
}

TTestPki::~TTestPki() {
    std::error_code ignored;
    // Removal errors are ignored, so a destructor never throws.
    std::filesystem::remove_all(dir_, ignored);
}

TTestPki::TServerFiles TTestPki::Server(const std::string& label, const std::vector<std::string>& names,
                                        long notBeforeSeconds, long notAfterSeconds) {
    // The fingerprint is left empty here and filled in once the certificate is issued.
    TServerFiles files{dir_ + "/" + label + ".crt", dir_ + "/" + label + ".key", {}};
    files.Fingerprint = ca_.IssueServer(names, notBeforeSeconds, notAfterSeconds, files.Cert, files.Key);
    return files;
}

} // namespace varnok
