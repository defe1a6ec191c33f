// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Sockets on 127.0.0.1 at a port the system picks, for the servers the tests
// run in their own process and for the ports they point clients at.

namespace varnok {

// A listening socket (close-on-exec); its port in `port`. Throws
// std::system_error when the system refuses.
int ListenOnLoopback(int backlog, int& port);

// A port that was free a moment ago, for a server in another process that
// binds it itself (another program may take it first: retry then).
int FreeLoopbackPort();

// A port that refuses connections while the object lives: bound, never
// listening, so no other socket can take it meanwhile.
class TRefusingPort {
  public:
    TRefusingPort();
    ~TRefusingPort();
    TRefusingPort(const TRefusingPort&) = delete;
    TRefusingPort& operator=(const TRefusingPort&) = delete;

    int Port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace varnok
