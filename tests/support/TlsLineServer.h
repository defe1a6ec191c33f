// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A TLS server inside the test process for the connection's own tests: on
// 127.0.0.1 at a free port it takes one client, shakes hands with the given
// certificate (after an optional delay), sends the given bytes in TLS records
// of a given size, and then either closes (with or without TLS's goodbye) or
// records the client's lines until the client closes.
//
//   TTlsLineServer server(cert, key);
//   server.Send("+OK ready\r\n", 3).Start();
//   ... client connects to 127.0.0.1:server.Port() and starts TLS ...
//   ASSERT_TRUE(server.WaitDone());

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varnok {

class TTlsLineServer {
  public:
    TTlsLineServer(const std::string& certFile, const std::string& keyFile);
    // Stops wherever the server waits and closes every socket.
    ~TTlsLineServer();
    TTlsLineServer(const TTlsLineServer&) = delete;
    TTlsLineServer& operator=(const TTlsLineServer&) = delete;

    int Port() const { return port_; }

    // Waits this long after the client connects before the handshake.
    TTlsLineServer& DelayHandshake(int ms);
    // Bytes to send after the handshake, at most recordSize in one record.
    TTlsLineServer& Send(std::string bytes, size_t recordSize = 16384);
    // After sending: close the connection, with TLS's close_notify or
    // without (the socket just closes). Without this call the server reads
    // the client's lines until the client closes.
    TTlsLineServer& CloseAfterSending(bool closeNotify);

    // Offers TLS 1.2 at most.
    TTlsLineServer& LimitToTls12();

    void Start();
    // True once the connection has ended, false when timeoutMs passed first.
    bool WaitDone(int timeoutMs = 5000);

    bool HandshakeCompleted() const;
    // Every byte given to Send has reached the client's socket: sent, and
    // nothing of it waits in this end's send queue.
    bool Delivered() const;
    // The lines the client sent over TLS, without their CR LF.
    std::vector<std::string> Received() const;

  private:
    void Run();
    bool WaitWake(int ms);

    std::string certFile_, keyFile_;
    int listen_ = -1;
    int wakeRead_ = -1, wakeWrite_ = -1;
    int port_ = 0;
    int delayMs_ = 0;
    std::string payload_;
    size_t recordSize_ = 16384;
    bool close_ = false;
    bool closeNotify_ = false;
    bool tls12_ = false;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable doneChanged_;
    int client_ = -1;
    bool done_ = false;
    bool handshake_ = false;
    bool sent_ = false;
    std::vector<std::string> received_;
};

} // namespace varnok
