// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// An OAuth2 token introspection endpoint (RFC 7662) on 127.0.0.1, for
// Dovecot's oauth2 passdb: it knows a few tokens, all of one user. A thread
// answers one connection at a time, one request each, HTTP/1.1 with
// Content-Length and "Connection: close":
//   POST /introspect with the form field token=<a known token>
//       200 {"active":true,"username":"<user>"}
//   the same with any other token
//       200 {"active":false} (RFC 7662: an unknown token is inactive)
//   anything else (another method or path, no token, a request larger than
//   MaxRequestBytes or not complete within ReadLimitMs)
//       400 {"active":false}
//
//   TTokenEndpoint endpoint("testuser", {"token-1"});
//   config.IntrospectionUrl = endpoint.IntrospectionUrl();
//   ... log in ...
//   EXPECT_EQ(endpoint.TakeTokensAsked(), std::vector<std::string>{"token-1"});

#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varnok {

class TTokenEndpoint {
  public:
    static constexpr size_t MaxRequestBytes = 16 * 1024;
    static constexpr int ReadLimitMs = 5000;

    TTokenEndpoint(std::string user, std::vector<std::string> validTokens);
    ~TTokenEndpoint();
    TTokenEndpoint(const TTokenEndpoint&) = delete;
    TTokenEndpoint& operator=(const TTokenEndpoint&) = delete;

    // "http://127.0.0.1:<port>/introspect".
    std::string IntrospectionUrl() const;
    // The tokens asked about since the last call, in order (form-decoded),
    // valid or not; each is noted before its answer goes out.
    std::vector<std::string> TakeTokensAsked();
    // Requests answered 400 so far.
    int BadRequests() const;

  private:
    void Run();
    void Answer(int client);
    // The request read whole, or "" when it is too large, cut off or late.
    std::string ReadRequest(int client) const;

    std::string user_;
    std::vector<std::string> validTokens_;
    int listen_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::vector<std::string> asked_;
    int badRequests_ = 0;
};

} // namespace varnok
