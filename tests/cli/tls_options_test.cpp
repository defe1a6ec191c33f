// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// varnok-cli's TLS options: how they read and what they ask of the connect
// command.

#include "cli/CliOptions.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TArgs = std::vector<std::string>;

// Builds a list command line with host and user already set, so each case supplies only the TLS
// options under test; the extra arguments go after the fixed five, e.g. {"--tls", "implicit"}
// becomes list --host h --user u --tls implicit.
TArgs List(TArgs extra) {
    TArgs args = {"list", "--host", "h", "--user", "u"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

TEST(CliTlsOptionsTest, ReadsModeTrustFileAndFingerprint) {
    const std::string fingerprint = "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:"
                                    "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89";
    // Each row pairs arguments with the expected mode, CA file and fingerprint. With --tls given
    // twice, the last value is kept. A bare lowercase 64-digit fingerprint is read into the same
    // uppercase, colon-separated form as the one given with colons.
    struct {
        TArgs args;
        TTlsOption tls;
        const char* caFile;
        std::string fingerprint;
    } cases[] = {
        {{}, TTlsOption::Auto, "", ""},
        {{"--tls", "implicit"}, TTlsOption::Implicit, "", ""},
        {{"--tls=starttls"}, TTlsOption::StartTls, "", ""},
        {{"--tls", "none", "--tls", "auto"}, TTlsOption::Auto, "", ""},
        {{"--tls", "none", "--cafile", "/etc/ca.pem"}, TTlsOption::None, "/etc/ca.pem", ""},
        {{"--fingerprint", "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789"},
         TTlsOption::Auto,
         "",
         fingerprint},
        {{"--fingerprint=" + fingerprint}, TTlsOption::Auto, "", fingerprint},
    };
    for (const auto& c : cases) {
        // Rows are labelled by their first argument; the row with no arguments is labelled
        // "defaults".
        SCOPED_TRACE(c.args.empty() ? "defaults" : c.args.front());
        const TCliOptions o = ParseCliOptions(List(c.args));
        EXPECT_EQ(o.Tls, c.tls);
        EXPECT_EQ(o.CaFile, c.caFile);
        EXPECT_EQ(o.Fingerprint, c.fingerprint);

        // The settings for the connect command must carry the parsed mode, CA file and fingerprint
        // unchanged, so they are checked against the same row.
        const TTlsSettings settings = CliTlsSettings(o);
        EXPECT_EQ(settings.Option, c.tls);
        EXPECT_EQ(settings.CaFile, c.caFile);
        EXPECT_EQ(settings.Fingerprint, c.fingerprint);
        // The command line trusts nothing it was not told: no file, no question.
        EXPECT_EQ(settings.TrustFile, "");
        // The hint is held in Windows-1251 and converted to UTF-8 before the search; every row,
        // the defaults included, must name --fingerprint in it.
        EXPECT_NE(Cp1251ToUtf8(settings.RefusalHint).find("--fingerprint"), std::string::npos);
    }
}

// Each rejected input must throw std::invalid_argument with exactly this message. "--tls=" gives
// an empty value, so its message ends after the colon and space. "--cafile" last on the line has
// no value at all.
TEST(CliTlsOptionsTest, RefusesWhatIsNoModeOrFingerprint) {
    struct {
        TArgs args;
        const char* message;
    } cases[] = {
        {{"--tls", "ssl"}, "параметру --tls нужно одно из auto, implicit, starttls, none: ssl"},
        {{"--tls="}, "параметру --tls нужно одно из auto, implicit, starttls, none: "},
        {{"--cafile"}, "параметру --cafile нужно значение"},
        {{"--fingerprint", "AB:CD"},
         "параметру --fingerprint нужен отпечаток SHA-256 (64 шестнадцатеричные цифры, можно через "
         "двоеточие): "
         "AB:CD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Reaching ADD_FAILURE means parsing returned normally. Only invalid_argument is caught
        // here, so any other exception type escapes the loop and fails the test as an error.
        try {
            ParseCliOptions(List(c.args));
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

} // namespace
} // namespace varnok
