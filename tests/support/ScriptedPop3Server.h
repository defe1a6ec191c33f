// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A POP3 server inside the test process that plays a fixed script: it sends
// exactly the bytes a test gives (so the test controls every CR and LF),
// checks the command lines it receives, answers slowly or closes on cue.
//
//   TScriptedPop3Server server;
//   server.SendLine("+OK ready").Reply("USER me", "+OK").Close();
//   server.Start();
//   ... client connects to 127.0.0.1:server.Port() ...
//   ASSERT_TRUE(server.WaitDone());
//   EXPECT_TRUE(server.Mismatches().empty());

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varnok {

class TScriptedPop3Server {
  public:
    // Listens on 127.0.0.1 at a free port; the script starts with Start().
    TScriptedPop3Server();
    // Stops the script wherever it waits and closes every socket.
    ~TScriptedPop3Server();
    TScriptedPop3Server(const TScriptedPop3Server&) = delete;
    TScriptedPop3Server& operator=(const TScriptedPop3Server&) = delete;

    int Port() const { return port_; }

    // Script steps, run in order on the accepted connection.
    TScriptedPop3Server& Send(std::string raw);
    TScriptedPop3Server& SendLine(const std::string& line); // the line and CR LF
    // Reads one command line (without its CR LF) and records it; a different
    // line or a closed connection is recorded as a mismatch.
    TScriptedPop3Server& Expect(std::string line);
    TScriptedPop3Server& Reply(std::string command, const std::string& replyLine); // Expect, SendLine
    // Expect for a line whose rest the test cannot know (a random nonce).
    TScriptedPop3Server& ExpectPrefix(std::string prefix);
    TScriptedPop3Server& Delay(int ms);
    // A reply without end as far as the client can tell: `chunk` again and
    // again, every `pauseMs` milliseconds or as fast as the client takes it,
    // until the client closes its end (which is no mismatch here) or
    // `maxBytes` have gone out, which only a client that never gives up
    // sees: the server then waits, silent, for the client to close.
    TScriptedPop3Server& Stream(std::string chunk, size_t maxBytes, int pauseMs = 0);
    // Whether the client closed during the last Stream step.
    bool StreamCutOff() const;
    // Closes the client connection at this point.
    TScriptedPop3Server& Close();
    // Waits for the next client connection (the first is accepted implicitly).
    TScriptedPop3Server& Accept();

    // The CAPA a client sends after its login, refused: the client then
    // sends one command at a time (RFC 1939 alone).
    TScriptedPop3Server& CapaRefused();
    // The same CAPA answered with a list naming PIPELINING (RFC 2449): the
    // client may send commands ahead of their replies.
    TScriptedPop3Server& CapaPipelining();
    // USER and PASS accepted ("+OK"), then CAPA refused or listing PIPELINING.
    TScriptedPop3Server& Login(const std::string& user, const std::string& password);
    TScriptedPop3Server& LoginPipelining(const std::string& user, const std::string& password);

    // Runs the script in the server's thread. After the last step the server
    // keeps recording lines until the client closes its end.
    void Start();

    // True once the script has run and the connection has ended, false when
    // timeoutMs passed first.
    bool WaitDone(int timeoutMs = 5000);

    // Every command line received, in order, the ones after the script included.
    std::vector<std::string> Received() const;
    std::vector<std::string> Mismatches() const;
    int Connections() const;

  private:
    enum class TStepKind { Send, Expect, ExpectPrefix, Delay, Close, Accept, Stream };
    struct TStep {
        TStepKind kind;
        std::string text;
        int ms = 0;
        size_t bytes = 0;
    };

    void Run();
    bool AcceptClient();
    bool SendAll(const std::string& data);
    // Runs a Stream step; false when the client closed or the server stops.
    bool StreamChunks(const TStep& step);
    // Waits `ms` unless the server is being stopped; false then.
    bool Pause(int ms);
    // One line from the client without CR LF; false on close or stop.
    bool ReadLine(std::string& line);
    // Waits until fd is readable (or stop); false on stop or timeout.
    bool WaitReadable(int fd, int timeoutMs);
    void CloseClient();
    void AddMismatch(std::string text);

    int listen_ = -1;
    int client_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int port_ = 0;
    std::vector<TStep> script_;
    std::string in_;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable doneChanged_;
    bool done_ = false;
    std::vector<std::string> received_;
    std::vector<std::string> mismatches_;
    int connections_ = 0;
    bool streamCutOff_ = false;
};

} // namespace varnok
