// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "support/ScriptedPop3Server.h"

#include "support/LoopbackSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace varnok {

namespace {
// Wraps the current errno in a std::system_error, so it must be called before any other call can
// change errno.
[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::system_category(), what);
}
} // namespace

// The wake pipe is made before the listening socket; one byte written to wakeWrite_ makes every
// poll in the server thread return, because each of them also watches wakeRead_.
TScriptedPop3Server::TScriptedPop3Server() {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        ThrowErrno("pipe2");
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];

    // Fills port_, which Port() reports to the test.
    listen_ = ListenOnLoopback(8, port_);
}

TScriptedPop3Server::~TScriptedPop3Server() {
    if (thread_.joinable()) {
        char stop = 's';
        // The byte is never read back, so wakeRead_ stays readable and every later wait in the
        // thread (WaitReadable, Pause, StreamChunks) also ends at once until Run finishes.
        [[maybe_unused]] ssize_t n = write(wakeWrite_, &stop, 1);
        thread_.join();
    }
    // Runs only after the join, so the server thread no longer touches client_.
    CloseClient();
    for (int fd : {listen_, wakeRead_, wakeWrite_})
        if (fd >= 0)
            close(fd);
}

// Steps must all be added before Start, since the server thread reads script_ without taking the
// mutex.
TScriptedPop3Server& TScriptedPop3Server::Send(std::string raw) {
    script_.push_back({TStepKind::Send, std::move(raw)});
    return *this;
}

TScriptedPop3Server& TScriptedPop3Server::SendLine(const std::string& line) {
    return Send(line + "\r\n");
}

TScriptedPop3Server& TScriptedPop3Server::Expect(std::string line) {
    script_.push_back({TStepKind::Expect, std::move(line)});
    return *this;
}

TScriptedPop3Server& TScriptedPop3Server::ExpectPrefix(std::string prefix) {
    script_.push_back({TStepKind::ExpectPrefix, std::move(prefix)});
    return *this;
}

// The command is read first and the reply goes out only after it, so a client that pipelines sees
// each reply only after its own command has been read.
TScriptedPop3Server& TScriptedPop3Server::Reply(std::string command, const std::string& replyLine) {
    return Expect(std::move(command)).SendLine(replyLine);
}

TScriptedPop3Server& TScriptedPop3Server::Delay(int ms) {
    script_.push_back({TStepKind::Delay, {}, ms});
    return *this;
}

TScriptedPop3Server& TScriptedPop3Server::Stream(std::string chunk, size_t maxBytes, int pauseMs) {
    script_.push_back({TStepKind::Stream, std::move(chunk), pauseMs, maxBytes});
    return *this;
}

bool TScriptedPop3Server::StreamCutOff() const {
    std::lock_guard lock(mutex_);
    return streamCutOff_;
}

TScriptedPop3Server& TScriptedPop3Server::Close() {
    script_.push_back({TStepKind::Close, {}});
    return *this;
}

TScriptedPop3Server& TScriptedPop3Server::Accept() {
    script_.push_back({TStepKind::Accept, {}});
    return *this;
}

TScriptedPop3Server& TScriptedPop3Server::CapaRefused() {
    return Reply("CAPA", "-ERR unknown command");
}

TScriptedPop3Server& TScriptedPop3Server::CapaPipelining() {
    // The capability lines and the closing "." line go out as raw bytes, exactly as given.
    return Reply("CAPA", "+OK capabilities follow").Send("TOP\r\nUIDL\r\nPIPELINING\r\n.\r\n");
}

TScriptedPop3Server& TScriptedPop3Server::Login(const std::string& user, const std::string& password) {
    // Adds three expected lines: USER, PASS and CAPA.
    return Reply("USER " + user, "+OK").Reply("PASS " + password, "+OK").CapaRefused();
}

TScriptedPop3Server& TScriptedPop3Server::LoginPipelining(const std::string& user,
                                                          const std::string& password) {
    return Reply("USER " + user, "+OK").Reply("PASS " + password, "+OK").CapaPipelining();
}

void TScriptedPop3Server::Start() {
    if (thread_.joinable())
        throw std::logic_error("TScriptedPop3Server started twice");
    // The thread captures this; the destructor wakes it and joins it before any member goes.
    thread_ = std::thread([this] { Run(); });
}

bool TScriptedPop3Server::WaitDone(int timeoutMs) {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wakeups and a done_ that was set before the wait began.
    return doneChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return done_; });
}

std::vector<std::string> TScriptedPop3Server::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<std::string> TScriptedPop3Server::Mismatches() const {
    std::lock_guard lock(mutex_);
    return mismatches_;
}

int TScriptedPop3Server::Connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

void TScriptedPop3Server::AddMismatch(std::string text) {
    std::lock_guard lock(mutex_);
    mismatches_.push_back(std::move(text));
}

bool TScriptedPop3Server::WaitReadable(int fd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    for (;;) {
        int n = poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 && fds[1].revents == 0;
    }
}

bool TScriptedPop3Server::AcceptClient() {
    // Drops any earlier connection and its unread bytes in in_, so lines from one connection never
    // reach the next.
    CloseClient();
    if (!WaitReadable(listen_, -1))
        return false;
    client_ = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client_ < 0)
        return false;
    in_.clear();
    std::lock_guard lock(mutex_);
    // Counted only after accept4 succeeds, so Connections() counts completed accepts.
    ++connections_;
    return true;
}

void TScriptedPop3Server::CloseClient() {
    if (client_ >= 0) {
        close(client_);
        client_ = -1;
    }
}

bool TScriptedPop3Server::SendAll(const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
        ssize_t n = send(client_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool TScriptedPop3Server::ReadLine(std::string& line) {
    for (;;) {
        size_t lf = in_.find('\n');
        if (lf != std::string::npos) {
            // One CR before the LF is stripped and a bare LF is accepted: "STAT\r\n" and "STAT\n"
            // both give "STAT".
            line = in_.substr(0, lf > 0 && in_[lf - 1] == '\r' ? lf - 1 : lf);
            in_.erase(0, lf + 1);
            return true;
        }
        // After a Close step client_ is -1, so an Expect fails here instead of waiting.
        if (client_ < 0 || !WaitReadable(client_, -1))
            return false;
        char buf[4096];
        ssize_t n = recv(client_, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero return means the client closed its end.
        if (n <= 0)
            return false;
        in_.append(buf, static_cast<size_t>(n));
    }
}

// Returns true only when the full time passed; a readable wake pipe or a poll error gives false. A
// negative ms waits until the server is stopped.
bool TScriptedPop3Server::Pause(int ms) {
    pollfd wake{wakeRead_, POLLIN, 0};
    int n;
    while ((n = poll(&wake, 1, ms)) < 0 && errno == EINTR) {
    }
    return n == 0;
}

bool TScriptedPop3Server::StreamChunks(const TStep& step) {
    // Without a pause, small chunks go out many to a send.
    std::string unit = step.text;
    // With no pause the chunk is repeated until the unit holds at least 64 KiB; a 100-byte chunk
    // gives 656 copies, 65600 bytes. An empty chunk leaves unit empty, and the step then sends
    // nothing and succeeds.
    while (step.ms == 0 && !step.text.empty() && unit.size() < 64 * 1024)
        unit += step.text;
    size_t sent = 0;
    {
        std::lock_guard lock(mutex_);
        // Reset for each Stream step, so StreamCutOff() reports only the last one.
        streamCutOff_ = false;
    }
    while (client_ >= 0 && !unit.empty() && sent < step.bytes) {
        // Waits for room without blocking in send, so that stopping the
        // server is never held up by a client that does not read.
        pollfd fds[2] = {{client_, POLLOUT, 0}, {wakeRead_, POLLIN, 0}};
        const int n = poll(fds, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        // A stop or a poll error ends the step without marking it cut off.
        if (n < 0 || fds[1].revents != 0)
            return false;
        // Sends from the current offset in the unit up to its end or the byte limit. For the unit
        // "abc" with a limit of 7 bytes, the counts are 3, 3, then 1.
        const size_t count = std::min(unit.size() - sent % unit.size(), step.bytes - sent);
        const ssize_t put =
            send(client_, unit.data() + sent % unit.size(), count, MSG_NOSIGNAL | MSG_DONTWAIT);
        // Room reported by poll can be gone by now; MSG_DONTWAIT returns EAGAIN, and the loop goes
        // back to poll.
        if (put < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        // A zero return or any other error is taken as the client having closed.
        if (put <= 0) {
            std::lock_guard lock(mutex_);
            streamCutOff_ = true;
            return false;
        }
        sent += static_cast<size_t>(put);
        // A pause comes only after a whole unit has gone out; with a pause the unit is the chunk
        // itself.
        if (step.ms > 0 && sent % unit.size() == 0 && !Pause(step.ms))
            return false;
    }
    // The byte limit was reached, and the script continues with its next step.
    return true;
}

void TScriptedPop3Server::Run() {
    // The first connection is accepted without a step; if that fails, no step runs.
    bool ok = AcceptClient();
    for (size_t i = 0; ok && i < script_.size(); ++i) {
        const TStep& step = script_[i];
        switch (step.kind) {
        case TStepKind::Send:
            // A Send after Close is skipped quietly; a failed send is recorded, but the script
            // goes on.
            if (client_ >= 0 && !SendAll(step.text))
                AddMismatch("could not send step " + std::to_string(i) + ": the client closed");
            break;
        case TStepKind::Expect:
        case TStepKind::ExpectPrefix: {
            std::string line;
            if (!ReadLine(line)) {
                AddMismatch("expected \"" + step.text + "\", the connection ended");
                ok = false;
                break;
            }
            {
                std::lock_guard lock(mutex_);
                received_.push_back(line);
            }
            const bool matches =
                step.kind == TStepKind::Expect ? line == step.text : line.rfind(step.text, 0) == 0;
            if (!matches)
                AddMismatch("expected \"" + step.text + "\", got \"" + line + "\"");
            break;
        }
        case TStepKind::Delay:
            // Cut short only when the server is being stopped.
            ok = Pause(step.ms);
            break;
        case TStepKind::Stream:
            // A client that closes ends the script here.
            ok = StreamChunks(step);
            break;
        case TStepKind::Close:
            // Leaves ok true, so a later Expect fails unless an Accept step comes first.
            CloseClient();
            break;
        case TStepKind::Accept:
            ok = AcceptClient();
            break;
        }
    }
    // Record what the client still sends (QUIT, for instance) until it closes.
    std::string line;
    // Skipped when a step failed; ReadLine ends the loop on close, on stop or when no client is
    // open.
    while (ok && ReadLine(line)) {
        std::lock_guard lock(mutex_);
        received_.push_back(line);
    }
    CloseClient();
    std::lock_guard lock(mutex_);
    // Set under the mutex after the socket is closed, so WaitDone returns only once the connection
    // has ended.
    done_ = true;
    doneChanged_.notify_all();
}

} // namespace varnok
