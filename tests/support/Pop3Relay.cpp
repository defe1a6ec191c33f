// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "support/Pop3Relay.h"

#include "support/LoopbackSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace varnok {

namespace {

// Reads errno when it throws, so it must be called right after the failing call, before anything
// else can change errno.
[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::system_category(), what);
}

// Loops until every byte is sent, because send may take only part of the buffer. MSG_NOSIGNAL
// makes a closed peer show up as an error instead of a SIGPIPE that would end the test program. A
// send of zero bytes counts as failure, so the loop cannot spin.
bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values.
std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The line without its CR LF and surrounding blanks.
std::string Bare(const std::string& line) {
    // A line that is empty or all blanks gives an empty string. For example, "  LIST 1\r\n" gives
    // "LIST 1".
    const size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t\r\n") - first + 1);
}

// Whether a positive reply to the command carries lines up to ".".
bool MultiLine(const std::string& command) {
    // When there is no space, substr(0, npos) takes the whole word. So "list\r\n" gives "LIST"
    // with no argument, which is multi-line, while "LIST 3" has an argument and gets a one-line
    // reply.
    const std::string bare = Upper(Bare(command));
    const std::string word = bare.substr(0, bare.find(' '));
    const bool argument = bare.find(' ') != std::string::npos;
    return word == "TOP" || word == "RETR" || word == "CAPA" ||
           ((word == "LIST" || word == "UIDL") && !argument);
}

} // namespace

TPop3Relay::TPop3Relay(int serverPort, bool hidePipelining)
    : serverPort_(serverPort), hidePipelining_(hidePipelining) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        ThrowErrno("pipe2");
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    listen_ = ListenOnLoopback(8, port_);
    // The thread starts last, once listen_ and both ends of the wake pipe exist for Run to poll.
    thread_ = std::thread([this] { Run(); });
}

TPop3Relay::~TPop3Relay() {
    char stop = 's';
    // The byte is never read, so it wakes both Run's poll and the poll of a connection still being
    // relayed. Joining before closing keeps the thread from polling closed descriptors.
    [[maybe_unused]] ssize_t n = write(wakeWrite_, &stop, 1);
    thread_.join();
    for (int fd : {listen_, wakeRead_, wakeWrite_})
        close(fd);
}

size_t TPop3Relay::MostCommandsAhead() const {
    std::lock_guard lock(mutex_);
    return mostAhead_;
}

int TPop3Relay::Hidden() const {
    std::lock_guard lock(mutex_);
    return hidden_;
}

void TPop3Relay::Run() {
    for (;;) {
        pollfd fds[2] = {{listen_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake pipe is checked before accept, so a stop wins over a client that is waiting.
        if (fds[1].revents != 0)
            return;
        const int client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Connections are served one at a time on this thread; a second client waits in the listen
        // backlog until the first ends.
        RelayConnection(client);
        close(client);
    }
}

void TPop3Relay::RelayConnection(int client) {
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(serverPort_));
    if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (server >= 0)
            close(server);
        return;
    }

    // Commands sent and not answered in full, oldest first: whether each
    // reply has lines after a positive status, and whether it is CAPA's.
    struct TWaiting {
        bool lines;
        bool capa;
    };
    std::deque<TWaiting> waiting;
    // The server's first line is its greeting, which answers no command.
    bool greeted = false;
    bool inLines = false;
    std::string fromClient, fromServer;
    bool clientDone = false;

    // One whole line from the server: passed on (into `out`), or left out
    // of a list.
    std::string out;
    auto serverLine = [&](const std::string& line) {
        const std::string bare = Bare(line);
        if (!greeted) {
            greeted = true;
        } else if (inLines) {
            // Only ".\r\n", ".\n" or "." ends a list. A dot-stuffed line such as "..\r\n" has the
            // bare form "..", so it is passed on as data.
            if (bare == "." && line.rfind(".", 0) == 0 && line.size() <= 3) {
                inLines = false;
                waiting.pop_front();
            } else if (hidePipelining_ && !waiting.empty() && waiting.front().capa &&
                       Upper(bare) == "PIPELINING") {
                // The lock is needed because MostCommandsAhead and Hidden read these counters from
                // the test's thread.
                std::lock_guard lock(mutex_);
                ++hidden_;
                // Returning before the append leaves this capability line out of what the client
                // receives.
                return;
            }
        } else if (!waiting.empty()) {
            // A "+OK" to a multi-line command keeps that command waiting until its "." arrives.
            // Any other reply, such as "-ERR" to RETR, answers its command in full.
            if (waiting.front().lines && Upper(bare).rfind("+OK", 0) == 0)
                inLines = true;
            else
                waiting.pop_front();
        }
        out += line;
    };

    char buf[65536];
    for (;;) {
        // poll ignores a negative descriptor, so a client at end of input is not reported again
        // and again.
        pollfd fds[3] = {{clientDone ? -1 : client, POLLIN, 0}, {server, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[2].revents != 0)
            break;
        if (fds[0].revents != 0) {
            const ssize_t n = recv(client, buf, sizeof buf, 0);
            if (n <= 0) {
                // The client is done; the server's last words still go to it.
                shutdown(server, SHUT_WR);
                clientDone = true;
            } else {
                // Bytes go to the server unchanged before they are parsed, so the relay never
                // delays or alters commands.
                if (!SendAll(server, buf, static_cast<size_t>(n)))
                    break;
                fromClient.append(buf, static_cast<size_t>(n));
                // Each LF completes one command. A partial line stays in fromClient until its LF
                // arrives.
                for (size_t lf; (lf = fromClient.find('\n')) != std::string::npos;) {
                    const std::string command = fromClient.substr(0, lf);
                    fromClient.erase(0, lf + 1);
                    const std::string word = Upper(Bare(command)).substr(0, 4);
                    waiting.push_back({MultiLine(command), word == "CAPA"});
                    std::lock_guard lock(mutex_);
                    // For example, "LIST\r\nUIDL\r\n" arriving before any reply makes two commands
                    // wait, so the maximum becomes 2.
                    mostAhead_ = std::max(mostAhead_, waiting.size());
                }
            }
        }
        if (fds[1].revents != 0) {
            const ssize_t n = recv(server, buf, sizeof buf, 0);
            if (n <= 0) {
                // A last line without an LF is passed on unparsed before the connection ends.
                if (!fromServer.empty())
                    SendAll(client, fromServer.data(), fromServer.size());
                break;
            }
            fromServer.append(buf, static_cast<size_t>(n));
            size_t start = 0;
            for (size_t lf; (lf = fromServer.find('\n', start)) != std::string::npos; start = lf + 1)
                serverLine(fromServer.substr(start, lf + 1 - start));
            // The unfinished tail is kept so the next recv can complete it.
            fromServer.erase(0, start);
            // Everything parsed from one recv goes out in a single send. When every line was
            // hidden, out is empty and nothing is sent.
            if (!SendAll(client, out.data(), out.size()))
                break;
            out.clear();
        }
    }
    close(server);
}

} // namespace varnok
