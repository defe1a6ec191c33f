// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The loopback redirect: the one request with the sign-in's state and a code
// ends the wait; everything else on the port gets 400 and is counted up to
// its limit; a silent connection does not hold the real one up; the time
// limit, the cancel and the provider's error end it with their messages.

#include "oauth/LoopbackRedirect.h"
#include "oauth/OAuthErrors.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace varnok {
namespace {

// The state every test passes to WaitForCode; only a request whose query carries exactly this
// value, once, together with a code can end the wait.
const std::string kState = "Zm9vYmFyYmF6cXV4";

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends `request` and reads the answer until the server closes (10 s at most).
std::string Exchange(int port, const std::string& request) {
    // MSG_NOSIGNAL on the send turns a write to a socket the server already closed into an error
    // return instead of a signal that would end the test process.
    const int fd = Connect(port);
    if (fd < 0)
        return "(refused)";
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buf[4096];
    // Each poll allows 10 s for the next bytes. The loop stops when poll times out or fails, or
    // when recv returns 0 because the server closed. Without that close the answer would only end
    // at the timeout.
    pollfd in{fd, POLLIN, 0};
    while (::poll(&in, 1, 10000) > 0) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        answer.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer;
}

// A minimal HTTP/1.1 GET with a Host and User-Agent, ended by the blank line a server waits for
// before it answers.
std::string Get(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\n\r\n";
}

TEST(LoopbackRedirectTest, OnlyTheSignInsRequestCountsAndItsCodeIsDecoded) {
    TLoopbackRedirect redirect;
    ASSERT_EQ(redirect.RedirectUri(), "http://127.0.0.1:" + std::to_string(redirect.Port()) + "/");
    // Each stray fails one condition: wrong path, no state, wrong state, state twice, no code,
    // wrong method, no request line, or a request longer than MaxRedirectRequestBytes. The last
    // one has the right state and code, so the size limit alone refuses it.
    const std::string strays[] = {
        Get("/favicon.ico"),
        Get("/?state=other&code=x"),
        Get("/?code=x"),
        Get("/?state=" + kState),
        Get("/?state=" + kState + "&state=" + kState + "&code=x"),
        Get("/callback?state=" + kState + "&code=x"),
        Get("/"),
        "POST /?state=" + kState + "&code=x HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
        "garbage\r\n\r\n",
        Get("/?state=" + kState + "&code=x" + std::string(MaxRedirectRequestBytes, 'x')),
    };
    // The requests go from a second thread because WaitForCode blocks this one while it serves the
    // port. They are sent one after another, so every stray is answered before the real request
    // arrives.
    auto browser = std::async(std::launch::async, [&] {
        std::vector<std::string> answers;
        for (const std::string& request : strays)
            answers.push_back(Exchange(redirect.Port(), request));
        // The code comes back decoded: %2F gives "/", "+" gives a blank and %3D gives "=", so
        // "4%2F0Ad+x%3D" becomes "4/0Ad x=". The state may come last and extra parameters such as
        // scope are allowed.
        answers.push_back(Exchange(redirect.Port(), Get("/?code=4%2F0Ad+x%3D&scope=mail&state=" + kState)));
        return answers;
    });
    EXPECT_EQ(redirect.WaitForCode(kState, 30000), "4/0Ad x=");
    const std::vector<std::string> answers = browser.get();
    // One answer per stray plus the final one. A missing answer would mean the server dropped a
    // connection without replying.
    ASSERT_EQ(answers.size(), std::size(strays) + 1);
    for (size_t i = 0; i < std::size(strays); ++i)
        EXPECT_EQ(answers[i].rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << strays[i].substr(0, 60);
    const std::string& page = answers.back();
    EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page;
    EXPECT_NE(page.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(page.find("Connection: close\r\n"), std::string::npos);
    EXPECT_NE(page.find("Вход выполнен, вернитесь в Varnok"), std::string::npos);
    // The counter grows for each refused request and not for the one that ended the wait.
    EXPECT_EQ(redirect.StrayRequests(), static_cast<int>(std::size(strays)));
    // The port closes with the wait.
    EXPECT_EQ(Exchange(redirect.Port(), Get("/")), "(refused)");
}

// The silent connection is opened before the real one. If the server read connections one at a
// time until each sent a request, the real request would wait out RedirectRequestReadMs, and the
// time check below would fail.
TEST(LoopbackRedirectTest, SilentConnectionDoesNotHoldUpTheRedirect) {
    TLoopbackRedirect redirect;
    // A browser's spare connection that never says anything.
    const int silent = Connect(redirect.Port());
    ASSERT_GE(silent, 0);
    auto browser = std::async(
        std::launch::async, [&] { return Exchange(redirect.Port(), Get("/?state=" + kState + "&code=c")); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(redirect.WaitForCode(kState, 60000), "c");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(RedirectRequestReadMs));
    EXPECT_EQ(browser.get().rfind("HTTP/1.1 200 OK", 0), 0u);
    EXPECT_EQ(redirect.StrayRequests(), 0);
    ::close(silent);
}

// Each case sets the error code, the reason from error_description and the message built from
// both. In the third case the decoded escape byte shows as "?" while the markup stays as text in
// Reason.
TEST(LoopbackRedirectTest, ProvidersErrorEndsTheWaitWithItsReason) {
    const struct {
        std::string query, code, reason, message;
    } cases[] = {
        {"error=access_denied&error_description=The+user+said+no.", "access_denied", "The user said no.",
         "Вход отклонен в браузере: The user said no."},
        {"error=invalid_scope", "invalid_scope", "", "Сервер входа вернул ошибку (invalid_scope)."},
        {"error=x%1B%5B2J&error_description=%3Cscript%3E", "x?[2J", "<script>",
         "Сервер входа вернул ошибку (x?[2J): <script>"},
    };
    for (const auto& c : cases) {
        // Each case gets its own redirect and port, because a provider's error ends the wait and
        // the port closes with it.
        TLoopbackRedirect redirect;
        auto browser = std::async(std::launch::async, [&] {
            return Exchange(redirect.Port(), Get("/?state=" + kState + "&" + c.query));
        });
        try {
            (void)redirect.WaitForCode(kState, 30000);
            ADD_FAILURE() << "no error for " << c.query;
        } catch (const EOAuthGrantError& e) {
            EXPECT_EQ(e.Code(), c.code);
            EXPECT_EQ(e.Reason(), c.reason);
            EXPECT_EQ(e.Message(), c.message);
        }
        const std::string page = browser.get();
        EXPECT_NE(page.find("Вход не выполнен"), std::string::npos) << page;
        // The reason goes into the error page too, so the markup has to be escaped there; the raw
        // "<script>" must not appear.
        EXPECT_EQ(page.find("<script>"), std::string::npos) << "the reason is escaped in the page";
    }
}

TEST(LoopbackRedirectTest, TooManyStrayRequestsEndTheWait) {
    TLoopbackRedirect redirect;
    auto other = std::async(std::launch::async, [&] {
        // One guess more than MaxStrayRedirectRequests. Each one has a wrong state, so each is
        // counted, and the count passing the limit ends the wait before the 60 s limit.
        for (int i = 0; i <= MaxStrayRedirectRequests; ++i)
            (void)Exchange(redirect.Port(), Get("/?state=guess" + std::to_string(i) + "&code=x"));
    });
    try {
        (void)redirect.WaitForCode(kState, 60000);
        ADD_FAILURE() << "no error";
    } catch (const EOAuthTransportError& e) {
        EXPECT_EQ(e.Message(), "На адрес " + redirect.RedirectUri() +
                                   " пришло больше 32 посторонних запросов; " + "вход прерван.");
    }
    other.get();
    // Every guess was counted, including the one that went past the limit.
    EXPECT_EQ(redirect.StrayRequests(), MaxStrayRedirectRequests + 1);
}

TEST(LoopbackRedirectTest, TimeLimitAndCancelEndTheWait) {
    {
        // With the test clock the waits advance the fake time instead of sleeping, so reaching the
        // default time limit takes no real time. The elapsed time then equals SignInTimeLimitMs
        // exactly.
        TTestClock clock;
        TLoopbackRedirect redirect(clock);
        try {
            (void)redirect.WaitForCode(kState);
            ADD_FAILURE() << "no error";
        } catch (const EOAuthTransportError& e) {
            EXPECT_EQ(e.Message(), "Вход в браузере не завершен за 5 мин.");
        }
        EXPECT_EQ(clock.ElapsedMs(), SignInTimeLimitMs);
    }
    {
        TTestClock clock;
        TLoopbackRedirect redirect(clock);
        // The wait stops at exactly 1200 ms, so Cancelled is asked at the end of each slice and
        // the clock only moves as the wait sleeps.
        redirect.Wait.Cancelled = [&] { return clock.ElapsedMs() >= 1200; };
        EXPECT_THROW((void)redirect.WaitForCode(kState), EOAuthCancelled);
        EXPECT_EQ(clock.ElapsedMs(), 1200) << "asked every slice";
    }
}

} // namespace
} // namespace varnok
