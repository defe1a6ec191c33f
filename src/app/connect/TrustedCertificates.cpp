// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/connect/TrustedCertificates.h"

#include "platform/FileUtils.h"
#include "platform/StrUtils.h"
#include "platform/StringList.h"

#include <utility>

namespace varnok {

namespace {

// The host of a "host<TAB>fingerprint" line; false for a line of another form.
bool SplitLine(const std::string& line, std::string& host, std::string& fingerprint) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0)
        return false;
    host = line.substr(0, tab);
    fingerprint = Trim(std::string_view(line).substr(tab + 1));
    return !fingerprint.empty();
}

} // namespace

TTrustedCertificates::TTrustedCertificates(std::string path) : path_(std::move(path)) {}

std::string TTrustedCertificates::FingerprintFor(const std::string& host) const {
    if (!FileExists(path_))
        return {};
    TStringList lines;
    lines.SetText(ReadWholeFile(path_));
    std::string lineHost, fingerprint;
    for (const std::string& line : lines.Lines())
        if (SplitLine(line, lineHost, fingerprint) && SameText(lineHost, host))
            return fingerprint;
    return {};
}

void TTrustedCertificates::Trust(const std::string& host, const std::string& fingerprint) {
    TStringList lines;
    if (FileExists(path_))
        lines.SetText(ReadWholeFile(path_));
    std::string content;
    std::string lineHost, lineFingerprint;
    // Every other line stays as it was, whatever its form.
    for (const std::string& line : lines.Lines())
        if (!SplitLine(line, lineHost, lineFingerprint) || !SameText(lineHost, host))
            content += line + "\r\n";
    content += LowerCase(host) + "\t" + fingerprint + "\r\n";
    ReplaceWholeFile(path_, content);
}

} // namespace varnok
