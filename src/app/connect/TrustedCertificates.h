// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Certificates the user chose to trust although they failed the checks: per
// host, by SHA-256 fingerprint, in a text file of the settings folder
// (Ini_Dir/Trusted.txt), one line "host<TAB>fingerprint" per host, ended by
// CR LF like the other list files there. Host names compare without regard
// to case.

#include <string>

namespace varnok {

class TTrustedCertificates {
  public:
    // The file's name beside Hosts.txt and Logins.txt.
    static constexpr const char* FileName = "Trusted.txt";

    // `path` as the file system takes it (UTF-8). The file is read at every
    // question, so another instance's answer counts at once.
    explicit TTrustedCertificates(std::string path);

    // The fingerprint trusted for the host, or "" (also when there is no file).
    // Raises EFOpenError when the file exists but cannot be read.
    [[nodiscard]] std::string FingerprintFor(const std::string& host) const;
    // Trusts the fingerprint for the host from now on, in place of one trusted
    // before. The file is replaced whole (a new file renamed over the old),
    // so a failed write leaves the old one as it was; raises EFCreateError or
    // EInOutError then.
    void Trust(const std::string& host, const std::string& fingerprint);

  private:
    std::string path_;
};

} // namespace varnok
