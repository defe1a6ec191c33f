// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The built varnok-cli over TLS against Dovecot with a certificate of a test
// authority: fetch and list with implicit TLS and STLS, --tls, --cafile and
// --fingerprint, and what it says about a certificate it refuses.

#include "app/FetchTestSupport.h"
#include "integration/CliRun.h"
#include "reception/ReceptionTestSupport.h"
#include "support/DovecotSuite.h"
#include "support/TempFolder.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace varnok {
namespace {

using namespace cli_test;

// The suite's one server is started in SetUpTestSuite with TLS and a certificate for the name
// localhost. SetUp gives every test one message, so a plain list prints exactly one row unless the
// test adds more.
class CliTlsTest : public TDovecotSuite {
  protected:
    static void SetUpTestSuite() { StartSuiteServer({.tls = true, .certificateNames = {"localhost"}}); }

    void SetUp() override {
        TDovecotSuite::SetUp();
        // A fatal failure in the base SetUp means the server can't be relied on, so the message is
        // not added and the test stops on that failure.
        if (HasFatalFailure())
            return;
        server_->AddMessage("From: a@example.org\r\nSubject: hello\r\n\r\nbody\r\n");
    }

    static TLines List(const std::string& host, int port, const TLines& more) {
        TLines args = {"list", "--host", host, "--port", std::to_string(port), "--user", server_->User()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

TEST_F(CliTlsTest, FetchOverImplicitTlsStoresAndDeletes) {
    // 300000 bytes is far more than one TLS record holds (at most 16384 bytes of data), so the
    // attachment is read across many records and compared byte for byte after storing.
    const std::string attachment = test::RandomBytes(300000, 5);
    server_->AddMessage(MultipartMessage(
        "From: b@example.org\r\nSubject: files\r\n",
        {TextPart("text/plain", "See the file.\r\n"), AttachmentPart("data.bin", attachment)}));
    TTempFolder temp;
    const std::string mailDir = temp.Path() + "/box";

    const TRun run = RunCli({"fetch", "--host", "localhost", "--port", std::to_string(server_->TlsPort()),
                             "--user", server_->User(), "--tls", "implicit", "--cafile", pki_->CaFile(),
                             "--mail-dir", mailDir, "--delete", "all", "--verbose"},
                            server_->Password());

    EXPECT_EQ(run.status, 0) << run.err;
    // The folder the program makes for the second message; the file check below reads data.bin
    // from it.
    const std::string folder = "_OT_b@example.org_O_files_DATE_";
    // With --delete all, both messages are stored before either deletion is reported.
    EXPECT_EQ(Lines(run.out),
              (TLines{"1\tstored\t_OT_a@example.org_O_hello_DATE_\tBody.txt",
                      "2\tstored\t" + folder + "\tText2010.txt\tdata.bin", "1\tdeleted", "2\tdeleted"}));
    EXPECT_TRUE(test::ReadBytes(mailDir + "/" + folder + "/data.bin") == attachment);
    // The fourth line of the verbose output must start with this text (rfind at 0 is a starts-with
    // test), so the session is expected to use TLS 1.3 and a cipher suite named TLS_….
    EXPECT_EQ(Lines(run.err).at(3).rfind("varnok-cli: Соединение защищено: TLS 1.3, TLS_", 0), 0u) << run.err;
    // The server confirmed QUIT, so the deletions are done.
    EXPECT_EQ(server_->Count(), 0);
}

TEST_F(CliTlsTest, ListChoosesTlsFromTheHostAndPort) {
    // This second Dovecot has no TLS. It serves the cases where STLS is not offered, and the
    // refusal checked after the loop.
    const auto plain = std::make_unique<TDovecotServer>();
    plain->Start();
    plain->AddMessage("From: a@example.org\r\nSubject: hello\r\n\r\nbody\r\n");
    struct {
        const char* what;
        TLines args;
        const char* security;
    } cases[] = {
        {"pop3s:// host", List("pop3s://localhost:" + std::to_string(server_->TlsPort()), 110, {}),
         "Соединение защищено"},
        {"STLS offered", List("localhost", server_->Port(), {}), "Соединение защищено"},
        {"STLS required and offered", List("localhost", server_->Port(), {"--tls", "starttls"}),
         "Соединение защищено"},
        {"--tls none", List("localhost", server_->Port(), {"--tls", "none"}), "Соединение не защищено"},
        {"no STLS: in the clear, and it says so", List("localhost", plain->Port(), {}),
         "Соединение не защищено"},
    };
    // Each case runs twice. The first run, without --verbose, must print one row and nothing on
    // standard error. The second, with --verbose, must print the case's security line. --cafile is
    // added to every case so the test authority's certificate is accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TLines args = c.args;
        args.insert(args.end(), {"--cafile", pki_->CaFile()});

        TRun run = RunCli(args, server_->Password());
        EXPECT_EQ(run.status, 0) << run.err;
        const TLines rows = Lines(run.out);
        ASSERT_EQ(rows.size(), 1u) << run.out;
        // The last column of a list row is the message's state, and the one message is unseen, so
        // it reads "new".
        EXPECT_EQ(Cells(rows[0]).back(), "new") << rows[0];
        // Without --verbose nothing on standard error.
        EXPECT_EQ(run.err, "");

        args.push_back("--verbose");
        run = RunCli(args, server_->Password());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(std::string("varnok-cli: ") + c.security), std::string::npos) << run.err;
    }

    // Requiring STLS from a server that doesn't offer it must fail with exit status 1 and print no
    // rows. The program must not fall back to an unencrypted session.
    const TRun refused =
        RunCli(List("localhost", plain->Port(), {"--tls", "starttls", "--cafile", pki_->CaFile()}),
               server_->Password());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(Lines(refused.err), (TLines{"varnok-cli: Не могу подключиться к серверу",
                                          "Сервер не предлагает STLS: соединение не может быть защищено",
                                          "varnok-cli: Число писем неизвестно"}));
    EXPECT_EQ(refused.out, "");
}

TEST_F(CliTlsTest, RefusedCertificateIsExplainedAndTrustedOnlyByItsFingerprint) {
    const std::string port = std::to_string(server_->TlsPort());
    // There is no --cafile here, so the test authority is unknown and the first run must be
    // refused.
    const TLines base = {"list",   "--host",        "localhost", "--port",  port,
                         "--user", server_->User(), "--tls",     "implicit"};
    const std::string hint =
        "Если это сертификат вашего сервера, задайте его отпечаток: --fingerprint ОТПЕЧАТОК";

    TRun run = RunCli(base, server_->Password());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err),
              (TLines{"varnok-cli: Сертификат сервера localhost не прошел проверку: он выдан центром "
                      "сертификации, которому нет доверия.",
                      "Отпечаток SHA-256:", files_.Fingerprint, hint, "varnok-cli: Число писем неизвестно"}));

    TLines trusted = base;
    trusted.insert(trusted.end(), {"--fingerprint", files_.Fingerprint});
    // A matching --fingerprint alone is enough to accept the certificate, even with its authority
    // untrusted.
    run = RunCli(trusted, server_->Password());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out).size(), 1u);

    // Another certificate from the same authority for the same name. Only its fingerprint is used,
    // to pin a certificate the server doesn't present.
    const auto other = pki_->Server("other", {"localhost"});
    TLines wrong = base;
    wrong.insert(wrong.end(), {"--cafile", pki_->CaFile(), "--fingerprint", other.Fingerprint});
    // A pinned fingerprint wins over the authority's trust: with --cafile given, the mismatch
    // still fails. The error shows the pinned fingerprint first, then the presented one.
    run = RunCli(wrong, server_->Password());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err), (TLines{"varnok-cli: Сертификат сервера localhost изменился и не принят.",
                                      "Доверенный отпечаток SHA-256:", other.Fingerprint,
                                      "Отпечаток SHA-256 нового сертификата:", files_.Fingerprint, hint,
                                      "varnok-cli: Число писем неизвестно"}));
}

TEST_F(CliTlsTest, WrongNameAndExpiredCertificatesAreRefused) {
    // The certificate's two offsets are in the past (-172800 and -86400 seconds), so the test
    // expects it to have expired before the run.
    const auto expired = pki_->Server("expired", {"localhost"}, -2 * 86400, -86400);
    const auto expiredServer = std::make_unique<TDovecotServer>();
    expiredServer->UseCertificate(expired.Cert, expired.Key);
    expiredServer->Start();
    struct {
        const char* what;
        TLines args;
        std::string reason;
    } cases[] = {
        {"a name the certificate does not carry",
         List("127.0.0.1", server_->TlsPort(), {"--tls", "implicit"}), "он выдан для другого имени сервера"},
        {"expired", List("localhost", expiredServer->TlsPort(), {"--tls", "implicit"}),
         "срок его действия истек"},
        {"expired, over STLS", List("localhost", expiredServer->Port(), {}), "срок его действия истек"},
    };
    // Each case adds --cafile, so the refusal can come only from the name or the dates. Every
    // refusal exits 1 with nothing on standard output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TLines args = c.args;
        args.insert(args.end(), {"--cafile", pki_->CaFile()});
        const TRun run = RunCli(args, server_->Password());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace varnok
