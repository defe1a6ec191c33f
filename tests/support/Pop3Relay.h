// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A relay between a POP3 client and a real server on loopback, for comparing
// the two ways the client sends commands against one server: it can hide
// PIPELINING from the server's capability lists, so the client sends one
// command at a time, and it counts how many commands were on their way ahead
// of their replies at most.
//
//   TPop3Relay relay(dovecotPort, /*hidePipelining=*/true);
//   ... client connects to 127.0.0.1:relay.Port() ...
//   EXPECT_EQ(relay.MostCommandsAhead(), 1u);

#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace varnok {

class TPop3Relay {
  public:
    // Listens on 127.0.0.1 at a free port and relays every connection, one
    // after another, to 127.0.0.1:serverPort.
    TPop3Relay(int serverPort, bool hidePipelining);
    ~TPop3Relay();
    TPop3Relay(const TPop3Relay&) = delete;
    TPop3Relay& operator=(const TPop3Relay&) = delete;

    int Port() const { return port_; }
    // The most commands the server had been sent and not yet answered in
    // full, at any moment; 1 for a client that waits for every reply.
    size_t MostCommandsAhead() const;
    // Capability lines left out so far.
    int Hidden() const;

  private:
    void Run();
    void RelayConnection(int client);

    int serverPort_;
    bool hidePipelining_;
    int listen_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    size_t mostAhead_ = 0;
    int hidden_ = 0;
};

} // namespace varnok
