// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Runs the built varnok-cli program for the integration tests: arguments,
// VARNOK_PASSWORD, standard input from /dev/null, both output streams caught.
// Unless the arguments name a --data-dir, each run keeps its records of what
// was fetched in a private folder of its own (VARNOK_DATA_DIR), so that no
// run sees what another test, or an earlier build's run, stored.

#include "support/OutputLines.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef VARNOK_CLI_PATH
#error "VARNOK_CLI_PATH names the built varnok-cli program"
#endif

namespace varnok::cli_test {

using TLines = std::vector<std::string>;

struct TRun {
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Whether the arguments choose the folder of the records themselves.
inline bool NamesDataDir(const TLines& args) {
    for (const std::string& arg : args)
        if (arg == "--data-dir" || arg.rfind("--data-dir=", 0) == 0)
            return true;
    return false;
}

// A running varnok-cli whose standard output can be read line by line while it
// runs, and which can be killed at any of them.
class TCliProcess {
  public:
    // Starts varnok-cli with the arguments, VARNOK_PASSWORD set to `password`
    // and VARNOK_DATA_DIR to `dataDir` (unset when empty).
    TCliProcess(const TLines& args, const std::string& password, const std::string& dataDir = {}) {
        int outPipe[2], errPipe[2];
        if (pipe2(outPipe, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        if (pipe2(errPipe, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe failed";
            close(outPipe[0]);
            close(outPipe[1]);
            return;
        }
        std::vector<std::string> argStrings = {VARNOK_CLI_PATH};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argStrings)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The environment is made before fork: the child only execs.
        std::vector<std::string> own = {"VARNOK_PASSWORD=" + password};
        if (!dataDir.empty())
            own.push_back("VARNOK_DATA_DIR=" + dataDir);
        std::vector<char*> envp;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("VARNOK_PASSWORD=", 0) != 0 && entry.rfind("VARNOK_DATA_DIR=", 0) != 0)
                envp.push_back(*e);
        }
        for (std::string& entry : own)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        pid_ = fork();
        if (pid_ == 0) {
            const int devNull = open("/dev/null", O_RDONLY);
            dup2(devNull, 0);
            dup2(outPipe[1], 1);
            dup2(errPipe[1], 2);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(outPipe[1]);
        close(errPipe[1]);
        fds_[0] = outPipe[0];
        fds_[1] = errPipe[0];
        if (pid_ < 0) {
            ADD_FAILURE() << "fork failed";
            CloseStreams();
        }
    }
    ~TCliProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        CloseStreams();
    }
    TCliProcess(const TCliProcess&) = delete;
    TCliProcess& operator=(const TCliProcess&) = delete;

    // Standard output's pipe holds no more than `bytes` (rounded up to a page
    // by the system): a program not read from stops that many bytes ahead.
    void LimitOutputPipe(int bytes) {
        if (fds_[0] >= 0 && fcntl(fds_[0], F_SETPIPE_SZ, bytes) < 0)
            ADD_FAILURE() << "cannot shrink the pipe: errno " << errno;
    }

    // The next line of standard output (without its line end); nullopt when
    // the output ended or `timeoutMs` passed without a line.
    std::optional<std::string> ReadLine(int timeoutMs = 60000) {
        for (;;) {
            const size_t end = out_.find('\n', consumed_);
            if (end != std::string::npos) {
                std::string line = out_.substr(consumed_, end - consumed_);
                consumed_ = end + 1;
                return line;
            }
            if (fds_[0] < 0 || !Pump(timeoutMs))
                return std::nullopt;
        }
    }

    void Kill(int signal) {
        if (pid_ > 0)
            ::kill(pid_, signal);
    }

    // Reads both streams to their end and waits for the program: all it
    // wrote, also what ReadLine gave already.
    TRun Finish() {
        TRun run;
        while (Pump(60000)) {
        }
        CloseStreams();
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        run.out = out_;
        run.err = err_;
        return run;
    }

  private:
    // Reads what one of the streams has; false when both ended or nothing
    // came within `timeoutMs`.
    bool Pump(int timeoutMs) {
        pollfd fds[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
        if (fds_[0] < 0 && fds_[1] < 0)
            return false;
        if (poll(fds, 2, timeoutMs) <= 0)
            return false;
        std::string* sinks[2] = {&out_, &err_};
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds_[i]);
                fds_[i] = -1;
            }
        }
        return true;
    }
    void CloseStreams() {
        for (int& fd : fds_)
            if (fd >= 0) {
                close(fd);
                fd = -1;
            }
    }

    pid_t pid_ = -1;
    int fds_[2] = {-1, -1}; // standard output, standard error
    std::string out_;
    std::string err_;
    size_t consumed_ = 0; // of out_, by ReadLine
};

// Runs varnok-cli with the arguments, VARNOK_PASSWORD set to `password`, and
// standard input from /dev/null, to its end. Its records go to a fresh folder
// removed afterwards unless the arguments give a --data-dir.
inline TRun RunCli(const TLines& args, const std::string& password) {
    std::unique_ptr<TTempFolder> dataDir;
    if (!NamesDataDir(args)) {
        dataDir = std::make_unique<TTempFolder>();
        if (!dataDir->Made())
            return {};
    }
    TCliProcess cli(args, password, dataDir ? dataDir->Path() : std::string());
    return cli.Finish();
}

inline TLines Lines(const std::string& text) {
    return OutputLines(text);
}

// The tab-separated fields of a report line.
inline TLines Cells(const std::string& line) {
    TLines cells;
    for (size_t from = 0;;) {
        const size_t tab = line.find('\t', from);
        cells.push_back(line.substr(from, tab - from));
        if (tab == std::string::npos)
            return cells;
        from = tab + 1;
    }
}

} // namespace varnok::cli_test
