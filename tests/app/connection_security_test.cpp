// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// How the connect command chooses TLS from what the user typed, what it says
// about a refused certificate, and the file of trusted certificates.

#include "app/connect/ConnectionSecurity.h"
#include "app/connect/TrustedCertificates.h"
#include "platform/Cp1251.h"
#include "platform/Exceptions.h"
#include "platform/FileUtils.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace varnok {
namespace {

// Only these four lowercase words are accepted; any other spelling, including a change of case or
// the empty string, gives nullopt rather than a default option.
TEST(ConnectionSecurityTest, TlsOptionWords) {
    EXPECT_EQ(ParseTlsOption("auto"), TTlsOption::Auto);
    EXPECT_EQ(ParseTlsOption("implicit"), TTlsOption::Implicit);
    EXPECT_EQ(ParseTlsOption("starttls"), TTlsOption::StartTls);
    EXPECT_EQ(ParseTlsOption("none"), TTlsOption::None);
    // SCOPED_TRACE tags any failing expectation with the word being tried, so a failure inside the
    // loop names its input.
    for (const char* word : {"", "Auto", "tls", "stls", "yes"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(ParseTlsOption(word), std::nullopt);
    }
}

TEST(ConnectionSecurityTest, ChoiceFromHostPortAndOption) {
    using M = TIdTlsMode;
    using O = TTlsOption;
    struct {
        const char* host;
        int port;
        O option;
        const char* expectedHost;
        int expectedPort;
        M mode;
    } cases[] = {
        {"pop.example.com", 110, O::Auto, "pop.example.com", 110, M::StartTlsIfOffered},
        {"pop.example.com", 995, O::Auto, "pop.example.com", 995, M::Implicit},
        {"pop.example.com", 1110, O::Auto, "pop.example.com", 1110, M::StartTlsIfOffered},
        {"pop3s://pop.example.com", 110, O::Auto, "pop.example.com", 995, M::Implicit},
        {"POP3S://pop.example.com/", 2995, O::Auto, "pop.example.com", 2995, M::Implicit},
        {"pop3s://pop.example.com:1995", 110, O::Auto, "pop.example.com", 1995, M::Implicit},
        {"pop3://pop.example.com", 110, O::Auto, "pop.example.com", 110, M::Plain},
        {"pop3://pop.example.com", 995, O::Auto, "pop.example.com", 995, M::Plain},
        {"pop3://pop.example.com:2110", 110, O::Auto, "pop.example.com", 2110, M::Plain},
        {"pop3s://[::1]:1995", 110, O::Auto, "::1", 1995, M::Implicit},
        {"pop3s://[::1]", 110, O::Auto, "::1", 995, M::Implicit},
        {"imap://pop.example.com", 110, O::Auto, "imap://pop.example.com", 110, M::StartTlsIfOffered},
        {"pop.example.com", 110, O::Implicit, "pop.example.com", 995, M::Implicit},
        {"pop.example.com", 1995, O::Implicit, "pop.example.com", 1995, M::Implicit},
        {"pop.example.com", 995, O::StartTls, "pop.example.com", 995, M::StartTlsRequired},
        {"pop3s://pop.example.com", 110, O::None, "pop.example.com", 110, M::Plain},
        {"pop.example.com", 995, O::None, "pop.example.com", 995, M::Plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + std::to_string(c.port));
        const TServerChoice choice = ChooseServer(c.host, c.port, c.option);
        EXPECT_EQ(choice.Host, c.expectedHost);
        EXPECT_EQ(choice.Port, c.expectedPort);
        EXPECT_EQ(choice.Mode, c.mode);
    }
    // A port in the text is read as the port box is.
    try {
        // The port after the colon goes through the same integer conversion as the port box, so a
        // non-numeric one throws EConvertError with the same message.
        ChooseServer("pop3s://pop.example.com:abc", 110, O::Auto);
        ADD_FAILURE() << "accepted";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
    }
}

// A refusal for pop.example.com whose certificate has the fingerprint AA:BB; only a Changed
// refusal carries the previously trusted fingerprint CC:DD, the others pass an empty one.
ETlsCertificateError Refusal(ETlsCertificateError::TProblem problem) {
    return ETlsCertificateError(problem, "pop.example.com", "AA:BB",
                                problem == ETlsCertificateError::TProblem::Changed ? "CC:DD" : "",
                                "some OpenSSL words");
}

// The Other case shows the library's own words in place of a fixed reason, and Changed lists both
// fingerprints, the trusted one first.
TEST(ConnectionSecurityTest, RefusalTextsNameReasonHostAndFingerprints) {
    using P = ETlsCertificateError::TProblem;
    struct {
        P problem;
        const char* text;
    } cases[] = {
        {P::UntrustedIssuer, "Сертификат сервера pop.example.com не прошел проверку: он выдан центром "
                             "сертификации, которому нет доверия.\nОтпечаток SHA-256:\nAA:BB"},
        {P::NameMismatch,
         "Сертификат сервера pop.example.com не прошел проверку: он выдан для другого имени сервера.\n"
         "Отпечаток SHA-256:\nAA:BB"},
        {P::Expired, "Сертификат сервера pop.example.com не прошел проверку: срок его действия истек.\n"
                     "Отпечаток SHA-256:\nAA:BB"},
        {P::NotYetValid, "Сертификат сервера pop.example.com не прошел проверку: срок его действия еще не "
                         "начался.\nОтпечаток SHA-256:\nAA:BB"},
        {P::Other, "Сертификат сервера pop.example.com не прошел проверку: some OpenSSL words.\n"
                   "Отпечаток SHA-256:\nAA:BB"},
        {P::Changed, "Сертификат сервера pop.example.com изменился и не принят.\nДоверенный отпечаток "
                     "SHA-256:\nCC:DD\nОтпечаток SHA-256 нового сертификата:\nAA:BB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ETlsCertificateError e = Refusal(c.problem);
        // The texts are built in Windows-1251 and converted to UTF-8 here so they can be compared
        // with the UTF-8 literals.
        EXPECT_EQ(Cp1251ToUtf8(CertificateRefusalText(e)), c.text);
        const std::string question = Cp1251ToUtf8(CertificateTrustQuestion(e));
        // rfind with start position 0 can only match at the beginning, so this checks that the
        // trust question opens with the whole refusal text.
        EXPECT_EQ(question.rfind(c.text, 0), 0u) << question;
        // After the refusal text comes a blank line and one question, worded differently when the
        // new certificate would replace one already trusted.
        EXPECT_EQ(question.substr(std::string(c.text).size()),
                  c.problem == P::Changed
                      ? "\n\nДоверять новому сертификату для pop.example.com вместо прежнего?"
                      : "\n\nДоверять этому сертификату для pop.example.com в дальнейшем?");
    }
}

// Both texts start with the general connect failure line; a server without STLS gets its own
// explanation, any other ETlsError has its message appended after the colon.
TEST(ConnectionSecurityTest, TlsFailureTexts) {
    EXPECT_EQ(Cp1251ToUtf8(TlsFailureText(EIdStlsNotOffered())),
              "Не могу подключиться к серверу\nСервер не предлагает STLS: соединение не может быть защищено");
    EXPECT_EQ(Cp1251ToUtf8(TlsFailureText(ETlsError("TLS handshake failed: wrong version number"))),
              "Не могу подключиться к серверу\nЗащищенное соединение не установлено: TLS handshake failed: "
              "wrong version number");
}

// Each test gets a fresh temporary folder, and Path names the trusted-certificates file inside it,
// which a test writes or leaves absent.
class TrustedCertificatesTest : public ::testing::Test {
  protected:
    std::string Path() const { return folder_.Path() + "/" + TTrustedCertificates::FileName; }
    TTempFolder folder_;
};

TEST_F(TrustedCertificatesTest, NoFileTrustsNothing) {
    TTrustedCertificates trusted(Path());
    EXPECT_EQ(trusted.FingerprintFor("pop.example.com"), "");
    // A lookup with no file answers an empty fingerprint and does not create the file.
    EXPECT_FALSE(FileExists(Path()));
}

TEST_F(TrustedCertificatesTest, TrustIsPerHostAndReplacesOnlyThatHostsLine) {
    // One host, a tab and a fingerprint per CR LF line; the middle line has no tab and must
    // survive the rewrites untouched.
    WriteWholeFile(Path(), "a.example.com\tAA:01\r\nnot a line of ours\r\nB.example.com\tBB:01\r\n");
    TTrustedCertificates trusted(Path());
    // Host names match regardless of case, in the stored line as well as in the query.
    EXPECT_EQ(trusted.FingerprintFor("A.EXAMPLE.COM"), "AA:01");
    EXPECT_EQ(trusted.FingerprintFor("b.example.com"), "BB:01");
    // Only the whole host name matches, never a suffix of it.
    EXPECT_EQ(trusted.FingerprintFor("example.com"), "");

    // A known host has its line rewritten in place, with the name written in lowercase; an unknown
    // host is appended at the end.
    trusted.Trust("b.example.COM", "BB:02");
    trusted.Trust("c.example.com", "CC:01");

    // The foreign line and the lines of other hosts keep their order and content.
    EXPECT_EQ(ReadWholeFile(Path()), "a.example.com\tAA:01\r\nnot a line of ours\r\nb.example.com\tBB:02\r\n"
                                     "c.example.com\tCC:01\r\n");
    // Another instance of the program sees the answer at once.
    EXPECT_EQ(TTrustedCertificates(Path()).FingerprintFor("B.example.com"), "BB:02");
}

} // namespace
} // namespace varnok
