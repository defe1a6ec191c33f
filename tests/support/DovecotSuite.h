// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A test suite that talks to the private Dovecot: one server for the suite,
// an empty mailbox before every test. A Dovecot that cannot start fails each
// test with the reason (CI installs it; a skipped real-server test hides faults).

#include "support/DovecotServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace varnok {

class TDovecotSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        startError_.clear();
        server_ = std::make_unique<TDovecotServer>();
        try {
            server_->Start();
        } catch (const std::exception& e) {
            startError_ = e.what();
        }
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(startError_.empty()) << startError_;
        server_->ClearMailbox();
    }

    static inline std::unique_ptr<TDovecotServer> server_;
    static inline std::string startError_;
};

} // namespace varnok
