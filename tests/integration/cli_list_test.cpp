// The built varnok-cli program against the private Dovecot: a mailbox of
// differently encoded headers listed with the window's columns, in UTF-8.

#include "support/DovecotSuite.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef VARNOK_CLI_PATH
#error "VARNOK_CLI_PATH names the built varnok-cli program"
#endif

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

struct TRun {
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs varnok-cli with the arguments, VARNOK_PASSWORD set to `password`, and
// standard input from /dev/null.
TRun RunCli(const TLines& args, const std::string& password) {
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    std::vector<std::string> argStrings = {VARNOK_CLI_PATH};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The environment is made before fork: the child only execs.
    std::string passwordEnv = "VARNOK_PASSWORD=" + password;
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("VARNOK_PASSWORD=", 0) != 0)
            envp.push_back(*e);
    envp.push_back(passwordEnv.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    TRun run;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int openPipes = 2;
    while (openPipes > 0 && poll(fds, 2, 60000) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --openPipes;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TLines Lines(const std::string& text) {
    TLines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class CliListTest : public TDovecotSuite {
  protected:
    TLines Args() const {
        return {"list",   "--host",       "127.0.0.1", "--port", std::to_string(server_->Port()),
                "--user", server_->User()};
    }
};

TEST_F(CliListTest, ListsEveryMessageWithTheWindowsColumnsInUtf8) {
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
    int n = 0;
    for (const auto& m : messages) {
        server_->AddMessage(m.raw);
        ++n;
        expected.push_back(std::to_string(n) + "\t" + m.from + "\t" + m.to + "\t" + m.subject + "\t" +
                           m.date + "\t" + std::to_string(m.raw.size()) + "\t" + m.contentType);
    }

    const TRun run = RunCli(Args(), server_->Password());

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out), expected);
    EXPECT_EQ(run.err, "");
}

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
         {"varnok-cli: Не могу подключиться к серверу", "varnok-cli: Число писем неизвестно"}},
        {"password on the command line",
         1,
         server_->Password(),
         {"list", "--host", "127.0.0.1", "--user", "testuser", "--password", "testpass"},
         2,
         {"varnok-cli: пароль не принимается в командной строке, ее видят другие пользователи: задайте "
          "VARNOK_PASSWORD или введите его по запросу"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server_->ClearMailbox();
        for (int i = 0; i < c.messages; ++i)
            server_->AddMessage("Subject: " + std::to_string(i) + "\r\n\r\nx\r\n");

        const TRun run = RunCli(c.args, c.password);

        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Lines(run.err), c.err);
    }
}

TEST_F(CliListTest, HelpSaysHowThePasswordIsGivenAndWhatLinesLookLike) {
    const TRun run = RunCli({"--help"}, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    for (const char* needed :
         {"VARNOK_PASSWORD", "--host", "--port", "--user", "110", "табуляци", "пробелом"})
        EXPECT_NE(run.out.find(needed), std::string::npos) << needed;
}

} // namespace
} // namespace varnok
