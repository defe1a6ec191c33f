// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "support/TlsLineServer.h"

#include "support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <linux/sockios.h>
#include <memory>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace varnok {

TTlsLineServer::TTlsLineServer(const std::string& certFile, const std::string& keyFile)
    : certFile_(certFile), keyFile_(keyFile) {
    // The pipe's read end is watched by Run's first poll, by WaitWake and by nothing else; one
    // byte written to its write end ends whichever of those waits is running.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::system_category(), "pipe2");
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    listen_ = ListenOnLoopback(4, port_);
}

// Only a started server has a thread to stop; the byte on the pipe ends a poll in Run or WaitWake,
// and the shutdown below ends a blocking SSL_accept or SSL_read_ex on the client socket.
TTlsLineServer::~TTlsLineServer() {
    if (thread_.joinable()) {
        char stop = 's';
        [[maybe_unused]] ssize_t n = write(wakeWrite_, &stop, 1);
        {
            // Wakes a read that blocks inside OpenSSL.
            std::lock_guard lock(mutex_);
            // Run publishes client_ under the same mutex and resets it to -1 in finish once it
            // closes the socket, so this sees the open socket or -1.
            if (client_ >= 0)
                ::shutdown(client_, SHUT_RDWR);
        }
        thread_.join();
    }
    // These are closed only after the join, so the thread never polls a descriptor that is already
    // closed.
    for (int fd : {listen_, wakeRead_, wakeWrite_})
        if (fd >= 0)
            close(fd);
}

TTlsLineServer& TTlsLineServer::DelayHandshake(int ms) {
    delayMs_ = ms;
    return *this;
}

// Calls accumulate bytes, but only the last recordSize holds for all of them.
TTlsLineServer& TTlsLineServer::Send(std::string bytes, size_t recordSize) {
    payload_ += bytes;
    recordSize_ = recordSize;
    return *this;
}

TTlsLineServer& TTlsLineServer::CloseAfterSending(bool closeNotify) {
    close_ = true;
    closeNotify_ = closeNotify;
    return *this;
}

TTlsLineServer& TTlsLineServer::LimitToTls12() {
    tls12_ = true;
    return *this;
}

void TTlsLineServer::Start() {
    thread_ = std::thread([this] { Run(); });
}

// The predicate absorbs spurious wakeups; after the timeout wait_for still returns done_, so an
// end that came just in time counts.
bool TTlsLineServer::WaitDone(int timeoutMs) {
    std::unique_lock lock(mutex_);
    return doneChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return done_; });
}

bool TTlsLineServer::HandshakeCompleted() const {
    std::lock_guard lock(mutex_);
    return handshake_;
}

std::vector<std::string> TTlsLineServer::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

// False when the server is being stopped; waits `ms` (-1: for ever) otherwise.
bool TTlsLineServer::WaitWake(int ms) {
    // poll returns 0 only when `ms` passed with no stop byte; a stop byte or a poll error other
    // than EINTR gives false.
    pollfd wake{wakeRead_, POLLIN, 0};
    int n;
    while ((n = poll(&wake, 1, ms)) < 0 && errno == EINTR) {
    }
    return n == 0;
}

bool TTlsLineServer::Delivered() const {
    std::lock_guard lock(mutex_);
    int queued = 0;
    // SIOCOUTQ gives the bytes still in this socket's send queue; after finish client_ is -1, so
    // this is false once the connection has ended.
    return sent_ && client_ >= 0 && ioctl(client_, SIOCOUTQ, &queued) == 0 && queued == 0;
}

void TTlsLineServer::Run() {
    // OpenSSL's socket writes raise SIGPIPE once the client has gone; held
    // back in this thread, it leaves the test program alone.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    struct TCtxFree {
        void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
    };
    struct TSslFree {
        void operator()(SSL* s) const { SSL_free(s); }
    };
    // Every exit from Run goes through finish, so done_ is set and WaitDone wakes however the
    // connection ended.
    auto finish = [this] {
        std::lock_guard lock(mutex_);
        if (client_ >= 0)
            close(client_);
        client_ = -1;
        done_ = true;
        doneChanged_.notify_all();
    };

    pollfd fds[2] = {{listen_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    // A stop before any client connects ends the run without accepting.
    if (fds[1].revents != 0)
        return finish();
    const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    {
        std::lock_guard lock(mutex_);
        // Published even when accept failed, so finish and the destructor see -1 rather than a
        // stale descriptor.
        client_ = fd;
    }
    if (fd < 0 || (delayMs_ > 0 && !WaitWake(delayMs_)))
        return finish();

    std::unique_ptr<SSL_CTX, TCtxFree> ctx(SSL_CTX_new(TLS_server_method()));
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx.get(), certFile_.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx.get(), keyFile_.c_str(), SSL_FILETYPE_PEM) != 1)
        return finish();
    // No session tickets: the client reads exactly what the test sends.
    SSL_CTX_set_num_tickets(ctx.get(), 0);
    if (tls12_)
        SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION);
    std::unique_ptr<SSL, TSslFree> ssl(SSL_new(ctx.get()));
    SSL_set_fd(ssl.get(), fd);
    // The error queue is per thread; clearing it keeps a failed handshake's errors from being read
    // later in this thread.
    if (SSL_accept(ssl.get()) != 1) {
        ERR_clear_error();
        return finish();
    }
    {
        std::lock_guard lock(mutex_);
        handshake_ = true;
    }
    // Each SSL_write_ex call makes at most one record of `size` bytes: "+OK ready\r\n" (11 bytes)
    // with recordSize 3 goes out as records of 3, 3, 3 and 2.
    for (size_t at = 0; at < payload_.size();) {
        const size_t size = std::min(recordSize_, payload_.size() - at);
        size_t written = 0;
        if (SSL_write_ex(ssl.get(), payload_.data() + at, size, &written) != 1)
            return finish();
        at += written;
    }
    {
        std::lock_guard lock(mutex_);
        sent_ = true;
    }
    if (close_) {
        if (closeNotify_)
            SSL_shutdown(ssl.get());
        return finish();
    }
    std::string in;
    char buf[4096];
    size_t got = 0;
    // Reads until the client closes or an error; each complete line is stored without LF or a CR
    // before it, so "a\r\nb" records "a" and keeps "b" until its LF arrives, and a last line never
    // ended by LF is never recorded.
    while (SSL_read_ex(ssl.get(), buf, sizeof buf, &got) == 1) {
        in.append(buf, got);
        for (size_t lf; (lf = in.find('\n')) != std::string::npos; in.erase(0, lf + 1)) {
            std::lock_guard lock(mutex_);
            received_.push_back(in.substr(0, lf > 0 && in[lf - 1] == '\r' ? lf - 1 : lf));
        }
    }
    ERR_clear_error();
    finish();
}

} // namespace varnok
