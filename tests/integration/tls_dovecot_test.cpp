// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The POP3 client over TLS against a real Dovecot: implicit TLS and STLS,
// a server without STLS, and the certificate checks, with an authority and
// server certificates made for the run.

#include "pop3/Pop3Client.h"
#include "reception/ReceptionTestSupport.h"
#include "support/DovecotSuite.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace varnok {
namespace {

using namespace varnok::test;
using TProblem = ETlsCertificateError::TProblem;

class TlsDovecotTest : public TDovecotSuite {
  protected:
    static void SetUpTestSuite() {
        StartSuiteServer({.tls = true, .certificateNames = {"localhost", "127.0.0.1"}});
    }

    void SetUp() override {
        TDovecotSuite::SetUp();
        // Runs for every test after the base setup, before any client of the test is made.
        RegisterMessageDecoders();
    }

    // A client for `server` trusting the test authority only.
    static void Configure(TIdPOP3& pop, const TDovecotServer& server, TIdTlsMode mode) {
        // Host stays "localhost" unless a test overrides it afterwards, so the name check runs
        // against the "localhost" name the suite's certificate was made with.
        pop.Host = "localhost";
        // Implicit TLS connects to the server's TLS port; both STLS modes open on the plain port
        // and upgrade there.
        pop.Port = mode == TIdTlsMode::Implicit ? server.TlsPort() : server.Port();
        pop.Username = server.User();
        pop.Password = server.Password();
        pop.ReadTimeout = 20000;
        pop.UseTLS = mode;
        // Only the authority made for the run is given; tests that clear this file rely on that
        // authority being unknown otherwise, which is how UntrustedIssuer is provoked.
        pop.TlsCaFile = pki_->CaFile();
    }

    // A second server with its own certificate, for one test.
    static std::unique_ptr<TDovecotServer> StartServer(const TTestPki::TServerFiles* files) {
        auto server = std::make_unique<TDovecotServer>();
        // With null files no certificate is set, and the test for a server without STLS uses that
        // server as one whose capability list has no STLS.
        if (files != nullptr)
            server->UseCertificate(files->Cert, files->Key);
        server->Start();
        return server;
    }

    // Dovecot logs every login and every attempt at one ("user=<name>").
    static size_t Logins(const TDovecotServer& server) {
        const std::string log = server.Log();
        const std::string mark = "user=<" + server.User() + ">";
        size_t n = 0;
        // Each search restarts one past the previous hit, so n is the number of times the mark
        // occurs; tests only compare counts taken before and after, never an absolute value.
        for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
            ++n;
        return n;
    }
};

TEST_F(TlsDovecotTest, EverySessionCommandWorksOverImplicitTlsAndStls) {
    // 3 MiB plus one byte makes message 2 larger than 3 MiB, which the size check below relies on;
    // the seed 7 makes the bytes repeatable.
    const std::string attachment = RandomBytes(3 * 1024 * 1024 + 1, 7);
    // Without the CAPA after the login, the last list is the one read
    // before the login.
    struct TCase {
        TIdTlsMode mode;
        bool pipelineWhenOffered;
    };
    // The two StartTlsRequired rows differ only in asking for the list again after the login, so
    // both branches of the capability check run under STLS.
    for (const TCase c :
         {TCase{TIdTlsMode::Implicit, true}, TCase{TIdTlsMode::StartTlsIfOffered, false},
          TCase{TIdTlsMode::StartTlsRequired, false}, TCase{TIdTlsMode::StartTlsRequired, true}}) {
        const TIdTlsMode mode = c.mode;
        SCOPED_TRACE(std::to_string(static_cast<int>(mode)) +
                     (c.pipelineWhenOffered ? ", CAPA after the login" : ""));
        // The suite's server is shared by every case, so the mailbox is emptied first and each
        // case starts with exactly two messages.
        server_->ClearMailbox();
        server_->AddMessage("Subject: first\r\n\r\nshort\r\n");
        server_->AddMessage(MimeMessage({{"big.bin", attachment}}));
        TTmpdirFolder temp;
        TIdPOP3 pop;
        Configure(pop, *server_, mode);
        pop.PipelineWhenOffered = c.pipelineWhenOffered;

        pop.OpenSession();

        EXPECT_TRUE(pop.TlsActive());
        EXPECT_EQ(pop.TlsProtocol(), "TLS 1.3");
        // The peer must present the certificate made for the suite's server, whatever the mode.
        EXPECT_EQ(pop.TlsPeerFingerprint(), files_.Fingerprint);
        if (!c.pipelineWhenOffered) {
            // The list read again under TLS, where STLS is no longer offered.
            EXPECT_TRUE(pop.Capabilities().Has("USER"));
            EXPECT_FALSE(pop.Capabilities().Has("STLS"));
        } else {
            // The list after the login, under TLS.
            EXPECT_TRUE(pop.Pipelining());
            EXPECT_FALSE(pop.Capabilities().Has("STLS"));
        }
        EXPECT_EQ(pop.RetrieveMsgCount(), 2);
        EXPECT_GT(pop.RetrieveMsgSize(2), 3 * 1024 * 1024);
        TIdMessage header;
        EXPECT_TRUE(pop.RetrieveMsgHeader(1, header));
        EXPECT_EQ(header.Subject(), "first");
        TIdMessage message;
        ASSERT_TRUE(pop.RetrieveMsg(2, message));
        ASSERT_EQ(message.MessageParts().Count(), 2);
        // With exactly two parts, index 1 is taken as the attached file; a null cast means it was
        // decoded as something other than an attachment.
        const auto* a = dynamic_cast<const TIdAttachment*>(&message.MessageParts()[1]);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(ReadBytes(a->StoredFileName()) == attachment) << "decoded bytes differ";
        // DELE only marks the message; POP3 removes it when QUIT is answered, which is why the
        // count is checked after QUIT.
        EXPECT_TRUE(pop.DeleteMsg(1));
        // QUIT through TLS, its answer read: the server has removed the message.
        EXPECT_EQ(pop.SendCommand("QUIT", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk);
        pop.CloseTcp();
        message.Clear();
        // One left: message 1 was deleted, the large one stays.
        EXPECT_EQ(server_->Count(), 1);
    }
}

TEST_F(TlsDovecotTest, AnIpAddressIsCheckedAgainstTheCertificatesAddresses) {
    TIdPOP3 pop;
    Configure(pop, *server_, TIdTlsMode::Implicit);
    pop.Host = "127.0.0.1";
    pop.OpenSession();
    EXPECT_TRUE(pop.TlsActive());
    pop.CloseSession();
}

TEST_F(TlsDovecotTest, AServerWithoutStlsIsUsedInTheClearOnlyWhenAllowed) {
    // Null files: a server with no certificate of its own, so STLS is absent from its list.
    const auto plain = StartServer(nullptr);
    plain->AddMessage("Subject: x\r\n\r\nx\r\n");
    {
        TIdPOP3 pop;
        Configure(pop, *plain, TIdTlsMode::StartTlsIfOffered);
        // StartTlsIfOffered falls back to plain text here, and the session still lists the
        // mailbox.
        pop.OpenSession();
        EXPECT_FALSE(pop.TlsActive());
        EXPECT_FALSE(pop.Capabilities().Has("STLS"));
        EXPECT_EQ(pop.RetrieveMsgCount(), 1);
        pop.CloseSession();
    }
    TIdPOP3 pop;
    Configure(pop, *plain, TIdTlsMode::StartTlsRequired);
    // StartTlsRequired refuses instead of falling back, and the connection is left closed.
    EXPECT_THROW(pop.OpenSession(), EIdStlsNotOffered);
    EXPECT_FALSE(pop.IsConnected());
}

TEST_F(TlsDovecotTest, RefusedCertificatesSayWhyAndSendNoLogin) {
    // Signed by the run's authority but named only for mail.example.test, so connecting as
    // "localhost" fails the name check alone.
    const auto otherName = pki_->Server("other-name", {"mail.example.test"});
    // Both validity offsets are negative, the end at -86400, so the window lies wholly in the past
    // although the names match.
    const auto expired = pki_->Server("expired", {"localhost", "127.0.0.1"}, -2 * 86400, -86400);
    struct TCase {
        const char* what;
        const TTestPki::TServerFiles* files; // null: the suite's server
        std::string caFile;
        std::string pin;
        TProblem problem;
    };
    // The last row pins otherName's fingerprint while the suite's server presents files_, so the
    // known-but-different certificate is reported as Changed.
    const TCase cases[] = {
        {"certificate for another host", &otherName, pki_->CaFile(), "", TProblem::NameMismatch},
        {"expired certificate", &expired, pki_->CaFile(), "", TProblem::Expired},
        {"authority unknown to the system's store", nullptr, "", "", TProblem::UntrustedIssuer},
        {"another certificate trusted for the host", nullptr, pki_->CaFile(), otherName.Fingerprint,
         TProblem::Changed},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A server is started only for rows with their own certificate; own keeps it alive through
        // both modes of the row.
        std::unique_ptr<TDovecotServer> own = c.files != nullptr ? StartServer(c.files) : nullptr;
        TDovecotServer& server = own ? *own : *server_;
        // Taken before both attempts; an unchanged count afterwards shows that no login line was
        // sent in either mode.
        const size_t loginsBefore = Logins(server);
        for (TIdTlsMode mode : {TIdTlsMode::Implicit, TIdTlsMode::StartTlsIfOffered}) {
            SCOPED_TRACE(static_cast<int>(mode));
            TIdPOP3 pop;
            Configure(pop, server, mode);
            pop.TlsCaFile = c.caFile;
            pop.TlsTrustedFingerprint = c.pin;
            try {
                pop.OpenSession();
                ADD_FAILURE() << "the certificate was accepted";
            } catch (const ETlsCertificateError& e) {
                EXPECT_EQ(e.Problem, c.problem) << e.Message();
                EXPECT_EQ(e.Host, "localhost");
                // The fingerprint reported is that of the certificate actually presented: the
                // row's own, or the suite's for null files.
                EXPECT_EQ(e.Fingerprint, (c.files != nullptr ? *c.files : files_).Fingerprint);
                EXPECT_EQ(e.TrustedFingerprint, c.pin);
            }
            // A refused certificate must leave the connection closed in both modes.
            EXPECT_FALSE(pop.IsConnected());
        }
        EXPECT_EQ(Logins(server), loginsBefore) << server.Log();
    }
}

TEST_F(TlsDovecotTest, AnUntrustedCertificateTrustedByItsFingerprint) {
    TIdPOP3 pop;
    Configure(pop, *server_, TIdTlsMode::Implicit);
    // With no CA file the run's authority is unknown, so the first attempt fails and reports the
    // presented fingerprint.
    pop.TlsCaFile.clear();
    std::string fingerprint;
    try {
        pop.OpenSession();
        FAIL() << "a certificate of an unknown authority was accepted";
    } catch (const ETlsCertificateError& e) {
        ASSERT_EQ(e.Problem, TProblem::UntrustedIssuer);
        fingerprint = e.Fingerprint;
    }
    // Pinning that fingerprint on the same object lets the second attempt accept the same
    // certificate without any authority.
    pop.TlsTrustedFingerprint = fingerprint;
    pop.OpenSession();
    EXPECT_TRUE(pop.TlsActive());
    EXPECT_EQ(pop.RetrieveMsgCount(), 0);
    pop.CloseSession();
}

} // namespace
} // namespace varnok
