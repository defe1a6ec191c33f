// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Helpers for the reception tests: fixture messages and the messages the
// tests build; with them the private temporary folder and reception from a
// local text (support/).

#include "support/LocalReception.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace varnok::test {

inline std::string FixturePath(const std::string& name) {
    return (std::filesystem::path(__FILE__).parent_path() / "fixtures" / name).string();
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fixtures are kept with LF line ends; the wire carries CR LF.
inline std::string ToWire(const std::string& lfText) {
    std::string out;
    out.reserve(lfText.size() + lfText.size() / 32);
    for (char c : lfText) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

inline std::string LoadFixture(const std::string& name) {
    return ToWire(ReadBytes(FixturePath(name)));
}

// Deterministic bytes of every value, different per seed.
inline std::string PatternBytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(((i * 37 + seed * 11 + 7) ^ (i >> 3)) & 0xff);
    return s;
}

// Random bytes, the same for the same seed.
inline std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng() & 0xff);
    return s;
}

// Base64 in lines of 76 characters, each ended by CR LF. Linear, so the
// benchmarks can encode their 100 MB attachments with it too.
inline std::string Base64Lines(const std::string& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(bytes.size() / 57 * 78 + 80);
    auto at = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    size_t column = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        const unsigned v = at(i) << 16 | (n > 1 ? at(i + 1) << 8 : 0) | (n > 2 ? at(i + 2) : 0);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += n > 1 ? alphabet[v >> 6 & 63] : '=';
        out += n > 2 ? alphabet[v & 63] : '=';
        column += 4;
        if (column == 76) {
            out += "\r\n";
            column = 0;
        }
    }
    if (column != 0)
        out += "\r\n";
    return out;
}

// A multipart/mixed message (CR LF lines, not dot-stuffed) with a short text
// part and one base64 attachment per entry: {file name, bytes}.
inline std::string MimeMessage(const std::vector<std::pair<std::string, std::string>>& attachments) {
    std::string m = "From: sender@example.org\r\nTo: rcpt@example.org\r\nSubject: attachments\r\n"
                    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"=_part_b0undary\"\r\n\r\n"
                    "This is a multi-part message in MIME format.\r\n\r\n--=_part_b0undary\r\n"
                    "Content-Type: text/plain; charset=us-ascii\r\n\r\nSee the files.\r\n.\r\n..two\r\n\r\n";
    for (const auto& [name, bytes] : attachments) {
        m += "--=_part_b0undary\r\nContent-Type: application/octet-stream; name=\"" + name +
             "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" +
             name + "\"\r\n\r\n" + Base64Lines(bytes) + "\r\n";
    }
    m += "--=_part_b0undary--\r\n";
    return m;
}

// The message as the server sends it after "+OK": lines beginning with "."
// get another, and the line "." ends it.
inline std::string DotStuffed(const std::string& crlfMessage) {
    std::string out;
    out.reserve(crlfMessage.size() + 16);
    bool lineStart = true;
    for (char c : crlfMessage) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return out + ".\r\n";
}

} // namespace varnok::test
