// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A test suite that talks to the private Dovecot: one server for the suite,
// an empty mailbox before every test. A Dovecot that cannot start fails each
// test with the reason (CI installs it; a skipped real-server test hides faults).
//
// In the clear by default. A suite that wants TLS starts the server itself
// with the names its certificate carries:
//
//   class TlsTest : public TDovecotSuite {
//     protected:
//       static void SetUpTestSuite() { StartSuiteServer({.tls = true, .certificateNames = {"localhost"}}); }
//   };
//
// The certificate is issued for the run by a test authority (pki_, whose
// CaFile() a client trusts), files_ names it; STLS is offered on Port() and
// implicit TLS (POP3S) on TlsPort().

#include "support/DovecotServer.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace varnok {

class TDovecotSuite : public ::testing::Test {
  protected:
    // How the suite's server is started.
    struct TOptions {
        // STLS and POP3S with a certificate of the suite's test authority.
        bool tls = false;
        // The host names and addresses the certificate names (the first one
        // is also its common name).
        std::vector<std::string> certificateNames = {"localhost"};
    };

    static void SetUpTestSuite() { StartSuiteServer({}); }
    static void TearDownTestSuite() {
        server_.reset();
        files_ = {};
        pki_.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(startError_.empty()) << startError_;
        server_->ClearMailbox();
    }

    // Starts the suite's server; a failure is kept for SetUp to report.
    static void StartSuiteServer(const TOptions& options) {
        startError_.clear();
        files_ = {};
        pki_.reset();
        server_ = std::make_unique<TDovecotServer>();
        try {
            if (options.tls) {
                pki_ = std::make_unique<TTestPki>();
                files_ = pki_->Server("dovecot", options.certificateNames);
                server_->UseCertificate(files_.Cert, files_.Key);
            }
            server_->Start();
        } catch (const std::exception& e) {
            startError_ = e.what();
        }
    }

    static inline std::unique_ptr<TDovecotServer> server_;
    // With TLS: the authority that issued the server's certificate, and the
    // certificate with its key; nothing in the clear.
    static inline std::unique_ptr<TTestPki> pki_;
    static inline TTestPki::TServerFiles files_;
    static inline std::string startError_;
};

} // namespace varnok
