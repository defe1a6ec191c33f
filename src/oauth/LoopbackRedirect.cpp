// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "oauth/LoopbackRedirect.h"

#include "oauth/OAuthErrors.h"
#include "oauth/OAuthText.h"
#include "platform/FileUtils.h"
#include "platform/WaitClock.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace varnok {

namespace {

// How long the answer to the browser may take to go out.
constexpr int AnswerSendMs = 2000;

const char* const successPage =
    "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\"><title>Varnok</title></head>\n"
    "<body><h1>Вход выполнен, вернитесь в Varnok</h1>\n<p>Это окно можно закрыть.</p></body></html>\n";

// Escapes the four characters that could start a tag or entity or end an attribute value, so the
// provider's text on FailurePage stays plain text. For example, "a<b" becomes "a&lt;b".
std::string HtmlEscape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Content-Length counts bytes of the UTF-8 body, which matches std::string::size. Connection:
// close tells the browser nothing more comes on this socket.
std::string HttpAnswer(const std::string& status, const std::string& type, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
           "; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}

// The page the browser shows when the provider sent an error back.
std::string FailurePage(const std::string& code, const std::string& reason) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
                       "<title>Varnok</title></head>\n<body><h1>Вход не выполнен</h1>\n<p>";
    page += HtmlEscape(code);
    if (!reason.empty()) {
        page += ": ";
        page += HtmlEscape(reason);
    }
    page += "</p></body></html>\n";
    return page;
}

// The message of that error: the user's own refusal, or the provider's.
std::string RefusalText(const std::string& code, const std::string& reason) {
    // access_denied means the user refused in the browser. Any other code is reported as the
    // provider's error, with the code in parentheses.
    std::string text =
        code == "access_denied" ? "Вход отклонен в браузере" : "Сервер входа вернул ошибку (" + code + ")";
    if (reason.empty()) {
        text += '.';
    } else {
        text += ": ";
        text += reason;
    }
    return text;
}

// What one request asks; Stray when it is not the sign-in's.
struct TVerdict {
    bool Stray = true;
    std::string Code;
    std::string Error;
    std::string ErrorReason;
};

TVerdict Judge(std::string_view head, const std::string& state) {
    TVerdict verdict;
    // Only the request line is judged: method, space, target, space. Headers are ignored.
    const std::string_view line = head.substr(0, head.find("\r\n"));
    const size_t sp1 = line.find(' ');
    // With no first space, the search starts at line.size() and gives npos, so the check below
    // rejects the line either way.
    const size_t sp2 = line.find(' ', sp1 == std::string_view::npos ? line.size() : sp1 + 1);
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos || line.substr(0, sp1) != "GET")
        return verdict;
    const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const size_t question = target.find('?');
    // The path must be exactly "/" and a query must follow. "/?code=x&state=s" passes here, while
    // "/favicon.ico" or a bare "/" is stray.
    if (target.substr(0, question) != "/" || question == std::string_view::npos)
        return verdict;
    std::vector<std::string> states;
    // Every state is collected, so two state parameters make the request stray even if both match.
    // A repeated code or error keeps its last value.
    for (auto& [name, value] : ParseQuery(target.substr(question + 1))) {
        if (name == "state")
            states.push_back(value);
        else if (name == "code")
            verdict.Code = value;
        else if (name == "error")
            verdict.Error = value;
        else if (name == "error_description")
            verdict.ErrorReason = value;
    }
    // One state, the sign-in's own; and a code or an error.
    verdict.Stray =
        states.size() != 1 || states.front() != state || (verdict.Code.empty() && verdict.Error.empty());
    return verdict;
}

} // namespace

struct TLoopbackRedirect::TConnection {
    int Fd = -1;
    std::string Data;
    TWaitClock::TTimePoint Deadline;
};

TLoopbackRedirect::TLoopbackRedirect() : TLoopbackRedirect(TWaitClock::Steady()) {}

// Binding to port 0 lets the system pick a free port, and getsockname then reads which one it
// chose. The listen backlog is MaxRedirectConnections.
TLoopbackRedirect::TLoopbackRedirect(TWaitClock& clock) : clock_(clock) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, static_cast<int>(MaxRedirectConnections)) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // errno is saved before Close, because close may change it.
        const int error = errno;
        Close();
        throw EOAuthTransportError("Не могу принять ответ браузера на 127.0.0.1: " + SystemErrorText(error));
    }
    port_ = ntohs(address.sin_port);
}

TLoopbackRedirect::~TLoopbackRedirect() {
    Close();
}

void TLoopbackRedirect::Close() {
    if (listener_ >= 0)
        ::close(listener_);
    listener_ = -1;
}

std::string TLoopbackRedirect::RedirectUri() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::string TLoopbackRedirect::WaitForCode(const std::string& state, int limitMs) {
    if (listener_ < 0)
        throw EOAuthTransportError("Ответ браузера уже принят.");
    std::vector<TConnection> connections;
    // Whatever way this ends, every connection closes and the port with it.
    struct TCloser {
        TLoopbackRedirect& self;
        std::vector<TConnection>& open;
        ~TCloser() {
            for (const TConnection& c : open)
                if (c.Fd >= 0)
                    ::close(c.Fd);
            self.Close();
        }
    } closer{*this, connections};

    // The sockets are non-blocking. This loops until the whole answer is out, waiting for POLLOUT
    // while the socket is full. It gives up quietly on any other error or after AnswerSendMs.
    // MSG_NOSIGNAL keeps a peer that has gone away from raising SIGPIPE.
    const auto send = [&](int fd, const std::string& answer) {
        const auto until = clock_.Now() + std::chrono::milliseconds(AnswerSendMs);
        for (size_t sent = 0; sent < answer.size();) {
            const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return;
            const int left = MillisecondsLeft(clock_.Now(), until);
            if (left <= 0)
                return;
            pollfd out{fd, POLLOUT, 0};
            clock_.Poll(&out, 1, left);
        }
    };
    const auto strayAnswer = [&](const TConnection& c) {
        send(c.Fd,
             HttpAnswer("400 Bad Request", "text/plain", "Varnok ждет здесь только ответа сервера входа.\n"));
        // What is left unread of a request too large would make the close a
        // reset that may overtake the answer.
        char rest[4096];
        // At most 16 reads of 4096 bytes, 64 KiB in all, so a client that keeps sending cannot
        // hold the loop here.
        for (int i = 0; i < 16 && ::recv(c.Fd, rest, sizeof rest, MSG_DONTWAIT) > 0; ++i) {
        }
        // The count is kept in stray_, so StrayRequests reports it. With MaxStrayRedirectRequests
        // at 32, the 33rd stray request ends the sign-in.
        if (++stray_ > MaxStrayRedirectRequests)
            throw EOAuthTransportError("На адрес " + RedirectUri() + " пришло больше " +
                                       std::to_string(MaxStrayRedirectRequests) +
                                       " посторонних запросов; вход прерван.");
    };

    const auto deadline = clock_.Now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        Wait.Service();
        const auto now = clock_.Now();
        const int left = MillisecondsLeft(now, deadline);
        // The limit is shown in minutes when it is whole minutes: the default 300000 ms gives "5
        // мин", and 1500 gives "1500 мс".
        if (left <= 0)
            throw EOAuthTransportError("Вход в браузере не завершен за " +
                                       (limitMs % 60000 == 0 ? std::to_string(limitMs / 60000) + " мин"
                                                             : std::to_string(limitMs) + " мс") +
                                       ".");
        // A connection that has not sent its request in time gives up its place.
        for (auto it = connections.begin(); it != connections.end();) {
            // A late connection that sent part of a request gets a 400 and counts as stray. One
            // that sent nothing is just closed.
            if (MillisecondsLeft(now, it->Deadline) > 0) {
                ++it;
                continue;
            }
            const TConnection late = *it;
            it = connections.erase(it);
            const bool said = !late.Data.empty();
            if (said)
                strayAnswer(late);
            ::close(late.Fd);
        }

        std::vector<pollfd> fds{{listener_, POLLIN, 0}};
        for (const TConnection& c : connections)
            fds.push_back({c.Fd, POLLIN, 0});
        // The listener is at index 0 and connection i-1 is at index i. The timeout never exceeds
        // one slice, so Wait.Service runs at least every OAuthSliceMs. A Poll result of 0 or less
        // restarts the loop.
        if (clock_.Poll(fds.data(), fds.size(), std::min(left, OAuthSliceMs)) <= 0)
            continue;

        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            TConnection& c = connections[i - 1];
            char buf[4096];
            const ssize_t n = ::recv(c.Fd, buf, sizeof buf, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // End of stream or a hard error. The connection is marked with -1 and removed after
            // this loop, because erasing it now would break the index mapping between fds and
            // connections.
            if (n <= 0) {
                // Closed without a request (a browser's spare connection).
                ::close(c.Fd);
                c.Fd = -1;
                continue;
            }
            c.Data.append(buf, static_cast<size_t>(n));
            const size_t end = c.Data.find("\r\n\r\n");
            // Reading goes on until the blank line ending the headers, or until more than
            // MaxRedirectRequestBytes have arrived.
            if (end == std::string::npos && c.Data.size() <= MaxRedirectRequestBytes)
                continue;
            // c.Fd is cleared so that neither the removal below nor the closer closes it again.
            // TFdCloser closes the copy's descriptor when this iteration ends, including through
            // the throw or return below.
            const TConnection done = c;
            c.Fd = -1;
            struct TFdCloser {
                int fd;
                ~TFdCloser() { ::close(fd); }
            } doneCloser{done.Fd};
            // Data can reach MaxRedirectRequestBytes plus one 4096-byte read. A header end found
            // beyond the limit still counts as too large.
            if (end == std::string::npos || end > MaxRedirectRequestBytes) {
                strayAnswer(done);
                continue;
            }
            const TVerdict verdict = Judge(std::string_view(done.Data).substr(0, end), state);
            if (verdict.Stray) {
                strayAnswer(done);
                continue;
            }
            if (!verdict.Error.empty()) {
                // The error code is cut to 64 printable characters. The same cleaned text goes to
                // the browser page and to the exception.
                const std::string code = PrintableServerText(verdict.Error, 64);
                const std::string reason = PrintableServerText(verdict.ErrorReason);
                send(done.Fd, HttpAnswer("200 OK", "text/html", FailurePage(code, reason)));
                throw EOAuthGrantError(code, reason, RefusalText(code, reason));
            }
            send(done.Fd, HttpAnswer("200 OK", "text/html", successPage));
            return verdict.Code;
        }
        connections.erase(std::remove_if(connections.begin(), connections.end(),
                                         [](const TConnection& c) { return c.Fd < 0; }),
                          connections.end());

        // At most one connection is accepted per round. Any beyond MaxRedirectConnections is
        // closed at once, and each accepted one gets RedirectRequestReadMs to send its request.
        if ((fds[0].revents & POLLIN) != 0) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                if (connections.size() >= MaxRedirectConnections)
                    ::close(fd);
                else
                    connections.push_back(
                        {fd, {}, clock_.Now() + std::chrono::milliseconds(RedirectRequestReadMs)});
            }
        }
    }
}

} // namespace varnok
