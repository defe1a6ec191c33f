// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "support/ScriptServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// environ is passed to posix_spawn, so the script inherits the test program's environment.
extern char** environ;

namespace varnok {

std::string TScriptServer::Python() {
    return VARNOK_PYTHON3;
}

std::string TScriptServer::SupportDir() {
    return VARNOK_TEST_SUPPORT_DIR;
}

TScriptServer::TScriptServer(const std::string& script, const std::vector<std::string>& args) {
    int in[2];
    int out[2];
    // Failures are reported with ADD_FAILURE instead of throwing. The object stays built with
    // Port() at 0, so the test fails at its first use of the server.
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe for " << script;
        return;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        ADD_FAILURE() << "no pipe for " << script;
        return;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> words = {Python(), SupportDir() + "/" + script};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const int error = ::posix_spawn(&pid_, words.front().c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // These are stored even when the spawn fails, so the destructor still closes them.
    toServer_ = in[1];
    fromServer_ = out[0];
    if (error != 0) {
        pid_ = -1;
        ADD_FAILURE() << "cannot start " << words.front() << ": " << error;
        return;
    }
    const std::string first = ReadLine(20000);
    if (first.rfind("port ", 0) != 0) {
        ADD_FAILURE() << script << " said " << first;
        return;
    }
    // For example, "port 8443" gives substr(5) "8443", which becomes 8443.
    port_ = std::stoi(first.substr(5));
}

TScriptServer::~TScriptServer() {
    // Closing the script's input first gives it end of input, which is its signal to stop.
    if (toServer_ >= 0)
        ::close(toServer_);
    if (pid_ > 0) {
        // The end of its input ends it; a server that hangs is stopped.
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The child is polled every 10 ms for up to 10 s.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (fromServer_ >= 0)
        ::close(fromServer_);
}

std::string TScriptServer::ReadLine(int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        // A read that brought several lines serves later calls from the buffer before anything
        // more is read.
        if (const size_t lf = buffered_.find('\n'); lf != std::string::npos) {
            std::string line = buffered_.substr(0, lf);
            buffered_.erase(0, lf + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Timeouts and end of output return descriptive text in place of a line, so a test
        // comparing answers fails and shows why.
        if (left.count() <= 0)
            return "(no answer within " + std::to_string(limitMs) + " ms)";
        pollfd fd{fromServer_, POLLIN, 0};
        // A poll timeout or interruption loops back to the deadline check.
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buf[512];
        const ssize_t n = ::read(fromServer_, buf, sizeof buf);
        if (n <= 0)
            return "(the server ended)";
        buffered_.append(buf, static_cast<size_t>(n));
    }
}

std::string TScriptServer::Url(const std::string& path, const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::string TScriptServer::Command(const std::string& line) {
    const std::string text = line + "\n";
    // A single write is used, and a short write is reported as a failure.
    if (::write(toServer_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return "(cannot write to the server)";
    return ReadLine(10000);
}

} // namespace varnok
