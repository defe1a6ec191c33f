// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The built varnok-cli program against the private Dovecot: a mailbox of
// differently encoded headers listed with the window's columns, in UTF-8.

#include "integration/CliRun.h"
#include "support/DovecotSuite.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace varnok {
namespace {

using namespace cli_test;

// Every test here works on the suite's server_; the arguments carry no --data-dir and no
// --password, so RunCli gives each run a fresh records folder and the password only goes in
// through VARNOK_PASSWORD.
class CliListTest : public TDovecotSuite {
  protected:
    TLines Args() const {
        return {"list",   "--host",       "127.0.0.1", "--port", std::to_string(server_->Port()),
                "--user", server_->User()};
    }
};

TEST_F(CliListTest, ListsEveryMessageWithTheWindowsColumnsInUtf8) {
    // Each row pairs a raw message with the columns the list must print for it; an empty string
    // means that column is printed empty, as for a header the message does not have.
    struct {
        std::string raw;
        const char* from;
        const char* to;
        const char* subject;
        const char* date;
        const char* contentType;
    } messages[] = {
        {"From: \"Ivan Petrov\" <ivan@example.org>\r\nTo: anna@example.org\r\nSubject: Plain text\r\n"
         "Date: Tue, 01 Aug 2023 10:00:00 +0300\r\nContent-Type: text/plain; "
         "charset=\"us-ascii\"\r\n\r\nHello\r\n",
         "Ivan Petrov <ivan@example.org>", "anna@example.org", "Plain text",
         "Tue, 01 Aug 2023 10:00:00 +0300", "text/plain; charset=\"us-ascii\""},
        {"From: =?koi8-r?Q?=F0=C5=D4=D2?= <petr@example.org>\r\nTo: anna@example.org\r\n"
         "Subject: =?koi8-r?B?8NLJ18XULCDNydI=?=\r\nContent-Type: text/plain; charset=koi8-r\r\n\r\n\xf0\r\n",
         "Петр  <petr@example.org>", "anna@example.org", "Привет, мир", "", "text/plain; charset=koi8-r"},
        {"from: sender@example.org\r\nto: lower@example.org\r\nSubject: "
         "=?UTF-8?B?0KLQtdC80LAg0L/QuNGB0YzQvNCw?=\r\n"
         "\r\nbody\r\n",
         "sender@example.org", "lower@example.org", "Тема письма", "", ""},
        {"Subject: first line of the subject\r\n second line of the subject\r\nContent-Type: "
         "multipart/mixed;\r\n"
         "\tboundary=\"b1\"\r\nDate: Wed, 2 Aug 2023 11:00:00 +0000 (UTC)\r\n\r\n--b1--\r\n",
         "", "", "first line of the subject second line of the subject",
         "Wed, 2 Aug 2023 11:00:00 +0000 (UTC)", "multipart/mixed; boundary=\"b1\""},
        {"To: =?utf-8?Q?=D0=90=D0=BD=D1=8F?= <anna@example.org>\r\nSubject: "
         "=?utf-8?B?YQliDQpj?=\r\n\r\nx\r\n",
         "", "Аня  <anna@example.org>", "a b  c", "", ""},
        {"From: =?utf-8?Q?=D0=98=D0=B2=D0=B0=D0=BD?=\r\n\t=?utf-8?Q?_=D0=9F?= <ivan@example.org>\r\n"
         "Subject: =?koi8-r?Q?=F0=D2=C9=D7=C5=D4_=ED=C9=D2?= from\r\n \r\n  =?utf-8?Q?file=5Fname?=\r\n"
         "\r\nx\r\n",
         "Иван П  <ivan@example.org>", "", "Привет Мир from file_name", "", ""},
    };
    TLines expected;
    // Messages are added in order, so n matches the number the list prints first on each line: 1
    // for the first row, 6 for the last.
    int n = 0;
    for (const auto& m : messages) {
        server_->AddMessage(m.raw);
        ++n;
        // The size column is raw.size(), the bytes handed to the server with their CRLF line ends.
        // Every line ends in "new" because the run's records folder is fresh.
        expected.push_back(std::to_string(n) + "\t" + m.from + "\t" + m.to + "\t" + m.subject + "\t" +
                           m.date + "\t" + std::to_string(m.raw.size()) + "\t" + m.contentType + "\tnew");
    }

    const TRun run = RunCli(Args(), server_->Password());

    EXPECT_EQ(run.status, 0) << run.err;
    // Comparing whole vectors also checks the order of the lines and that no line is missing or
    // added.
    EXPECT_EQ(Lines(run.out), expected);
    EXPECT_EQ(run.err, "");
}

// Runs that end without any listing; each is described by its message count, password, arguments,
// exit status and expected standard error.
TEST_F(CliListTest, OutcomesWithoutAListing) {
    struct {
        const char* what;
        int messages;
        std::string password;
        TLines args;
        int status;
        TLines err;
    } cases[] = {
        {"empty mailbox", 0, server_->Password(), Args(), 0, {"varnok-cli: Нет почты"}},
        {"wrong password",
         1,
         "wrong",
         Args(),
         1,
         {"varnok-cli: Не могу подключиться к серверу: [AUTH] Authentication failed.",
          "varnok-cli: Число писем неизвестно"}},
        {"password on the command line",
         1,
         server_->Password(),
         {"list", "--host", "127.0.0.1", "--user", "testuser", "--password", "testpass"},
         2,
         {"varnok-cli: пароль не принимается в командной строке, ее видят другие пользователи: задайте "
          "VARNOK_PASSWORD или --password-command или введите его по запросу"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case empties the mailbox and adds its own messages, so no case depends on what an
        // earlier one left.
        server_->ClearMailbox();
        for (int i = 0; i < c.messages; ++i)
            server_->AddMessage("Subject: " + std::to_string(i) + "\r\n\r\nx\r\n");

        const TRun run = RunCli(c.args, c.password);

        // Empty mailbox gives 0, a refused login gives 1, a rejected command line gives 2.
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        // Standard error is compared line by line, so a wrong password must print both the
        // server's refusal and the unknown count, in that order.
        EXPECT_EQ(Lines(run.err), c.err);
    }
}

// The program's own way to its settings and password: the accounts file of
// XDG_CONFIG_HOME and the file's password-command, which wins over
// VARNOK_PASSWORD; a failing command stops the run with the usage status,
// its standard error shown.
TEST_F(CliListTest, ListsAnAccountOfTheAccountsFileWithItsPasswordCommand) {
    // The program finds its accounts file at <config>/varnok/accounts once XDG_CONFIG_HOME points
    // at this folder.
    TTempFolder config;
    ASSERT_TRUE(config.Made());
    ASSERT_TRUE(std::filesystem::create_directory(config.Path() + "/varnok"));
    const std::string file = config.Path() + "/varnok/accounts";
    // Each call replaces the whole file, since the stream opens it truncated, and then makes it
    // owner-only, so the second account below fully replaces the first.
    const auto write = [&](const std::string& passwordCommand) {
        std::ofstream(file) << "[test]\nhost = 127.0.0.1\nport = " << server_->Port()
                            << "\nuser = " << server_->User() << "\npassword-command = " << passwordCommand
                            << "\n";
        ::chmod(file.c_str(), 0600);
    };
    TScopedEnvironment xdg("XDG_CONFIG_HOME", config.Path());
    server_->ClearMailbox();
    server_->AddMessage("Subject: one\r\n\r\nx\r\n");

    // The command prints the real password while VARNOK_PASSWORD is "wrong": one listed line
    // proves the file's command won.
    write("printf '%s\\n' '" + server_->Password() + "'");
    TRun run = RunCli({"list", "--account", "test"}, "wrong");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out).size(), 1u) << run.out;

    // The command writes to standard error and exits 1; the run must stop with status 2, passing
    // that line on before its own message naming the command and its code.
    write("echo 'no such entry' >&2; exit 1");
    run = RunCli({"list", "--account", "test"}, server_->Password());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Lines(run.err),
              (TLines{"no such entry", "varnok-cli: команда --password-command (echo 'no such "
                                       "entry' >&2; exit 1) завершилась с кодом 1"}));
}

TEST_F(CliListTest, HelpSaysHowThePasswordIsGivenAndWhatLinesLookLike) {
    // No server is needed; the password is empty.
    const TRun run = RunCli({"--help"}, "");
    // The help must name the password variable, the connection options, the default port 110, and
    // mention tabs and spaces; the Cyrillic needle for tabs is only a word stem, so it matches any
    // ending.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    for (const char* needed :
         {"VARNOK_PASSWORD", "--host", "--port", "--user", "110", "табуляци", "пробелом"})
        EXPECT_NE(run.out.find(needed), std::string::npos) << needed;
}

} // namespace
} // namespace varnok
