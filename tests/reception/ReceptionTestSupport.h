#pragma once
// Helpers for the reception tests: fixture messages, a private temporary
// folder, and reception from a local text instead of a connection.

#include "message/IdMessage.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "reception/IdLineSource.h"
#include "reception/IdMessageClient.h"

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

// A fresh folder that serves as the system's temporary folder (TMPDIR) while
// the object lives, so a test sees every temporary file reception makes.
class TTempFolder {
  public:
    TTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnok-rx-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        const char* old = std::getenv("TMPDIR");
        hadOld_ = old != nullptr;
        if (hadOld_)
            old_ = old;
        ::setenv("TMPDIR", path_.c_str(), 1);
    }
    ~TTempFolder() {
        if (hadOld_)
            ::setenv("TMPDIR", old_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // Full paths of the files in the folder, sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }

  private:
    std::string path_;
    std::string old_;
    bool hadOld_ = false;
};

// Reception from a local text with the connection's line rules.
class TLocalReception {
  public:
    explicit TLocalReception(const std::string& wireText) : source_(stream_) {
        stream_.Write(wireText);
        stream_.Seek(0, TSeekOrigin::Beginning);
        client_.SetLineInput(&source_);
    }

    TIdMessageClient& Client() { return client_; }

    // What RETR does after its positive reply: the header, then the body
    // unless the header block ended the message.
    void Retrieve(TIdMessage& message) {
        if (client_.ReceiveMsgHeader(message, "").empty())
            client_.ReceiveMsgBody(message, ".");
    }

    // The next line, or "<end>" when the text is used up.
    std::string NextLine() {
        std::string line;
        try {
            source_.ReadLine(line);
        } catch (const EIdConnClosedGracefully&) {
            return "<end>";
        }
        return line;
    }

  private:
    TMemoryStream stream_;
    TIdStreamLineSource source_;
    TIdMessageClient client_;
};

} // namespace varnok::test
