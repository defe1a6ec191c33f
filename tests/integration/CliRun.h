// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Runs the built varnok-cli program for the integration tests: arguments,
// VARNOK_PASSWORD, standard input from /dev/null, both output streams caught.

#include "support/OutputLines.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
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

// Runs varnok-cli with the arguments, VARNOK_PASSWORD set to `password`, and
// standard input from /dev/null.
inline TRun RunCli(const TLines& args, const std::string& password) {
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
