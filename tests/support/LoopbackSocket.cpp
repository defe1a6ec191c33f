// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace varnok {

namespace {

// A socket bound to 127.0.0.1 at a port the system picks; -1 on failure
// (errno says why).
int BindLoopback(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

} // namespace

int ListenOnLoopback(int backlog, int& port) {
    const int fd = BindLoopback(port);
    if (fd < 0 || listen(fd, backlog) != 0) {
        const int error = errno;
        if (fd >= 0)
            close(fd);
        throw std::system_error(error, std::system_category(), "listen on 127.0.0.1");
    }
    return fd;
}

int FreeLoopbackPort() {
    int port = 0;
    const int fd = BindLoopback(port);
    if (fd >= 0)
        close(fd);
    return port;
}

TRefusingPort::TRefusingPort() {
    // In the body: port_'s own initializer would otherwise run after the
    // bind and put 0 back.
    fd_ = BindLoopback(port_);
    if (fd_ < 0)
        throw std::system_error(errno, std::system_category(), "bind on 127.0.0.1");
}

TRefusingPort::~TRefusingPort() {
    close(fd_);
}

} // namespace varnok
