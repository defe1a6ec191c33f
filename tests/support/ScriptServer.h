// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A server of the tests written in Python (a script of tests/support), run
// by the system's python3 for as long as the object lives. The script
// listens on 127.0.0.1 on a port the system picks, prints "port <number>" as
// its first line, answers each line of its standard input with one line, and
// ends when its standard input closes.
//
//   TScriptServer server("hostile_token_server.py", {"--cert", cert, "--key", key});
//   client.Post(server.Url("/huge"), {});

#include <string>
#include <sys/types.h>
#include <vector>

namespace varnok {

class TScriptServer {
  public:
    // Starts tests/support/<script> with `args` and waits for its port (a
    // failure of the test when it does not come within 20 s; Port() is 0).
    explicit TScriptServer(const std::string& script, const std::vector<std::string>& args = {});
    ~TScriptServer();
    TScriptServer(const TScriptServer&) = delete;
    TScriptServer& operator=(const TScriptServer&) = delete;

    int Port() const { return port_; }
    // "<scheme>://127.0.0.1:<port><path>".
    std::string Url(const std::string& path, const std::string& scheme = "http") const;
    // Sends one line and returns the script's answer line.
    std::string Command(const std::string& line);

    // The system's python3 and tests/support: for scripts a program runs.
    static std::string Python();
    static std::string SupportDir();

  private:
    std::string ReadLine(int limitMs);

    pid_t pid_ = -1;
    int toServer_ = -1;
    int fromServer_ = -1;
    std::string buffered_;
    int port_ = 0;
};

} // namespace varnok
