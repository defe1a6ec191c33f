// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "support/TokenEndpoint.h"

#include "support/LoopbackSocket.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace varnok {

namespace {

// Header names compare without regard to case, byte by byte through tolower.
bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// -1 marks a character that is not a hex digit, which FormDecode checks before using the value.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// application/x-www-form-urlencoded: "+" is a space, "%XX" a byte.
std::string FormDecode(std::string_view text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%" not followed by two hex digits is kept as it is: "a%2Bb+c%zz" decodes to "a+b
        // c%zz".
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The form field's value, decoded; nothing when the form lacks it.
std::optional<std::string> FormField(std::string_view form, std::string_view name) {
    // Pairs are separated by "&" and compared after decoding their name; the first match wins, and
    // a pair without "=" is skipped, so "x=1&token=a%2Bb" yields "a+b" and "token=" yields an
    // empty string, which still counts as a token.
    while (!form.empty()) {
        const size_t amp = form.find('&');
        const std::string_view pair = form.substr(0, amp);
        const size_t eq = pair.find('=');
        if (eq != std::string_view::npos && FormDecode(pair.substr(0, eq)) == name)
            return FormDecode(pair.substr(eq + 1));
        form = amp == std::string_view::npos ? std::string_view() : form.substr(amp + 1);
    }
    return std::nullopt;
}

// The user name goes into a JSON string.
std::string JsonText(std::string_view text) {
    // Only quote and backslash are escaped: a"b becomes "a\"b".
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

void SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL makes a vanished client a failed send instead of SIGPIPE; on failure the
        // rest of the answer is dropped without notice.
        const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data.remove_prefix(static_cast<size_t>(n));
    }
}

// What a request asks: the body of a POST to /introspect, or nothing.
std::optional<std::string_view> IntrospectionForm(std::string_view request) {
    // Called only on a request ReadRequest returned whole, so the blank line is present; the
    // request line must begin "POST /introspect HTTP/1.", so a query string or another path fails.
    const size_t headEnd = request.find("\r\n\r\n");
    const std::string_view head = request.substr(0, headEnd);
    const size_t lineEnd = head.find("\r\n");
    if (head.substr(0, lineEnd).rfind("POST /introspect HTTP/1.", 0) != 0)
        return std::nullopt;
    return request.substr(headEnd + 4);
}

} // namespace

TTokenEndpoint::TTokenEndpoint(std::string user, std::vector<std::string> validTokens)
    : user_(std::move(user)), validTokens_(std::move(validTokens)) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::system_category(), "pipe2");
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    listen_ = ListenOnLoopback(8, port_);
    // The thread starts last, after the pipe, listener and port it uses are set, so the endpoint
    // answers before the constructor returns.
    thread_ = std::thread([this] { Run(); });
}

TTokenEndpoint::~TTokenEndpoint() {
    const char stop = 's';
    // Wakes Run's poll or a poll inside ReadRequest, both of which watch wakeRead_.
    [[maybe_unused]] const ssize_t n = write(wakeWrite_, &stop, 1);
    thread_.join();
    for (const int fd : {listen_, wakeRead_, wakeWrite_})
        close(fd);
}

std::string TTokenEndpoint::IntrospectionUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/introspect";
}

std::vector<std::string> TTokenEndpoint::TakeTokensAsked() {
    const std::lock_guard lock(mutex_);
    // Hands over the list and leaves it empty, so each call sees only tokens asked since the
    // previous one.
    return std::exchange(asked_, {});
}

int TTokenEndpoint::BadRequests() const {
    const std::lock_guard lock(mutex_);
    return badRequests_;
}

void TTokenEndpoint::Run() {
    for (;;) {
        pollfd fds[2] = {{listen_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        // A failed accept is skipped and the loop waits again; clients are served strictly one
        // after another.
        const int client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        Answer(client);
        close(client);
    }
}

std::string TTokenEndpoint::ReadRequest(int client) const {
    // One deadline covers the whole request, not each recv, so a client sending a byte at a time
    // still ends after ReadLimitMs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadLimitMs);
    std::string request;
    // Known once the head is in: where the body ends.
    std::optional<size_t> end;
    char buf[4096];
    while (!end || request.size() < *end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fds[2] = {{client, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // The time left, a poll timeout or error, or a stop byte each end the read with an empty
        // request.
        if (left.count() <= 0 || poll(fds, 2, static_cast<int>(left.count())) <= 0 || fds[1].revents != 0)
            return {};
        const ssize_t n = recv(client, buf, sizeof buf, 0);
        if (n <= 0)
            return {};
        request.append(buf, static_cast<size_t>(n));
        if (request.size() > MaxRequestBytes)
            return {};
        const size_t headEnd = request.find("\r\n\r\n");
        // The length is worked out once, on the read that first completes the head; later reads
        // only fill the body.
        if (end || headEnd == std::string::npos)
            continue;
        // No body without a Content-Length; a chunked one is not read.
        size_t length = 0;
        // The head keeps its last CRLF, so every header line ends in CRLF, and the request line is
        // dropped before the loop.
        std::string_view head = std::string_view(request).substr(0, headEnd + 2);
        head.remove_prefix(head.find("\r\n") + 2);
        while (!head.empty()) {
            const size_t lineEnd = head.find("\r\n");
            const std::string_view line = head.substr(0, lineEnd);
            head.remove_prefix(lineEnd + 2);
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos)
                return {};
            const std::string_view name = line.substr(0, colon);
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            if (SameLetters(name, "Transfer-Encoding"))
                return {};
            if (SameLetters(name, "Content-Length")) {
                // At most six digits keep stoul far from overflow; values above MaxRequestBytes
                // are caught once `end` is known, and with two Content-Length lines the later one
                // counts.
                if (value.empty() || value.size() > 6 ||
                    !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    return {};
                length = std::stoul(std::string(value));
            }
        }
        // With the blank line at 100 and Content-Length 11, the request ends at byte 115.
        end = headEnd + 4 + length;
        if (*end > MaxRequestBytes)
            return {};
    }
    // A client that sent more than the announced body, such as a second request, gets an empty
    // request and so a 400.
    return request.size() == *end ? request : std::string();
}

void TTokenEndpoint::Answer(int client) {
    const std::string request = ReadRequest(client);
    const std::optional<std::string_view> form = request.empty() ? std::nullopt : IntrospectionForm(request);
    const std::optional<std::string> token = form ? FormField(*form, "token") : std::nullopt;
    std::string status = "400 Bad Request";
    std::string body = R"({"active":false})";
    {
        const std::lock_guard lock(mutex_);
        // The token is recorded under the lock before the answer is sent, so a test that sees the
        // reply also sees the token; any token, even empty, gets 200.
        if (token) {
            asked_.push_back(*token);
            status = "200 OK";
            if (std::find(validTokens_.begin(), validTokens_.end(), *token) != validTokens_.end())
                body = R"({"active":true,"username":)" + JsonText(user_) + "}";
        } else {
            ++badRequests_;
        }
    }
    SendAll(client, "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    // Half-closing sends the end of the response before Run closes the socket.
    shutdown(client, SHUT_WR);
}

} // namespace varnok
