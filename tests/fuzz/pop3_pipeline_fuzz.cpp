// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The POP3 client sending commands ahead of their replies (PIPELINING) while
// the server's replies arrive in pieces, ahead of the commands or behind
// them: the listing's TOP and LIST windows, the fetch's RETR window with
// dropped replies and DELE, the sizes from one LIST, a command wanted after
// others went ahead. Whatever the server sends, the client never waits on a
// server that has said all it will, never has more commands out than its
// window, drops every reply left behind after a failure, sends only the
// commands of the session, and leaves no temporary file behind.
//
// The input: its first byte chooses the session (the plan, bits 4-5, and the
// number of messages, 1 to 8, bits 0-2: "B" lists three messages, "R" fetches
// three, "b" asks their sizes and headers, "2" asks out of turn). The rest is
// what the server sends after the login, cut into reads at every byte 0x01:
// each piece goes out when the client waits for data, the next one at its
// next wait, and after the last the server closes its end.

#include "fuzz/FuzzLoopback.h"
#include "fuzz/FuzzSupport.h"
#include "message/Message.h"
#include "platform/IdleHook.h"
#include "pop3/Pop3Client.h"
#include "reception/PartDecoderRegistry.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

using namespace varnok;
using namespace varnok::fuzz;

namespace {

constexpr size_t kMaxInput = 64 * 1024;
// The input goes out in this many reads at most; later cuts are dropped.
// Every read costs the client a wait of a millisecond, and a few dozen cuts
// reach every place in a session's replies that one cut can.
constexpr size_t kMaxPieces = 32;
constexpr char kCut = '\x01';

// What the server says before the input: the greeting, USER and PASS
// accepted, and the CAPA after the login listing PIPELINING.
constexpr std::string_view kLogin = "+OK ready\r\n+OK\r\n+OK welcome\r\n+OK\r\nTOP\r\nPIPELINING\r\n.\r\n";

// Commands the listing and the fetch keep ahead at most, as the windows do.
constexpr size_t kListingWindow = 8;
constexpr size_t kFetchWindow = 4;

// The server's end of one connection: sends a piece each time the client
// waits, and keeps every command line the client sends.
class TPipelineServer {
  public:
    explicit TPipelineServer(std::string_view stream) {
        pieces_.emplace_back(kLogin);
        pieces_.emplace_back();
        for (const char c : stream) {
            if (c == kCut && pieces_.size() < kMaxPieces + 1)
                pieces_.emplace_back();
            else if (c != kCut)
                pieces_.back().push_back(c);
        }
    }
    ~TPipelineServer() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TPipelineServer(const TPipelineServer&) = delete;
    TPipelineServer& operator=(const TPipelineServer&) = delete;

    // The client waits: takes its commands, and sends what the next piece
    // still holds (no more than the connection takes without waiting, the
    // client being this very thread); after the last piece, closes the
    // sending end.
    void Serve() {
        if (fd_ < 0 && (fd_ = TFuzzListener::Instance().AcceptIfWaiting()) < 0)
            return;
        TakeCommands();
        if (next_ < pieces_.size()) {
            const std::string& piece = pieces_[next_];
            while (sent_ < piece.size()) {
                const ssize_t n =
                    ::send(fd_, piece.data() + sent_, piece.size() - sent_, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                sent_ += static_cast<size_t>(n);
            }
            ++next_;
            sent_ = 0;
        } else if (!closed_) {
            ::shutdown(fd_, SHUT_WR);
            closed_ = true;
        }
    }

    // The command lines received, each without its CR LF; a rest without
    // one is the last.
    std::vector<std::string> Commands() {
        TakeCommands();
        std::vector<std::string> lines;
        size_t at = 0;
        for (size_t end; (end = received_.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(received_.substr(at, end - at));
        if (at < received_.size())
            lines.push_back(received_.substr(at));
        return lines;
    }

  private:
    void TakeCommands() {
        if (fd_ < 0)
            return;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            received_.append(buffer, static_cast<size_t>(n));
    }

    std::vector<std::string> pieces_;
    size_t next_ = 0;
    size_t sent_ = 0;
    bool closed_ = false;
    int fd_ = -1;
    std::string received_;
};

// A number from 1 to `count` that ends the command, else 0.
int MessageNumber(std::string_view text, int count) {
    int n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() && end == text.data() + text.size() && n >= 1 && n <= count ? n : 0;
}

// Whether the client may have sent this line in a session of `count`
// messages.
bool SessionCommand(std::string_view line, int count) {
    for (const std::string_view fixed : {"USER u", "PASS p", "CAPA", "NOOP", "QUIT", "LIST"})
        if (line == fixed)
            return true;
    for (const std::string_view verb : {"LIST ", "RETR ", "DELE "})
        if (line.substr(0, verb.size()) == verb && MessageNumber(line.substr(verb.size()), count) != 0)
            return true;
    return line.substr(0, 4) == "TOP " && line.size() > 6 && line.substr(line.size() - 2) == " 0" &&
           MessageNumber(line.substr(4, line.size() - 6), count) != 0;
}

class TSession {
  public:
    TSession(TIdPOP3& pop, int count) : pop_(pop), count_(count) {}

    // One step of the plan. A failure the server causes is the session's to
    // handle as the program does: the replies left behind are dropped, and
    // the session goes on while the connection lasts.
    template <class Body> void Step(Body body) {
        if (!pop_.IsConnected())
            return;
        try {
            body();
        } catch (const EIdReadTimeout&) {
            Fail("the client waits though the server has closed its end");
        } catch (const Exception&) {
            pop_.DropPendingReplies();
            Check(pop_.RepliesPending() == 0, "no reply is left pending after a failure");
        }
        Check(pop_.RepliesPending() <= TIdPOP3::MaxCommandsAhead,
              "the commands ahead stay within the window");
    }

    // The listing: TOP and LIST of each message ahead, in pairs, refilled
    // once half the window is answered; then each header block and size.
    void List() {
        int next = 1;
        for (int n = 1; n <= count_; ++n)
            Step([&] {
                if (pop_.RepliesPending() <= kListingWindow / 2)
                    for (; next <= count_ && pop_.RepliesPending() + 2 <= kListingWindow &&
                           pop_.CanSendAhead(2);
                         ++next) {
                        pop_.SendTopAhead(next);
                        pop_.SendListAhead(next);
                    }
                ReadHeader(n);
                (void)pop_.RetrieveMsgSize(n);
            });
    }

    // The fetch: RETR ahead, every third message's reply dropped (its tick
    // gone), the others received; then DELE for each one received.
    void Fetch() {
        std::vector<int> received;
        int next = 1;
        for (int n = 1; n <= count_; ++n)
            Step([&] {
                for (; next <= count_ && pop_.RepliesPending() < kFetchWindow && pop_.CanSendAhead(); ++next)
                    pop_.SendRetrAhead(next);
                if (n % 3 == 0 && next > n) {
                    pop_.DropReply();
                    return;
                }
                if (ReadMessage(n, 100 * n))
                    received.push_back(n);
            });
        for (const int n : received)
            Step([&] { pop_.DeleteMsg(n); });
    }

    // The sizes from one LIST, then TOP ahead for every message, every
    // second reply dropped.
    void SizesAndHeaders() {
        Step([&] {
            Check(pop_.RetrieveMsgSizes(count_).size() == static_cast<size_t>(count_), "a size for each");
        });
        Step([&] {
            for (int n = 1; n <= count_; ++n)
                pop_.SendTopAhead(n);
        });
        for (int n = 1; n <= count_; ++n)
            Step([&] {
                if (n % 2 == 0 && pop_.RepliesPending() > 0)
                    pop_.DropReply();
                else
                    ReadHeader(n);
            });
    }

    // Out of turn: RETR of the later messages ahead, then the first one,
    // which waits for their replies; LIST of all ahead and the last size
    // asked; NOOP and DELE in between.
    void OutOfTurn() {
        Step([&] {
            for (int n = 2; n <= count_; ++n)
                pop_.SendRetrAhead(n);
            ReadMessage(1, -1);
        });
        Step([&] {
            for (int n = 1; n <= count_; ++n)
                pop_.SendListAhead(n);
            (void)pop_.RetrieveMsgSize(count_);
        });
        Step([&] { pop_.SendCommand("NOOP", -1); });
        Step([&] {
            pop_.SendTopAhead(1);
            pop_.DeleteMsg(1);
        });
        Step([&] { ReadHeader(count_); });
    }

  private:
    void ReadHeader(int n) {
        TIdMessage message;
        pop_.RetrieveMsgHeader(n, message);
        CheckTemporaryFiles(message);
    }

    bool ReadMessage(int n, int64_t expectedSize) {
        TIdMessage message;
        const bool received = pop_.RetrieveMsg(n, message, expectedSize);
        CheckTemporaryFiles(message);
        return received;
    }

    // The parts' temporary files are private, and go with the message.
    static void CheckTemporaryFiles(TIdMessage& message) {
        const TFuzzTempDir& temp = TFuzzTempDir::Instance();
        temp.CheckPrivateFiles();
        message.Clear();
        temp.CheckEmpty("no temporary file is left after Clear");
    }

    TIdPOP3& pop_;
    int count_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TFuzzTempDir::Instance();
    RegisterMessageDecoders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > kMaxInput)
        return 0;
    const int plan = (data[0] >> 4) & 3;
    const int count = 1 + (data[0] & 7);
    TPipelineServer server(AsText(data + 1, size - 1));
    // Every wait of the client serves the next piece; one millisecond each.
    TIdAntiFreeze hook([&server] { server.Serve(); });
    hook.IdleTimeOut = 1;

    TIdPOP3 pop;
    pop.Host = "127.0.0.1";
    pop.Port = TFuzzListener::Instance().Port();
    pop.Username = "u";
    pop.Password = "p";
    // The server closes its end after the last piece, so no read may wait
    // long; the limit turns a wait into a failure below libFuzzer's.
    pop.ReadTimeout = 5000;
    try {
        pop.OpenSession();
    } catch (const EIdReadTimeout&) {
        Fail("the login waits though the server has closed its end");
    } catch (const Exception&) {
        Fail("the scripted login fails");
    }
    Check(pop.Pipelining(), "the session sends commands ahead");

    TSession session(pop, count);
    switch (plan) {
    case 0:
        session.List();
        break;
    case 1:
        session.Fetch();
        break;
    case 2:
        session.SizesAndHeaders();
        break;
    default:
        session.OutOfTurn();
        break;
    }
    pop.CloseSession();
    Check(!pop.IsConnected() && pop.RepliesPending() == 0 && !pop.Pipelining(), "the session ends whole");

    for (const std::string& line : server.Commands())
        Check(SessionCommand(line, count), "the client sends only the session's commands", line);
    return 0;
}
