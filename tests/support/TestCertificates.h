// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Certificates made while the tests run, never kept in the repository: a
// private certificate authority and the server certificates it signs,
// written as PEM files. Keys are EC P-256, quick to make.
//
//   TTestCa ca("Varnok Test CA");
//   ca.WriteCertificate(dir + "/ca.pem");
//   std::string sha = ca.IssueServer({"localhost", "127.0.0.1"}, -3600, 86400, cert, key);

#include <memory>
#include <string>
#include <vector>

namespace varnok {

class TTestCa {
  public:
    // A new authority with a fresh key, valid from an hour ago for ten years.
    explicit TTestCa(const std::string& commonName);
    ~TTestCa();
    TTestCa(const TTestCa&) = delete;
    TTestCa& operator=(const TTestCa&) = delete;

    // The authority's own certificate as PEM.
    void WriteCertificate(const std::string& path) const;

    // A server certificate naming `names` (host names and IP addresses, as
    // subjectAltName entries; the first is also the common name), valid from
    // `notBeforeSeconds` to `notAfterSeconds` from now (negative: in the
    // past). Writes the certificate and its key as PEM (the key with mode
    // 0600) and returns the certificate's SHA-256 fingerprint ("AB:CD:...").
    std::string IssueServer(const std::vector<std::string>& names, long notBeforeSeconds,
                            long notAfterSeconds, const std::string& certPath,
                            const std::string& keyPath) const;

    struct TState;

  private:
    std::unique_ptr<TState> state_;
};

// A fresh folder under the system's temporary folder holding an authority's
// certificate (CaFile) and the server certificates issued for a test; the
// folder and every key in it go with the object.
class TTestPki {
  public:
    TTestPki();
    ~TTestPki();
    TTestPki(const TTestPki&) = delete;
    TTestPki& operator=(const TTestPki&) = delete;

    struct TServerFiles {
        std::string Cert;
        std::string Key;
        std::string Fingerprint;
    };

    const std::string& Dir() const { return dir_; }
    // The authority's certificate (PEM).
    std::string CaFile() const { return dir_ + "/ca.pem"; }
    TTestCa& Ca() { return ca_; }
    // A server certificate of this authority, as TTestCa::IssueServer, stored
    // as <label>.crt and <label>.key.
    TServerFiles Server(const std::string& label, const std::vector<std::string>& names,
                        long notBeforeSeconds = -3600, long notAfterSeconds = 86400);

  private:
    std::string dir_;
    TTestCa ca_;
};

} // namespace varnok
