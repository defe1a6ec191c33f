// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The TLS session on its own: the certificate checks against certificates
// made for the test, what it reports of the connection, and its reads.

#include "platform/TlsSession.h"
#include "support/TestCertificates.h"
#include "support/TlsLineServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace varnok {
namespace {

using TProblem = ETlsCertificateError::TProblem;

// A non-blocking socket connected to 127.0.0.1:port, closed at the end.
class TClientSocket {
  public:
    // The connect runs while the socket still blocks, so it either succeeds or throws here. Only
    // afterwards does the socket become non-blocking, so the session's reads and writes return at
    // once and report what they wait for.
    explicit TClientSocket(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("cannot connect to the test server");
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
    ~TClientSocket() { ::close(fd_); }
    int Fd() const { return fd_; }

    // Waits for what the session asked for; a test that would hang fails.
    void WaitFor(TTlsWait wait) const {
        // poll returns 1 when this one descriptor is ready, 0 after 5000 ms and -1 on error.
        // Anything but 1 throws, so a stalled session fails the test within five seconds instead
        // of hanging it.
        pollfd p{fd_, static_cast<short>(wait == TTlsWait::Readable ? POLLIN : POLLOUT), 0};
        if (::poll(&p, 1, 5000) != 1)
            throw std::runtime_error("the TLS session waits for nothing that comes");
    }

  private:
    int fd_ = -1;
};

// Handshake returns false and fills in wait while it needs the socket to become readable or
// writable. A certificate refusal is thrown out of this loop to the caller.
void Handshake(TTlsSession& session, const TClientSocket& socket) {
    TTlsWait wait{};
    while (!session.Handshake(wait))
        socket.WaitFor(wait);
}

// Read returns a byte count above zero, 0 once the server's side has ended, and a negative value
// with wait filled in when no data is ready yet. The 10000-byte buffer is smaller than a
// 16384-byte record, so a full record arrives over more than one Read.
std::string ReadToClose(TTlsSession& session, const TClientSocket& socket) {
    std::string all;
    char buf[10000];
    for (;;) {
        TTlsWait wait{};
        const ptrdiff_t n = session.Read(buf, sizeof buf, wait);
        if (n == 0)
            return all;
        if (n > 0)
            all.append(buf, static_cast<size_t>(n));
        else
            socket.WaitFor(wait);
    }
}

class TlsSessionTest : public ::testing::Test {
  protected:
    // One PKI serves every test in the suite. Its CaFile is the trust file, and each Server call
    // issues a certificate signed by it.
    static void SetUpTestSuite() { pki_ = std::make_unique<TTestPki>(); }
    static void TearDownTestSuite() { pki_.reset(); }

    static inline std::unique_ptr<TTestPki> pki_;
};

// Each case starts its own server with the case's certificate and checks the session against the
// case's host, trust file and pin. An accepted case must report the served fingerprint and read
// the greeting through to the close. A refused case must throw ETlsCertificateError with the
// matching details.
TEST_F(TlsSessionTest, CertificateChecks) {
    const auto local = pki_->Server("local", {"localhost", "127.0.0.1"});
    const auto other = pki_->Server("other", {"mail.example.test"});
    const auto wildcard = pki_->Server("wildcard", {"*.example.test"});
    const auto partial = pki_->Server("partial", {"p*.example.test"});
    // The two extra arguments bound the validity in seconds from now, as the Expired and
    // NotYetValid outcomes bear out. Here -172800 to -86400 ended a day ago; 86400 to 172800 on
    // the next line starts a day ahead.
    const auto expired = pki_->Server("expired", {"localhost"}, -2 * 86400, -86400);
    const auto future = pki_->Server("future", {"localhost"}, 86400, 2 * 86400);
    // This authority is not in pki_'s CaFile. Its certificate names localhost and is valid from an
    // hour ago to a day ahead, so the issuer is the only thing wrong with it.
    TTestCa stranger("Stranger CA");
    const std::string strangerCert = pki_->Dir() + "/stranger.crt";
    const std::string strangerKey = pki_->Dir() + "/stranger.key";
    const std::string strangerSha =
        stranger.IssueServer({"localhost"}, -3600, 86400, strangerCert, strangerKey);

    const std::string ours = pki_->CaFile();
    const std::string system; // the system's trust store
    struct TCase {
        const char* what;
        TTestPki::TServerFiles server;
        std::string host;
        std::string caFile;
        std::string pin;
        std::optional<TProblem> problem; // none: accepted
    };
    const TTestPki::TServerFiles strangerFiles{strangerCert, strangerKey, strangerSha};
    // A pin that equals the served fingerprint accepts the certificate despite expiry, a wrong
    // host name or an untrusted issuer. A pin that differs yields Changed even when the chain and
    // the host name are valid.
    const TCase cases[] = {
        {"host name in the certificate", local, "localhost", ours, "", {}},
        {"host name in another case", local, "LocalHost", ours, "", {}},
        {"IP address in the certificate", local, "127.0.0.1", ours, "", {}},
        {"another IP address", local, "127.0.0.2", ours, "", TProblem::NameMismatch},
        {"another host name", other, "localhost", ours, "", TProblem::NameMismatch},
        {"wildcard for one label", wildcard, "pop.example.test", ours, "", {}},
        {"wildcard does not span labels", wildcard, "a.pop.example.test", ours, "", TProblem::NameMismatch},
        {"no partial wildcards", partial, "pop.example.test", ours, "", TProblem::NameMismatch},
        {"expired", expired, "localhost", ours, "", TProblem::Expired},
        {"not yet valid", future, "localhost", ours, "", TProblem::NotYetValid},
        {"private authority, system store", local, "localhost", system, "", TProblem::UntrustedIssuer},
        {"an authority not in the trust file", strangerFiles, "localhost", ours, "",
         TProblem::UntrustedIssuer},
        {"trusted by fingerprint although expired", expired, "localhost", system, expired.Fingerprint, {}},
        {"trusted by fingerprint although for another host",
         other,
         "localhost",
         system,
         other.Fingerprint,
         {}},
        {"fingerprint typed in lower case without colons",
         other,
         "localhost",
         system,
         [&] {
             // Builds the pin in another spelling, for example "AB:CD:…" becomes "abcd…". The
             // session therefore has to normalize the pin before comparing it.
             std::string s;
             for (char c : other.Fingerprint)
                 if (c != ':')
                     s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
             return s;
         }(),
         {}},
        {"a valid certificate other than the trusted one", local, "localhost", ours, other.Fingerprint,
         TProblem::Changed},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTlsLineServer server(c.server.Cert, c.server.Key);
        // The server sends the greeting and then closes with a TLS goodbye, so ReadToClose ends
        // with Read returning 0.
        server.Send("+OK hello\r\n").CloseAfterSending(true).Start();
        TClientSocket socket(server.Port());
        TTlsSession session(socket.Fd(), TTlsCheck{c.host, c.caFile, c.pin});
        if (!c.problem) {
            ASSERT_NO_THROW(Handshake(session, socket));
            EXPECT_EQ(session.PeerFingerprint(), c.server.Fingerprint);
            EXPECT_EQ(ReadToClose(session, socket), "+OK hello\r\n");
            continue;
        }
        try {
            Handshake(session, socket);
            ADD_FAILURE() << "the certificate was accepted";
        } catch (const ETlsCertificateError& e) {
            EXPECT_EQ(e.Problem, *c.problem) << e.Message();
            EXPECT_EQ(e.Host, c.host);
            EXPECT_EQ(e.Fingerprint, c.server.Fingerprint);
            // TrustedFingerprint carries the pin as it was given, and only for Changed; every
            // other refusal leaves it empty.
            EXPECT_EQ(e.TrustedFingerprint, c.problem == TProblem::Changed ? c.pin : "");
            if (c.problem == TProblem::Changed) {
                EXPECT_NE(e.Message().find(c.pin), std::string::npos) << e.Message();
                EXPECT_NE(e.Message().find(c.server.Fingerprint), std::string::npos) << e.Message();
            }
        }
        // WaitDone has to succeed before HandshakeCompleted is read, so the server's view of the
        // handshake is final.
        ASSERT_TRUE(server.WaitDone());
        // The refusal ended the handshake before the server had finished it.
        EXPECT_FALSE(server.HandshakeCompleted());
    }
}

// Without LimitToTls12 the session and the server agree on TLS 1.3. With it, the server's limit
// makes the session report TLS 1.2.
TEST_F(TlsSessionTest, ReportsProtocolAndCipher) {
    const auto local = pki_->Server("proto", {"localhost"});
    struct {
        bool limitTo12;
        const char* protocol;
    } cases[] = {{false, "TLS 1.3"}, {true, "TLS 1.2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        TTlsLineServer server(local.Cert, local.Key);
        if (c.limitTo12)
            server.LimitToTls12();
        server.CloseAfterSending(true).Start();
        TClientSocket socket(server.Port());
        TTlsSession session(socket.Fd(), TTlsCheck{"localhost", pki_->CaFile(), ""});
        Handshake(session, socket);
        EXPECT_EQ(session.Protocol(), c.protocol);
        // The standard (IANA) name of the suite.
        EXPECT_EQ(session.Cipher().rfind("TLS_", 0), 0u) << session.Cipher();
        // The suite name contains GCM under both protocol versions.
        EXPECT_NE(session.Cipher().find("GCM"), std::string::npos) << session.Cipher();
    }
}

TEST_F(TlsSessionTest, ReadsEverythingTheServerSentUpToItsClose) {
    const auto local = pki_->Server("reads", {"localhost"});
    std::string big;
    // Numbered lines are appended until the payload reaches at least 3,000,000 bytes, so every
    // line is distinct and a lost or reordered record would show.
    for (int i = 0; big.size() < 3'000'000; ++i)
        big += "line " + std::to_string(i) + " of the payload\r\n";
    struct {
        const char* what;
        size_t record;
        bool closeNotify;
    } cases[] = {
        {"full records, goodbye", 16384, true},
        {"full records, the socket just closes", 16384, false},
        {"records of 7 bytes", 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With 7-byte records only the first 20000 bytes are sent, which is still 2858 records
        // (20000 / 7 rounded up).
        const std::string payload = c.record < 100 ? big.substr(0, 20000) : big;
        TTlsLineServer server(local.Cert, local.Key);
        // The second argument of Send is the record size. The second case ends with a plain socket
        // close and no TLS goodbye; the session must still report the end with Read returning 0,
        // after all the data.
        server.Send(payload, c.record).CloseAfterSending(c.closeNotify).Start();
        TClientSocket socket(server.Port());
        TTlsSession session(socket.Fd(), TTlsCheck{"localhost", pki_->CaFile(), ""});
        Handshake(session, socket);
        // EXPECT_TRUE on the comparison keeps a failure from printing both multi-megabyte strings,
        // as EXPECT_EQ would.
        EXPECT_TRUE(ReadToClose(session, socket) == payload);
    }
}

// The socket pair lets the test see whether the session wrote anything before refusing. The
// ETlsError has to name the unreadable file.
TEST_F(TlsSessionTest, UnreadableTrustFileIsRefusedBeforeAnyHandshake) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    try {
        TTlsSession session(pair[0], TTlsCheck{"localhost", pki_->Dir() + "/missing.pem", ""});
        ADD_FAILURE() << "a missing trust file was accepted";
    } catch (const ETlsError& e) {
        EXPECT_NE(e.Message().find("missing.pem"), std::string::npos) << e.Message();
    }
    // Nothing was sent.
    char byte;
    // pair[0] is still open, so recv cannot return 0. A return of -1 means nothing was queued,
    // whereas 1 would mean the session had started a handshake.
    EXPECT_EQ(::recv(pair[1], &byte, 1, MSG_DONTWAIT), -1);
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(FingerprintTest, NormalizesWhatUsersType) {
    // Thirty-two colon-separated upper-case hex pairs, 64 digits in all. Lower case, no separators
    // and spaces all map to this form. Too few or too many bytes, a prefix word, an empty string
    // or a non-hex digit such as G give std::nullopt.
    const std::string canonical = "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:"
                                  "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89";
    struct {
        std::string typed;
        std::optional<std::string> expected;
    } cases[] = {
        {canonical, canonical},
        {"abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789", canonical},
        {"ab cd ef 01 23 45 67 89 ab cd ef 01 23 45 67 89 ab cd ef 01 23 45 67 89 ab cd ef 01 23 45 67 89",
         canonical},
        {canonical.substr(3), std::nullopt},   // 31 bytes
        {canonical + ":00", std::nullopt},     // 33 bytes
        {"sha256:" + canonical, std::nullopt}, // a word inside
        {"", std::nullopt},
        {canonical.substr(0, canonical.size() - 1) + "G", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(NormalizeFingerprint(c.typed), c.expected);
    }
}

} // namespace
} // namespace varnok
