// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The server's end for the targets that drive the POP3 client over a real
// connection: one socket listening on 127.0.0.1 for the whole run (the tests'
// ListenOnLoopback), each input's connection accepted from it.

#include "fuzz/FuzzSupport.h"
#include "support/LoopbackSocket.h"

#include <poll.h>
#include <sys/socket.h>

namespace varnok::fuzz {

class TFuzzListener {
  public:
    static TFuzzListener& Instance() {
        static TFuzzListener listener;
        return listener;
    }

    int Port() const { return port_; }

    // The next connection; waits for it.
    int Accept() const {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            Fail("accept a connection on 127.0.0.1");
        return fd;
    }

    // The next connection when a client has connected, -1 when none has.
    int AcceptIfWaiting() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 ? Accept() : -1;
    }

  private:
    // In the body: port_ is set by the call.
    TFuzzListener() { fd_ = ListenOnLoopback(4, port_); }

    int fd_ = -1;
    int port_ = 0;
};

} // namespace varnok::fuzz
